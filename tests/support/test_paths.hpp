#pragma once

#include <filesystem>
#include <string>

namespace ostwend::support {

/// A fresh empty folder under the system's temporary folder, unique to this process and name; the folders of a
/// process are removed when it exits normally.
std::filesystem::path scratch_dir(const std::string& name);

/// Removes the scratch folders under `parent` ("ostwend-test-<pid>") of processes that have ended; a process's
/// first scratch folder does it for the system's temporary folder.
void remove_stale_scratch_roots(const std::filesystem::path& parent);

struct CommandResult {
    int status = -1;     // exit status, or -1 when the command did not exit normally
    std::string output;  // what it wrote to standard output
};

/// Runs a shell command, capturing its standard output.
CommandResult run_capture(const std::string& command);

/// Runs a shell command and returns its exit status (-1 when it could not be started).
int run_command(const std::string& command);

/// True when the named program is on PATH.
bool have_program(const std::string& program);

}  // namespace ostwend::support
