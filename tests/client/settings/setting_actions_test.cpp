/*
 * Applies single option-menu and console actions to a ClientApp whose mode and sound are
 * recorders, then checks the live fields, the recorded calls and the saved settings.xml. The menu
 * path marks settings_dirty, and the tests follow that flag through save_settings_if_changed and
 * back through load_settings, so values are checked on disk as well as in memory. Console actions
 * change the same live fields but leave the flag alone, which is why they reach the disk together
 * with a later menu change. The table-driven tests build a new app for each row, so no row depends
 * on the one before it.
 */
#include "client/settings/setting_actions.hpp"

#include "client/shell/client_app.hpp"
#include "client/console/console_commands.hpp"
#include "client/settings/settings.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "support/recording_mode.hpp"
#include "support/recording_sound.hpp"
#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;
using ostwend::support::RecordingMode;
using ostwend::support::RecordingSound;
namespace fs = std::filesystem;

// The offset keeps this instant different from a default SteadyInstant, so a frame_deadline equal
// to it must have come from app.clock.
const SteadyInstant SETTING_ACTIONS_NOW = SteadyInstant{} + std::chrono::seconds(77);

// The app owns both recorders through its mode and sound members. The raw pointers borrow them for
// inspection and stay valid only while the app keeps those same objects.
struct SettingActionsApp {
    ClientApp app;
    RecordingMode* mode = nullptr;
    RecordingSound* sound = nullptr;

    // The raw pointers are taken before the moves, because a moved-from unique_ptr is null. Tests
    // that write settings.xml pass their own folder name so that they don't share a file with the
    // others.
    explicit SettingActionsApp(const std::string& folder = "setting-actions") {
        auto m = std::make_unique<RecordingMode>();
        mode = m.get();
        app.mode = std::move(m);
        auto s = std::make_unique<RecordingSound>();
        sound = s.get();
        app.sound = std::move(s);
        app.clock = [] { return SETTING_ACTIONS_NOW; };
        app.data_root = DataRoot{.path = ostwend::support::scratch_dir(folder), .variant = std::nullopt};
    }
    // Resolves the path from the app's own data_root, so the tests look at the same file that
    // saving and loading use.
    std::string settings_path() const {
        return (resolve_settings_dir(app.data_root.path, app.data_root) / "settings.xml").string();
    }
};

