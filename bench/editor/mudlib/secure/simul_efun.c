// The editor benchmark uses no simulated efuns.
