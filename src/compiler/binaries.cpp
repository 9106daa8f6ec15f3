// Saved binaries. A file is "MUDB", the driver and configuration ids (4
// bytes each, little-endian), the include list (a 16-bit length, then each
// name followed by a zero byte) and the program image (program_image.h). It
// is written to a temporary file beside its place and renamed into place;
// reading checks dates, ids, names and the whole image, and anything amiss
// means that there is no binary and the source is compiled.
#include "compiler/binaries.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "bytecode/bytecode.h"
#include "bytecode/program.h"
#include "bytecode/program_image.h"
#include "compiler/compiler.h"
#include "core/debug_log.h"
#include "core/hash.h"
#include "core/legal_path.h"
#include "core/platform.h"
#include "core/process.h"
#include "core/rc.h"
#include "core/xalloc.h"

uint32_t driver_id;
uint32_t config_id;

namespace {

constexpr char MAGIC[] = "MUDB";
constexpr size_t MAGIC_SIZE = 4;
constexpr size_t ID_SIZE = 4;
constexpr size_t MAX_INCLUDE_LIST = 0xFFFF;
// Characters of a -D or -m text that enter the configuration id.
constexpr int PREDEF_HASH_CHARS = 32;
constexpr int CONFIG_HASH_SHIFT = 16;
constexpr uint32_t CONFIG_HASH_MASK = 0xFFFF;
// Binaries larger than this are not read.
constexpr off_t MAX_BINARY_SIZE = 64L << 20;
constexpr mode_t BINARY_DIR_MODE = 0770;
constexpr mode_t BINARY_FILE_MODE = 0660;
constexpr const char *TEMP_SUFFIX = ".XXXXXX";

void trace(const char *text) {
    if (comp_flag) debug_message_text(text);
}

bool is_newer(const timespec &a, const timespec &b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Modification time of path; false when it cannot be had.
bool mtime_of(const std::string &path, timespec *t) {
    struct stat st;
    if (stat(path.c_str(), &st) == -1) return false;
    *t = st.st_mtim;
    return true;
}

// The save binaries directory without its leading "/", or "" when none is
// configured (then nothing is saved or loaded).
std::string save_directory() {
    const char *dir = config_str[SAVE_BINARIES] ? config_str[SAVE_BINARIES] : "";
    if (!*dir) return "";
    while (*dir == '/') dir++;
    return *dir ? dir : ".";
}

// Where the binary of source `name` ("std/room.c") lives: the save
// directory, "/", the name with its final "c" replaced by "b".
std::string binary_path(const char *name) {
    std::string path = save_directory() + "/" + name;
    path.back() = 'b';
    return path;
}

std::string resolved(const char *start_dir, const char *path) {
    if (path[0] == '/' || !start_dir) return path;
    return std::string(start_dir) + "/" + path;
}

// Creates the missing directories above path, mode 0770.
void make_parent_directories(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), BINARY_DIR_MODE);
}

bool write_all(int fd, const unsigned char *data, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, data, n);
        if (done == -1 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= size_t(done);
    }
    return true;
}

// Writes bytes to a new temporary file beside path and renames it there.
bool replace_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::string temp = path + TEMP_SUFFIX;
    int fd = mkstemp(temp.data());
    if (fd == -1 && errno == ENOENT) {
        make_parent_directories(path);
        temp = path + TEMP_SUFFIX;
        fd = mkstemp(temp.data());
    }
    if (fd == -1) return false;
    bool ok = fchmod(fd, BINARY_FILE_MODE) == 0 && write_all(fd, bytes.data(), bytes.size());
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

// A binary file read into memory, with its modification time.
struct binary_file_t {
    std::vector<unsigned char> bytes;
    timespec mtime;
};

