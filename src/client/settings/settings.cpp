/*
 * Turns settings.xml into a Settings record and back, and turns the record's server address into a
 * socket address. One table, KEYS, ties element names to record members and drives both reading
 * and writing, so the two directions cannot drift apart. Loading runs in a fixed order: create the
 * folder and default file, read the text, parse it, bring old HUD values up to date, then check
 * ranges. Saving goes the other way and reads its own output back before the file on disk is
 * touched. No state is kept between calls; failures come back as text in std::expected.
 */
#include "client/settings/settings.hpp"

#include "client/settings/file_replace.hpp"
#include "client/shell/launch_options.hpp"
#include "client/settings/utf8.hpp"
#include "data/core/small_file.hpp"
#include "data/core/utf8.hpp"
#include "gs/presentation_options.hpp"

#include <fmt/core.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <type_traits>
#include <variant>

namespace ostwend::client {

namespace {

using P = XmlPresence;

struct Ignored {};  // accepted with any content, nothing kept

using Member = std::variant<std::string Settings::*, bool Settings::*, std::optional<bool> Settings::*,
                            float Settings::*, std::optional<float> Settings::*, std::uint32_t Settings::*,
                            std::uint16_t Settings::*, std::uint8_t Settings::*,
                            std::optional<DisplayMode> Settings::*, RenderDistance Settings::*,
                            EffectHideScope Settings::*, std::optional<NotificationRouting> Settings::*, Ignored>;

// Ties one element of the file to the place its value is kept. The type held in `member` picks the
// reader and writer at compile time, so a new key of a known type needs just one more row in KEYS.
// With `written` false a key is still accepted on reading but left out of a save.
struct Key {
    XmlField field;
    Member member;
    bool written = true;
};

// The keys in the order of the file: reading accepts any order, writing keeps this one.
const Key KEYS[] = {
    {{"server_address", P::Required}, &Settings::server_address},
    {{"resolution", P::Required}, &Settings::resolution},
    {{"fullscreen", P::Required}, &Settings::fullscreen},
    {{"display_mode", P::Optional}, &Settings::display_mode},
    {{"edge_aa", P::Optional}, &Settings::edge_aa},
    {{"hdr_tonemap", P::Optional}, &Settings::hdr_tonemap},
    {{"exposure", P::Optional}, &Settings::exposure},
    {{"crt", P::Defaulted}, &Settings::crt},
    {{"crt_thickness", P::Defaulted}, &Settings::crt_thickness},
    {{"fps_counter", P::Defaulted}, &Settings::fps_counter},
    {{"vsync", P::Required}, &Settings::vsync},
    {{"fps_cap", P::Required}, &Settings::fps_cap},
    {{"graphics", P::Required}, &Settings::graphics},
    {{"render_scale", P::Required}, &Settings::render_scale},
    {{"hud_scale", P::Defaulted}, &Settings::hud_scale},
    {{"hud_render_scale", P::Defaulted}, &Settings::hud_render_scale},
    {{"player_status_scale", P::Optional}, &Settings::player_status_scale},
    {{"enemy_status_scale", P::Optional}, &Settings::enemy_status_scale},
    {{"minimap_scale", P::Optional}, &Settings::minimap_scale},
    {{"shortcut_scale", P::Optional}, &Settings::shortcut_scale},
    {{"menu_scale", P::Optional}, &Settings::menu_scale},
    {{"large_announcements_scale", P::Optional}, &Settings::large_announcements_scale},
    {{"interaction_labels_scale", P::Optional}, &Settings::interaction_labels_scale},
    {{"chat_log_enabled", P::Defaulted}, &Settings::chat_log_enabled},
    {{"shortcut_hud_enabled", P::Defaulted}, &Settings::shortcut_hud_enabled},
    {{"alternate_item_notifications", P::Optional}, &Settings::alternate_item_notifications, false},
    {{"notification_routing", P::Optional}, &Settings::notification_routing},
    {{"silent_chest_disarm", P::Defaulted}, &Settings::silent_chest_disarm},
    {{"hide_trap_messages", P::Defaulted}, &Settings::hide_trap_messages},
    {{"chat_log_timestamps", P::Defaulted}, &Settings::chat_log_timestamps},
    {{"chat_log_system_tab", P::Defaulted}, &Settings::chat_log_system_tab},
    {{"chat_log_show_say", P::Defaulted}, &Settings::chat_log_show_say},
    {{"chat_log_show_party", P::Defaulted}, &Settings::chat_log_show_party},
    {{"chat_log_show_world", P::Defaulted}, &Settings::chat_log_show_world},
    {{"chat_log_show_tell", P::Defaulted}, &Settings::chat_log_show_tell},
    {{"chat_log_message_ping", P::Defaulted}, &Settings::chat_log_message_ping},
    {{"chat_log_condense_names", P::Defaulted}, &Settings::chat_log_condense_names},
    {{"chat_log_direct_input", P::Defaulted}, &Settings::chat_log_direct_input},
    {{"chat_log_always_show_input", P::Defaulted}, &Settings::chat_log_always_show_input},
    {{"chat_log_gradient_window", P::Defaulted}, &Settings::chat_log_gradient_window},
    {{"chat_log_experimental_window", P::Defaulted}, &Settings::chat_log_experimental_window},
    {{"chat_log_hide_in_menus", P::Defaulted}, &Settings::chat_log_hide_in_menus},
    {{"chat_log_smooth_font", P::Defaulted}, Ignored{}, false},
    {{"chat_log_font", P::Defaulted}, &Settings::chat_log_font},
    {{"chat_log_text_shadow", P::Defaulted}, &Settings::chat_log_text_shadow},
    {{"chat_log_general_color", P::Defaulted}, &Settings::chat_log_general_color},
    {{"chat_log_party_color", P::Defaulted}, &Settings::chat_log_party_color},
    {{"chat_log_world_color", P::Defaulted}, &Settings::chat_log_world_color},
    {{"chat_log_system_color", P::Defaulted, "chat_log_normal_color"}, &Settings::chat_log_system_color},
    {{"chat_log_timestamp_color", P::Defaulted}, &Settings::chat_log_timestamp_color},
    {{"chat_log_auto_hide", P::Defaulted}, &Settings::chat_log_auto_hide},
    {{"chat_log_auto_hide_seconds", P::Defaulted}, &Settings::chat_log_auto_hide_seconds},
    {{"chat_log_opacity", P::Defaulted}, &Settings::chat_log_opacity},
    {{"chat_log_visible_lines", P::Defaulted}, &Settings::chat_log_visible_lines},
    {{"chat_log_scale", P::Defaulted}, &Settings::chat_log_scale},
    {{"chat_log_width_columns", P::Defaulted}, Ignored{}, false},
    {{"chat_log_font_size", P::Defaulted}, &Settings::chat_log_font_size},
    {{"chat_log_x", P::Optional}, &Settings::chat_log_x},
    {{"chat_log_y", P::Optional}, &Settings::chat_log_y},
    {{"actor_draw_distance", P::Defaulted}, &Settings::actor_draw_distance},
    {{"entity_distance", P::Defaulted}, &Settings::entity_distance},
    {{"scenery_distance", P::Defaulted}, &Settings::scenery_distance},
    {{"hide_buff_effects", P::Defaulted}, &Settings::hide_buff_effects},
    {{"hide_debuff_effects", P::Defaulted}, &Settings::hide_debuff_effects},
    {{"actor_shadow_distance", P::Defaulted}, &Settings::actor_shadow_distance},
    {{"distant_animation_lod", P::Defaulted}, &Settings::distant_animation_lod},
    {{"aspect_mode", P::Required}, &Settings::aspect_mode},
    {{"backend", P::Required}, &Settings::backend},
    {{"mute", P::Required}, &Settings::mute},
    {{"bgm_volume", P::Defaulted}, &Settings::bgm_volume},
    {{"se_volume", P::Defaulted}, &Settings::se_volume},
    {{"swap_confirm_cancel", P::Defaulted}, &Settings::swap_confirm_cancel},
    {{"hold_to_attack", P::Defaulted}, &Settings::hold_to_attack},
    {{"disable_autorun", P::Defaulted}, &Settings::disable_autorun},
    {{"disable_dpad_movement", P::Defaulted}, &Settings::disable_dpad_movement},
};

constexpr std::size_t KEY_COUNT = std::size(KEYS);
// Adding or removing a row stops the build here until the number is changed too, so a row cannot
// be lost unnoticed.
static_assert(KEY_COUNT == 75);

// The XML reader takes a plain list of fields and reports a position in it, so index i here must
// mean the same key as KEYS[i]. It is filled at start-up from KEYS, which must stay defined above
// it.
const std::array<XmlField, KEY_COUNT> KEY_FIELDS = [] {
    std::array<XmlField, KEY_COUNT> fields{};
    for (std::size_t i = 0; i < KEY_COUNT; ++i) fields[i] = KEYS[i].field;
    return fields;
}();

// Paired by position with ROUTING_MEMBERS: index 2 is "key_items" here and
// &NotificationRouting::key_items there. A name added, moved or removed in one list needs the same
// change in the other.
constexpr XmlField ROUTING_FIELDS[] = {
    {"chests"}, {"breakables"}, {"key_items"}, {"hald_rewards"}, {"party"}, {"personal"}, {"filter_system"},
};

constexpr bool NotificationRouting::* ROUTING_MEMBERS[] = {
    &NotificationRouting::chests,       &NotificationRouting::breakables, &NotificationRouting::key_items,
    &NotificationRouting::hald_rewards, &NotificationRouting::party,      &NotificationRouting::personal,
    &NotificationRouting::filter_system,
};

// The numbers are the values of DisplayMode, since the reader casts them straight to the enum.
// "fullscreen" is a second spelling of 1, so such a file loads as Borderless and is saved back as
// "borderless".
constexpr XmlSpelling DISPLAY_MODE_READ[] = {{"windowed", 0}, {"borderless", 1}, {"fullscreen", 1}};
// Indexed by the enum's value when writing, so the order must follow the enum; the same holds for
// the other two written tables.
constexpr std::string_view DISPLAY_MODE_WRITTEN[] = {"windowed", "borderless"};
constexpr XmlSpelling EFFECT_HIDE_READ[] = {{"off", 0}, {"self", 1}, {"everyone", 2}};
constexpr std::string_view EFFECT_HIDE_WRITTEN[] = {"off", "self", "everyone"};
// Read and written tables must agree: "high" gives 3, which becomes RenderDistance::High, and
// entry 3 of the written table gives "high" again.
constexpr XmlSpelling RENDER_DISTANCE_READ[] = {{"min", 0}, {"low", 1}, {"medium", 2}, {"high", 3}, {"max", 4}};
constexpr std::string_view RENDER_DISTANCE_WRITTEN[] = {"min", "low", "medium", "high", "max"};

// Lets the visitors below tell optional members from plain ones. `inner` exists just in the
// specialization, so it may be named only after `value` has been tested.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
    using inner = T;
};

// Reads the nested routing element. The callback gets the position of the field in ROUTING_FIELDS
// and uses it to pick the member; the error of a bad flag goes back through `record` and out to
// the caller.
std::expected<NotificationRouting, XmlReadError> read_routing(XmlValueReader& in) {
    NotificationRouting routing;
    auto ok = in.record(ROUTING_FIELDS, [&](std::size_t index, XmlValueReader& value) -> std::expected<void, XmlReadError> {
        auto flag = value.boolean();
        if (!flag) return std::unexpected(flag.error());
        routing.*ROUTING_MEMBERS[index] = *flag;
        return {};
    });
    if (!ok) return std::unexpected(ok.error());
    return routing;
}

// Reads one value of type T from its element.
template <class T>
std::expected<T, XmlReadError> read_value(XmlValueReader& in) {
    // The branch is chosen at compile time by the exact member type, so the integer widths stay
    // apart and a value too big for its member is a matter for the reader of that width, not for a
    // silent narrowing here.
    if constexpr (std::is_same_v<T, std::string>) {
        return in.text();
    } else if constexpr (std::is_same_v<T, bool>) {
        return in.boolean();
    } else if constexpr (std::is_same_v<T, float>) {
        return in.f32();
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return in.u32();
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return in.u16();
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return in.u8();
    } else if constexpr (std::is_same_v<T, DisplayMode>) {
        // The table yields numbers that are valid enum values, which is what makes the cast below
        // correct.
        auto v = in.enumeration(DISPLAY_MODE_READ);
        if (!v) return std::unexpected(v.error());
        return static_cast<DisplayMode>(*v);
    } else if constexpr (std::is_same_v<T, RenderDistance>) {
        auto v = in.enumeration(RENDER_DISTANCE_READ);
        if (!v) return std::unexpected(v.error());
        return static_cast<RenderDistance>(*v);
    } else if constexpr (std::is_same_v<T, EffectHideScope>) {
        auto v = in.enumeration(EFFECT_HIDE_READ);
        if (!v) return std::unexpected(v.error());
        return static_cast<EffectHideScope>(*v);
    } else {
        // A member type with no branch of its own stops the build here instead of being read as a
        // routing record.
        static_assert(std::is_same_v<T, NotificationRouting>);
        return read_routing(in);
    }
}

// The counterpart of read_value: a type added there needs a branch here as well, in a form that
// read_value accepts, because a save is read back before it is written.
template <class T>
void write_value(RecordXmlWriter& out, std::string_view name, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        out.text(name, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        // This test has to come before the integral one, which is true for bool too; the other way
        // round flags would go out as numbers.
        out.flag(name, value);
    } else if constexpr (std::is_same_v<T, float>) {
        out.float32(name, value);
    } else if constexpr (std::is_integral_v<T>) {
        // One branch serves the 8, 16 and 32 bit members, since the width matters only when
        // reading.
        out.unsigned_number(name, value);
    } else if constexpr (std::is_same_v<T, DisplayMode>) {
        out.spelling(name, DISPLAY_MODE_WRITTEN[static_cast<std::size_t>(value)]);
    } else if constexpr (std::is_same_v<T, RenderDistance>) {
        out.spelling(name, RENDER_DISTANCE_WRITTEN[static_cast<std::size_t>(value)]);
    } else if constexpr (std::is_same_v<T, EffectHideScope>) {
        out.spelling(name, EFFECT_HIDE_WRITTEN[static_cast<std::size_t>(value)]);
    } else {
        static_assert(std::is_same_v<T, NotificationRouting>);
        // The nested fields must be written between begin_record and end_record to land inside the
        // element called `name`.
        out.begin_record(name);
        write_record_fields(out, value);
        out.end_record();
    }
}

// Both ends are included. A NaN fails both comparisons and so counts as out of range, which the
// form `value < low || value > high` would let through.
bool within(float value, float low, float high) { return value >= low && value <= high; }

// An absent value passes; it stands for "not set", not for a number.
bool optional_within(const std::optional<float>& value, float low, float high) {
    return !value || within(*value, low, high);
}

// The range checks, in their fixed order.
bool values_in_range(const Settings& s) {
    // The four parsers serve only as tests here: their results are dropped and the record keeps
    // the text.
    if (!parse_resolution(s.resolution)) return false;
    if (!gs::parse_graphics_mode(s.graphics)) return false;
    if (!gs::parse_aspect_mode(s.aspect_mode)) return false;
    if (!parse_backend(s.backend)) return false;
    if (s.render_scale < 1 || s.render_scale > 8) return false;
    if (s.hud_render_scale < 1 || s.hud_render_scale > 8) return false;
    if (!within(s.hud_scale, 0.5f, 1.0f)) return false;
    // Pointers to the members, so the seven optional scales share one check without being copied.
    for (const auto* scale : {&s.player_status_scale, &s.enemy_status_scale, &s.minimap_scale, &s.shortcut_scale,
                              &s.menu_scale, &s.large_announcements_scale, &s.interaction_labels_scale}) {
        if (!optional_within(*scale, 0.5f, 1.0f)) return false;
    }
    if (!within(s.chat_log_opacity, 0.0f, 1.0f)) return false;
    if (s.chat_log_visible_lines < 4 || s.chat_log_visible_lines > 20) return false;
    if (!within(s.chat_log_scale, 0.5f, 2.0f)) return false;
    for (const auto colour : {s.chat_log_general_color, s.chat_log_party_color, s.chat_log_world_color,
                              s.chat_log_system_color, s.chat_log_timestamp_color}) {
        // Colours are limited to 24 bits, so anything in the top byte is refused rather than
        // masked away.
        if (colour > 0xFFFFFF) return false;
    }
    if (s.chat_log_auto_hide_seconds < 5 || s.chat_log_auto_hide_seconds > 120) return false;
    if (s.chat_log_font_size < 4 || s.chat_log_font_size > 14) return false;
    if (s.chat_log_font > 2) return false;
    // The chat log position is both coordinates or neither: a file with chat_log_x but no
    // chat_log_y fails the check.
    if (s.chat_log_x.has_value() != s.chat_log_y.has_value()) return false;
    if (!optional_within(s.chat_log_x, 0.0f, 512.0f) || !optional_within(s.chat_log_y, 0.0f, 448.0f)) return false;
    if (!within(s.crt_thickness, 0.1f, 0.9f)) return false;
    if (!optional_within(s.exposure, 0.25f, 2.0f)) return false;
    if (!within(s.actor_draw_distance, 250.0f, 24000.0f)) return false;
    if (!within(s.actor_shadow_distance, 0.0f, 24000.0f)) return false;
    // There is no lower limit, so 0 is accepted.
    if (s.fps_cap > 1000) return false;
    if (!within(s.bgm_volume, 0.0f, 1.0f)) return false;
    if (!within(s.se_volume, 0.0f, 1.0f)) return false;
    // Only an empty or blank address is refused. Whether it has a usable host and port comes out
    // later, in resolve_server_address, so a mistyped host does not stop the settings from
    // loading.
    return !trim_white_space(s.server_address).empty();
}

// Holds all the keys marked Required; those left out take the defaults of Settings. The two HUD
// elements must stay in, because load_settings takes a file with neither for an older one and
// rewrites it.
constexpr std::string_view DEFAULT_TEMPLATE =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- Set server_address to the host PC's public, LAN or VPN address and port.\r\n"
    "     Restart the game after editing. Place the disc image in Iso; any filename is accepted after SHA-256 "
    "verification. -->\r\n"
    "<settings>\r\n"
    "  <server_address>127.0.0.1:24801</server_address>\r\n"
    "  <resolution>960x720</resolution>\r\n"
    "  <fullscreen>false</fullscreen>\r\n"
    "  <vsync>true</vsync>\r\n"
    "  <fps_cap>240</fps_cap>\r\n"
    "  <graphics>original</graphics>\r\n"
    "  <render_scale>4</render_scale>\r\n"
    "  <hud_scale>0.50</hud_scale>\r\n"
    "  <hud_render_scale>4</hud_render_scale>\r\n"
    "  <aspect_mode>original</aspect_mode>\r\n"
    "  <backend>auto</backend>\r\n"
    "  <mute>false</mute>\r\n"
    "  <bgm_volume>1.0</bgm_volume>\r\n"
    "  <se_volume>1.0</se_volume>\r\n"
    "  <swap_confirm_cancel>false</swap_confirm_cancel>\r\n"
    "  <hold_to_attack>false</hold_to_attack>\r\n"
    "</settings>\r\n";

constexpr std::string_view SETTINGS_FILE = "settings.xml";
// Kept in the same folder as settings.xml, so the final rename stays within one file system.
constexpr std::string_view TEMP_FILE = "settings.xml.tmp";

// `from` must not be empty, since an empty string is found at every position and the loop would
// not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Goes on after the inserted text. load_settings replaces "</settings>" with text that
        // itself ends in "</settings>"; searching again from the same place would find it without
        // end.
        at += to.size();
    }
}

