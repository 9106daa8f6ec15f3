// Every unit test, with a fixture or without, starts from the state of a
// freshly started driver, with the layers wired as the driver wires them.
#include <gtest/gtest.h>

#include "driver/driver_state.h"

namespace {

struct driver_state_environment_t : ::testing::Environment {
    void SetUp() override { reset_driver_state(); }
};

const auto *const driver_state = ::testing::AddGlobalTestEnvironment(new driver_state_environment_t);

}  // namespace
