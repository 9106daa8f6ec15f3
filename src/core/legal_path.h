// The shape of a path the driver hands to the operating system.
#pragma once
#include <string_view>

// True when `path`, relative to the mudlib directory, is acceptable: it does
// not start with "/", holds no "#" and no zero byte, and has no component
// "." or ".." that leads anywhere (a final "." is fine).
bool legal_path(std::string_view path);
