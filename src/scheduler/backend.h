// The backend loop: the driver's main loop after start-up. Never returns.
#pragma once

[[noreturn]] void backend();
