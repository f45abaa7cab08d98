/*
 * Routes the process's log lines through spdlog loggers that share one set of sinks and one
 * filter, both kept in a single mutex-guarded state. install_logging parses the filter, rebuilds
 * the sinks and pushes both into the loggers already registered; logger() builds later ones from
 * the same state. A logger made before the first install has no sinks, so its lines go nowhere
 * until then. The console sink lives as long as the state, so lines queued before a second install
 * can still be taken.
 */
#include "platform/logging.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace ostwend::platform {

namespace {

// No result has two meanings for LogFilter::parse: a bare word becomes a target name, while a bad
// word after "=" rejects the whole text.
std::optional<LogLevel> parse_level(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "trace") return LogLevel::Trace;
    if (lower == "debug") return LogLevel::Debug;
    if (lower == "info") return LogLevel::Info;
    if (lower == "warn" || lower == "warning") return LogLevel::Warn;
    if (lower == "error") return LogLevel::Error;
    if (lower == "off") return LogLevel::Off;
    return std::nullopt;
}

// Text made up of blanks alone comes back empty, which LogFilter::parse relies on to skip an entry
// or refuse a target.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
    switch (level) {
    case LogLevel::Trace: return spdlog::level::trace;
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warn: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    case LogLevel::Off: return spdlog::level::off;
    }
    return spdlog::level::off;
}

/// Queues warnings and errors for the developer console as "WARN: message" lines.
class ConsoleQueueSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Swapping in an empty vector under the lock hands each line out once and keeps the lock
    // short. This lock is separate from the base sink's own mutex, which take() does not hold.
    std::vector<std::string> take() {
        std::lock_guard lock(lines_mutex_);
        return std::exchange(lines_, {});
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (msg.level != spdlog::level::warn && msg.level != spdlog::level::err) return;
        std::string line = msg.level == spdlog::level::warn ? "WARN: " : "ERROR: ";
        // The payload is a view that lasts only for this call, so its bytes are copied. It is the
        // bare message, without the time and level that a sink's pattern would add.
        line.append(msg.payload.data(), msg.payload.size());
        std::lock_guard lock(lines_mutex_);
        lines_.push_back(std::move(line));
    }
    // Nothing to write out here: lines stay queued until take() collects them.
    void flush_() override {}

private:
    std::mutex lines_mutex_;
    std::vector<std::string> lines_;  // guarded by lines_mutex_
};

/// The installed outputs and filter, shared by every logger of the process.
struct LoggingState {
    // Held while spdlog's registry is called, so code running under that registry's lock must not
    // take this one.
    std::mutex mutex;
    LogFilter filter = *LogFilter::parse(DEFAULT_LOG_FILTER);  // guarded by mutex
    std::vector<spdlog::sink_ptr> sinks;                       // guarded by mutex
    std::shared_ptr<ConsoleQueueSink> console = std::make_shared<ConsoleQueueSink>();
};

LoggingState& state() {
    // Logging is process-wide by nature: one subscriber for every thread and library.
    static LoggingState s;
    return s;
}

}  // namespace

// Walks the comma-separated entries. For "warn,ostwend=info" the first comma is at 4, giving the
// default level warn; the second search finds none, so the entry runs to 17, the end, and start
// becomes 18, which stops the loop. When several bare levels are given, the last one wins.
std::optional<LogFilter> LogFilter::parse(std::string_view text) {
    LogFilter filter;
    bool saw_default = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view entry = trim(text.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) continue;
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos) {
            const auto level = parse_level(entry);
            if (level) {
                filter.default_level_ = *level;
                saw_default = true;
            } else {
                // A bare target enables everything for it.
                filter.directives_.push_back({std::string(entry), LogLevel::Trace});
            }
            continue;
        }
        const std::string_view target = trim(entry.substr(0, eq));
        const auto level = parse_level(trim(entry.substr(eq + 1)));
        if (target.empty() || !level) return std::nullopt;
        filter.directives_.push_back({std::string(target), *level});
    }
    // Text that is empty or names only targets leaves every other target at Error.
    if (!saw_default) filter.default_level_ = LogLevel::Error;
    return filter;
}

