/*
 * Builds the rows of the options overlay from a snapshot of the settings, with one builder per
 * tab. build_option_rows picks the builder, and small helpers fill in each row's kind, text and
 * actions. A row's current action holds the present setting, while its choices carry the actions
 * that would set another under the same tag, which lets same_option_value tell which choice is in
 * force. The snapshot is only read, so a changed setting shows once rows are built again from a
 * new one.
 */
#include "client/options/options_tabs.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <utility>

namespace ostwend::client {
namespace {

// The choices for windowed mode, not a limit: another current size still appears as the combo's
// preview.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 15> OPTIONS_TABS_RESOLUTIONS{{
    {640, 480}, {800, 600}, {960, 720}, {1024, 768}, {1280, 720}, {1280, 800}, {1280, 1024}, {1366, 768},
    {1600, 900}, {1920, 1080}, {1920, 1200}, {2560, 1080}, {2560, 1440}, {3440, 1440}, {3840, 2160}}};
constexpr std::array<std::uint32_t, 8> OPTIONS_TABS_FPS_CAPS{30, 60, 90, 120, 144, 165, 180, 240};
constexpr std::array<std::uint16_t, 6> OPTIONS_TABS_AUTO_HIDE_SECONDS{5, 10, 15, 30, 60, 120};
// Whole numbers that a float holds exactly, which lets options_tabs_graphics find the current
// preset with ==.
constexpr std::array<std::pair<const char*, float>, 5> OPTIONS_TABS_DRAW_DISTANCES{
    {{"Min", 2000.0f}, {"Low", 4000.0f}, {"Medium", 8000.0f}, {"High", 12000.0f}, {"Max", 24000.0f}}};
// Indexed by the underlying value of RenderDistance, so the order has to follow the enumerators.
// The same holds for the scope names and EffectHideScope.
constexpr std::array<const char*, 5> OPTIONS_TABS_DISTANCE_NAMES{"Min", "Low", "Medium", "High", "Max"};
constexpr std::array<const char*, 3> OPTIONS_TABS_SCOPE_NAMES{"Off", "Self", "Everyone"};
constexpr std::array<const char*, 3> OPTIONS_TABS_ASPECT_NAMES{"Original", "Widescreen (16:9)", "Stretched"};
constexpr std::array<const char*, 3> OPTIONS_TABS_FONT_NAMES{"Type 1", "Type 2", "Type 3"};
constexpr std::array<RenderDistance, 5> OPTIONS_TABS_DISTANCES{RenderDistance::Min, RenderDistance::Low,
    RenderDistance::Medium, RenderDistance::High, RenderDistance::Max};
constexpr std::array<EffectHideScope, 3> OPTIONS_TABS_SCOPES{EffectHideScope::Off, EffectHideScope::Self,
    EffectHideScope::Everyone};

std::string options_tabs_resolution_text(std::uint32_t w, std::uint32_t h) { return fmt::format("{} x {}", w, h); }

std::string options_tabs_render_scale_text(std::uint32_t s) {
    // The ull constants make the products 64-bit, so a large scale cannot wrap. Scale 3 reads "3x
    // - 1536 x 1344".
    return fmt::format("{}x - {} x {}", s, 512ull * s, 448ull * s);
}

const char* options_tabs_clamped_name(std::span<const char* const> names, std::size_t index) {
    // An index past the end gives the last name: aspect mode 7 reads "Stretched". names must hold
    // at least one entry, as size() - 1 would otherwise wrap.
    return names[std::min(index, names.size() - 1)];
}

OptionRow options_tabs_heading(std::string label) {
    OptionRow row;
    row.kind = OptionRowKind::Heading;
    row.label = std::move(label);
    return row;
}

// current carries the state as it is and action the opposite, so activating the row toggles it:
// with VSync on, action is flag(11, false).
OptionRow options_tabs_checkbox(std::string label, std::uint8_t tag, bool on) {
    OptionRow row;
    row.kind = OptionRowKind::Checkbox;
    row.label = std::move(label);
    row.current = OptionsAction::flag(tag, on);
    row.action = OptionsAction::flag(tag, !on);
    return row;
}