// Replaces the characters between the first `open` and the first `close` after it; false without both.
bool replace_element_text(std::string& text, std::string_view open, std::string_view close, std::string_view value) {
    // Works on the characters, not on parsed XML, so the tag must be spelled exactly as `open`.
    // The leading "<" matters: "<render_scale>" does not match inside "<hud_render_scale>".
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return false;
    const std::size_t inner = start + open.size();
    // Searching from `inner` keeps a closing tag that stands before the opening one from being
    // taken. When either tag is missing, `text` is left as it was.
    const std::size_t end = text.find(close, inner);
    if (end == std::string::npos) return false;
    // Built anew rather than replaced in place, which g++ 12 misreads as an overlapping copy.
    text = text.substr(0, inner) + std::string(value) + text.substr(end);
    return true;
}

// The size limit applies while reading, and the UTF-8 check comes before any XML parsing, so a
// file of the wrong kind gets a plain message naming its path.
std::expected<std::string, std::string> read_settings_text(const std::filesystem::path& file) {
    auto bytes = data::read_small_file(file, SETTINGS_FILE_MAX_BYTES);
    if (!bytes) return std::unexpected(fmt::format("Cannot read {}: {}", file.string(), bytes.error().message));
    if (!data::is_valid_utf8(*bytes))
        return std::unexpected(fmt::format("Cannot read {}: stream did not contain valid UTF-8", file.string()));
    return std::move(*bytes);
}

