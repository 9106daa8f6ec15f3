// Every unit test runs with the layers wired as the driver wires them.
#include <gtest/gtest.h>

#include "driver/wiring.h"

namespace {

struct wired_layers_t : ::testing::Environment {
    void SetUp() override { install_hooks(); }
};

const auto *const wired = ::testing::AddGlobalTestEnvironment(new wired_layers_t);

}  // namespace
