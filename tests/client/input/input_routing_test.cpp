/*
 * Checks how keys, modifiers, focus changes, input-method events, the wheel and the pointer are
 * routed between the console, the options overlay, the current mode and the set of held keys. Each
 * test builds an app around a recording mode and a recording window, feeds it input through the
 * route functions, then compares the recorded calls and the app's own state. Order matters in the
 * recorded lists, and they are compared whole, so an extra call fails a test just as a missing one
 * does. Settings go to a scratch folder, where the saving tests look at the file itself.
 */
#include "client/input/input_routing.hpp"

#include "client/shell/client_app.hpp"
#include "client/settings/setting_actions.hpp"
#include "support/console_font.hpp"
#include "support/recording_mode.hpp"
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
namespace fs = std::filesystem;

// Stands in for the real window with a surface of fixed size, and appends each input-method and
// cursor request to lists owned by RoutingApp. Both list pointers must be set before the app makes
// such a request.
class RoutingWindow final : public ShellWindow {
public:
    std::uint32_t width = 1600;
    std::uint32_t height = 900;
    std::vector<bool>* ime = nullptr;
    std::vector<bool>* cursor = nullptr;
    std::uint32_t surface_width() const override { return width; }
    std::uint32_t surface_height() const override { return height; }
    void set_ime_allowed(bool on) override { ime->push_back(on); }
    void set_resize_cursor(bool on) override { cursor->push_back(on); }
};

// The app owns the mode and the window; the raw pointers only let a test set answers and read
// calls. The window writes into this object's lists, so the object has to stay where it was built.
struct RoutingApp {
    ClientApp app;
    RecordingMode* mode = nullptr;
    RoutingWindow* window = nullptr;
    std::vector<bool> ime_calls;
    std::vector<bool> cursor_calls;

    // Tests that save settings pass a folder name of their own, which keeps their files apart from
    // the other tests'.
    explicit RoutingApp(const std::string& folder = "input-routing") {
        auto m = std::make_unique<RecordingMode>();
        mode = m.get();
        app.mode = std::move(m);
        auto w = std::make_unique<RoutingWindow>();
        w->ime = &ime_calls;
        w->cursor = &cursor_calls;
        window = w.get();
        app.window = std::move(w);
        app.console.model.font = ostwend::support::console_block_font();
        app.data_root = DataRoot{.path = ostwend::support::scratch_dir(folder), .variant = std::nullopt};
    }
    // Resolved through the same data root as the app's, so a test can look at, or block, the file
    // that a save writes.
    std::string settings_path() const {
        return (resolve_settings_dir(app.data_root.path, app.data_root) / "settings.xml").string();
    }
};

// The enum value is the key code itself: the tables below expect Escape to be held as 41 and F2 as
// 59. No text is attached, so such a key has nothing to insert.
KeyInput routing_press(RoutedKey key, bool repeat = false) {
    return KeyInput{.code = static_cast<std::uint32_t>(key), .pressed = true, .repeat = repeat};
}
KeyInput routing_release(std::uint32_t code) { return KeyInput{.code = code, .pressed = false}; }
KeyInput routing_letter(std::uint32_t code, std::string text, bool pressed = true) {
    return KeyInput{.code = code, .pressed = pressed, .text = text, .logical = text};
}
constexpr std::uint32_t ROUTING_W = 26;