LogLevel LogFilter::level_for(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // The match is by plain characters, so "ostwend" also covers "ostwendx". With ">=" the
        // later of two equal directives wins: "a=info,a=debug" gives debug.
        if (target.starts_with(d.target) && (!best || d.target.size() >= best->target.size())) best = &d;
    }
    return best ? best->level : default_level_;
}

void prune_client_logs(const std::filesystem::path& logs_dir, std::size_t keep) {
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> logs;
    for (const auto& entry : std::filesystem::directory_iterator(logs_dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 6 && name.starts_with("client-") && entry.path().extension() == ".log") {
            const auto when = entry.last_write_time(ec);
            // A file whose time cannot be read is neither counted nor deleted.
            if (!ec) logs.emplace_back(when, entry.path());
        }
    }
    std::sort(logs.begin(), logs.end());
    // Oldest first: with 9 logs and keep 7, the files at 0 and 1 go and the loop stops at 7 left.
    // A failed removal is ignored and still counts as done.
    for (std::size_t i = 0; logs.size() - i > keep; ++i) std::filesystem::remove(logs[i].second, ec);
}

void install_logging(const LoggingSetup& setup) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto filter = LogFilter::parse(setup.filter_text.empty() ? DEFAULT_LOG_FILTER : setup.filter_text);
    // Filter text that does not parse falls back to the default filter as a whole; none of its
    // directives is kept.
    s.filter = filter ? *filter : *LogFilter::parse(DEFAULT_LOG_FILTER);
    s.sinks.clear();
    try {
        if (setup.colour) {
            s.sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::always));
        } else {
            s.sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        }
    } catch (const std::exception&) {
    }
    if (setup.logs_dir) {
        std::error_code ec;
        std::filesystem::create_directories(*setup.logs_dir, ec);
        if (!ec) {
            // Pruning comes before this run's file is opened, so the new file is added to the
            // seven kept ones.
            prune_client_logs(*setup.logs_dir, 7);
            try {
                const auto file = *setup.logs_dir / ("client-" + std::to_string(::getpid()) + ".log");
                // The true argument truncates, so a process that gets a reused id starts with an
                // empty file.
                s.sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), true));
            } catch (const std::exception&) {
            }
        }
    }
    s.sinks.push_back(s.console);
    // Loggers made before now take the new outputs and levels.
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
        l->sinks() = s.sinks;
        l->set_level(to_spdlog(s.filter.level_for(l->name())));
    });
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    auto made = std::make_shared<spdlog::logger>(name, s.sinks.begin(), s.sinks.end());
    made->set_level(to_spdlog(s.filter.level_for(name)));
    // Warnings and above are flushed at once; lower lines may sit in the file's buffer until a
    // flush.
    made->flush_on(spdlog::level::warn);
    try {
        spdlog::register_logger(made);
    } catch (const std::exception&) {
        // Registering throws when the name is already taken, so the logger that got there first is
        // shared. If there is none, the new one is returned unregistered, out of reach of
        // install_logging and flush_logs.
        if (auto existing = spdlog::get(name)) return existing;
    }
    return made;
}

Logger::Logger(std::string_view target)
    : logger_(target.empty() ? spdlog::default_logger() : logger(target)) {}

bool Logger::enabled(LogLevel level) const { return logger_ && logger_->should_log(to_spdlog(level)); }

// Has no null check because emit calls it only after enabled() has made one. The text is passed as
// an argument to "{}" so that braces in it are not read as format fields.
void Logger::write(LogLevel level, std::string_view line) const { logger_->log(to_spdlog(level), "{}", line); }

// Skips enabled(), so it checks for null itself; spdlog still applies the level, and Off drops the
// line.
void Logger::write_critical(std::string_view line) const {
    if (logger_) logger_->critical("{}", line);
}

void Logger::flush() const {
    if (logger_) logger_->flush();
}

void flush_logs() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
}

// Needs no state lock: the console pointer is set once with the state, and the sink guards its own
// queue.
std::vector<std::string> take_console_log_lines() { return state().console->take(); }

}  // namespace ostwend::platform
