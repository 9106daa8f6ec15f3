// Child-process runner for start-up tests.
#include "driver_process.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

scratch_dir_t::scratch_dir_t() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array. The
    // pointer it returns leads into this local array, and the name has to be copied to `path`.
    char tmpl[] = "/tmp/orvex-test-XXXXXX";
    char *p = mkdtemp(tmpl);
    if (!p) abort();
    path = p;
}

scratch_dir_t::~scratch_dir_t() {
    std::error_code ec;
    // The overload with an error code reports file errors through it and does not throw them,
    // which would end the test program from a destructor.
    fs::remove_all(path, ec);
}

void scratch_dir_t::write(const std::string &relative, const std::string &text) const {
    fs::path full = fs::path(path) / relative;
    fs::create_directories(full.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a driver is started.
    std::ofstream(full, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string scratch_dir_t::read(const std::string &relative) const {
    std::ifstream in(fs::path(path) / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void scratch_dir_t::mkdir(const std::string &relative) const { fs::create_directories(fs::path(path) / relative); }

static std::string slurp_fd(int fd) {
    std::string s;
    // The child wrote through the same open file, so the shared offset stands at the end of its
    // output and must be set back before reading.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    close(fd);
    return s;
}

static int temp_fd() {
    char tmpl[] = "/tmp/orvex-out-XXXXXX";
    int fd = mkstemp(tmpl);
    // The name is removed at once, while the file lives on until its last descriptor is closed. A
    // file also takes output of any length, where a pipe could fill up and block the child while
    // wait_driver waits for it to end.
    unlink(tmpl);
    return fd;
}

driver_proc_t start_driver(const std::vector<std::string> &args, const std::string &cwd) {
    int out_fd = temp_fd(), err_fd = temp_fd();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the test process. Status 126 means the directory could not be entered, 127 that the
        // program could not be started.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char *> argv;
        std::string binary = ORVEX_BINARY;
        argv.push_back(binary.data());
        // execv wants pointers to writable characters, so the arguments are copied. The pointers
        // stay valid because neither `copy` nor `binary` changes after they are taken.
        std::vector<std::string> copy = args;
        for (std::string &a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return {pid, out_fd, err_fd};
}

driver_run_t wait_driver(const driver_proc_t &proc) {
    int wstatus = 0;
    // Waiting comes first, so the output is complete when it is read. Reading closes both
    // descriptors, so a driver can be waited for only once.
    waitpid(proc.pid, &wstatus, 0);
    driver_run_t r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = slurp_fd(proc.out_fd);
    r.err = slurp_fd(proc.err_fd);
    return r;
}

driver_run_t run_driver(const std::vector<std::string> &args, const std::string &cwd) {
    return wait_driver(start_driver(args, cwd));
}

// The scheduling state letter of a process ('R', 'S', ...), or 0.
static char process_state(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain blanks or ')', so the last ')'
    // is the one to look for. In "12 (a b) S 1" the state is two characters after it. A process
    // that is gone gives an empty text and 0.
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool wait_until_idle_after(const driver_proc_t &proc, const std::string &file, const std::string &text,
                           int timeout_ms) {
    constexpr int POLL_MS = 5;
    // Only the sleeps are counted, so the real wait can be longer than timeout_ms. A timeout of 12
    // looks three times, at 0, 5 and 10; a timeout of 0 returns false without looking.
    for (int waited = 0; waited < timeout_ms; waited += POLL_MS) {
        std::ifstream in(file);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Both must hold in the same round: the text alone may appear while the driver is still
        // working, and a sleeping driver may not have reached the text yet.
        if (content.find(text) != std::string::npos && process_state(proc.pid) == 'S') return true;
        usleep(POLL_MS * 1000);
    }
    return false;
}

std::string minimal_config() {
    // Other tests rely on these values, such as the name "Test Mud", 600 for clean up and 900 for
    // reset. Optional lines like the ports are left out so that tests can append their own.
    return "name : Test Mud\n"
           "mudlib directory : lib\n"
           "binary directory : bin\n"
           "log directory : /log\n"
           "include directories : /include\n"
           "save binaries directory : /binaries\n"
           "master file : /secure/master.c\n"
           "simulated efun file : /secure/simul_efun\n"
           "swap file : /swapfile\n"
           "debug log file : debug.log\n"
           "time to clean up : 600\n"
           "time to reset : 900\n"
           "time to swap : 300\n"
           "inherit chain size : 30\n"
           "maximum evaluation cost : 500000\n"
           "maximum array size : 15000\n"
           "maximum buffer size : 400000\n"
           "maximum mapping size : 150000\n"
           "maximum string length : 200000\n"
           "maximum bits in a bitfield : 1200\n"
           "maximum byte transfer : 10000\n"
           "maximum read file size : 200000\n"
           "hash table size : 7001\n"
           "object table size : 1501\n";
}
