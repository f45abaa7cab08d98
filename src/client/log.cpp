/*
 * Looks up a named spdlog logger and creates it on first use, coping with another thread
 * registering the name in between.
 */
#include "client/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <string>

namespace ostwend::client {

std::shared_ptr<spdlog::logger> target_logger(std::string_view target) {
    const std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    try {
        return spdlog::stderr_color_mt(name);
    } catch (const spdlog::spdlog_ex&) {
        // Registered meanwhile under the same name.
        if (auto existing = spdlog::get(name)) return existing;
        // Last resort: an unregistered logger without sinks, so callers still get a non-null
        // pointer.
        return std::make_shared<spdlog::logger>(name);
    }
}

}  // namespace ostwend::client