// Writes an upgraded text over settings.xml, through the temporary file.
std::expected<void, std::string> update_in_place(const std::filesystem::path& dir, const std::string& text) {
    const auto file = dir / SETTINGS_FILE;
    auto written = replace_file(dir / TEMP_FILE, file, text, ReplaceMode::Overwrite);
    if (!written) return std::unexpected(fmt::format("Cannot update {}: {}", file.string(), written.error().error.message()));
    return {};
}

}  // namespace

std::expected<Settings, XmlReadError> parse_settings_xml(std::string_view document) {
    // Starting from the defaults is what gives an absent element its value, as the callback sets
    // just the members whose elements turn up.
    Settings settings;
    // The reader calls back with a position in KEY_FIELDS; the same position in KEYS gives the
    // member, and std::visit turns its type into a compile-time choice of read_value.
    auto ok = record_from_xml(document, KEY_FIELDS, [&](std::size_t index, XmlValueReader& in) -> std::expected<void, XmlReadError> {
        return std::visit(
            [&](auto member) -> std::expected<void, XmlReadError> {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, Ignored>) {
                    // Old keys still have to be accepted and passed over, or files that hold them
                    // would no longer load.
                    return in.skip();
                } else {
                    using T = std::remove_reference_t<decltype(settings.*member)>;
                    if constexpr (is_optional<T>::value) {
                        // A nil element means the same as a missing one, so the optional ends up
                        // empty. This has to be asked before read_value, which expects a real
                        // value.
                        if (in.is_nil()) {
                            (settings.*member).reset();
                            return in.skip();
                        }
                        auto value = read_value<typename is_optional<T>::inner>(in);
                        // Returned before the assignment, so a member is set only from a value
                        // that was read in full.
                        if (!value) return std::unexpected(value.error());
                        settings.*member = std::move(*value);
                    } else {
                        auto value = read_value<T>(in);
                        if (!value) return std::unexpected(value.error());
                        settings.*member = std::move(*value);
                    }
                    return {};
                }
            },
            KEYS[index].member);
    });
    if (!ok) return std::unexpected(ok.error());
    return settings;
}

