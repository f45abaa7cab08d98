/*
 * Runs an Xvfb server as a child process for the lifetime of an XvfbDisplay, with helpers to look
 * for programs and files. start() forks, reads the display number the server reports through a
 * pipe, and returns an object that owns the process.
 */
#include "support/xvfb_display.hpp"

#include "support/test_paths.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

namespace ostwend::support {

// The name goes unquoted into a shell line, so pass a bare program name.
bool program_available(const std::string& name) {
    return run_capture("command -v " + name + " >/dev/null 2>&1").status == 0;
}

bool wait_for_file(const std::filesystem::path& path, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::error_code ec;
        // For a missing file the size is the largest value, not 0, so the error code must be
        // tested too.
        if (std::filesystem::file_size(path, ec) > 0 && !ec) return true;
        // Tested after the file, so even 0 seconds allows one look.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::optional<XvfbDisplay> XvfbDisplay::start(const std::string& name, std::string& why) {
    if (!program_available("Xvfb")) {
        why = "Xvfb is not installed (package xvfb)";
        return std::nullopt;
    }
    const std::string log = (scratch_dir(name) / "xvfb.log").string();
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe for Xvfb";
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        why = "cannot fork for Xvfb";
        return std::nullopt;
    }
    if (pid == 0) {
        // -displayfd picks a free display and writes its number once the server listens.
        close(fds[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // Reached only if the exec fails; _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    // With the parent's write end closed, a server that dies early ends the read below instead of
    // using up the 60 seconds.
    close(fds[1]);
    XvfbDisplay server;
    server.pid_ = pid;
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The number may come in pieces, so reading goes on to the newline; the 200 ms poll lets the
    // deadline be checked.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        if (poll(&wait, 1, 200) <= 0) continue;
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789\n") != std::string::npos) {
        why = "Xvfb did not open a display (see " + log + ")";
        return std::nullopt;  // the destructor of `server` stops it
    }
    server.display_ = ':';
    server.display_ += number.substr(0, number.find('\n'));
    return server;
}

// Leaves pid 0 behind, so the destructor of the moved-from object stops nothing.
XvfbDisplay::XvfbDisplay(XvfbDisplay&& other) noexcept
    : display_(std::move(other.display_)), pid_(std::exchange(other.pid_, 0)) {}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Blocks until the server has ended, and reaps it so that no zombie stays.
    waitpid(pid_, &status, 0);
}

}  // namespace ostwend::support