// Runs key sequences through route_key and checks both who received them and what stays held. A
// key falls through to the held set when nobody takes it: a refused Escape gives "cancel" and is
// then held, while an accepted one also clears a W held before it.
TEST(RouteKey, FollowsTheRulesInOrder) {
    struct Case {
        const char* name;
        // Empty means an untouched app, and is tested before the call because calling an empty
        // std::function throws.
        std::function<void(RoutingApp&)> setup;
        std::vector<KeyInput> keys;
        // The pair "drag - false" and "pointer -" is what the mode records when an overlay opens
        // and the app lets go of everything. An accepted Escape, F2 or Enter clears the held keys
        // without that pair.
        std::vector<std::string> calls;
        // What must be held at the end of the whole sequence, not after each key.
        std::vector<std::uint32_t> held;
    };
    // Typing does not swallow every key: F2 is still held, and the up arrow both reaches the mode
    // and is held, while Tab only reaches the mode.
    const auto typing = [](RoutingApp& t) { t.mode->typing = true; };
    // Some rows sit on a limit. A refused Enter goes on as text, but "\r" is a control character,
    // so it is held rather than inserted. One control character rejects the whole text, as in
    // "a\x7f"; U+0085 is still refused and U+00A0 is the first one inserted. A repeated Enter
    // never submits or begins an entry, though outside a text field it is held.
    const std::vector<Case> cases = {
        {"a movement key is held, then let go", {}, {routing_letter(ROUTING_W, "w")}, {}, {ROUTING_W}},
        {"F1 lets go of held keys", {}, {routing_letter(ROUTING_W, "w"), routing_press(RoutedKey::F1), routing_release(ROUTING_W)},
         {"drag - false", "pointer -"}, {}},
        {"the backquote lets go of held keys", {},
         {routing_letter(ROUTING_W, "w"), routing_press(RoutedKey::Backquote), routing_release(ROUTING_W)},
         {"drag - false", "pointer -"}, {}},
        {"typing into the console reaches neither the mode nor the held keys",
         [](RoutingApp& t) { set_console_open(t.app.console, true, ""); },
         {routing_letter(ROUTING_W, "w"), routing_letter(ROUTING_W, "w", false), routing_release(ROUTING_W)}, {}, {}},
        {"keys belong to an open overlay", [](RoutingApp& t) { t.app.options_overlay.open = true; },
         {routing_letter(ROUTING_W, "w"), routing_press(RoutedKey::Backquote)}, {}, {}},
        {"Backspace erases once a repeat", typing,
         {routing_press(RoutedKey::Backspace), routing_press(RoutedKey::Backspace, true),
          routing_press(RoutedKey::Backspace, true)},
         {"erase", "erase", "erase"}, {}},
        {"a held Enter submits once", [](RoutingApp& t) { t.mode->typing = t.mode->accept_submit = true; },
         {routing_press(RoutedKey::Enter), routing_press(RoutedKey::Enter, true), routing_press(RoutedKey::NumpadEnter, true)},
         {"submit"}, {}},
        {"a refused submit with a control text is held", typing,
         {KeyInput{.code = 40, .pressed = true, .text = "\r", .logical = ""}}, {"submit"}, {40}},
        {"an unanswered Escape is held like any key", {}, {routing_press(RoutedKey::Escape)}, {"cancel"}, {41}},
        {"an accepted Escape lets go of held keys", [](RoutingApp& t) { t.mode->accept_cancel = true; },
         {routing_letter(ROUTING_W, "w"), routing_press(RoutedKey::Escape)}, {"cancel"}, {}},
        {"an accepted F2", [](RoutingApp& t) { t.mode->accept_menu = true; },
         {routing_letter(ROUTING_W, "w"), routing_press(RoutedKey::F2)}, {"menu"}, {}},
        {"F2 while typing is no menu request", typing, {routing_press(RoutedKey::F2)}, {}, {59}},
        {"Enter opens a text entry", [](RoutingApp& t) { t.mode->accept_begin = true; },
         {routing_letter(ROUTING_W, "w"), routing_press(RoutedKey::NumpadEnter)}, {"begin"}, {}},
        {"a repeated Enter opens nothing", [](RoutingApp& t) { t.mode->accept_begin = true; },
         {routing_press(RoutedKey::Enter, true)}, {}, {40}},
        {"Tab and the up arrow", typing, {routing_press(RoutedKey::Tab), routing_press(RoutedKey::ArrowUp)},
         {"tab", "up"}, {82}},
        {"text is inserted, the logical key when there is none", typing,
         {routing_letter(ROUTING_W, "w"), KeyInput{.code = 20, .pressed = true, .logical = "q"},
          KeyInput{.code = std::nullopt, .pressed = true, .text = "\xC3\xA9"}},
         {"insert w", "insert q", "insert \xC3\xA9"}, {}},
        {"control characters are never inserted", typing,
         {KeyInput{.code = std::nullopt, .pressed = true, .text = "\x1b"},
          KeyInput{.code = std::nullopt, .pressed = true, .text = "a\x7f"},
          KeyInput{.code = std::nullopt, .pressed = true, .text = "\xC2\x85"},
          KeyInput{.code = std::nullopt, .pressed = true, .text = "\xC2\xA0"}},
         {"insert \xC2\xA0"}, {}},
        {"a key without a code is never held", {}, {KeyInput{.code = std::nullopt, .pressed = true, .logical = "w"}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case, so neither calls nor held keys carry over.
        RoutingApp t;
        if (c.setup) c.setup(t);
        for (const KeyInput& k : c.keys) route_key(t.app, k);
        EXPECT_EQ(t.mode->calls, c.calls);
        // Built through the same press() calls, so the sets compare equal only if nothing else is
        // held.
        HeldKeys held;
        for (const std::uint32_t k : c.held) held.press(k);
        EXPECT_EQ(t.app.held_keys, held);
    }
}

// Follows one app through the overlay switches: F1 replaces an open console with the options, and
// a further F1 closes them, but only once the save has worked.
TEST(RouteKey, F1AndTheBackquoteSwitchTheOverlays) {
    RoutingApp t("input-routing-overlays");
    route_key(t.app, routing_press(RoutedKey::Backquote));
    EXPECT_TRUE(t.app.console.view.open);
    EXPECT_TRUE(t.app.console.model.completions.contains("fps_cap"));
    route_key(t.app, routing_press(RoutedKey::F1));
    EXPECT_FALSE(t.app.console.view.open);
    EXPECT_TRUE(t.app.options_overlay.open);

    // Closing saves; a folder in the file's place keeps the overlay open with the error, and the next F1 saves.
    apply_setting_action(t.app, OptionsAction::f32(0, 0.5f));
    // Creating a child makes settings.xml itself a directory, and one that is not empty, so the
    // file cannot be written there.
    fs::create_directories(t.settings_path() + "/in-the-way");
    route_key(t.app, routing_press(RoutedKey::F1));
    EXPECT_TRUE(t.app.options_overlay.open);
    EXPECT_TRUE(t.app.options_overlay.save_error.has_value());
    fs::remove_all(t.settings_path());
    route_key(t.app, routing_press(RoutedKey::F1));
    EXPECT_FALSE(t.app.options_overlay.open);
    EXPECT_FALSE(t.app.settings_dirty);
    EXPECT_TRUE(fs::is_regular_file(t.settings_path()));
}

TEST(RouteKey, AConsoleLineRunsAndItsAnswerIsShown) {
    RoutingApp t;
    route_key(t.app, routing_press(RoutedKey::Backquote));
    for (const char ch : std::string("vsync off")) {
        const std::string s(1, ch);
        // The code stays 4 for each letter, because the console takes the text and not the key
        // code.
        route_key(t.app, KeyInput{.code = 4, .pressed = true, .text = s, .logical = s});
    }
    route_key(t.app, routing_press(RoutedKey::Enter));
    EXPECT_FALSE(t.app.vsync);
    EXPECT_EQ(t.app.console.model.output.back(), "vsync off");
    // The pair comes from opening the console; neither the typed letters nor Enter reached the
    // mode.
    EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"drag - false", "pointer -"}));
}

