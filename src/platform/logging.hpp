#pragma once

// The process's levelled logging: one logger per target, filtered by directives of the form
// "warn,ostwend=info", writing to standard error, a per-run file and the developer console's queue.

#include <fmt/core.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace ostwend::platform {

enum class LogLevel : unsigned char { Trace, Debug, Info, Warn, Error, Off };

inline constexpr std::string_view DEFAULT_LOG_FILTER = "warn,ostwend=info";

/// A parsed filter: a default level and levels for target prefixes; the longest matching prefix wins.
class LogFilter {
public:
    /// The filter of the text, or none when any directive does not parse.
    static std::optional<LogFilter> parse(std::string_view text);
    /// The level below which events of target are dropped.
    LogLevel level_for(std::string_view target) const;

private:
    struct Directive {
        std::string target;
        LogLevel level;
    };
    LogLevel default_level_ = LogLevel::Error;
    std::vector<Directive> directives_;
};

struct LoggingSetup {
    std::string filter_text;               // OSTWEND_LOG, or empty for the default filter
    std::optional<std::filesystem::path> logs_dir{};  // where "client-{pid}.log" goes; none leaves the file out
    bool colour = false;                   // ANSI colour on standard error
};

/// Installs the outputs once; each output that cannot be set up is left out. Never fails.
void install_logging(const LoggingSetup& setup);

/// The logger of a target, made on first use with the installed outputs and the filter's level.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

/// A target's logger that formats only the lines its level lets through. Callers need only fmt's core
/// header; spdlog stays inside the logging module, which keeps every logging file cheap to compile.
class Logger {
public:
    /// The logger of target (made on first use, as `logger` does); the empty target is the default logger.
    explicit Logger(std::string_view target);

    bool enabled(LogLevel level) const;
    template <class... Args>
    void trace(fmt::format_string<Args...> text, Args&&... args) const { emit(LogLevel::Trace, text, args...); }
    template <class... Args>
    void debug(fmt::format_string<Args...> text, Args&&... args) const { emit(LogLevel::Debug, text, args...); }
    template <class... Args>
    void info(fmt::format_string<Args...> text, Args&&... args) const { emit(LogLevel::Info, text, args...); }
    template <class... Args>
    void warn(fmt::format_string<Args...> text, Args&&... args) const { emit(LogLevel::Warn, text, args...); }
    template <class... Args>
    void error(fmt::format_string<Args...> text, Args&&... args) const { emit(LogLevel::Error, text, args...); }
    /// A line above error, for a failure that ends the program.
    template <class... Args>
    void critical(fmt::format_string<Args...> text, Args&&... args) const {
        write_critical(fmt::vformat(text, fmt::make_format_args(args...)));
    }
    /// Writes out what the outputs hold.
    void flush() const;

private:
    template <class... Args>
    void emit(LogLevel level, fmt::string_view text, Args&... args) const {
        if (enabled(level)) write(level, fmt::vformat(text, fmt::make_format_args(args...)));
    }
    void write(LogLevel level, std::string_view line) const;
    void write_critical(std::string_view line) const;

    std::shared_ptr<spdlog::logger> logger_;
};

/// Writes out what every logger's outputs hold.
void flush_logs();

/// Moves out the warning and error lines queued for the developer console.
std::vector<std::string> take_console_log_lines();

/// Deletes the oldest "client-*.log" files of the folder by last-write time until at most keep remain.
void prune_client_logs(const std::filesystem::path& logs_dir, std::size_t keep);

}  // namespace ostwend::platform