bool read_binary_file(const char *name, binary_file_t &f) {
    if (save_directory().empty()) return false;
    int fd = open(binary_path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MAX_BINARY_SIZE;
    if (ok) {
        f.mtime = st.st_mtim;
        f.bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (ok && got < f.bytes.size()) {
            ssize_t n = read(fd, f.bytes.data() + got, f.bytes.size() - got);
            if (n == -1 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else got += size_t(n);
        }
    }
    close(fd);
    return ok;
}

// A name of a file inside the mudlib, as recorded in a binary.
bool recorded_name_ok(std::string_view name) { return !name.empty() && legal_path(name); }

// The source of an inherited program must exist and not be newer than the
// binary, nor may its own binary be.
bool inherited_fresh(std::string_view inherited, const timespec &mtime) {
    std::string source(inherited);
    timespec t;
    if (!mtime_of(source, &t) || is_newer(t, mtime)) return false;
    return save_directory().empty() || !mtime_of(binary_path(source.c_str()), &t) || !is_newer(t, mtime);
}

// The checks of loading, up to the parsed image, for the binary of source
// `name`; the reason of a failure goes to the debug log under tracing.
bool check_binary_file(const char *name, const binary_file_t &f, bool date_checks, program_image_t &image) {
    timespec source;
    if (date_checks && (!mtime_of(name, &source) || is_newer(source, f.mtime))) {
        trace("out of date (source file newer).\n");
        return false;
    }
    const unsigned char *p = f.bytes.data(), *end = p + f.bytes.size();
    if (size_t(end - p) < MAGIC_SIZE || memcmp(p, MAGIC, MAGIC_SIZE)) {
        trace("out of date. (bad magic number)\n");
        return false;
    }
    p += MAGIC_SIZE;
    if (size_t(end - p) < 2 * ID_SIZE || uint32_t(load_int(p)) != driver_id) {
        trace("out of date. (driver changed)\n");
        return false;
    }
    if (uint32_t(load_int(p + ID_SIZE)) != config_id) {
        trace("out of date. (config file changed)\n");
        return false;
    }
    p += 2 * ID_SIZE;
    size_t list_size = size_t(end - p) >= 2 ? load_short(p) : 0;
    if (size_t(end - p) < 2 + list_size || (list_size && p[1 + list_size] != '\0')) {
        trace("binary is damaged.\n");
        return false;
    }
    std::string_view list(reinterpret_cast<const char *>(p + 2), list_size);
    p += 2 + list_size;
    for (size_t at = 0; at < list.size();) {
        size_t stop = list.find('\0', at);
        std::string_view include = list.substr(at, stop - at);
        at = stop + 1;
        if (!recorded_name_ok(include)) {
            trace("binary is damaged.\n");
            return false;
        }
        timespec t;
        if (date_checks && (!mtime_of(std::string(include), &t) || is_newer(t, f.mtime))) {
            trace("out of date (include file newer).\n");
            return false;
        }
    }
    size_t name_size = size_t(end - p) >= 2 ? load_short(p) : 0;
    if (size_t(end - p) < 2 + name_size ||
        std::string_view(reinterpret_cast<const char *>(p + 2), name_size) != std::string_view(name)) {
        trace("binary name inconsistent with file.\n");
        return false;
    }
    size_t used = 0;
    if (!parse_program_image(p, size_t(end - p), image, &used) || used != size_t(end - p)) {
        trace("binary is damaged.\n");
        return false;
    }
    for (std::string_view inherited : image.inherit_names) {
        if (!recorded_name_ok(inherited) || inherited == name || !inherited.ends_with(".c")) {
            trace("binary is damaged.\n");
            return false;
        }
        if (date_checks && !inherited_fresh(inherited, f.mtime)) {
            trace("out of date (inherited source newer).\n");
            return false;
        }
    }
    return true;
}

}  // namespace

void init_binaries(int argc, char **argv, const char *start_dir) {
    std::string driver = argc > 0 ? argv[0] : "";
    if (driver.find('/') != std::string::npos) {
        driver = resolved(start_dir, driver.c_str());
    } else {
        const char *bin_dir = config_str[BIN_DIR] ? config_str[BIN_DIR] : "";
        if (*bin_dir) driver = std::string(bin_dir) + "/" + driver;
    }
    timespec t;
    if (mtime_of(driver, &t)) {
        driver_id = uint32_t(t.tv_sec);
    } else {
        debug_message("Can't find \"%s\", ignoring old binaries.\n", driver.c_str());
        debug_message("Try invoking the driver using the full pathname.\n");
        driver_id = uint32_t(get_current_time());
    }
    uint32_t mixed = 0;
    const char *config = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-') {
            if (!config) config = arg;
            continue;
        }
        if (arg[1] == 'D' || arg[1] == 'm')
            mixed = ((mixed * 2) ^ uint32_t(whashstr(arg + 2, PREDEF_HASH_CHARS))) & CONFIG_HASH_MASK;
    }
    uint32_t config_time = uint32_t(get_current_time());
    if (config) {
        if (mtime_of(resolved(start_dir, config), &t) ||
            mtime_of(std::string(ORVEX_CONFIG_DIR) + "/" + config, &t))
            config_time = uint32_t(t.tv_sec);
    }
    config_id = config_time ^ (mixed << CONFIG_HASH_SHIFT);
}

