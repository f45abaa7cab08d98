/*
 * Feeds settings text to validate_settings and checks either the exact error or the whole Settings
 * record, then takes records back to text with serialize_settings and turns their server address
 * into a socket address. Two kinds of refusal are kept apart: a document that does not read gets
 * its own message after "Invalid settings.xml: ", while one that reads but holds a value outside
 * the rules gets the shared INVALID_SETTINGS_VALUE. Documents mostly come from
 * minimal_settings_xml, which takes extra elements and the name of a required key to leave out.
 * Expected records start from loaded_defaults, and the tests share no changing state.
 */
#include "client/settings/settings.hpp"

#include "support/settings_xml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ostwend::client;
using ostwend::support::minimal_settings_xml;

// Follows "expected " in the unknown-field error, which is compared whole, so names, order and
// punctuation must match the reader's list exactly. A new key has to be put here at the same
// place. Both names of the system colour are listed, since the reader accepts either.
constexpr std::string_view ALL_NAMES =
    "one of `server_address`, `resolution`, `fullscreen`, `display_mode`, `edge_aa`, `hdr_tonemap`, `exposure`, "
    "`crt`, `crt_thickness`, `fps_counter`, `vsync`, `fps_cap`, `graphics`, `render_scale`, `hud_scale`, "
    "`hud_render_scale`, `player_status_scale`, `enemy_status_scale`, `minimap_scale`, `shortcut_scale`, "
    "`menu_scale`, `large_announcements_scale`, `interaction_labels_scale`, `chat_log_enabled`, "
    "`shortcut_hud_enabled`, `alternate_item_notifications`, `notification_routing`, `silent_chest_disarm`, "
    "`hide_trap_messages`, `chat_log_timestamps`, `chat_log_system_tab`, `chat_log_show_say`, "
    "`chat_log_show_party`, `chat_log_show_world`, `chat_log_show_tell`, `chat_log_message_ping`, "
    "`chat_log_condense_names`, `chat_log_direct_input`, `chat_log_always_show_input`, "
    "`chat_log_gradient_window`, `chat_log_experimental_window`, `chat_log_hide_in_menus`, "
    "`chat_log_smooth_font`, `chat_log_font`, `chat_log_text_shadow`, `chat_log_general_color`, "
    "`chat_log_party_color`, `chat_log_world_color`, `chat_log_normal_color`, `chat_log_system_color`, "
    "`chat_log_timestamp_color`, `chat_log_auto_hide`, `chat_log_auto_hide_seconds`, `chat_log_opacity`, "
    "`chat_log_visible_lines`, `chat_log_scale`, `chat_log_width_columns`, `chat_log_font_size`, `chat_log_x`, "
    "`chat_log_y`, `actor_draw_distance`, `entity_distance`, `scenery_distance`, `hide_buff_effects`, "
    "`hide_debuff_effects`, `actor_shadow_distance`, `distant_animation_lod`, `aspect_mode`, `backend`, `mute`, "
    "`bgm_volume`, `se_volume`, `swap_confirm_cancel`, `hold_to_attack`, `disable_autorun`, "
    "`disable_dpad_movement`";

// The record that a file of only the required keys reads to.
Settings loaded_defaults() {
    Settings s;
    // Reading leaves a routing in the record even when the file has no such element, so the
    // expected record has to set one too.
    s.notification_routing = NotificationRouting{};
    return s;
}