// The preview is passed apart from the items, so a value outside the list can still be shown. Each
// item brings its own action; current must use the same tag and payload form as the items, or none
// of them can compare equal.
OptionRow options_tabs_combo(std::string label, std::string preview, std::vector<ComboItem> items,
                             OptionsAction current) {
    OptionRow row;
    row.kind = OptionRowKind::Combo;
    row.label = std::move(label);
    row.value = std::move(preview);
    row.items = std::move(items);
    row.current = current;
    return row;
}

// slot is an index into OPTIONS_SLIDER_TAGS, not a tag, and must lie within that table. The value
// is stored as given, without clamping to min and max.
OptionRow options_tabs_slider(std::string label, float min, float max, float value, std::uint8_t slot) {
    OptionRow row;
    row.kind = OptionRowKind::Slider;
    row.label = std::move(label);
    row.slider_min = min;
    row.slider_max = max;
    row.slider_value = value;
    row.slider_slot = slot;
    row.current = OptionsAction::f32(OPTIONS_SLIDER_TAGS[slot], value);
    return row;
}

// color_tag is kept on the row because color_row_action needs it to build the action for a newly
// picked colour.
OptionRow options_tabs_color(std::string label, std::uint8_t tag, fieldui::Rgb8 color) {
    OptionRow row;
    row.kind = OptionRowKind::Color;
    row.label = std::move(label);
    row.color = color;
    row.color_tag = tag;
    row.current = OptionsAction::colour(tag, color);
    return row;
}

std::vector<OptionRow> options_tabs_display(const OptionsSnapshot& s) {
    std::vector<OptionRow> rows;
    const auto current_size = options_tabs_resolution_text(s.resolution_width, s.resolution_height);
    // In borderless mode the size is plain text such as "Desktop 1920 x 1080", with nothing to
    // choose. current still carries the size under tag 6, as the combo's does.
    if (s.borderless) {
        OptionRow row;
        row.kind = OptionRowKind::Text;
        row.label = "Resolution";
        row.value = "Desktop " + current_size;
        row.current = OptionsAction::pair(6, s.resolution_width, s.resolution_height);
        rows.push_back(std::move(row));
    } else {
        std::vector<ComboItem> items;
        for (const auto& [w, h] : OPTIONS_TABS_RESOLUTIONS)
            items.push_back({options_tabs_resolution_text(w, h), OptionsAction::pair(6, w, h)});
        rows.push_back(options_tabs_combo("Resolution", current_size, std::move(items),
                                          OptionsAction::pair(6, s.resolution_width, s.resolution_height)));
    }
    // The byte is 0 for windowed and 1 for borderless; current has to encode the flag the same way
    // as the items.
    rows.push_back(options_tabs_combo(
        "Window mode", s.borderless ? "Borderless Windowed" : "Windowed",
        {{"Windowed", OptionsAction::byte(7, 0)}, {"Borderless Windowed", OptionsAction::byte(7, 1)}},
        OptionsAction::byte(7, s.borderless ? 1 : 0)));
    std::vector<ComboItem> aspects;
    for (std::uint8_t i = 0; i < OPTIONS_TABS_ASPECT_NAMES.size(); ++i)
        aspects.push_back({OPTIONS_TABS_ASPECT_NAMES[i], OptionsAction::byte(9, i)});
    // Only the name is clamped. current keeps the raw mode, so an out-of-range mode shows the last
    // name while matching none of the items.
    rows.push_back(options_tabs_combo("Aspect ratio", options_tabs_clamped_name(OPTIONS_TABS_ASPECT_NAMES, s.aspect_mode),
                                      std::move(aspects), OptionsAction::byte(9, s.aspect_mode)));
    // A cap of 0 reads "Unlimited"; 60 reads "60 FPS".
    rows.push_back(options_tabs_combo("Frame rate", s.fps_cap == 0 ? "Unlimited" : fmt::format("{} FPS", s.fps_cap),
                                      fps_cap_labels(OPTIONS_TABS_FPS_CAPS), OptionsAction::u32(10, s.fps_cap)));
    rows.push_back(options_tabs_checkbox("VSync", 11, s.vsync));
    rows.push_back(options_tabs_checkbox("Show FPS", 64, s.fps_counter));
    return rows;
}

