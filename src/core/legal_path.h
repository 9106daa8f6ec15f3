// The shape of a path the driver hands to the operating system.
#pragma once

// True when `path`, relative to the mudlib directory, is acceptable: it does
// not start with "/", holds no "#", and has no component "." or ".." that
// leads anywhere (a final "." is fine).
bool legal_path(const char *path);