// Each row breaks the reading in one way. The offending text is quoted unchanged: `Windowed` fails
// for its capital and ` off` for its leading space, so words are neither trimmed nor folded to
// lower case. The two colour names fill one field, so giving both is a duplicate, reported under
// `chat_log_system_color`. A font size of 300 fails here because it does not fit 8 bits (at most
// 255), whereas 3 reads as a number and is refused by the range rules in the next test.
TEST(ValidateSettings, RefusesDocumentsThatDoNotRead) {
    const std::string invalid = "Invalid settings.xml: ";
    const struct {
        const char* name;
        std::string doc;
        std::string error;
    } cases[] = {
        {"no keys", "<settings/>", invalid + "missing field `server_address`"},
        {"no mute", minimal_settings_xml("", "mute"), invalid + "missing field `mute`"},
        {"misspelt key", minimal_settings_xml("<chat_log_colour>1</chat_log_colour>"),
         invalid + "unknown field `chat_log_colour`, expected " + std::string(ALL_NAMES)},
        {"key twice", minimal_settings_xml("<crt>true</crt><crt>false</crt>"), invalid + "duplicate field `crt`"},
        {"both colour names", minimal_settings_xml("<chat_log_system_color>1</chat_log_system_color>"
                                                   "<chat_log_normal_color>2</chat_log_normal_color>"),
         invalid + "duplicate field `chat_log_system_color`"},
        {"capital letter", minimal_settings_xml("<display_mode>Windowed</display_mode>"),
         invalid + "unknown variant `Windowed`, expected one of `windowed`, `borderless`, `fullscreen`"},
        {"unknown distance", minimal_settings_xml("<entity_distance>far</entity_distance>"),
         invalid + "unknown variant `far`, expected one of `min`, `low`, `medium`, `high`, `max`"},
        {"padded scope", minimal_settings_xml("<hide_buff_effects> off</hide_buff_effects>"),
         invalid + "unknown variant ` off`, expected one of `off`, `self`, `everyone`"},
        {"unknown routing flag", minimal_settings_xml("<notification_routing><loot>true</loot></notification_routing>"),
         invalid + "unknown field `loot`, expected one of `chests`, `breakables`, `key_items`, `hald_rewards`, "
                   "`party`, `personal`, `filter_system`"},
        {"routing flag twice",
         minimal_settings_xml("<notification_routing><party>1</party><party>0</party></notification_routing>"),
         invalid + "duplicate field `party`"},
        {"font size beyond 8 bits", minimal_settings_xml("<chat_log_font_size>300</chat_log_font_size>"),
         invalid + "invalid value `300` for `chat_log_font_size`: expected an unsigned 8-bit integer"},
        {"word for a flag", minimal_settings_xml("<crt>yes</crt>"),
         invalid + "invalid value `yes` for `crt`: expected true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = validate_settings(c.doc);
        // The error may be read only when there is no value, so this has to stop the test before
        // the next line.
        ASSERT_FALSE(settings.has_value());
        EXPECT_EQ(settings.error(), c.error);
    }
}

TEST(ValidateSettings, RefusesValuesOutOfRange) {
    // Optional keys, added to a document that is otherwise valid. A lone chat_log_x fails although
    // 10 is in range, because the two coordinates must come together. Others lie just past a
    // limit: 512.5 and 448.5 exceed the accepted 512 and 448, and 16777216 is one more than
    // 0xFFFFFF. NaN needs a row of its own, since it compares false with both ends of a range.
    const char* extras[] = {
        "<chat_log_x>10</chat_log_x>",
        "<chat_log_x>512.5</chat_log_x><chat_log_y>10</chat_log_y>",
        "<chat_log_x>10</chat_log_x><chat_log_y>448.5</chat_log_y>",
        "<hud_scale>1.01</hud_scale>",
        "<hud_scale>0.49</hud_scale>",
        "<hud_render_scale>9</hud_render_scale>",
        "<exposure>0.2</exposure>",
        "<chat_log_general_color>16777216</chat_log_general_color>",
        "<chat_log_normal_color>16777216</chat_log_normal_color>",
        "<chat_log_font_size>3</chat_log_font_size>",
        "<chat_log_font>3</chat_log_font>",
        "<chat_log_visible_lines>21</chat_log_visible_lines>",
        "<chat_log_scale>2.01</chat_log_scale>",
        "<chat_log_opacity>1.1</chat_log_opacity>",
        "<chat_log_auto_hide_seconds>4</chat_log_auto_hide_seconds>",
        "<bgm_volume>NaN</bgm_volume>",
        "<se_volume>-0.1</se_volume>",
        "<crt_thickness>0.95</crt_thickness>",
        "<menu_scale>0.4</menu_scale>",
        "<actor_draw_distance>249</actor_draw_distance>",
        "<actor_shadow_distance>24001</actor_shadow_distance>",
    };
    for (const char* extra : extras) {
        SCOPED_TRACE(extra);
        const auto settings = validate_settings(minimal_settings_xml(extra));
        ASSERT_FALSE(settings.has_value());
        EXPECT_EQ(settings.error(), INVALID_SETTINGS_VALUE);
    }
    // These keys are required and thus already in the minimal document. Adding them a second time
    // would give a duplicate-field error, so the loop passes the key as the one to leave out as
    // well.
    const struct {
        const char* key;
        const char* value;
    } replaced[] = {
        {"fps_cap", "1001"},          {"render_scale", "0"},         {"render_scale", "9"},
        {"resolution", "600x480"},    {"resolution", "960*720"},     {"graphics", "fancy"},
        {"aspect_mode", "square"},    {"backend", "metal"},          {"server_address", " \t "},
        {"server_address", "\xE3\x80\x80"},  // an ideographic space
    };
    for (const auto& r : replaced) {
        SCOPED_TRACE(std::string(r.key) + "=" + r.value);
        // For the first row this gives <fps_cap>1001</fps_cap>, which takes the place of the
        // removed element.
        const std::string extra = std::string("<") + r.key + ">" + r.value + "</" + r.key + ">";
        const auto settings = validate_settings(minimal_settings_xml(extra, r.key));
        ASSERT_FALSE(settings.has_value());
        EXPECT_EQ(settings.error(), INVALID_SETTINGS_VALUE);
    }
    // Pins the length of the shared message, so an edit to its wording shows up here even though
    // the loops compare against the constant itself.
    EXPECT_EQ(INVALID_SETTINGS_VALUE.size(), 375u);
}

// Whole records are compared, so a row also fails when reading one key disturbs another field.
TEST(ValidateSettings, AcceptsEdgeValuesAndDerivesTheRouting) {
    const struct {
        const char* name;
        std::string doc;
        Settings expected;
    } cases[] = {
        {"required keys only", minimal_settings_xml(), loaded_defaults()},
        {"second colour name", minimal_settings_xml("<chat_log_normal_color>255</chat_log_normal_color>"),
         [] {
             auto s = loaded_defaults();
             // Decimal 255 is 0x0000FF. It arrives under the second name, chat_log_normal_color,
             // yet lands in the system colour's field.
             s.chat_log_system_color = 0x0000FF;
             return s;
         }()},
        {"fullscreen spelling", minimal_settings_xml("<display_mode>fullscreen</display_mode>"),
         [] {
             auto s = loaded_defaults();
             // The word fullscreen is accepted but read as Borderless. Writing such a record gives
             // `borderless`, so the first spelling does not survive a save.
             s.display_mode = DisplayMode::Borderless;
             return s;
         }()},
        {"alternate notifications", minimal_settings_xml("<alternate_item_notifications>true</alternate_item_notifications>"),
         [] {
             auto s = loaded_defaults();
             // With no routing element in the file, the switch alone decides the flags: six become
             // true and filter_system stays false.
             s.notification_routing = NotificationRouting{true, true, true, true, true, true, false};
             return s;
         }()},
        {"routing wins over the switch",
         minimal_settings_xml("<alternate_item_notifications>1</alternate_item_notifications>"
                              "<notification_routing><filter_system>true</filter_system></notification_routing>"),
         [] {
             auto s = loaded_defaults();
             // A routing element replaces what the switch would have derived instead of adding to
             // it, so the six other flags are not turned on.
             s.notification_routing = NotificationRouting{.filter_system = true};
             return s;
         }()},
        {"empty routing", minimal_settings_xml("<notification_routing/>"), loaded_defaults()},
        {"ignored keys", minimal_settings_xml("<chat_log_smooth_font>whatever <b/></chat_log_smooth_font>"
                                              "<chat_log_width_columns/>"),
         loaded_defaults()},
        {"bounds", minimal_settings_xml("<chat_log_x>512</chat_log_x><chat_log_y>448</chat_log_y>"
                                        "<hud_scale>1.0</hud_scale><hud_render_scale>8</hud_render_scale>"
                                        "<chat_log_general_color>16777215</chat_log_general_color>"),
         [] {
             // The limits themselves are valid. The colour 16777215 is 0xFFFFFF and is expected to
             // equal the default, so it has no line here.
             auto s = loaded_defaults();
             s.chat_log_x = 512.0f;
             s.chat_log_y = 448.0f;
             s.hud_scale = 1.0f;
             s.hud_render_scale = 8;
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = validate_settings(c.doc);
        ASSERT_TRUE(settings.has_value()) << settings.error();
        EXPECT_EQ(*settings, c.expected);
    }
    // fps_cap 0 means no cap; key order does not matter.
    const auto uncapped = validate_settings(
        "<settings><mute>false</mute><backend>auto</backend><aspect_mode>original</aspect_mode>"
        "<render_scale>4</render_scale><graphics>original</graphics><fps_cap>0</fps_cap><vsync>true</vsync>"
        "<fullscreen>false</fullscreen><resolution>960x720</resolution><server_address>h:1</server_address>"
        "</settings>");
    ASSERT_TRUE(uncapped.has_value()) << uncapped.error();
    EXPECT_EQ(uncapped->fps_cap, 0u);
}

TEST(SerializeSettings, WritesEveryWrittenKeyAndReadsBackTheSame) {
    Settings full = loaded_defaults();
    // Holds & and < and >, which have to be escaped on writing or the text would not read back as
    // the same address.
    full.server_address = "game.example:24801 & <co>";
    full.display_mode = DisplayMode::Borderless;
    full.edge_aa = true;
    full.hdr_tonemap = false;
    // Values such as 1.3 have no exact binary form, so the text written must be precise enough to
    // give back the identical float.
    full.exposure = 1.3f;
    full.player_status_scale = 0.75f;
    full.enemy_status_scale = 0.5f;
    full.minimap_scale = 0.6f;
    full.shortcut_scale = 0.7f;
    full.menu_scale = 0.8f;
    full.large_announcements_scale = 0.9f;
    full.interaction_labels_scale = 1.0f;
    // Alternating flags reveal two neighbours swapped in writing or reading, which equal flags
    // would hide.
    full.notification_routing = NotificationRouting{true, false, true, false, true, false, true};
    full.chat_log_x = 12.5f;
    full.chat_log_y = 400.0f;
    full.entity_distance = RenderDistance::Low;
    full.hide_debuff_effects = EffectHideScope::Everyone;
    full.chat_log_opacity = 0.3f;
    const auto xml = serialize_settings(full);
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(validate_settings(*xml).value(), full);
    EXPECT_NE(xml->find("<display_mode>borderless</display_mode>"), std::string::npos);
    // Floats are written in short form: the value nearest 0.3 must appear as 0.3, without the
    // digits of its binary error.
    EXPECT_NE(xml->find("<chat_log_opacity>0.3</chat_log_opacity>"), std::string::npos);

    // The default record: optional keys absent, read-only and second names never written.
    Settings defaults = loaded_defaults();
    // Turned on to show that the switch is not saved even then; the routing is what gets written.
    defaults.alternate_item_notifications = true;
    const std::string text = serialize_settings(defaults).value();
    std::size_t elements = 0;
    // Each closing tag counts as one element. An element written in the short form <name/> would
    // escape this count.
    for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 1)) ++elements;
    // The sum is 67, and it has to grow with each new key that a default record writes.
    EXPECT_EQ(elements, 59u + 7u + 1u);  // 58 keys, the routing with its 7 flags, the root
    // The bare names are searched for in the whole text, so a written key that merely contains one
    // of them would fail this too.
    for (const char* absent : {"alternate_item_notifications", "chat_log_smooth_font", "chat_log_width_columns",
                               "chat_log_normal_color", "display_mode", "chat_log_x", "exposure"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    // Fixes the order of the first keys together with their default values.
    EXPECT_TRUE(text.starts_with("<settings><server_address>127.0.0.1:24801</server_address><resolution>960x720"));
    EXPECT_NE(text.find("<hud_scale>0.5</hud_scale>"), std::string::npos);
}

TEST(ResolveServerAddress, TakesLiteralsAndLooksUpNames) {
    Settings s;
    s.server_address = "127.0.0.1:24801";
    EXPECT_EQ(format_server_address(resolve_server_address(s).value()), "127.0.0.1:24801");
    s.server_address = "[::1]:24801";
    EXPECT_EQ(format_server_address(resolve_server_address(s).value()), "[::1]:24801");
    // Takes the path through name lookup, and shows that a plus sign before the port is accepted
    // and dropped: +80 becomes 80.
    s.server_address = "localhost:+80";
    const auto local = resolve_server_address(s);
    ASSERT_TRUE(local.has_value()) << local.error();
    const std::string text = format_server_address(*local);
    // The machine's own set-up decides which loopback family localhost gives, so both are right.
    // IPv6 is printed in brackets to keep its colons apart from the port's.
    EXPECT_TRUE(text == "127.0.0.1:80" || text == "[::1]:80") << text;

    // Text without a port is an invalid socket address. Once a port is there, it must fit 16 bits:
    // 99999 is over 65535 and -1 is negative. The bracketed literal with a bad port gets the same
    // port error as a name does.
    const struct {
        const char* value;
        const char* error;
    } failures[] = {
        {"localhost", "Cannot resolve server_address 'localhost': invalid socket address"},
        {"localhost:99999", "Cannot resolve server_address 'localhost:99999': invalid port value"},
        {"[::1]:99999", "Cannot resolve server_address '[::1]:99999': invalid port value"},
        {"localhost:-1", "Cannot resolve server_address 'localhost:-1': invalid port value"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.value);
        s.server_address = f.value;
        EXPECT_EQ(resolve_server_address(s).error(), f.error);
    }
}

}  // namespace
