#pragma once

// The shell's own console commands: render, display and scene options, diagnostics and the pad log. Every
// other line is recorded in the pad history and handed to the running mode.

#include <string>
#include <string_view>
#include <vector>

namespace ostwend::client {

struct ClientApp;

/// Where a line comes from: typed into the console, or read back from a replayed pad log.
enum class ConsoleSource : unsigned char { Typed, Replayed };

/// The shell's help, one command a line: the command and its arguments, two spaces, the description.
extern const std::string_view SHELL_HELP_TEXT;

/// Runs one line and gives the reply (possibly several lines, possibly empty); bad arguments give the
/// command's usage and change nothing. A replayed `pad_log` is refused and touches no file.
std::string run_console_command(ClientApp& app, std::string_view line,
                                ConsoleSource source = ConsoleSource::Typed);

/// The mode's answer to "help", a line feed, then the shell's help.
std::string console_help_text(ClientApp& app);

/// The words of a command line, split at white space, empty words dropped.
std::vector<std::string_view> command_words(std::string_view line);

}  // namespace ostwend::client
