// Runs the orvex executable as a child process in a scratch directory and
// collects its exit status and output, for tests of start-up behaviour.
#pragma once
#include <string>
#include <vector>

struct driver_run_t {
    int status;  // exit status as the shell sees it (0..255), or -1 if killed
    std::string out;
    std::string err;
};

// A fresh directory under the system temp dir, removed by the destructor.
struct scratch_dir_t {
    std::string path;
    scratch_dir_t();
    ~scratch_dir_t();
    // Writes `text` to path/relative, creating parent directories.
    void write(const std::string &relative, const std::string &text) const;
    std::string read(const std::string &relative) const;
    void mkdir(const std::string &relative) const;
};

// Runs orvex with `args` in directory `cwd`.
driver_run_t run_driver(const std::vector<std::string> &args, const std::string &cwd);

// A driver running in the background.
struct driver_proc_t {
    int pid;
    int out_fd;
    int err_fd;
};
// Starts orvex with `args` in directory `cwd` and returns at once.
driver_proc_t start_driver(const std::vector<std::string> &args, const std::string &cwd);
// Waits for a background driver to end and collects its output.
driver_run_t wait_driver(const driver_proc_t &proc);
// Waits until the file cwd/relative contains `text` and the driver sleeps
// (it has finished what it was doing when it wrote the text); false when
// that does not happen within `timeout_ms`.
bool wait_until_idle_after(const driver_proc_t &proc, const std::string &file, const std::string &text,
                           int timeout_ms);

// A configuration text with every mandatory line, for a mudlib in "lib"
// with its log directory "/log".
std::string minimal_config();
