#pragma once

#include "client/shell/data_root.hpp"
#include "client/settings/record_xml.hpp"
#include "fieldui/notices/item_receipts.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::client {

enum class DisplayMode : std::uint8_t { Windowed = 0, Borderless = 1 };
enum class EffectHideScope : std::uint8_t { Off = 0, Self = 1, Everyone = 2 };
enum class RenderDistance : std::uint8_t { Min = 0, Low = 1, Medium = 2, High = 3, Max = 4 };

/// Where item notifications go: the field UI's routing options.
using NotificationRouting = fieldui::NoticeRouting;

/// The endpoint a new settings file points at.
inline constexpr std::string_view DEFAULT_SERVER_ENDPOINT = "127.0.0.1:24801";
// A saved file is a few kilobytes; the cap only keeps a wrong file (a device, a disc image) out of memory.
inline constexpr std::uint64_t SETTINGS_FILE_MAX_BYTES = 1ull << 20;

/// The record of Settings/settings.xml. Every field starts at its value for an absent element; the
/// required keys start at the values of the default file, so `Settings{}` is a valid record.
/// `chat_log_smooth_font` and `chat_log_width_columns` are read and dropped, so they have no field.
struct Settings {
    std::string server_address = std::string(DEFAULT_SERVER_ENDPOINT);
    std::string resolution = "960x720";
    bool fullscreen = false;
    std::optional<DisplayMode> display_mode;
    std::optional<bool> edge_aa;
    std::optional<bool> hdr_tonemap;
    std::optional<float> exposure;
    bool crt = false;
    float crt_thickness = 0.35f;
    bool fps_counter = false;
    bool vsync = true;
    std::uint32_t fps_cap = 240;
    std::string graphics = "original";
    std::uint32_t render_scale = 4;
    float hud_scale = 0.5f;
    std::uint32_t hud_render_scale = 4;
    std::optional<float> player_status_scale;
    std::optional<float> enemy_status_scale;
    std::optional<float> minimap_scale;
    std::optional<float> shortcut_scale;
    std::optional<float> menu_scale;
    std::optional<float> large_announcements_scale;
    std::optional<float> interaction_labels_scale;
    bool chat_log_enabled = true;
    bool shortcut_hud_enabled = true;
    std::optional<bool> alternate_item_notifications;  // read only; validation folds it into the routing
    std::optional<NotificationRouting> notification_routing;
    bool silent_chest_disarm = false;
    bool hide_trap_messages = false;
    bool chat_log_timestamps = false;
    bool chat_log_system_tab = false;
    bool chat_log_show_say = true;
    bool chat_log_show_party = true;
    bool chat_log_show_world = true;
    bool chat_log_show_tell = true;
    bool chat_log_message_ping = false;
    bool chat_log_condense_names = false;
    bool chat_log_direct_input = false;
    bool chat_log_always_show_input = false;
    bool chat_log_gradient_window = false;
    bool chat_log_experimental_window = false;
    bool chat_log_hide_in_menus = false;
    std::uint8_t chat_log_font = 0;
    bool chat_log_text_shadow = true;
    std::uint32_t chat_log_general_color = 0xFFFFFF;
    std::uint32_t chat_log_party_color = 0x73B9FF;
    std::uint32_t chat_log_world_color = 0xFF6E6E;
    std::uint32_t chat_log_system_color = 0xFFFFFF;
    std::uint32_t chat_log_timestamp_color = 0xFFFF00;
    bool chat_log_auto_hide = false;
    std::uint16_t chat_log_auto_hide_seconds = 15;
    float chat_log_opacity = 0.55f;
    std::uint8_t chat_log_visible_lines = 9;
    float chat_log_scale = 1.0f;
    std::uint8_t chat_log_font_size = 11;
    std::optional<float> chat_log_x;
    std::optional<float> chat_log_y;
    float actor_draw_distance = 24000.0f;
    RenderDistance entity_distance = RenderDistance::Max;
    RenderDistance scenery_distance = RenderDistance::Max;
    EffectHideScope hide_buff_effects = EffectHideScope::Off;
    EffectHideScope hide_debuff_effects = EffectHideScope::Off;
    float actor_shadow_distance = 2000.0f;
    bool distant_animation_lod = true;
    std::string aspect_mode = "original";
    std::string backend = "auto";
    bool mute = false;
    float bgm_volume = 1.0f;
    float se_volume = 1.0f;
    bool swap_confirm_cancel = false;
    bool hold_to_attack = false;
    bool disable_autorun = false;
    bool disable_dpad_movement = false;

    bool operator==(const Settings&) const = default;
};

/// The text of the range-check failure, whichever value failed.
inline constexpr std::string_view INVALID_SETTINGS_VALUE =
    "Invalid settings.xml value. Check resolution, graphics, aspect_mode, backend, render_scale/hud_render_scale "
    "(1-8), hud_scale (0.5-1.0), chat_log_opacity (0-1), chat_log_visible_lines (4-20), chat_log_scale (0.5-2.0), "
    "chat_log_font_size (4-14), bgm_volume/se_volume (0-1), fps_cap (0-1000), actor_draw_distance (250-24000), "
    "actor_shadow_distance (0-24000), and server_address.";

/// The save error for a record whose text fields are not valid UTF-8.
inline constexpr std::string_view SETTINGS_NOT_UTF8 = "Invalid settings.xml: a text value is not valid UTF-8";

/// Reads a settings document into the record, without range checks; gives the reader's error.
std::expected<Settings, XmlReadError> parse_settings_xml(std::string_view document);

/// Reads and checks a settings document: the record with its routing derived, or
/// "Invalid settings.xml: {reason}" for a document that does not read, or INVALID_SETTINGS_VALUE.
std::expected<Settings, std::string> validate_settings(std::string_view document);

/// Lists the written fields of `settings` for the record writer.
void write_record_fields(RecordXmlWriter& out, const Settings& settings);
void write_record_fields(RecordXmlWriter& out, const NotificationRouting& routing);

/// The record's compact XML text under the root "settings", or the writer's error.
std::expected<std::string, std::string> serialize_settings(const Settings& settings);

/// The text of a new settings file, with `server_endpoint` in place of the template's endpoint.
std::string default_settings_text(std::string_view server_endpoint = DEFAULT_SERVER_ENDPOINT);

/// `base`/Settings, with the variant of `root` as one more level.
std::filesystem::path resolve_settings_dir(const std::filesystem::path& base, const DataRoot& root);

/// Loads Settings/settings.xml of the data root: creates the folder and the default file when missing,
/// upgrades older files in place, and checks the record. Gives the error text meant for the user.
std::expected<Settings, std::string> load_settings(const DataRoot& root);

/// Checks the record and writes it through settings.xml.tmp, renamed over settings.xml. Errors: the
/// check's message, SETTINGS_NOT_UTF8, the system's error, or "Could not save options: {error}".
std::expected<void, std::string> save_settings(const Settings& settings, const DataRoot& root);

/// An IPv4 or IPv6 address with its port.
struct ServerAddress {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first four
    std::uint16_t port = 0;
    std::uint32_t scope_id = 0;

    bool operator==(const ServerAddress&) const = default;
};

/// "a.b.c.d:port" or "[v6]:port".
std::string format_server_address(const ServerAddress& address);

/// The record's server_address as one socket address: a literal is taken as it is, a host name is
/// looked up and its first address taken. Errors: "Cannot resolve server_address '{}': {}" or
/// "server_address did not resolve to an address".
std::expected<ServerAddress, std::string> resolve_server_address(const Settings& settings);

}  // namespace ostwend::client
