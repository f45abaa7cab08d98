/*
 * Covers the log filter's syntax and matching, the pruning of old client logs, and the installed
 * logger as a whole, from a logged line to the file and the console queue. Reading the queue
 * empties it, so tests drain it before they log anything they mean to compare.
 */
#include "platform/logging.hpp"

#include "support/test_paths.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>

namespace ostwend::platform {
namespace {

TEST(LogFilter, PicksTheLongestMatchingTarget) {
    // A target matches by plain prefix, not by whole module name: ostwend covers
    // ostwend_data::disc. ostwend_audio::spu does not begin with ostwend_audio::output and so
    // falls back to ostwend=info, while sdl matches no entry and takes the bare warn.
    const auto filter = LogFilter::parse("warn,ostwend=info,ostwend_audio::output=trace");
    ASSERT_TRUE(filter.has_value());
    const struct {
        const char* target;
        LogLevel level;
    } cases[] = {
        {"sdl", LogLevel::Warn},
        {"ostwend", LogLevel::Info},
        {"ostwend_data::disc", LogLevel::Info},
        {"ostwend_audio::output", LogLevel::Trace},
        {"ostwend_audio::output::mixer", LogLevel::Trace},
        {"ostwend_audio::spu", LogLevel::Info},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(filter->level_for(c.target), c.level);
    }
}

TEST(LogFilter, RejectsTextsThatDoNotParse) {
    // An unknown level, an empty target, an empty level and a second equals sign.
    for (const char* text : {"ostwend=loud", "=info", "warn,ostwend=", "ostwend=info=debug"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LogFilter::parse(text).has_value());
    }
    const auto off = LogFilter::parse(" off , ostwend = debug ");
    ASSERT_TRUE(off.has_value());
    EXPECT_EQ(off->level_for("other"), LogLevel::Off);
    EXPECT_EQ(off->level_for("ostwend_x"), LogLevel::Debug);
}

TEST(ClientLogRetention, KeepsTheNewestSevenOfItsOwnFiles) {
    const auto dir = support::scratch_dir("log-retention");
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 9; ++i) {
        const auto path = dir / ("client-" + std::to_string(100 + i) + ".log");
        std::ofstream(path) << i;
        // File i is made 10 - i hours old, so client-100 is the oldest at ten hours and client-108
        // the newest at two. Keeping seven of nine removes 100 and 101.
        std::filesystem::last_write_time(path, now - std::chrono::hours(10 - i));
    }
    for (const char* other : {"client-.txt", "server-1.log", "notes.log", "client-9.log.bak"}) {
        std::ofstream(dir / other) << "keep";
        // Older than all the client logs, so pruning by age without checking names would take
        // these first.
        std::filesystem::last_write_time(dir / other, now - std::chrono::hours(100));
    }
    prune_client_logs(dir, 7);
    EXPECT_FALSE(std::filesystem::exists(dir / "client-100.log"));
    EXPECT_FALSE(std::filesystem::exists(dir / "client-101.log"));
    for (int i = 2; i < 9; ++i) EXPECT_TRUE(std::filesystem::exists(dir / ("client-" + std::to_string(100 + i) + ".log")));
    for (const char* other : {"client-.txt", "server-1.log", "notes.log", "client-9.log.bak"})
        EXPECT_TRUE(std::filesystem::exists(dir / other)) << other;
}

TEST(Logging, FiltersByTargetAndQueuesWarningsForTheConsole) {
    const auto dir = support::scratch_dir("log-install");
    install_logging({.filter_text = "", .logs_dir = dir, .colour = false});
    (void)take_console_log_lines();
    logger("other_library")->info("hidden info");
    logger("ostwend_client::test")->info("shown info");
    logger("ostwend_client::test")->warn("a warning {}", 7);
    logger("other_library")->error("an error");
    // Loggers may still hold text in their buffers, so they are flushed before the file is read.
    spdlog::apply_all([](const auto& l) { l->flush(); });

    const auto lines = take_console_log_lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"WARN: a warning 7", "ERROR: an error"}));
    EXPECT_TRUE(take_console_log_lines().empty());

    std::ifstream file(dir / ("client-" + std::to_string(::getpid()) + ".log"));
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("shown info"), std::string::npos);
    EXPECT_EQ(text.find("hidden info"), std::string::npos);
    EXPECT_EQ(text.find("\x1b["), std::string::npos);  // the file never carries colour
}

}  // namespace
}  // namespace ostwend::platform
