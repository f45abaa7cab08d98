/*
 * Feeds hand-built SDL events through the input router into a client app and compares what comes
 * out: the calls a recording mode noted, the console's input line, and the set of held keys.
 * Events enter in order through handle, and flush then settles a press that is still waiting for
 * its text. That wait is what lets a key and its typed text count as one insertion, so several
 * sequences differ only in whether the text or the release follows.
 */
#include "client/input/sdl_input.hpp"

#include "client/shell/client_app.hpp"
#include "support/console_font.hpp"
#include "support/recording_mode.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;
using ostwend::support::RecordingMode;

SDL_Event sdl_input_key(bool down, SDL_Scancode code, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event sdl_input_text(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    // The event starts zeroed, so copying at most one byte less than the array keeps a terminating
    // null even when the text is cut.
    if (type == SDL_TEXTINPUT)
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    else
        std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
    return e;
}

struct SdlInputApp {
    ClientApp app;
    // Not owned: app.mode holds the object, so this pointer is good only until app.mode is
    // replaced.
    RecordingMode* mode = nullptr;
    SdlInputRouter router;
    SdlInputApp() {
        auto m = std::make_unique<RecordingMode>();
        // The pointer is taken before the move, since m is null afterwards.
        mode = m.get();
        app.mode = std::move(m);
        app.console.model.font = ostwend::support::console_block_font();
    }
    void feed(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) router.handle(app, e);
        // Ends the batch. Without it a lone Q press at the end of the list would still be waiting
        // and "insert q" would not be recorded.
        router.flush(app);
    }
};

TEST(SdlInputRouter, PairsEachPressWithItsText) {
    struct Case {
        const char* name;
        bool typing;
        std::vector<SDL_Event> events;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"a press and its text insert once", true,
         {sdl_input_key(true, SDL_SCANCODE_W, SDLK_w), sdl_input_text(SDL_TEXTINPUT, "w"),
          sdl_input_key(false, SDL_SCANCODE_W, SDLK_w)},
         {"insert w"}},
        {"the typed text wins over the key", true,
         {sdl_input_key(true, SDL_SCANCODE_W, SDLK_w, KMOD_SHIFT), sdl_input_text(SDL_TEXTINPUT, "W")}, {"insert W"}},
        {"a press without text inserts its key", true, {sdl_input_key(true, SDL_SCANCODE_Q, SDLK_q)}, {"insert q"}},
        {"Ctrl+letter inserts nothing", true, {sdl_input_key(true, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL)}, {}},
        {"composition without the input method is dropped", true, {sdl_input_text(SDL_TEXTEDITING, "ka")}, {}},
        {"left button only", false,
         {[] {
              SDL_Event e{};
              e.type = SDL_MOUSEBUTTONDOWN;
              e.button.button = SDL_BUTTON_RIGHT;
              return e;
          }()},
         {}},
        {"a flipped wheel", false,
         {[] {
              SDL_Event e{};
              e.type = SDL_MOUSEWHEEL;
              e.wheel.preciseY = 2.0f;
              e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
              return e;
          }()},
         {"wheel -2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps recorded calls and waiting presses from leaking into
        // the next one.
        SdlInputApp t;
        t.mode->typing = c.typing;
        t.feed(c.events);
        EXPECT_EQ(t.mode->calls, c.calls);
    }
}

TEST(SdlInputRouter, TheBackquoteThatOpensTheConsoleTypesNothing) {
    SdlInputApp t;
    // The backquote gets no release here, yet held_keys is empty at the end, so the press that
    // opens the console is not counted as held.
    t.feed({sdl_input_key(true, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE), sdl_input_text(SDL_TEXTINPUT, "`")});
    EXPECT_TRUE(t.app.console.view.open);
    EXPECT_EQ(t.app.console.model.input, "");
    t.feed({sdl_input_key(true, SDL_SCANCODE_X, SDLK_x), sdl_input_text(SDL_TEXTINPUT, "x"),
            sdl_input_key(false, SDL_SCANCODE_X, SDLK_x)});
    EXPECT_EQ(t.app.console.model.input, "x");
    EXPECT_TRUE(t.app.held_keys.empty());
}

TEST(SdlInputRouter, APressIsHeldUntilItsRelease) {
    SdlInputApp t;
    // These two go through handle without a flush, so the release itself has to push the waiting
    // press through first. In the wrong order the press would land last and W would stay held.
    t.router.handle(t.app, sdl_input_key(true, SDL_SCANCODE_W, SDLK_w));
    t.router.handle(t.app, sdl_input_key(false, SDL_SCANCODE_W, SDLK_w));
    EXPECT_TRUE(t.app.held_keys.empty()) << "the press reached the routing before its release";
    t.feed({sdl_input_key(true, SDL_SCANCODE_W, SDLK_w)});
    EXPECT_TRUE(t.app.held_keys.contains(PhysicalKey::KeyW));
}

TEST(SdlInputRouter, TheInputMethodReachesATextField) {
    SdlInputApp t;
    t.mode->typing = true;
    // Must follow the change to typing; the table above shows composition being dropped when this
    // call is not made.
    update_ime_permission(t.app);
    t.feed({sdl_input_text(SDL_TEXTEDITING, "ka"), sdl_input_text(SDL_TEXTINPUT, "\xE3\x81\x8B")});
    // Committed text first clears the composition with an empty compose, then inserts the UTF-8
    // bytes unchanged.
    EXPECT_EQ(t.mode->calls, (std::vector<std::string>{"compose ka", "compose ", "insert \xE3\x81\x8B"}));
}

}  // namespace
