// Process signal handlers: fatal signals, the budget abort on SIGUSR2,
// SIGUSR1, child reaping and the SIGHUP switch to an orderly shutdown.
#pragma once

// Installs the handlers of start-up (SIGHUP is fatal until the backend runs).
void install_signal_handlers();
// Called by the backend once its ports are open: SIGHUP now requests an
// orderly shutdown at the next backend pass.
void install_sighup_shutdown();
