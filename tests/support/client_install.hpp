#pragma once

// A scratch installation of the ostwend program: the binary in a folder that is its data root, with Settings/ and
// Iso/ made as a test needs them.

#include <filesystem>
#include <string>
#include <vector>

namespace ostwend::support {

struct ClientRun {
    int status = -1;     // exit status, -1 when the program did not exit normally
    std::string output;  // standard output
    std::string log;     // standard error
};

class ClientInstall {
public:
    /// Installs program as dir()/ostwend, a hard link or else a copy (never a symbolic link: the program finds its
    /// data root through its own path). The installed file is the build's: a test must not write it.
    ClientInstall(const std::string& name, const std::filesystem::path& program);

    const std::filesystem::path& dir() const { return dir_; }
    void write_settings(const std::string& text) const;
    /// Writes the synthetic Lathrim disc of the given variant to path (default Iso/lathrim.iso).
    std::filesystem::path put_synthetic_disc(int variant = 1, const std::string& relative = "Iso/lathrim.iso") const;
    /// The run's log files in Logs/, sorted by name.
    std::vector<std::filesystem::path> log_files() const;

    /// Runs the program with the arguments (each quoted) and the environment assignments, without a
    /// display and with OSTWEND_LOG and NO_COLOR unset unless given.
    ClientRun run(const std::vector<std::string>& arguments, const std::string& environment = "") const;

private:
    std::filesystem::path dir_;
};

}  // namespace ostwend::support
