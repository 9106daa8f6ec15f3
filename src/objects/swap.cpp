// The swap file. Records are a 4-byte little-endian length and that many
// bytes: a program image (bytecode/program_image.h) or a line-number block.
// Space is handed out first-fit from a sorted hole list. The file is made on
// first use, mode 0600, under an exclusive lock that a second driver with
// the same configuration cannot take, and removed at shutdown.
#include "objects/swap.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "bytecode/bytecode.h"
#include "bytecode/program.h"
#include "bytecode/program_image.h"
#include "bytecode/simul_table.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/outbuffer.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "interpreter/interpret.h"
#include "values/object.h"
#include "values/stralloc.h"

std::vector<swap_hole_t> swap_free;
int32_t last_data;
long num_swapped;
long total_bytes_swapped;
long line_num_bytes_swapped;

namespace {

constexpr int32_t LENGTH_WORD = 4;
constexpr size_t HOST_NAME_SIZE = 256;

int swap_fd = -1;
// Set once the file could not be made or locked; it is not tried again.
bool swap_file_unusable;
std::string swap_file_name;

// The profiling counters of one defined function, known by its slot.
struct profile_t {
    uint16_t slot;
    int32_t calls;
    int32_t total_time;
    int32_t callee_time;
};

// What stays in memory of an object whose program has a swap record: the
// record's size, and while the program is out the references it held to
// inherited programs, its line-number record and its profiling counters.
struct swap_entry_t {
    int32_t data_size;
    bool out;
    int num_variables;
    int32_t line_swap_position;
    std::vector<program_t *> inherits;
    std::vector<profile_t> counters;
};
std::unordered_map<const object_t *, swap_entry_t> swap_entries;

// Opens (and on first use makes) the swap file; false when it cannot be
// used. A file left by a driver that is gone is taken over and emptied.
bool open_swap_file() {
    if (swap_fd >= 0) return true;
    if (swap_file_unusable) return false;
    swap_file_unusable = true;
    char host[HOST_NAME_SIZE] = "";
    if (gethostname(host, sizeof host) == -1) strcpy(host, "unknown");
    host[sizeof host - 1] = '\0';
    const char *base = config_str[SWAP_FILE] ? config_str[SWAP_FILE] : "";
    char name[PATH_MAX];
    snprintf(name, sizeof name, "%s.%s.%d", base, host, external_port[0].port);
    const char *path = name;
    while (*path == '/') path++;
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd == -1) {
        debug_message("System Error: swap file:%s: %s\n", path, strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == -1 || !S_ISREG(st.st_mode)) {
        debug_message("Swap file %s is not a regular file; nothing is swapped.\n", path);
        close(fd);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == -1) {
        debug_message("Swap file %s is in use by another driver; nothing is swapped.\n", path);
        close(fd);
        return false;
    }
    if (ftruncate(fd, 0) == -1 || fchmod(fd, S_IRUSR | S_IWUSR) == -1) {
        debug_message("System Error: swap file:%s: %s\n", path, strerror(errno));
        close(fd);
        return false;
    }
    swap_fd = fd;
    swap_file_name = path;
    swap_file_unusable = false;
    last_data = 0;
    swap_free.clear();
    return true;
}

bool write_all(const unsigned char *data, size_t n, off_t at) {
    while (n > 0) {
        ssize_t done = pwrite(swap_fd, data, n, at);
        if (done == -1 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= size_t(done);
        at += done;
    }
    return true;
}

bool read_all(unsigned char *data, size_t n, off_t at) {
    while (n > 0) {
        ssize_t done = pread(swap_fd, data, n, at);
        if (done == -1 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= size_t(done);
        at += done;
    }
    return true;
}

// Writes data[0..n) as a new record unless *position already names its
// unchanged copy; false when refused or the write failed.
bool swap_out(const unsigned char *data, size_t n, int32_t *position) {
    if (!n || config_int[TIME_TO_SWAP] <= 0 || !open_swap_file()) return false;
    if (*position == -1) {
        if (n > size_t(INT32_MAX - LENGTH_WORD)) return false;
        int32_t size = int32_t(n) + LENGTH_WORD;
        int32_t at = alloc_swap(size);
        if (int64_t(at) + size > INT32_MAX) return false;
        unsigned char length[LENGTH_WORD];
        store_int(length, int32_t(n));
        if (!write_all(length, sizeof length, at) || !write_all(data, n, off_t(at) + LENGTH_WORD)) {
            debug_message("System Error: swap_out:swap file:%s\n", strerror(errno));
            if (at < last_data) free_swap(at, size);
            return false;
        }
        if (at + size > last_data) last_data = at + size;
        *position = at;
    }
    total_bytes_swapped += long(n);
    return true;
}

// Data length of the record at position.
int32_t record_length(int32_t position) {
    unsigned char length[LENGTH_WORD];
    if (swap_fd < 0 || !read_all(length, sizeof length, position)) fatal("Couldn't read the swap file.\n");
    int32_t n = load_int(length);
    if (n <= 0 || int64_t(position) + LENGTH_WORD + n > last_data) fatal("Couldn't read the swap file.\n");
    return n;
}

// Reads the record at position into out.
void swap_in(int32_t position, std::vector<unsigned char> &out) {
    int32_t n = record_length(position);
    out.resize(size_t(n));
    if (!read_all(out.data(), out.size(), off_t(position) + LENGTH_WORD)) fatal("Couldn't read the swap file.\n");
    total_bytes_swapped -= n;
}

// Drops the string references of a program whose image is on disk and
// releases its block; the inherited programs stay referenced by the caller.
void release_swapped_program(program_t *prog) {
    for (int i = 0; i < prog->num_defined_functions; i++) free_string(prog->defined_functions[i].name);
    for (int i = 0; i < prog->num_strings; i++) free_string(prog->strings[i]);
    for (int i = 0; i < prog->num_own_variables; i++) free_string(prog->variable_names[i]);
    free_string(prog->name);
    free(prog->file_table);
    free_prog(prog, false);
}

// Whether the image of prog passes the checks it meets when it is read
// back: a program that would not come back is not swapped out.
bool image_reads_back(const std::vector<unsigned char> &image, const program_t *prog) {
    program_image_t parsed;
    size_t used = 0;
    std::vector<program_t *> inherits;
    for (int i = 0; i < prog->num_inherits; i++) inherits.push_back(prog->inherits[i].program);
    return parse_program_image(image.data(), image.size(), parsed, &used) && used == image.size() &&
           image_fits_inherits(parsed, inherits.data());
}

}  // namespace

int32_t alloc_swap(int32_t size) {
    for (size_t i = 0; i < swap_free.size(); i++) {
        swap_hole_t &h = swap_free[i];
        if (h.size < size) continue;
        int32_t at = h.offset;
        h.offset += size;
        h.size -= size;
        if (!h.size) swap_free.erase(swap_free.begin() + long(i));
        return at;
    }
    return last_data;
}

void free_swap(int32_t offset, int32_t size) {
    auto next = std::lower_bound(swap_free.begin(), swap_free.end(), offset,
                                 [](const swap_hole_t &h, int32_t at) { return h.offset < at; });
    auto hole = swap_free.insert(next, {offset, size});
    auto after = hole + 1;
    if (after != swap_free.end() && hole->offset + hole->size == after->offset) {
        hole->size += after->size;
        swap_free.erase(after);
    }
    if (hole != swap_free.begin()) {
        auto before = hole - 1;
        if (before->offset + before->size == hole->offset) {
            before->size += hole->size;
            hole = swap_free.erase(hole) - 1;
        }
    }
    if (hole->offset + hole->size == last_data) {
        last_data = hole->offset;
        swap_free.erase(hole);
        if (swap_fd >= 0 && ftruncate(swap_fd, last_data) == -1)
            debug_message("System Error: free_swap:swap file:%s\n", strerror(errno));
    }
}

int swap(object_t *ob) {
    if (ob == simul_efun_ob || (ob->flags & (O_DESTRUCTED | O_SWAPPED))) return 0;
    // Programs of running code must stay where the frames point.
    if (csp >= control_stack) return 0;
    program_t *prog = ob->prog;
    if (prog->file_table) swap_line_numbers(prog);
    if ((ob->flags & (O_HEART_BEAT | O_CLONE)) || ob->interactive) return 0;
    if (prog->ref_count > 1 || prog->functional_ref_count) return 0;
    int32_t position = ob->swap_num;
    std::vector<unsigned char> image;
    size_t n;
    if (position == -1) {
        if (!write_program_image(prog, image) || !image_reads_back(image, prog)) return 0;
        n = image.size();
    } else {
        // The record on disk is this program unchanged.
        n = size_t(swap_entries.at(ob).data_size);
    }
    if (!swap_out(image.data(), n, &position)) return 0;
    ob->swap_num = position;
    swap_entry_t &e = swap_entries[ob];
    e.data_size = int32_t(n);
    e.out = true;
    e.num_variables = prog->num_variables;
    e.line_swap_position = prog->line_swap_position;
    e.inherits.clear();
    for (int i = 0; i < prog->num_inherits; i++) e.inherits.push_back(prog->inherits[i].program);
    e.counters.clear();
    for (int i = 0; i < prog->num_defined_functions; i++) {
        const function_def_t &d = prog->defined_functions[i];
        e.counters.push_back({d.slot, d.calls, d.total_time, d.callee_time});
    }
    release_swapped_program(prog);
    ob->prog = nullptr;
    ob->flags |= O_SWAPPED;
    num_swapped++;
    return 1;
}

void load_ob_from_swap(object_t *ob) {
    auto found = swap_entries.find(ob);
    if (ob->swap_num == -1 || found == swap_entries.end() || !found->second.out)
        fatal("Loading not swapped object.\n");
    swap_entry_t &e = found->second;
    std::vector<unsigned char> data;
    swap_in(ob->swap_num, data);
    program_image_t image;
    size_t used = 0;
    if (!parse_program_image(data.data(), data.size(), image, &used) || used != data.size() ||
        image.inherit_names.size() != e.inherits.size() || !image_fits_inherits(image, e.inherits.data()) ||
        image.parts.num_variables != e.num_variables)
        fatal("Couldn't read the swap file.\n");
    program_t *prog = make_program_from_image(image, e.inherits, false);
    // A block that has a record of its own is read from there when needed.
    if (e.line_swap_position != -1) {
        free(prog->file_table);
        prog->file_table = prog->line_table = nullptr;
    }
    prog->line_swap_position = e.line_swap_position;
    std::unordered_map<uint16_t, const profile_t *> by_slot;
    for (const profile_t &c : e.counters) by_slot[c.slot] = &c;
    for (int i = 0; i < prog->num_defined_functions; i++) {
        function_def_t &d = prog->defined_functions[i];
        auto c = by_slot.find(d.slot);
        if (c == by_slot.end()) continue;
        d.calls = c->second->calls;
        d.total_time = c->second->total_time;
        d.callee_time = c->second->callee_time;
    }
    e.out = false;
    e.inherits.clear();
    e.counters.clear();
    ob->prog = prog;
    ob->flags &= uint16_t(~O_SWAPPED);
    num_swapped--;
}

void swap_line_numbers(program_t *prog) {
    if (!prog->file_table) return;
    size_t size = load_short(prog->file_table);
    if (!swap_out(prog->file_table, size, &prog->line_swap_position)) return;
    line_num_bytes_swapped += long(size);
    free(prog->file_table);
    prog->file_table = prog->line_table = nullptr;
}

bool load_line_numbers(program_t *prog) {
    if (prog->file_table) return true;
    if (prog->line_swap_position == -1 || swap_fd < 0) return false;
    std::vector<unsigned char> data;
    swap_in(prog->line_swap_position, data);
    if (!valid_line_block(data.data(), data.size())) fatal("Couldn't read the swap file.\n");
    prog->file_table = static_cast<unsigned char *>(xalloc(data.size()));
    memcpy(prog->file_table, data.data(), data.size());
    prog->line_table = prog->file_table + 2 * size_t(load_short(prog->file_table + 2));
    line_num_bytes_swapped -= long(data.size());
    return true;
}

void remove_line_swap(program_t *prog) {
    if (prog->line_swap_position == -1 || swap_fd < 0) {
        prog->line_swap_position = -1;
        return;
    }
    int32_t n = record_length(prog->line_swap_position);
    if (!prog->file_table) {
        total_bytes_swapped -= n;
        line_num_bytes_swapped -= n;
    }
    free_swap(prog->line_swap_position, n + LENGTH_WORD);
    prog->line_swap_position = -1;
}

void remove_swap_file(object_t *ob) {
    if (ob->flags & O_SWAPPED) load_ob_from_swap(ob);
    if (ob->swap_num == -1) return;
    auto found = swap_entries.find(ob);
    if (found != swap_entries.end()) {
        free_swap(ob->swap_num, found->second.data_size + LENGTH_WORD);
        swap_entries.erase(found);
    }
    ob->swap_num = -1;
}

void print_swap_stats(outbuffer_t *out) {
    outbuf_add(out, "Swap information:\n");
    outbuf_add(out, "-------------------------\n");
    outbuf_addv(out, "Progs swapped:       %10lu\n", static_cast<unsigned long>(num_swapped));
    outbuf_addv(out, "Linenum bytes:       %10lu\n", static_cast<unsigned long>(line_num_bytes_swapped));
    outbuf_addv(out, "Total bytes swapped: %10lu\n", static_cast<unsigned long>(total_bytes_swapped));
    if (swap_fd < 0) {
        outbuf_add(out, "No swap file\n");
        return;
    }
    unsigned long freed = 0;
    int chunks = int(swap_free.size());
    for (const swap_hole_t &h : swap_free) freed += static_cast<unsigned long>(h.size);
    struct stat st;
    if (fstat(swap_fd, &st) == 0 && st.st_size > last_data) {
        freed += static_cast<unsigned long>(st.st_size - last_data);
        chunks++;
    }
    outbuf_addv(out, "Freed bytes:         %10lu (%d chunks)\n", freed, chunks);
}

void unlink_swap_file() {
    if (swap_fd < 0) return;
    unlink(swap_file_name.c_str());
    close(swap_fd);
    swap_fd = -1;
    swap_free.clear();
    last_data = 0;
}

void install_swap_hooks() {
    value_hooks.load_ob_from_swap = load_ob_from_swap;
    load_line_numbers_hook = load_line_numbers;
    remove_line_swap_hook = remove_line_swap;
}