void save_binary(program_t *prog, const std::vector<char *> &includes) {
    std::string slashed = std::string("/") + prog->name;
    if (!compiler_hooks.valid_save_binary(slashed.c_str())) return;
    struct stat st;
    std::string dir = save_directory();
    if (dir.empty() || stat(dir.c_str(), &st) == -1 || !S_ISDIR(st.st_mode)) return;
    std::string list;
    for (const char *include : includes) {
        list += include;
        list += '\0';
    }
    if (list.size() > MAX_INCLUDE_LIST) return;
    trace(" saving binary ... ");
    std::vector<unsigned char> bytes(MAGIC, MAGIC + MAGIC_SIZE);
    unsigned char word[ID_SIZE];
    store_int(word, int32_t(driver_id));
    bytes.insert(bytes.end(), word, word + ID_SIZE);
    store_int(word, int32_t(config_id));
    bytes.insert(bytes.end(), word, word + ID_SIZE);
    store_short(word, uint16_t(list.size()));
    bytes.insert(bytes.end(), word, word + 2);
    bytes.insert(bytes.end(), list.begin(), list.end());
    if (!write_program_image(prog, bytes)) {
        debug_message("String to long for save_binary.\n");
        return;
    }
    if (!replace_file(binary_path(prog->name), bytes)) debug_message("I/O error in save_binary.\n");
}

program_t *int_load_binary(const char *name) {
    binary_file_t f;
    if (!read_binary_file(name, f)) return nullptr;
    if (comp_flag) debug_message(" loading binary %s ... ", name);
    std::string slashed = std::string("/") + name;
    bool date_checks = !compiler_hooks.direct_run_binary(slashed.c_str());
    program_image_t image;
    if (!check_binary_file(name, f, date_checks, image)) return nullptr;
    std::vector<program_t *> inherits;
    for (std::string_view inherited : image.inherit_names) {
        std::string base(inherited.substr(0, inherited.size() - 2));
        program_t *prog = compiler_hooks.find_program(base.c_str());
        if (!prog) {
            trace("missing inherited prog.\n");
            if (inherit_file) free(inherit_file);
            inherit_file = int_alloc_cstring(std::string(inherited).c_str());
            return nullptr;
        }
        inherits.push_back(prog);
    }
    if (!image_fits_inherits(image, inherits.data())) {
        trace("binary is damaged.\n");
        return nullptr;
    }
    for (program_t *inherited : inherits) reference_prog(inherited, "inheritance");
    program_t *prog = make_program_from_image(image, inherits, true);
    if (!prog) {
        trace("out of date (simul_efun changed).\n");
        return nullptr;
    }
    trace("done.\n");
    return prog;
}

int check_binary(const char *name) {
    binary_file_t f;
    if (!read_binary_file(name, f)) return 0;
    program_image_t image;
    if (!check_binary_file(name, f, true, image)) return 0;
    trace("done.\n");
    return 1;
}
