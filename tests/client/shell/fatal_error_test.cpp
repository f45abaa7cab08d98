#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The report runs in a child process; no display is reachable, so the dialog fails at once and the
// log line on standard error is all there is.
TEST(FatalErrorReport, LogsAndExitsWithStatusOneWithOrWithoutADisplayDriver) {
    const std::string no_display = "env -u DISPLAY -u WAYLAND_DISPLAY ";
    const struct {
        const char* name;
        std::string environment;
        const char* mode;
        bool logged;
    } cases[] = {
        {"no display", no_display, "", true},
        {"dummy video driver", no_display + "SDL_VIDEODRIVER=dummy ", "", true},
        {"logging filtered to silence", no_display + "SDL_VIDEODRIVER=dummy ", " off", false},
        // The report is the settings module's, so that module's directive governs it.
        {"settings target silenced", no_display, " 'info,ostwend_client::settings=off'", false},
        {"only the settings target heard", no_display, " 'off,ostwend_client::settings=error'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = ostwend::support::run_capture(c.environment + "'" + OSTWEND_FATAL_PROBE +
                                                       "' 'Cannot read settings.xml:\nline two'" + c.mode + " 2>&1");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output.find("Cannot read settings.xml:\nline two") != std::string::npos, c.logged) << run.output;
        if (c.logged) {
            EXPECT_NE(run.output.find("error"), std::string::npos) << run.output;
        }
    }
}

}  // namespace