// The order matters: parse, derive the routing, clear the old flag, then check ranges. A record
// that passes has notification_routing set, so callers can count on it.
std::expected<Settings, std::string> validate_settings(std::string_view document) {
    auto settings = parse_settings_xml(document);
    if (!settings) return std::unexpected(fmt::format("Invalid settings.xml: {}", settings.error().message));
    if (!settings->notification_routing) {
        // Example: a file with alternate_item_notifications true and no routing element gets the
        // six kinds of notice on and filter_system off. Without the old flag the six are off. A
        // routing element in the file wins over the flag.
        const bool on = settings->alternate_item_notifications.value_or(false);
        settings->notification_routing = NotificationRouting{.chests = on,
                                                             .breakables = on,
                                                             .key_items = on,
                                                             .hald_rewards = on,
                                                             .party = on,
                                                             .personal = on,
                                                             .filter_system = false};
    }
    // Cleared even when the file had its own routing, so the flag cannot make two otherwise equal
    // records compare as different; it is not written by a save either.
    settings->alternate_item_notifications.reset();
    if (!values_in_range(*settings)) return std::unexpected(std::string(INVALID_SETTINGS_VALUE));
    return std::move(*settings);
}

// The seven flags are written whether on or off, so a saved routing does not depend on defaults
// when it is read again.
void write_record_fields(RecordXmlWriter& out, const NotificationRouting& routing) {
    for (std::size_t i = 0; i < std::size(ROUTING_FIELDS); ++i) out.flag(ROUTING_FIELDS[i].name, routing.*ROUTING_MEMBERS[i]);
}

