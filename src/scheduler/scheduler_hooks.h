// The services the scheduler lends the layers below it.
#pragma once

// Installs the scheduler's entries in the hook tables of the object layer
// (heart beats and call_outs of objects that go) and of the error machinery
// (an error escaping a heart beat).
void install_scheduler_hooks();