// Names the nearest quarter step of the exposure: 0.6 scales to 2.4, rounds to 2 and reads
// "Medium". The preview thus has a name even when the exposure equals none of the offered values.
const char* options_tabs_brightness_name(const OptionsSnapshot& s) {
    if (!s.hdr_tonemap) return "Original";
    const float scaled = std::round(4.0f * s.exposure);
    // NaN and out-of-range values are settled before the cast, since converting them to int is
    // undefined. NaN and anything at or below 0 give 0; 4 and above, infinity included, give 4.
    const int i = std::isnan(scaled) || scaled <= 0.0f ? 0 : scaled >= 4.0f ? 4 : static_cast<int>(scaled);
    switch (i) {
    case 0:
    case 1: return "Low";
    case 2: return "Medium";
    case 3: return "High";
    default: return "Max";
    }
}

std::vector<OptionRow> options_tabs_graphics(const OptionsSnapshot& s) {
    std::vector<OptionRow> rows;
    rows.push_back(options_tabs_combo("Graphics resolution", options_tabs_render_scale_text(s.render_scale),
                                      render_scale_labels(1, 8), OptionsAction::u32(8, s.render_scale)));
    rows.push_back(options_tabs_checkbox("Anti-Aliasing", 12, s.edge_aa));
    // An absent value means tone mapping is off and goes with "Original". The four exposures are
    // the quarter steps that options_tabs_brightness_name maps back to the same names.
    rows.push_back(options_tabs_combo(
        "Brightness", options_tabs_brightness_name(s),
        {{"Original", OptionsAction::tone_map(std::nullopt)}, {"Low", OptionsAction::tone_map(0.25f)},
         {"Medium", OptionsAction::tone_map(0.5f)}, {"High", OptionsAction::tone_map(0.75f)},
         {"Max", OptionsAction::tone_map(1.0f)}},
        OptionsAction::tone_map(s.hdr_tonemap ? std::optional<float>(s.exposure) : std::nullopt)));
    std::vector<ComboItem> presets;
    std::string preset_name = "Custom";
    for (const auto& [name, value] : OPTIONS_TABS_DRAW_DISTANCES) {
        presets.push_back({name, OptionsAction::f32(59, value)});
        // Exact match: 8000 reads "Medium", while 9000 leaves the name at "Custom".
        if (value == s.actor_draw_distance) preset_name = name;
    }
    rows.push_back(options_tabs_combo("Player draw distance", preset_name, std::move(presets),
                                      OptionsAction::f32(59, s.actor_draw_distance)));
    // Serves both distance rows. The tag goes into the items and into current so that they can
    // compare equal, and the order of the calls below is the order of the rows.
    const auto distance = [&](const char* label, std::uint8_t tag, RenderDistance v) {
        rows.push_back(options_tabs_combo(label,
                                          options_tabs_clamped_name(OPTIONS_TABS_DISTANCE_NAMES, std::to_underlying(v)),
                                          render_distance_labels(OPTIONS_TABS_DISTANCES, tag),
                                          OptionsAction::byte(tag, std::to_underlying(v))));
    };
    distance("Entity distance", 60, s.entity_distance);
    distance("Scenery distance", 61, s.scenery_distance);
    const auto scope = [&](const char* label, std::uint8_t tag, EffectHideScope v) {
        rows.push_back(options_tabs_combo(label,
                                          options_tabs_clamped_name(OPTIONS_TABS_SCOPE_NAMES, std::to_underlying(v)),
                                          effect_hide_scope_labels(OPTIONS_TABS_SCOPES, tag),
                                          OptionsAction::byte(tag, std::to_underlying(v))));
    };
    scope("Hide Buff Effects", 62, s.hide_buff_effects);
    scope("Hide Debuff Effects", 63, s.hide_debuff_effects);
    return rows;
}

std::vector<OptionRow> options_tabs_interface(const OptionsSnapshot& s) {
    std::vector<OptionRow> rows;
    rows.push_back(options_tabs_combo("UI resolution", fmt::format("{}x", s.hud_render_scale), scale_labels(1, 8),
                                      OptionsAction::u32(16, s.hud_render_scale)));
    // Pairs a label with a slider slot. The position in this list selects the value in hud_scales,
    // so reordering it alone would show one setting's scale under another's label. The slots skip
    // 8, which is the chat opacity.
    constexpr std::array<std::pair<const char*, std::uint8_t>, 7> sliders{{{"Player status", 3},
        {"Enemy status", 4}, {"Minimap", 5}, {"Shortcut HUD", 6}, {"Menus", 7}, {"Large Announcements", 9},
        {"Interaction Labels", 10}}};
    for (std::size_t i = 0; i < sliders.size(); ++i)
        rows.push_back(options_tabs_slider(sliders[i].first, 0.5f, 1.0f, s.hud_scales[i], sliders[i].second));
    return rows;
}

