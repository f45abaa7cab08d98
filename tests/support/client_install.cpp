/*
 * Runs the ostwend program inside its own scratch folder and collects what it prints. Settings and
 * a disc image are written before a run; run then builds a shell command, captures standard output
 * and reads standard error back from a file. The folder outlives each run, so files the program
 * leaves there are still present for the next one.
 */
#include "support/client_install.hpp"

#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"

#include <algorithm>

namespace ostwend::support {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Single quotes have no escape inside them in the shell, so the string is closed, a
            // quote added and the string reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

ClientInstall::ClientInstall(const std::string& name, const std::filesystem::path& program) : dir_(scratch_dir(name)) {
    // A hard link is the program's own file under a name in this folder (/proc/self/exe names the link); no test
    // writes the program, so the build's file is shared. Another file system gets a copy.
    const auto installed = dir_ / "ostwend";
    std::error_code ec;
    std::filesystem::create_hard_link(program, installed, ec);
    if (ec) std::filesystem::copy_file(program, installed, std::filesystem::copy_options::overwrite_existing);
}

void ClientInstall::write_settings(const std::string& text) const {
    write_text_file((dir_ / "Settings" / "settings.xml").string(), text);
}

std::filesystem::path ClientInstall::put_synthetic_disc(int variant, const std::string& relative) const {
    const auto path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    write_file(path.string(), synthetic_lathrim_disc(variant).bytes);
    return path;
}

std::vector<std::filesystem::path> ClientInstall::log_files() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code, a missing Logs folder yields an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Logs", ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

ClientRun ClientInstall::run(const std::vector<std::string>& arguments, const std::string& environment) const {
    std::string command = "cd ";
    command += quoted(dir_.string());
    command += " && env -u DISPLAY -u WAYLAND_DISPLAY -u OSTWEND_LOG -u NO_COLOR SDL_VIDEODRIVER=dummy ";
    // Comes after the unset options, so assignments given here win. The text is not quoted: the
    // shell splits it, and a value with spaces needs its own quotes.
    command += environment;
    command += " ./ostwend";
    for (const auto& a : arguments) {
        command += ' ';
        command += quoted(a);
    }
    // Relative to the folder entered by cd. Runs of one installation must not overlap, as they
    // share this file.
    command += " 2>stderr.txt";
    const auto result = run_capture(command);
    ClientRun run{.status = result.status, .output = result.output, .log = read_text_file((dir_ / "stderr.txt").string())};
    std::error_code ec;
    std::filesystem::remove(dir_ / "stderr.txt", ec);
    return run;
}

}  // namespace ostwend::support
