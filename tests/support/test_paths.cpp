#include "support/test_paths.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <sys/wait.h>
#include <unistd.h>

namespace ostwend::support {

namespace {
int decode_status(int status) {
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr std::string_view ROOT_PREFIX = "ostwend-test-";

// The process a scratch root folder's name gives, or 0 if the name is not one.
pid_t root_owner(const std::string& name) {
    if (!name.starts_with(ROOT_PREFIX)) return 0;
    const char* first = name.data() + ROOT_PREFIX.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(first, last, pid);
    if (ec != std::errc{} || end != last || pid <= 0 || std::to_string(pid) != std::string_view(first, last))
        return 0;
    return pid;
}

// The process's folder of scratch folders, removed when the process ends (kept when OSTWEND_KEEP_SCRATCH is set,
// to look at what a test wrote). A forked child that exits normally leaves it to its parent. A process that ended
// otherwise (killed, a death test's child) leaves its folder behind: the next one removes it.
class ScratchRoot {
public:
    ScratchRoot()
        : owner_(::getpid()),
          path_(std::filesystem::temp_directory_path() / (std::string(ROOT_PREFIX) + std::to_string(owner_))) {
        if (std::getenv("OSTWEND_KEEP_SCRATCH") == nullptr) remove_stale_scratch_roots(path_.parent_path());
    }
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

}  // namespace

void remove_stale_scratch_roots(const std::filesystem::path& parent) {
    std::error_code ec;
    std::filesystem::directory_iterator it(parent, ec);
    if (ec) return;
    for (const auto& entry : it) {
        const pid_t pid = root_owner(entry.path().filename().string());
        if (pid == 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        if (entry.is_directory(ignored)) std::filesystem::remove_all(entry.path(), ignored);
    }
}

namespace {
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