// A panel drag marks the settings dirty only when the layout really changes, and the file is
// written when Alt goes up rather than at each step of the drag. The two flags of route_modifiers
// are Ctrl, then Alt.
TEST(RouteModifiers, AltReleasedAfterAPanelDragSavesTheLayout) {
    RoutingApp t("input-routing-alt");
    auto moved = t.app.chat_layout;
    moved.position = ostwend::fieldui::ChatPosition::Custom;
    moved.x = 30.0f;
    moved.y = 40.0f;
    route_modifiers(t.app, false, true);
    t.app.pointer_x = 800.0;
    t.app.pointer_y = 450.0;
    // The mode answers the drag with the layout the app already has, so the step counts as a drag
    // but leaves nothing to save.
    t.mode->drag_answer = t.app.chat_layout;
    EXPECT_TRUE(pointer_drag_step(t.app, true));
    EXPECT_FALSE(t.app.settings_dirty) << "an unchanged layout";
    t.mode->drag_answer = moved;
    EXPECT_TRUE(pointer_drag_step(t.app, true));
    EXPECT_TRUE(t.app.settings_dirty);
    EXPECT_EQ(t.app.chat_layout, moved);

    // Pressing Ctrl while Alt stays down is a modifier change too, and must not trigger the save.
    route_modifiers(t.app, true, true);
    EXPECT_TRUE(t.app.settings_dirty);
    route_modifiers(t.app, true, false);
    EXPECT_FALSE(t.app.settings_dirty);
    // Read back from disk, since a cleared dirty flag alone would not show that the new layout was
    // written.
    const auto saved = load_settings(t.app.data_root);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(saved->chat_log_x, 30.0f);
    EXPECT_TRUE(t.app.ctrl_held);
    EXPECT_FALSE(t.app.alt_held);
}

