// The network tests use no simulated efuns.