void write_record_fields(RecordXmlWriter& out, const Settings& settings) {
    for (const auto& key : KEYS) {
        if (!key.written) continue;
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                // Ignored is not a member pointer, so `settings.*member` would not compile for it;
                // the test must be `if constexpr`.
                if constexpr (!std::is_same_v<M, Ignored>) {
                    const auto& value = settings.*member;
                    using T = std::remove_cvref_t<decltype(value)>;
                    if constexpr (is_optional<T>::value) {
                        // An empty optional writes no element, and reading a missing element
                        // leaves the optional empty, so "not set" survives a save and a load.
                        if (value) write_value(out, key.field.name, *value);
                    } else {
                        write_value(out, key.field.name, value);
                    }
                }
            },
            key.member);
    }
}

// The result is the bare record; save_settings puts the XML declaration in front of it and a
// newline behind.
std::expected<std::string, std::string> serialize_settings(const Settings& settings) {
    return record_to_xml("settings", settings);
}

// The endpoint goes in as it is, without XML escaping, so it must already be fit to stand as
// element text.
std::string default_settings_text(std::string_view server_endpoint) {
    std::string text(DEFAULT_TEMPLATE);
    replace_all(text, "127.0.0.1:24801", server_endpoint);
    return text;
}

// With the variant "test", for example, the folder is base/Settings/test, so each variant has its
// own settings.xml.
std::filesystem::path resolve_settings_dir(const std::filesystem::path& base, const DataRoot& root) {
    std::filesystem::path dir = base / "Settings";
    if (root.variant) dir /= *root.variant;
    return dir;
}

