/*
 * Turns one scripted press token into a PressEntry. The token is split at its first colon into
 * frames and a name; the lower-cased name is then tried as a mode hook, a stick direction and a
 * button, in that order, and the first match fills the entry.
 */
#include "client/input/press_tokens.hpp"

#include "client/shell/launch_options.hpp"

#include <fmt/core.h>

#include <utility>

namespace ostwend::client {

namespace {

struct PressButtonName {
    std::string_view name;
    std::uint32_t bit;
};

// Lower case only, since parse_press_token folds the name before the lookup. Aliases such as "o"
// and "circle" share one bit.
constexpr PressButtonName PRESS_BUTTON_NAMES[] = {
    {"o", 0x20},    {"circle", 0x20}, {"x", 0x40},      {"cross", 0x40},   {"triangle", 0x10}, {"square", 0x80},
    {"up", 0x1000}, {"down", 0x4000}, {"left", 0x8000}, {"right", 0x2000}, {"start", 0x800},   {"select", 0x100},
    {"l1", 0x4},    {"r1", 0x8},      {"l2", 0x1},      {"r2", 0x2},       {"l3", 0x200},      {"r3", 0x400},
};

struct PressStickName {
    std::string_view name;
    PressStick stick;
    std::uint8_t x;
    std::uint8_t y;
};

// 128 is the centre of an axis, as in PressEntry's defaults; 0 is up or left and 255 is down or
// right.
constexpr PressStickName PRESS_STICK_NAMES[] = {
    {"lup", PressStick::Left, 128, 0},     {"ldown", PressStick::Left, 128, 255},
    {"lleft", PressStick::Left, 0, 128},   {"lright", PressStick::Left, 255, 128},
    {"rup", PressStick::Right, 128, 0},    {"rdown", PressStick::Right, 128, 255},
    {"rleft", PressStick::Right, 0, 128},  {"rright", PressStick::Right, 255, 128},
};

std::string press_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::optional<std::uint32_t> button_bit(std::string_view name) {
    for (const PressButtonName& b : PRESS_BUTTON_NAMES)
        if (b.name == name) return b.bit;
    return std::nullopt;
}

std::expected<PressEntry, std::string> parse_press_token(std::string_view token) {
    const auto colon = token.find(':');
    if (colon == std::string_view::npos) return std::unexpected(fmt::format("{}: want FRAME:BUTTON", token));
    const std::string_view frames = token.substr(0, colon);
    const auto dash = frames.find('-');
    const auto first = parse_unsigned_option(frames.substr(0, dash));
    // Without a dash the whole text is the first frame and the last repeats it: "10:x" covers
    // frame 10, "10-20:x" frames 10 to 20. An empty side, as in "10-:x", fails to parse.
    const auto last = dash == std::string_view::npos ? first : parse_unsigned_option(frames.substr(dash + 1));
    if (!first || !last) return std::unexpected(fmt::format("{}: bad frame", token));

    PressEntry entry{.first_frame = *first, .last_frame = *last};
    const std::string name = press_lower(token.substr(colon + 1));
    // A hook entry keeps buttons at 0 and the stick at None.
    if (name == "gateout" || name == "gofield") {
        entry.hook = name;
        return entry;
    }
    for (const PressStickName& s : PRESS_STICK_NAMES)
        if (s.name == name) {
            entry.stick = s.stick;
            entry.stick_x = s.x;
            entry.stick_y = s.y;
            return entry;
        }
    const auto bit = button_bit(name);
    if (!bit) return std::unexpected(fmt::format("{}: unknown button", token));
    entry.buttons = *bit;
    return entry;
}

}  // namespace ostwend::client
