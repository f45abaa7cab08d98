#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_paths.hpp"

namespace fs = std::filesystem;
using ostwend::support::remove_stale_scratch_roots;
using ostwend::support::scratch_dir;

namespace {
// The id of a process that has ended (and been reaped).
pid_t ended_process() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}
}  // namespace

// A killed test process leaves its scratch folder behind; the next process removes the folders of processes that
// have ended, and nothing else: not its own, not a live process's, not a file or a folder of another name.
TEST(ScratchRoots, TheFoldersOfEndedProcessesAreRemovedAndNothingElse) {
    const fs::path parent = scratch_dir("stale-roots");
    const std::string dead = std::to_string(ended_process());
    const std::string self = std::to_string(::getpid());
    const std::string parent_pid = std::to_string(::getppid());

    struct Entry {
        std::string name;
        bool kept;
    };
    const Entry entries[] = {
        {"ostwend-test-" + dead, false},
        {"ostwend-test-" + self, true},
        {"ostwend-test-" + parent_pid, true},
        {"ostwend-test-" + dead + "x", true},
        {"ostwend-test-", true},
        {"ostwend-test--" + dead, true},
        {"other-" + dead, true},
        {"ostwend-test-0" + dead, true},
        {"ostwend-test-" + dead + "0000000000", true},
    };
    for (const auto& e : entries) {
        fs::create_directories(parent / e.name / "inner");
        std::ofstream(parent / e.name / "inner" / "file") << "kept?";
    }
    std::ofstream(parent / ("ostwend-test-" + std::to_string(ended_process()))) << "a file, not a folder";

    remove_stale_scratch_roots(parent);
    for (const auto& e : entries) EXPECT_EQ(fs::exists(parent / e.name), e.kept) << e.name;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(parent)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "a file of a root's name is not a folder to remove";

    remove_stale_scratch_roots(parent / "missing");  // a folder that is not there is no error
}