std::expected<Settings, std::string> load_settings(const DataRoot& root) {
    const auto dir = resolve_settings_dir(root.path, root);
    std::error_code ec;
    // A folder that is already there is no error, so this can run on each load.
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(fmt::format("Cannot create Settings: {}", ec.message()));
    const auto file = dir / SETTINGS_FILE;

    // symlink_status looks at the link itself, so a link whose target is gone counts as existing:
    // no default file is made and the read below reports the problem.
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) {
        // A new file appears whole or not at all, and never replaces one that exists.
        auto created = replace_file(dir / TEMP_FILE, file, default_settings_text(), ReplaceMode::CreateOnly);
        // If another process makes the file between the check and the rename, the rename fails
        // with file_exists. That counts as success, and the other process's file is the one read
        // below.
        if (!created && !(created.error().stage == ReplaceStage::Rename &&
                          created.error().error == std::errc::file_exists)) {
            const auto& failure = created.error();
            // Write and sync failures pass on the system's message alone; failures at other stages
            // also name the file.
            if (failure.stage == ReplaceStage::Write || failure.stage == ReplaceStage::Sync)
                return std::unexpected(failure.error.message());
            return std::unexpected(fmt::format("Cannot create {}: {}", file.string(), failure.error.message()));
        }
    }

    auto text = read_settings_text(file);
    if (!text) return std::unexpected(text.error());

    // Parsed without range checks on purpose: validate_settings would refuse an old HUD scale such
    // as 1.25 before it could be repaired.
    auto read = parse_settings_xml(*text);
    if (!read) return std::unexpected(fmt::format("Invalid settings.xml: {}", read.error().message));

    // Files of an earlier version could hold HUD scales up to 1.5; those are brought back to 1.0.
    if (read->hud_scale > 1.0f && read->hud_scale <= 1.5f) {
        // The repair is made on a copy, and *text takes it over only after it has been checked and
        // written. A scale of 1.25 becomes 1.0, while 1.6 is not repaired and fails the check
        // further down.
        std::string repaired = *text;
        if (repaired.find("<hud_scale>") == std::string::npos) return std::unexpected(std::string("Missing HUD scale"));
        if (!replace_element_text(repaired, "<hud_scale>", "</hud_scale>", "1.0"))
            return std::unexpected(std::string("Missing HUD scale end"));
        // Checked before writing, so a file that is wrong in some other value is reported and left
        // untouched on disk.
        if (auto checked = validate_settings(repaired); !checked) return std::unexpected(checked.error());
        if (auto written = update_in_place(dir, repaired); !written) return std::unexpected(written.error());
        *text = std::move(repaired);
    }

    // From here on the record is complete, with its routing derived; the earlier parse served only
    // to look at the HUD scale.
    auto settings = validate_settings(*text);
    if (!settings) return std::unexpected(settings.error());

    // One of the two tags is enough to mark the file as up to date; the missing one keeps its
    // default, 0.5 or 4.
    if (text->find("<hud_scale>") != std::string::npos || text->find("<hud_render_scale>") != std::string::npos)
        return settings;

    // Written before the two HUD keys existed: render scale 1 then meant what 4 means now.
    std::string upgraded = *text;
    // A render scale of 1 becomes 4 in the text and in the record together, and the record changes
    // only if the text did, so both stay equal without parsing again. Other scales, such as 2, are
    // kept.
    if (settings->render_scale == 1 && replace_element_text(upgraded, "<render_scale>", "</render_scale>", "4"))
        settings->render_scale = 4;
    // The added values equal the defaults of Settings, so the record needs no change for them.
    replace_all(upgraded, "</settings>",
                "  <hud_scale>0.50</hud_scale>\n  <hud_render_scale>4</hud_render_scale>\n</settings>");
    // A failed write fails the whole load, although the record itself is good.
    if (auto written = update_in_place(dir, upgraded); !written) return std::unexpected(written.error());
    return settings;
}