TEST(RouteFocus, LosingFocusLetsGoOfEverything) {
    RoutingApp t;
    route_key(t.app, routing_letter(ROUTING_W, "w"));
    route_modifiers(t.app, true, true);
    // Gaining focus must leave the held keys alone; only losing it clears them.
    route_focus(t.app, true);
    EXPECT_FALSE(t.app.held_keys.empty());
    route_focus(t.app, false);
    EXPECT_TRUE(t.app.held_keys.empty());
    EXPECT_FALSE(t.app.ctrl_held);
    EXPECT_FALSE(t.app.alt_held);
    EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"drag - false", "pointer -"}));
}

// On a commit the composition is emptied before the final text is inserted, so the two never stand
// in the field together, and the sequence ends with an empty composition. Enabling alone makes no
// call.
TEST(RouteIme, ReachesOnlyATextFieldWithNoOverlayOpen) {
    struct Case {
        const char* name;
        bool typing, console, options;
        std::vector<std::string> calls;
    };
    // Both overlay rows keep typing on, so the open overlay is the only thing that can stop the
    // events.
    const std::vector<Case> cases = {
        {"typing", true, false, false, {"compose ka", "compose ", "insert \xE3\x81\x8B", "compose "}},
        {"not typing", false, false, false, {}},
        {"console open", true, true, false, {}},
        {"options open", true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingApp t;
        t.mode->typing = c.typing;
        if (c.console) set_console_open(t.app.console, true, "");
        t.app.options_overlay.open = c.options;
        route_ime(t.app, ImeEvent::Enabled);
        route_ime(t.app, ImeEvent::Composition, "ka");
        route_ime(t.app, ImeEvent::Commit, "\xE3\x81\x8B");
        route_ime(t.app, ImeEvent::Disabled);
        EXPECT_EQ(t.mode->calls, c.calls);
    }
}

// Four updates give two calls. The first finds permission already off, the second turns it on, the
// third changes nothing, and the open console turns it off although the mode is still typing.
TEST(UpdateImePermission, TellsTheWindowOnlyOfChanges) {
    RoutingApp t;
    update_ime_permission(t.app);
    t.mode->typing = true;
    update_ime_permission(t.app);
    update_ime_permission(t.app);
    set_console_open(t.app.console, true, "");
    update_ime_permission(t.app);
    EXPECT_EQ(t.ime_calls, (std::vector<bool>{true, false}));
}

// Maps window pixels to a 512 by 448 picture. At 1600x900 a 4:3 picture is 1200 wide with bars of
// 200, so x = 200 gives 0 and x = 1400 is already outside. Widescreen shows 682.67 units around
// the centre 256, so its left edge is 256 - 341.33 = -85.33.
TEST(WindowToScreenPoint, MapsThePictureAndNothingOutsideIt) {
    using ostwend::gs::AspectMode;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        AspectMode aspect;
        std::uint32_t w, h;
        double x, y;
        // In the offset row the centre (256, 224) becomes (246, 214): 50 moves x by 10, while 10
        // moves y by 10.
        std::int32_t off_x, off_y;
        std::optional<ScreenPoint> expected;
    };
    const std::vector<Case> cases = {
        {"widescreen centre", AspectMode::Widescreen, 1600, 900, 800, 450, 0, 0, ScreenPoint{256, 224}},
        {"widescreen left edge", AspectMode::Widescreen, 1600, 900, 0, 0, 0, 0, ScreenPoint{-85.333336f, 0}},
        {"4:3 bar", AspectMode::Original, 1600, 900, 199, 450, 0, 0, std::nullopt},
        {"4:3 left edge", AspectMode::Original, 1600, 900, 200, 0, 0, 0, ScreenPoint{0, 0}},
        {"4:3 right edge is outside", AspectMode::Original, 1600, 900, 1400, 450, 0, 0, std::nullopt},
        {"4:3 in a tall window", AspectMode::Original, 800, 1000, 400, 200, 0, 0, ScreenPoint{256, 0}},
        {"4:3 above a tall window's picture", AspectMode::Original, 800, 1000, 400, 199, 0, 0, std::nullopt},
        {"stretch", AspectMode::Stretch, 1600, 900, 400, 225, 0, 0, ScreenPoint{128, 112}},
        {"display offset", AspectMode::Original, 1200, 900, 600, 450, 50, 10, ScreenPoint{246, 214}},
        {"no surface", AspectMode::Original, 0, 900, 0, 0, 0, 0, std::nullopt},
        {"pointer gone", AspectMode::Original, 1200, 900, nan, 10, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = window_to_screen_point(c.aspect, c.w, c.h, c.x, c.y, c.off_x, c.off_y);
        // Has to stop the test on a mismatch, because both optionals are dereferenced below.
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (!p) continue;
        EXPECT_NEAR(p->x, c.expected->x, 1e-3);
        EXPECT_NEAR(p->y, c.expected->y, 1e-3);
    }
}

// The flag marks a delta in finer units, 40 to a line, so 120 becomes 3 lines; without it the
// value passes unchanged, fractions included. Neither overlay lets the wheel through to the mode.
TEST(RouteWheel, GoesToTheConsoleOrTheModeInLines) {
    RoutingApp t;
    route_wheel(t.app, 120.0f, true);
    route_wheel(t.app, -1.5f, false);
    t.app.options_overlay.open = true;
    route_wheel(t.app, 1.0f, false);
    // Closed again so that the next step tests the console alone.
    t.app.options_overlay.open = false;
    set_console_open(t.app.console, true, "");
    route_wheel(t.app, 1.0f, false);
    EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"wheel 3", "wheel -1.5"}));
}