// Sends one action per row to a fresh app and checks the value that ends up live. Besides its own
// check, each row must leave the settings marked dirty and a stale save error cleared.
TEST(ApplySettingAction, HoldsEachValueToItsRange) {
    // NaN compares false with everything, so an ordinary range comparison can let it through. The
    // rows using it expect the low end of the range instead: 0.5 for a HUD scale and 0 for a
    // volume.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        OptionsAction action;
        std::function<void(const ClientApp&)> check;
    };
    // The first argument of an action selects the option and the rest is its payload. Render
    // scale, option 8, is held to 1 through 8, so 0 becomes 1 and 12 becomes 8.
    const std::vector<Case> cases = {
        {"render scale 0 gives 1", OptionsAction::u32(8, 0), [](auto& a) { EXPECT_EQ(a.render_settings.render_scale, 1u); }},
        {"render scale 12 gives 8", OptionsAction::u32(8, 12), [](auto& a) { EXPECT_EQ(a.render_settings.render_scale, 8u); }},
        {"hud render scale 0 gives 1", OptionsAction::u32(16, 0),
         [](auto& a) { EXPECT_EQ(a.render_settings.hud_render_scale, 1u); }},
        {"player status 3.0 gives 1.0", OptionsAction::f32(17, 3.0f),
         [](auto& a) { EXPECT_EQ(a.hud_scales.player_status, 1.0f); }},
        {"player status NaN gives 0.5", OptionsAction::f32(17, nan),
         [](auto& a) { EXPECT_EQ(a.hud_scales.player_status, 0.5f); }},
        {"interaction labels 0.1 gives 0.5", OptionsAction::f32(23, 0.1f),
         [](auto& a) { EXPECT_EQ(a.hud_scales.interaction_labels, 0.5f); }},
        {"music volume 1.5", OptionsAction::f32(0, 1.5f), [](auto& a) { EXPECT_EQ(a.settings.bgm_volume, 1.0f); }},
        {"effect volume NaN", OptionsAction::f32(1, nan), [](auto& a) { EXPECT_EQ(a.settings.se_volume, 0.0f); }},
        {"resolution out of range", OptionsAction::pair(6, 100, 10000),
         [](auto& a) {
             // Width and height are held to their ranges separately, without keeping the aspect
             // ratio: 100 rises to 640 while 10000 drops to 4320.
             EXPECT_EQ(a.windowed_width, 640u);
             EXPECT_EQ(a.windowed_height, 4320u);
         }},
        {"tone mapping with exposure", OptionsAction::tone_map(5.0f),
         [](auto& a) {
             // A payload with a value turns tone mapping on and sets the exposure in one action,
             // with 5.0 held to the upper limit of 2.0.
             EXPECT_TRUE(a.render_settings.hdr_tonemap);
             EXPECT_EQ(a.render_settings.exposure, 2.0f);
         }},
        {"tone mapping off keeps exposure", OptionsAction::tone_map(std::nullopt),
         [](auto& a) {
             // An empty payload switches tone mapping off and must leave the exposure alone, so
             // that turning it on again does not start from a lost value.
             EXPECT_FALSE(a.render_settings.hdr_tonemap);
             EXPECT_EQ(a.render_settings.exposure, 1.0f);
         }},
        {"crt thickness", OptionsAction::f32(15, 0.0f), [](auto& a) { EXPECT_EQ(a.render_settings.crt_thickness, 0.1f); }},
        {"draw distance", OptionsAction::f32(59, 10.0f), [](auto& a) { EXPECT_EQ(a.actor_draw_distance, 250.0f); }},
        {"frame cap restarts pacing", OptionsAction::u32(10, 60),
         [](auto& a) {
             // A new cap also moves frame_deadline to the current clock time, so pacing does not
             // carry on from a deadline worked out under the old cap.
             EXPECT_EQ(a.fps_cap, 60u);
             EXPECT_EQ(a.frame_deadline, SETTING_ACTIONS_NOW);
         }},
        {"borderless", OptionsAction::flag(7, true),
         [](auto& a) {
             // The fullscreen flag and display_mode describe the same choice, so one action has to
             // update both.
             EXPECT_TRUE(a.fullscreen);
             EXPECT_EQ(a.display_mode, 1);
         }},
        {"aspect widescreen", OptionsAction::byte(9, 1),
         [](auto& a) { EXPECT_EQ(a.render_settings.aspect_mode, ostwend::gs::AspectMode::Widescreen); }},
        {"aspect out of range is stretch", OptionsAction::byte(9, 7),
         [](auto& a) { EXPECT_EQ(a.render_settings.aspect_mode, ostwend::gs::AspectMode::Stretch); }},
        {"party colour", OptionsAction::colour(39, {1, 2, 3}),
         [](auto& a) { EXPECT_EQ(a.chat_layout.party_color, (ostwend::fieldui::Rgb8{1, 2, 3})); }},
        {"auto-hide seconds", OptionsAction::u16(44, 300), [](auto& a) { EXPECT_EQ(a.chat_layout.auto_hide_seconds, 120); }},
        {"routing key items", OptionsAction::flag(52, true), [](auto& a) { EXPECT_TRUE(a.notification_routing.key_items); }},
        {"scenery distance", OptionsAction::byte(61, 1), [](auto& a) { EXPECT_EQ(a.scenery_distance, RenderDistance::Low); }},
        {"dpad copy follows the record", OptionsAction::flag(5, true),
         [](auto& a) {
             // The value lives both in the settings record and directly on the app. Updating one
             // without the other would make the saved and the live behaviour differ.
             EXPECT_TRUE(a.settings.disable_dpad_movement);
             EXPECT_TRUE(a.disable_dpad_movement);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingActionsApp t;
        // Planted so that the last check in the loop proves the action removed it, and not merely
        // that a new app starts without an error.
        t.app.options_overlay.save_error = "old failure";
        apply_setting_action(t.app, c.action);
        c.check(t.app);
        EXPECT_TRUE(t.app.settings_dirty);
        EXPECT_FALSE(t.app.options_overlay.save_error.has_value());
    }
}

// Tries 0, 1 and 2 because only 1 means on: 2 must count as off and not as a truthy value. The
// experimental window is cleared in each case, even when the gradient stays off.
TEST(ApplySettingAction, GradientWindowRetiresTheExperimentalOne) {
    for (const std::uint8_t value : {0, 1, 2}) {
        SettingActionsApp t;
        t.app.chat_layout.experimental_window = true;
        apply_setting_action(t.app, OptionsAction::byte(34, value));
        EXPECT_EQ(t.app.chat_layout.gradient_window, value == 1);
        EXPECT_FALSE(t.app.chat_layout.experimental_window);
    }
}

// Changing one flag hands the mode and the sound a whole set of options, not just the changed one.
// The fields set beforehand differ from the action's own option, which shows that the pushed
// values are read from the app's current state.
TEST(ApplySettingAction, PushesEveryOptionOnInAFixedOrder) {
    SettingActionsApp t;
    t.app.hide_debuff_effects = EffectHideScope::Everyone;
    t.app.entity_distance = RenderDistance::Low;
    t.app.notification_routing.party = true;
    t.app.hide_trap_messages = true;
    // Written straight into the field, past the range check an action would apply, so the push
    // itself has to deal with a value that is not finite.
    t.app.hud_scales.menu = std::numeric_limits<float>::infinity();
    apply_setting_action(t.app, OptionsAction::flag(3, true));
    // Comparing the whole vector fixes the order and the arguments, and also rules out extra
    // calls. A newly pushed option has to be added here at its place in the sequence.
    EXPECT_EQ(t.mode->calls, (std::vector<std::string>{
                                 "visibility 04010200", "swap false", "hold true", "autorun_off false", "chat_layout",
                                 "shortcut_hud true", "notifications 0 0 0 0 1 0 0 0 1", "hud_scales", "widescreen false"}));
    EXPECT_EQ(t.sound->calls, (std::vector<std::string>{"set_sound_volumes 1 1"}));
    // Infinity turns into 0.5, not the upper limit of 1.0 that a finite 3.0 gets in the range
    // test. The corrected value must reach both the mode and the app's own field.
    EXPECT_EQ(t.mode->last_hud_scales.menu, 0.5f);
    EXPECT_EQ(t.app.hud_scales.menu, 0.5f);
}

// For a custom position, changing the line count has to move y as well. If the box gets h units
// shorter, y grows by h times the scale, so the lower edge stays where the user put it.
TEST(ApplySettingAction, VisibleLinesKeepAPlacedWindowsLowerEdge) {
    SettingActionsApp t;
    apply_setting_action(t.app, OptionsAction::byte(46, 9));
    // This is a reference to the live layout, so the checks below see what the later actions
    // change.
    auto& chat = t.app.chat_layout;
    chat.position = ostwend::fieldui::ChatPosition::Custom;
    chat.x = 20.0f;
    chat.y = 200.0f;
    // Measured with nine lines showing, before the count changes, and built from the same geometry
    // function as the comparison below.
    const float bottom = chat.y + ostwend::fieldui::chat_log_geometry(chat).box_height * chat.scale;
    apply_setting_action(t.app, OptionsAction::byte(46, 5));
    EXPECT_EQ(chat.visible_lines, 5);
    EXPECT_FLOAT_EQ(chat.y + ostwend::fieldui::chat_log_geometry(chat).box_height * chat.scale, bottom);
    // Forty lines exceed the limit and are held to 20.
    apply_setting_action(t.app, OptionsAction::byte(46, 40));
    EXPECT_EQ(chat.visible_lines, 20);
}

// Moves many options away from their defaults, resets them, then saves and reloads. The reset has
// to restore the live fields and push them to the mode, and the save has to carry those live
// fields into the record and the file.
TEST(ApplySettingAction, ResetRestoresDefaultsAndTheSaveWritesThem) {
    SettingActionsApp t("setting-actions-reset");
    t.app.fps_cap = 30;
    t.app.windowed_width = 1920;
    t.app.windowed_height = 1080;
    t.app.fullscreen = true;
    t.app.display_mode = 1;
    t.app.render_settings = graphics_profile(true);
    t.app.chat_layout.font_size = 5;
    t.app.settings.bgm_volume = 0.25f;
    t.app.vsync = false;
    t.app.actor_shadow_distance = 10.0f;
    apply_setting_action(t.app, OptionsAction::none(OPTIONS_RESET_DEFAULTS));
    EXPECT_EQ(t.app.render_settings, RenderSettings{});
    EXPECT_EQ(t.app.chat_layout, ostwend::fieldui::ChatLogLayout{});
    EXPECT_TRUE(t.app.vsync);
    EXPECT_FALSE(t.app.fullscreen);
    EXPECT_EQ(t.app.frame_deadline, SETTING_ACTIONS_NOW);
    // The two distances are pushed first. The shadow distance was 10 before the reset, so 2000
    // here shows that the mode receives the restored value.
    EXPECT_EQ(t.mode->calls.front(), "draw_distance 24000");
    EXPECT_EQ(t.mode->calls[1], "shadow_distance 2000");

    t.app.options_overlay.open = true;
    // Saving closes the overlay and must also release held keys; otherwise W would still count as
    // pressed once the overlay is gone.
    t.app.held_keys.press(PhysicalKey::KeyW);
    apply_setting_action(t.app, OptionsAction::none(OPTIONS_SAVE));
    EXPECT_FALSE(t.app.options_overlay.open);
    EXPECT_TRUE(t.app.held_keys.empty());
    EXPECT_FALSE(t.app.settings_dirty);

    const auto reloaded = load_settings(t.app.data_root);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    EXPECT_EQ(reloaded->fps_cap, 240u);
    EXPECT_EQ(reloaded->resolution, "960x720");
    EXPECT_EQ(reloaded->graphics, "original");
    EXPECT_EQ(reloaded->render_scale, 4u);
    EXPECT_EQ(reloaded->bgm_volume, 1.0f);
    EXPECT_EQ(reloaded->actor_shadow_distance, 2000.0f);
    // Comparing the whole record catches fields not checked one by one above, and shows that
    // app.settings was brought up to date with the live values when saving.
    EXPECT_EQ(*reloaded, t.app.settings);
    if (ostwend::support::have_program("xmllint")) {
        EXPECT_EQ(ostwend::support::run_command("xmllint --noout '" + t.settings_path() + "'"), 0);
    }
}

// Closing the overlay tries to save. When that fails the overlay stays open, the change stays
// marked and the error is kept for display, so nothing is lost and a later attempt can succeed.
TEST(SaveSettingsIfChanged, AFailedSaveKeepsTheOverlayOpenAndTriesAgain) {
    SettingActionsApp t("setting-actions-blocked");
    const std::string path = t.settings_path();
    // A folder with content at the path of settings.xml cannot be replaced by a file, which makes
    // the save fail.
    fs::create_directories(path + "/in-the-way");
    t.app.options_overlay.open = true;
    apply_setting_action(t.app, OptionsAction::f32(0, 0.5f));
    apply_setting_action(t.app, OptionsAction::none(OPTIONS_CLOSE));
    EXPECT_TRUE(t.app.options_overlay.open);
    EXPECT_TRUE(t.app.settings_dirty);
    ASSERT_TRUE(t.app.options_overlay.save_error.has_value());
    EXPECT_FALSE(t.app.options_overlay.save_error->empty());

    // With the obstacle gone, the dirty flag left by the failed attempt is enough for the retry to
    // write the file without another change.
    fs::remove_all(path);
    EXPECT_TRUE(save_settings_if_changed(t.app));
    EXPECT_FALSE(t.app.settings_dirty);
    EXPECT_FALSE(t.app.options_overlay.save_error.has_value());
    const auto reloaded = load_settings(t.app.data_root);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    EXPECT_EQ(reloaded->bgm_volume, 0.5f);
}

// Console changes are live at once but do not cause a save by themselves. The next menu change
// writes the whole current state, so the console values of 2 and 144 reach the file along with the
// volume of 0.75.
TEST(SaveSettingsIfChanged, ConsoleChangesWaitForTheNextRealChange) {
    SettingActionsApp t("setting-actions-console");
    // A true result also covers having nothing to save: no change is marked, so the call succeeds
    // without creating a file.
    EXPECT_TRUE(save_settings_if_changed(t.app));
    EXPECT_FALSE(fs::exists(t.settings_path()));

    run_console_command(t.app, "render_scale 2");
    apply_console_hit(t.app, ConsoleAction{13, std::uint32_t{144}});
    EXPECT_FALSE(t.app.settings_dirty);
    EXPECT_TRUE(save_settings_if_changed(t.app));
    EXPECT_FALSE(fs::exists(t.settings_path()));

    apply_setting_action(t.app, OptionsAction::f32(0, 0.75f));
    ASSERT_TRUE(save_settings_if_changed(t.app));
    const auto reloaded = load_settings(t.app.data_root);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    EXPECT_EQ(reloaded->render_scale, 2u);
    EXPECT_EQ(reloaded->fps_cap, 144u);
    EXPECT_EQ(reloaded->bgm_volume, 0.75f);
}

// The console counterpart of the range test: values are held to the same kind of limits, but the
// dirty flag must stay clear.
TEST(ApplyConsoleHit, ChangesTheLiveOptionsWithoutMarkingThem) {
    struct Case {
        const char* name;
        ConsoleAction action;
        // Takes the whole fixture and not just the app, because several rows look at the calls the
        // mode recorded.
        std::function<void(const SettingActionsApp&)> check;
    };
    const std::vector<Case> cases = {
        {"enhanced profile", ConsoleAction{0, true},
         [](auto& t) { EXPECT_EQ(t.app.render_settings, graphics_profile(true)); }},
        {"render scale 0", ConsoleAction{1, std::uint32_t{0}}, [](auto& t) { EXPECT_EQ(t.app.render_settings.render_scale, 1u); }},
        {"nearest filter", ConsoleAction{2, false},
         [](auto& t) { EXPECT_EQ(t.app.render_settings.presentation_filter, ostwend::gs::PresentationFilter::Nearest); }},
        {"widescreen", ConsoleAction{3, std::uint8_t{1}}, [](auto& t) { EXPECT_EQ(t.mode->calls.back(), "widescreen true"); }},
        {"bloom", ConsoleAction{5, 2.0f}, [](auto& t) { EXPECT_EQ(t.app.render_settings.bloom, 1.0f); }},
        {"exposure", ConsoleAction{7, 0.0f}, [](auto& t) { EXPECT_EQ(t.app.render_settings.exposure, 0.25f); }},
        {"ui scale", ConsoleAction{9, 0.2f},
         [](auto& t) {
             // The value 0.2 is raised to 0.5 before it is stored or spread to the single
             // elements, and the mode hears of it in one call.
             EXPECT_EQ(t.app.hud_scale, 0.5f);
             EXPECT_EQ(t.app.hud_scales.minimap, 0.5f);
             EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"hud_scales"}));
         }},
        {"ui scale 0.8", ConsoleAction{9, 0.8f},
         [](auto& t) {
             // The general scale reaches the player status and the minimap but not the enemy
             // status, which stays at 0.5.
             EXPECT_EQ(t.app.hud_scales.player_status, 0.8f);
             EXPECT_EQ(t.app.hud_scales.minimap, 0.8f);
             EXPECT_EQ(t.app.hud_scales.enemy_status, 0.5f);
         }},
        {"resolution", ConsoleAction{10, ConsoleResolution{1280, 200}},
         [](auto& t) {
             // Only the height is out of range here: 200 rises to 480 while 1280 passes unchanged.
             EXPECT_EQ(t.app.windowed_width, 1280u);
             EXPECT_EQ(t.app.windowed_height, 480u);
         }},
        {"vsync off", ConsoleAction{12, false}, [](auto& t) { EXPECT_FALSE(t.app.vsync); }},
        {"frame cap", ConsoleAction{13, std::uint32_t{0}},
         [](auto& t) {
             // Zero is a valid cap and is not raised to a minimum. It restarts pacing like any
             // other cap.
             EXPECT_EQ(t.app.fps_cap, 0u);
             EXPECT_EQ(t.app.frame_deadline, SETTING_ACTIONS_NOW);
         }},
        {"shadow distance", ConsoleAction{16, 30000.0f},
         [](auto& t) { EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"shadow_distance 24000"})); }},
        {"animation lod", ConsoleAction{17, false}, [](auto& t) { EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"distant_lod false"})); }},
        {"crowd refusal reaches the console", ConsoleAction{18, std::uint64_t{0}},
         [](auto& t) {
             // Stops the row if nothing was printed, because calling back() on an empty container
             // is undefined.
             ASSERT_FALSE(t.app.console.model.output.empty());
             EXPECT_EQ(t.app.console.model.output.back(), "no crowd");
         }},
        {"route crowd refusal", ConsoleAction{19, std::uint64_t{5}},
         [](auto& t) { EXPECT_EQ(t.app.console.model.output.back(), NO_ROUTE_CROWD); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row lets the checks compare the full call list without leftovers
        // from earlier rows.
        SettingActionsApp t;
        apply_console_hit(t.app, c.action);
        c.check(t);
        EXPECT_FALSE(t.app.settings_dirty);
    }
}

}  // namespace
