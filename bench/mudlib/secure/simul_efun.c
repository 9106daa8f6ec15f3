// The benchmark mudlib has no simulated efuns; the driver needs the file.