std::expected<void, std::string> save_settings(const Settings& settings, const DataRoot& root) {
    auto xml = serialize_settings(settings);
    if (!xml) return std::unexpected(xml.error());
    // Reads back exactly what would be written and checks it, so a record that a later load would
    // refuse stops here and the old file is kept. The record made by the check is dropped; the
    // caller's is not changed.
    if (auto checked = validate_settings(*xml); !checked) return std::unexpected(checked.error());
    // A load refuses a file that is not UTF-8, so such text must never reach the disk.
    if (!data::is_valid_utf8(*xml)) return std::unexpected(std::string(SETTINGS_NOT_UTF8));
    const auto dir = resolve_settings_dir(root.path, root);
    std::error_code ec;
    // A save does not rely on an earlier load having made the folder.
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.message());
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + *xml + "\n";
    auto written = replace_file(dir / TEMP_FILE, dir / SETTINGS_FILE, text, ReplaceMode::Overwrite);
    if (!written) {
        // Only a failed rename gets the "Could not save options" text; at the other stages the
        // system's message is passed on alone.
        if (written.error().stage == ReplaceStage::Rename)
            return std::unexpected(fmt::format("Could not save options: {}", written.error().error.message()));
        return std::unexpected(written.error().error.message());
    }
    return {};
}