std::vector<OptionRow> options_tabs_retro(const OptionsSnapshot& s) {
    std::vector<OptionRow> rows;
    rows.push_back(options_tabs_checkbox("CRT", 14, s.crt));
    // The thickness row exists only while CRT is on, so row positions and counts depend on the
    // snapshot.
    if (s.crt) rows.push_back(options_tabs_slider("CRT thickness", 0.1f, 0.9f, s.crt_thickness, 2));
    return rows;
}

std::vector<OptionRow> options_tabs_game(const OptionsSnapshot& s) {
    std::vector<OptionRow> rows;
    rows.push_back(options_tabs_checkbox("Enable Chat", 24, s.chat.enabled));
    rows.push_back(options_tabs_checkbox("Enable Shortcut HUD", 49, s.shortcut_hud_enabled));
    rows.push_back(options_tabs_checkbox("Silent Chest Disarm", 57, s.silent_chest_disarm));
    rows.push_back(options_tabs_checkbox("Disable Trap Messages", 58, s.hide_trap_messages));
    rows.push_back(options_tabs_heading("Alternative Notification Routing"));
    // Entry i takes its state from s.routing[i] and its tag from 50 + i, giving 50 to 56. The
    // order is therefore fixed, and an eighth entry would run into tag 57, used above by "Silent
    // Chest Disarm".
    constexpr std::array<const char*, 7> routing{"Chests", "Breakables", "Key Items", "Hald Rewards",
        "Party Notification", "Personal Notification", "Filter from System Tab"};
    for (std::size_t i = 0; i < routing.size(); ++i)
        rows.push_back(options_tabs_checkbox(routing[i], static_cast<std::uint8_t>(50 + i), s.routing[i]));
    return rows;
}

std::vector<OptionRow> options_tabs_controls(const OptionsSnapshot& s) {
    // These numbers are tags, counted apart from slider slots: tag 2 is this checkbox, while slot
    // 2 is the CRT thickness.
    return {options_tabs_checkbox("Swap Confirm/Cancel", 2, s.swap_confirm_cancel),
            options_tabs_checkbox("Hold to Attack", 3, s.hold_to_attack),
            options_tabs_checkbox("Disable Autorun", 4, s.disable_autorun),
            options_tabs_checkbox("Disable D-pad Movement", 5, s.disable_dpad_movement)};
}

