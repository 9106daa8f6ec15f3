// legal_path: the component rules for relative paths.
#include "core/legal_path.h"

// Two checks on the whole text come first, then a walk from slash to slash tests how each
// component begins.
bool legal_path(std::string_view path) {
    if (path.starts_with('/')) return false;
    if (path.find('#') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    for (size_t start = 0;;) {
        std::string_view rest = path.substr(start);
        // A final "." matches none of these, so "a/." passes while "a/./b" fails.
        if (rest.starts_with("./") || rest == ".." || rest.starts_with("../")) return false;
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}