// A click inside first moves the pointer with the button down, then clicks. On the bar, 200 pixels
// wide here, the app lets go instead, and does the same without a window, when there is no size to
// map with. An open overlay keeps the mode from hearing anything.
TEST(RouteLeftButton, ClicksOnlyInsideThePicture) {
    struct Case {
        const char* name;
        double x, y;
        bool options, has_window;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"inside", 800, 450, false, true, {"move 256 224 true", "click 256 224"}},
        {"black bar", 100, 450, false, true, {"drag - false", "pointer -"}},
        {"overlay open", 800, 450, true, true, {}},
        {"no window", 800, 450, false, false, {"drag - false", "pointer -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingApp t;
        if (!c.has_window) t.app.window.reset();
        t.app.options_overlay.open = c.options;
        t.app.pointer_x = c.x;
        t.app.pointer_y = c.y;
        route_left_button(t.app, true);
        EXPECT_EQ(t.mode->calls, c.calls);
    }
}

TEST(RoutePointer, HoverSetsTheCursorAndLeavingForgetsThePointer) {
    RoutingApp t;
    t.mode->on_grip = true;
    route_pointer_moved(t.app, 800, 450);
    EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"pointer 256 224", "move 256 224 false"}));
    EXPECT_EQ(t.cursor_calls, (std::vector<bool>{true}));
    // Cleared so the next check sees only the calls made by leaving; cursor_calls is kept and
    // shows both changes.
    t.mode->calls.clear();
    t.mode->on_grip = false;
    route_pointer_left(t.app);
    // -1 marks a pointer that is not over the window.
    EXPECT_EQ(t.app.pointer_x, -1.0);
    EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"drag - false", "pointer -", "pointer -"}));
    EXPECT_EQ(t.cursor_calls, (std::vector<bool>{true, false}));
}

}  // namespace
