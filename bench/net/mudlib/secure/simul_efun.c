// The network benchmark uses no simulated efuns.
