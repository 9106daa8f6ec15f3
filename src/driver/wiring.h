// The wiring of the layers: every hook slot a lower layer offers is filled
// here, at start-up, by the layer that provides the service.
#pragma once

// Fills every hook table; the driver calls it once before anything runs.
void install_hooks();