std::vector<OptionRow> options_tabs_chat(const OptionsSnapshot& s) {
    const auto& c = s.chat;
    std::vector<OptionRow> rows;
    rows.push_back(options_tabs_heading("Appearance"));
    rows.push_back(options_tabs_combo("Window Style", c.gradient_window ? "Gradient" : "Flat",
                                      {{"Flat", OptionsAction::byte(34, 0)}, {"Gradient", OptionsAction::byte(34, 1)}},
                                      OptionsAction::byte(34, c.gradient_window ? 1 : 0)));
    rows.push_back(options_tabs_slider("Opacity", 0.0f, 1.0f, c.opacity, 8));
    rows.push_back(options_tabs_combo("Displayed Lines", fmt::format("{} lines", c.visible_lines),
                                      line_count_labels(4, 20), OptionsAction::byte(46, c.visible_lines)));
    std::vector<ComboItem> fonts;
    for (std::uint8_t i = 0; i < OPTIONS_TABS_FONT_NAMES.size(); ++i)
        fonts.push_back({OPTIONS_TABS_FONT_NAMES[i], OptionsAction::byte(36, i)});
    rows.push_back(options_tabs_combo("Font", options_tabs_clamped_name(OPTIONS_TABS_FONT_NAMES, c.font),
                                      std::move(fonts), OptionsAction::byte(36, c.font)));
    std::vector<ComboItem> sizes;
    // fmt prints a std::uint8_t as a number, not as a character, so size 4 reads "4".
    for (std::uint8_t i = 4; i <= 14; ++i) sizes.push_back({fmt::format("{}", i), OptionsAction::byte(47, i)});
    rows.push_back(options_tabs_combo("Font Size", fmt::format("{}", c.font_size), std::move(sizes),
                                      OptionsAction::byte(47, c.font_size)));
    rows.push_back(options_tabs_checkbox("Text Shadow", 37, c.text_shadow));
    // A button's text goes into value, and label stays unset. It has no state of its own, so
    // current simply repeats the action.
    OptionRow reset;
    reset.kind = OptionRowKind::Button;
    reset.value = "Reset Defaults";
    reset.action = OptionsAction::none(OPTIONS_RESET_CHAT_APPEARANCE);
    reset.current = reset.action;
    rows.push_back(std::move(reset));
    rows.push_back(options_tabs_heading("Input and visibility"));
    rows.push_back(options_tabs_checkbox("Direct Input", 32, c.direct_input));
    // Either flag is enough to show this row; with both off it is left out, whatever
    // always_show_input holds.
    if (c.direct_input || c.experimental_window)
        rows.push_back(options_tabs_checkbox("Always show input", 33, c.always_show_input));
    rows.push_back(options_tabs_checkbox("Hide chat in menus", 35, c.hide_in_menus));
    rows.push_back(options_tabs_checkbox("Auto-hide", 43, c.auto_hide));
    if (c.auto_hide)
        rows.push_back(options_tabs_combo("Auto-hide timer", fmt::format("{} seconds", c.auto_hide_seconds),
                                          seconds_labels(OPTIONS_TABS_AUTO_HIDE_SECONDS),
                                          OptionsAction::u16(44, c.auto_hide_seconds)));
    rows.push_back(options_tabs_heading("Channels and messages"));
    rows.push_back(options_tabs_checkbox("Area", 26, c.show_say));
    rows.push_back(options_tabs_checkbox("Party", 27, c.show_party));
    rows.push_back(options_tabs_checkbox("World", 28, c.show_world));
    rows.push_back(options_tabs_checkbox("System", 25, c.system_tab));
    rows.push_back(options_tabs_checkbox("Message Ping", 29, c.message_ping));
    rows.push_back(options_tabs_checkbox("Timestamps", 30, c.timestamps));
    rows.push_back(options_tabs_checkbox("Condense Names", 31, c.condense_names));
    rows.push_back(options_tabs_heading("Message colors"));
    rows.push_back(options_tabs_color("Area Color", 38, c.general_color));
    rows.push_back(options_tabs_color("Party Color", 39, c.party_color));
    rows.push_back(options_tabs_color("World Color", 40, c.world_color));
    rows.push_back(options_tabs_color("System Color", 41, c.system_color));
    rows.push_back(options_tabs_color("Timestamp Color", 42, c.timestamp_color));
    return rows;
}

std::vector<OptionRow> options_tabs_sound(const OptionsSnapshot& s) {
    return {options_tabs_slider("BGM", 0.0f, 1.0f, s.bgm_volume, 0),
            options_tabs_slider("SE", 0.0f, 1.0f, s.se_volume, 1)};
}

// Lists the tags that same_option_value compares as floats. A new float setting has to be added
// here, or it falls through to the plain comparison of the whole action. Tag 59 is here although
// its row is a combo, because its presets are floats.
bool options_tabs_float_payload(std::uint8_t tag) {
    switch (tag) {
    case 0:
    case 1:
    case 15:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 45:
    case 59: return true;
    default: return false;
    }
}

}  // namespace

// Slots 0 and 1 are the volumes, 2 the CRT thickness and 8 the chat opacity; the other slots used
// by the builders are interface scales.
bool slider_slot_is_percent(std::uint8_t slot) { return slot == 0 || slot == 1 || slot == 2 || slot == 8; }

// Tab 3 has no case of its own: it and any number above 7 reach the retro rows through the
// default, so an unknown tab still yields rows.
std::vector<OptionRow> build_option_rows(std::uint64_t tab, const OptionsSnapshot& snapshot) {
    switch (tab) {
    case 0: return options_tabs_display(snapshot);
    case 1: return options_tabs_graphics(snapshot);
    case 2: return options_tabs_interface(snapshot);
    case 4: return options_tabs_game(snapshot);
    case 5: return options_tabs_controls(snapshot);
    case 6: return options_tabs_chat(snapshot);
    case 7: return options_tabs_sound(snapshot);
    default: return options_tabs_retro(snapshot);
    }
}

