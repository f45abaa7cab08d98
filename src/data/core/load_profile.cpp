/*
 * Times the stages of one load and prints them as a single line of JSON behind a fixed prefix. A
 * profile that is on keeps a start time and a moving last mark; recording a stage stores the gap
 * since that mark and moves it. Destruction closes the last gap, builds the line and writes it. A
 * profile that is off holds no resource text, and that absence turns the later calls into no-ops.
 */
#include "data/core/load_profile.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostwend::data {

namespace {

double elapsed_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    if (to < from) return 0.0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // Whole seconds and the remainder are converted apart, so a large nanosecond count is not
    // rounded as one double. For 1,500,000,000 ns this is 1 + 0.5 seconds, returned as 1500.0.
    const double seconds = static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
    return seconds * 1000.0;
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out.push_back(c);
        }
    }
    out.push_back('"');
}

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // fmt writes the shortest text that reads back as the same double.
    std::string text = fmt::format("{}", value);
    // A whole value printed as "12" becomes "12.0"; "1e+20" already has an exponent and stays as
    // it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out += text;
}

}  // namespace

bool load_profile_switch(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

bool load_profile_enabled() {
    // A function-local constant: initialised once, thread-safe, never changed afterwards.
    static const bool enabled = load_profile_switch(std::getenv("OSTWEND_PROFILE_LOAD"));
    return enabled;
}

LoadProfile::LoadProfile(const char* owner, std::string_view resource, bool enabled) : owner_(owner) {
    if (!enabled) return;
    resource_.emplace(resource);
    // Both marks start equal, so the first stage is measured from construction.
    start_ = Clock::now();
    last_mark_ = start_;
}

LoadProfile::~LoadProfile() { finish(); }

void LoadProfile::record_stage(const char* stage) {
    if (!active()) return;
    const auto now = Clock::now();
    stages_.emplace_back(stage, elapsed_ms(last_mark_, now));
    last_mark_ = now;
}

void LoadProfile::finish() {
    if (!active()) return;
    try {
        const auto now = Clock::now();
        // The same time closes this stage and the total, so the stages add up to the total apart
        // from rounding: marks after 3 and 5 ms, then 2 ms more, give a remainder of 2 and a total
        // of 10.
        stages_.emplace_back("remaining", elapsed_ms(last_mark_, now));
        const std::string line = load_report_line(owner_, *resource_, stages_, elapsed_ms(start_, now));
        // One write call: stdio holds the stream's lock for it, so lines of other threads do not interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // A report that cannot be built is dropped; a destructor never throws.
    }
}

std::string load_report_line(std::string_view owner, std::string_view resource,
                             const std::vector<std::pair<const char*, double>>& stages, double total_ms) {
    std::string out = "OSTWEND_LOAD {\"owner\":";
    append_json_string(out, owner);
    out += ",\"resource\":";
    append_json_string(out, resource);
    out += ",\"stages_ms\":[";
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (i > 0) out.push_back(',');
        out.push_back('[');
        append_json_string(out, stages[i].first);
        out.push_back(',');
        append_json_number(out, stages[i].second);
        out.push_back(']');
    }
    out += "],\"total_ms\":";
    append_json_number(out, total_ms);
    out += "}\n";
    return out;
}

}  // namespace ostwend::data