std::string format_server_address(const ServerAddress& address) {
    // INET6_ADDRSTRLEN has room for the longest IPv6 text with its closing zero, so it is enough
    // for IPv4 too.
    char buf[INET6_ADDRSTRLEN] = {};
    if (address.ipv6) {
        ::inet_ntop(AF_INET6, address.bytes.data(), buf, sizeof buf);
        // The brackets keep the colons of the address apart from the one before the port. The
        // scope id is not part of the text.
        return fmt::format("[{}]:{}", buf, address.port);
    }
    ::inet_ntop(AF_INET, address.bytes.data(), buf, sizeof buf);
    return fmt::format("{}:{}", buf, address.port);
}

namespace {

// Accepts decimal digits only, with one leading "+" if allowed. Zero and leading zeros pass:
// "00080" gives 80.
std::optional<std::uint16_t> parse_port(std::string_view text, bool allow_plus) {
    if (allow_plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
    // At most five digits means at most 99999, so the sum below cannot overflow 32 bits; "70000"
    // gets through here and is refused by the check against 65535.
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// "a.b.c.d:port" or "[v6]:port", without a lookup.
std::optional<ServerAddress> parse_literal_address(std::string_view text) {
    ServerAddress address;
    std::string host;
    std::string_view port_text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // With "]:" found at index 4, the host is the 3 characters from index 1 and the port
        // starts at index 6. The copy gives inet_pton the closing zero it needs, which a
        // string_view does not promise.
        host = std::string(text.substr(1, close - 1));
        port_text = text.substr(close + 2);
        address.ipv6 = true;
        if (::inet_pton(AF_INET6, host.c_str(), address.bytes.data()) != 1) return std::nullopt;
    } else {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = std::string(text.substr(0, colon));
        port_text = text.substr(colon + 1);
        // A host name fails here, and the empty result sends the caller on to a lookup. For IPv4
        // just the first four bytes are filled; the rest stay zero, which comparing two addresses
        // relies on.
        if (::inet_pton(AF_INET, host.c_str(), address.bytes.data()) != 1) return std::nullopt;
    }
    // A bad port also gives an empty result rather than an error; resolve_server_address then
    // parses the port again and words the message.
    const auto port = parse_port(port_text, false);
    if (!port) return std::nullopt;
    address.port = *port;
    return address;
}

// Lets a unique_ptr free the lookup's list on whichever return is taken; it is not called for a
// null pointer.
struct AddrInfoFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

std::expected<ServerAddress, std::string> resolve_server_address(const Settings& settings) {
    const std::string_view value = settings.server_address;
    if (auto literal = parse_literal_address(value)) return *literal;
    const auto fail = [&](std::string_view reason) {
        return std::unexpected(fmt::format("Cannot resolve server_address '{}': {}", value, reason));
    };
    // The last colon is taken as the start of the port, so a host part that contains colons itself
    // stays whole.
    const std::size_t colon = value.rfind(':');
    if (colon == std::string_view::npos) return fail("invalid socket address");
    const auto port = parse_port(value.substr(colon + 1), true);
    if (!port) return fail("invalid port value");
    const std::string host(value.substr(0, colon));
    addrinfo hints{};
    // Asks for IPv4 and IPv6 alike. The stream type below keeps the list from repeating an address
    // once for each kind of socket.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    // Blocks the calling thread until the lookup ends. No service is passed, so the entries carry
    // no useful port and the one parsed above is used.
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &raw);
    // Taken over before the result is looked at, so no return path can leak the list.
    const std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
    if (rc != 0) return fail(::gai_strerror(rc));
    // Keeps the order the resolver gave: the first entry of either family wins, and entries of
    // other families are passed over.
    for (const addrinfo* it = list.get(); it; it = it->ai_next) {
        ServerAddress address;
        address.port = *port;
        if (it->ai_family == AF_INET && it->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in v4{};
            // Copied into a real sockaddr_in rather than read through a cast pointer, which avoids
            // alignment and aliasing trouble; the length test above makes sure that enough bytes
            // are there.
            std::memcpy(&v4, it->ai_addr, sizeof v4);
            // sin_addr is in network byte order, the same order inet_pton stores, so looked-up and
            // literal addresses have the same layout.
            std::memcpy(address.bytes.data(), &v4.sin_addr, 4);
            return address;
        }
        if (it->ai_family == AF_INET6 && it->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 v6{};
            std::memcpy(&v6, it->ai_addr, sizeof v6);
            address.ipv6 = true;
            std::memcpy(address.bytes.data(), &v6.sin6_addr, 16);
            // A link-local IPv6 address needs the scope to name its network interface; for a
            // literal address it stays 0.
            address.scope_id = v6.sin6_scope_id;
            return address;
        }
    }
    return std::unexpected(std::string("server_address did not resolve to an address"));
}

}  // namespace ostwend::client