// The tags must agree first, because the tag decides how the payload is read. Comparing as floats
// makes 0.0 equal to -0.0, and NaN equal to nothing, itself included.
bool same_option_value(const OptionsAction& a, const OptionsAction& b) {
    if (a.tag != b.tag) return false;
    if (options_tabs_float_payload(a.tag)) return a.first_float() == b.first_float();
    // Tag 13 holds an optional float: the low byte of first tells whether it is present, and
    // second holds the value. Two absent values are equal whatever second contains; an absent and
    // a present one differ.
    if (a.tag == 13) {
        const bool present = (a.first & 0xFF) != 0;
        if (present != ((b.first & 0xFF) != 0)) return false;
        return !present || a.second_float() == b.second_float();
    }
    return a == b;
}

// Unpacks from the lowest byte upwards and drops the top byte: 0x80332211 gives the components
// 0x11, 0x22 and 0x33.
OptionsAction color_row_action(const OptionRow& row, std::uint32_t packed) {
    return OptionsAction::colour(row.color_tag, fieldui::Rgb8{static_cast<std::uint8_t>(packed & 0xFF),
                                                              static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                                                              static_cast<std::uint8_t>((packed >> 16) & 0xFF)});
}

// Items keep the order of values, while name and payload come from each enumerator's underlying
// value. The tag is a parameter because two settings, 60 and 61, share these choices.
std::vector<ComboItem> render_distance_labels(std::span<const RenderDistance> values, std::uint8_t tag) {
    std::vector<ComboItem> items;
    for (const auto v : values)
        items.push_back({options_tabs_clamped_name(OPTIONS_TABS_DISTANCE_NAMES, std::to_underlying(v)),
                         OptionsAction::byte(tag, std::to_underlying(v))});
    return items;
}

std::vector<ComboItem> effect_hide_scope_labels(std::span<const EffectHideScope> values, std::uint8_t tag) {
    std::vector<ComboItem> items;
    for (const auto v : values)
        items.push_back({options_tabs_clamped_name(OPTIONS_TABS_SCOPE_NAMES, std::to_underlying(v)),
                         OptionsAction::byte(tag, std::to_underlying(v))});
    return items;
}

// Tag 10 is fixed here and has to stay equal to the one in the "Frame rate" row's current action;
// seconds_labels is tied to the "Auto-hide timer" row through tag 44 in the same way.
std::vector<ComboItem> fps_cap_labels(std::span<const std::uint32_t> values) {
    std::vector<ComboItem> items;
    for (const auto v : values) items.push_back({fmt::format("{} FPS", v), OptionsAction::u32(10, v)});
    return items;
}

std::vector<ComboItem> seconds_labels(std::span<const std::uint16_t> values) {
    std::vector<ComboItem> items;
    for (const auto v : values) items.push_back({fmt::format("{} seconds", v), OptionsAction::u16(44, v)});
    return items;
}

std::vector<ComboItem> scale_labels(std::uint32_t first, std::uint32_t last) {
    std::vector<ComboItem> items;
    // The 64-bit counter can go past last even at 0xFFFFFFFF, where a 32-bit one would wrap to 0
    // and loop forever. A first above last gives an empty list.
    for (std::uint64_t i = first; i <= last; ++i)
        items.push_back({fmt::format("{}x", i), OptionsAction::u32(16, static_cast<std::uint32_t>(i))});
    return items;
}

std::vector<ComboItem> line_count_labels(std::uint8_t first, std::uint8_t last) {
    std::vector<ComboItem> items;
    // Counting in unsigned lets the loop end when last is 255, which a std::uint8_t counter could
    // never exceed. The cast back loses nothing, as i is at most last.
    for (unsigned i = first; i <= last; ++i)
        items.push_back({fmt::format("{} lines", i), OptionsAction::byte(46, static_cast<std::uint8_t>(i))});
    return items;
}

std::vector<ComboItem> render_scale_labels(std::uint32_t first, std::uint32_t last) {
    std::vector<ComboItem> items;
    // Counts in 64 bits for the same reason as scale_labels; the narrowing below is exact because
    // i does not exceed last.
    for (std::uint64_t i = first; i <= last; ++i) {
        const auto s = static_cast<std::uint32_t>(i);
        items.push_back({options_tabs_render_scale_text(s), OptionsAction::u32(8, s)});
    }
    return items;
}

}  // namespace ostwend::client
