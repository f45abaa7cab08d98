#include "support/test_paths.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <sys/wait.h>
#include <unistd.h>

namespace ostwend::support {

namespace {
int decode_status(int status) {
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process's folder of scratch folders, removed when the process ends (kept when OSTWEND_KEEP_SCRATCH is set,
// to look at what a test wrote). A forked child that exits normally leaves it to its parent.
class ScratchRoot {
public:
    ScratchRoot()
        : owner_(::getpid()),
          path_(std::filesystem::temp_directory_path() / ("ostwend-test-" + std::to_string(owner_))) {}
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
    ~ScratchRoot() {
        if (::getpid() != owner_ || std::getenv("OSTWEND_KEEP_SCRATCH") != nullptr) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    pid_t owner_;
    std::filesystem::path path_;
};

const std::filesystem::path& scratch_root() {
    static const ScratchRoot root;
    return root.path();
}
}  // namespace

std::filesystem::path scratch_dir(const std::string& name) {
    auto dir = scratch_root() / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

CommandResult run_capture(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.output.append(buf.data(), n);
    result.status = decode_status(::pclose(pipe));
    return result;
}

int run_command(const std::string& command) { return decode_status(std::system(command.c_str())); }

bool have_program(const std::string& program) {
    return run_command("command -v '" + program + "' >/dev/null 2>&1") == 0;
}

}  // namespace ostwend::support
