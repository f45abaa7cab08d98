/*
 * Drives the developer console through its key, pointer, wheel and overlay calls and checks the
 * model and view they leave behind. The pointer calls work on the hit regions stored by the last
 * overlay draw, so those tests draw first and draw again after the layout has changed. The overlay
 * itself is cached under a key made of size, panel status and model generation. The last tests
 * check when that cache is renewed and what the composite adds to a draw list.
 */
#include "client/console/console.hpp"

#include "draw/draw_list.hpp"
#include "support/console_font.hpp"

#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <cmath>

namespace ostwend::client {
namespace {

// The font has to be in place before opening, because set_console_open refuses a console without
// one. The help text supplies the completions fps and fps_cap that the Tab cases rely on.
DeveloperConsole open_console() {
    DeveloperConsole c;
    c.model.font = support::console_block_font();
    EXPECT_TRUE(set_console_open(c, true, "fps [on|off]  counter\nfps_cap [N]  cap\n"));
    return c;
}

/// One key: its scancode, the text it typed, Control.
struct KeyPress {
    SDL_Scancode key;
    const char* text = nullptr;
    bool control = false;
};

// Feeds the keys in order and collects the lines that console_key_input hands back, which are the
// submitted ones. A null text is passed on as nullopt, meaning the key typed nothing.
std::vector<std::string> press_keys(DeveloperConsole& c, const std::vector<KeyPress>& keys) {
    std::vector<std::string> lines;
    for (const KeyPress& k : keys) {
        const auto text = k.text ? std::optional<std::string_view>(k.text) : std::nullopt;
        if (auto line = console_key_input(c, static_cast<std::uint32_t>(k.key), text, k.control))
            lines.push_back(*line);
    }
    return lines;
}

TEST(ConsoleKeys, ScancodesAreSdls) {
    // press_keys passes raw SDL scancodes as numbers, so the enum has to hold the same values or
    // keys would reach the wrong action.
    EXPECT_EQ(static_cast<int>(ConsoleKey::Backquote), SDL_SCANCODE_GRAVE);
    EXPECT_EQ(static_cast<int>(ConsoleKey::NumpadEnter), SDL_SCANCODE_KP_ENTER);
    EXPECT_EQ(static_cast<int>(ConsoleKey::Delete), SDL_SCANCODE_DELETE);
    EXPECT_EQ(static_cast<int>(ConsoleKey::PageUp), SDL_SCANCODE_PAGEUP);
    EXPECT_EQ(static_cast<int>(ConsoleKey::Home), SDL_SCANCODE_HOME);
    EXPECT_EQ(static_cast<int>(ConsoleKey::KeyU), SDL_SCANCODE_U);
    EXPECT_EQ(static_cast<int>(ConsoleKey::Tab), SDL_SCANCODE_TAB);
}

TEST(ConsoleKeys, EditingSequences) {
    struct Case {
        const char* name;
        std::vector<KeyPress> keys;
        std::string input;
        std::uint64_t cursor;
    };
    // Typed text goes in whole whatever the scancode, so one press can set up a line. Word moves
    // skip spaces as well: left from 9 in "one two  " passes both spaces and the word to 4, and
    // right from 0 in "one  two" lands on 5. Control+K cuts from the cursor to the end, Control+U
    // from the start to the cursor: with the cursor at 3 in "abcd" only "d" stays. A single match
    // for Tab adds a space, so "fps_" becomes "fps_cap " with the cursor at 8.
    const std::vector<Case> cases = {
        {"typing", {{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_B, "b"}}, "ab", 2},
        {"control+V pastes nothing", {{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_V, nullptr, true}}, "a", 1},
        {"a key without text", {{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_F5}}, "a", 1},
        {"repeated backspace", {{SDL_SCANCODE_A, "abc"}, {SDL_SCANCODE_BACKSPACE}, {SDL_SCANCODE_BACKSPACE}}, "a", 1},
        {"control+backspace", {{SDL_SCANCODE_A, "one two"}, {SDL_SCANCODE_BACKSPACE, nullptr, true}}, "one ", 4},
        {"control+W", {{SDL_SCANCODE_A, "one two"}, {SDL_SCANCODE_W, nullptr, true}}, "one ", 4},
        {"home, delete", {{SDL_SCANCODE_A, "abc"}, {SDL_SCANCODE_HOME}, {SDL_SCANCODE_DELETE}}, "bc", 0},
        {"left, insert", {{SDL_SCANCODE_A, "ac"}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_B, "b"}}, "abc", 2},
        {"left at 0", {{SDL_SCANCODE_HOME}, {SDL_SCANCODE_LEFT}}, "", 0},
        {"right at end", {{SDL_SCANCODE_A, "ab"}, {SDL_SCANCODE_RIGHT}}, "ab", 2},
        {"control+A, control+E", {{SDL_SCANCODE_A, "abc"}, {SDL_SCANCODE_A, nullptr, true}}, "abc", 0},
        {"end", {{SDL_SCANCODE_A, "abc"}, {SDL_SCANCODE_HOME}, {SDL_SCANCODE_END}}, "abc", 3},
        {"word left", {{SDL_SCANCODE_A, "one two  "}, {SDL_SCANCODE_LEFT, nullptr, true}}, "one two  ", 4},
        {"word left twice", {{SDL_SCANCODE_A, "one two"}, {SDL_SCANCODE_LEFT, nullptr, true},
                             {SDL_SCANCODE_LEFT, nullptr, true}}, "one two", 0},
        {"word right", {{SDL_SCANCODE_A, "one  two"}, {SDL_SCANCODE_HOME}, {SDL_SCANCODE_RIGHT, nullptr, true}},
         "one  two", 5},
        {"control+K", {{SDL_SCANCODE_A, "abcd"}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_K, nullptr, true}},
         "ab", 2},
        {"control+U", {{SDL_SCANCODE_A, "abcd"}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_U, nullptr, true}}, "d", 0},
        {"tab completes", {{SDL_SCANCODE_F, "fps_"}, {SDL_SCANCODE_TAB}}, "fps_cap ", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperConsole con = open_console();
        press_keys(con, c.keys);
        EXPECT_EQ(con.model.input, c.input);
        EXPECT_EQ(con.model.cursor, c.cursor);
    }
}

TEST(ConsoleKeys, SubmitEchoesAndTabListsChoices) {
    DeveloperConsole c = open_console();
    // Submitting trims the line, and the trimmed form is both returned and echoed after "> ".
    EXPECT_EQ(press_keys(c, {{SDL_SCANCODE_A, " aa on "}, {SDL_SCANCODE_RETURN}}), std::vector<std::string>{"aa on"});
    EXPECT_EQ(press_keys(c, {{SDL_SCANCODE_A, "x"}, {SDL_SCANCODE_KP_ENTER}}), std::vector<std::string>{"x"});
    // A line of spaces only gives no command and no echo, as the output check below confirms.
    EXPECT_TRUE(press_keys(c, {{SDL_SCANCODE_SPACE, "  "}, {SDL_SCANCODE_RETURN}}).empty());
    EXPECT_EQ(std::vector<std::string>(c.model.output.begin(), c.model.output.end()),
              (std::vector<std::string>{"> aa on", "> x"}));

    // Two completions start with "f", so Tab fills in their common start "fps" and lists both in
    // the output.
    press_keys(c, {{SDL_SCANCODE_F, "f"}, {SDL_SCANCODE_TAB}});
    EXPECT_EQ(c.model.output.back(), "fps  fps_cap");
    EXPECT_EQ(c.model.input, "fps");

    // Control+L clears the output only. The typed "fps" stays and is the line that browsing
    // stashes and restores below.
    press_keys(c, {{SDL_SCANCODE_L, nullptr, true}});
    EXPECT_TRUE(c.model.output.empty());

    // History through the keys: Up recalls, an edit ends browsing.
    press_keys(c, {{SDL_SCANCODE_UP}});
    EXPECT_EQ(c.model.input, "x");
    // History is "aa on", "x" and browsing stands at "x": Up goes to "aa on", the first Down back
    // to "x", the second past the newest to the stashed "fps".
    press_keys(c, {{SDL_SCANCODE_UP}, {SDL_SCANCODE_DOWN}, {SDL_SCANCODE_DOWN}});
    EXPECT_EQ(c.model.input, "fps");
}

TEST(ConsoleKeys, ClosingAndTheClosedConsole) {
    for (const SDL_Scancode key : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_GRAVE}) {
        DeveloperConsole c = open_console();
        // Set by hand to show that closing also ends a drag in progress, which would otherwise
        // outlive the console.
        c.view.drag = ConsoleDrag::Slider;
        press_keys(c, {{key}});
        EXPECT_FALSE(c.view.open);
        EXPECT_EQ(c.view.drag, ConsoleDrag::None);
        const auto generation = c.model.generation;
        press_keys(c, {{SDL_SCANCODE_A, "a"}});
        EXPECT_EQ(c.model.input, "");
        // An unchanged generation shows that the key was ignored completely, not taken in and
        // undone.
        EXPECT_EQ(c.model.generation, generation);
    }
    DeveloperConsole fontless;
    EXPECT_FALSE(set_console_open(fontless, true, ""));
    EXPECT_FALSE(fontless.view.open);
}

/// The console with 30 one-row lines drawn at 1280 x 720 with a panel: its layout is the last raster's.
DeveloperConsole drawn_console(std::size_t lines = 30) {
    DeveloperConsole c = open_console();
    for (std::size_t i = 0; i < lines; ++i) push_console_lines(c.model, "line");
    // This draw fills view.layout, from which the tests take the regions they press.
    EXPECT_TRUE(console_overlay_texture(c, 1280, 720, ConsolePanelStatus{}));
    return c;
}

TEST(ConsolePointer, PageKeysAndScrollbarClicks) {
    // 60 rows less the 26 shown leave 34 as the largest scroll, so the second Page Up stops there
    // and not at 52. On the way back 34 - 26 = 8, and the next step is held to 0.
    DeveloperConsole c = drawn_console(60);  // 26 rows a page, 34 at most
    press_keys(c, {{SDL_SCANCODE_PAGEUP}});
    EXPECT_EQ(c.model.scroll, 26u);
    press_keys(c, {{SDL_SCANCODE_PAGEUP}});
    EXPECT_EQ(c.model.scroll, 34u);
    press_keys(c, {{SDL_SCANCODE_PAGEDOWN}, {SDL_SCANCODE_PAGEDOWN}});
    EXPECT_EQ(c.model.scroll, 0u);

    // The thumb sits at the bottom (scroll 0): a click above it pages back, below it pages forward.
    const ConsoleHitRegion bar = c.view.layout.hits.view()[0];
    ASSERT_EQ(bar.kind, ConsoleHitKind::OutputScrollbar);
    // One pixel inside the top of the bar is above the thumb, so this pages back by 26 rows.
    EXPECT_FALSE(console_pointer_hit(c, bar.rect.x + 1, bar.rect.y + 1));
    EXPECT_EQ(c.model.scroll, 26u);
    // Clicks are judged against the thumb of the last draw. Without this one the thumb would still
    // count as being at the bottom, and the next click would not be below it.
    ASSERT_TRUE(console_overlay_texture(c, 1280, 720, ConsolePanelStatus{}));  // the thumb moved up
    EXPECT_FALSE(console_pointer_hit(c, bar.rect.x + 1, bar.rect.y + bar.rect.height - 1));
    EXPECT_EQ(c.model.scroll, 0u);
    // Scroll is 0 again, so this draw puts the thumb back where bar.thumb, copied at the start,
    // says it is.
    ASSERT_TRUE(console_overlay_texture(c, 1280, 720, ConsolePanelStatus{}));

    // Dragging the thumb to the top shows the oldest rows, back to the bottom the newest.
    EXPECT_FALSE(console_pointer_hit(c, bar.thumb.x + 1, bar.thumb.y + 2));
    EXPECT_EQ(c.view.drag, ConsoleDrag::Thumb);
    // The press was two pixels below the thumb's top and the pointer goes to two below the bar's
    // top, so the thumb's top meets the bar's top and the scroll reaches its maximum of 34.
    console_pointer_drag(c, bar.thumb.x, bar.rect.y + 2);
    EXPECT_EQ(c.model.scroll, 34u);
    // Far below the window: the position is held to the end of the track, so the scroll is 0.
    console_pointer_drag(c, bar.thumb.x, 10000);
    EXPECT_EQ(c.model.scroll, 0u);
    console_pointer_release(c);
    EXPECT_EQ(c.view.drag, ConsoleDrag::None);

    // A press on nothing changes nothing, not even the generation.
    const auto generation = c.model.generation;
    EXPECT_FALSE(console_pointer_hit(c, 5, 5));
    // A NaN coordinate compares false with every edge and so lies in no region.
    EXPECT_FALSE(console_pointer_hit(c, NAN, 5));
    EXPECT_EQ(c.model.generation, generation);
}

TEST(ConsolePointer, SlidersClampAndButtonsCloseTheList) {
    struct Case {
        std::uint8_t slider;
        double x;  // over a track from 100, 200 wide
        ConsoleAction action;
    };
    const ConsoleRect track{100, 0, 200, 20};
    // The position becomes a fraction of the track, held to 0..1, and is then scaled to the
    // slider's range. Slider 0 runs from 1 to 8 in whole steps, so x = 200 is half way: 1 + 0.5 *
    // 7 = 4.5, which gives 5. Slider 5 at x = 0 lies left of the track and gives its minimum, 250.
    const std::vector<Case> cases = {
        {5, 0, {15, 250.0f}},          {5, 1000, {15, 24000.0f}},   {0, 100, {1, std::uint32_t{1}}},
        {0, 300, {1, std::uint32_t{8}}}, {0, 200, {1, std::uint32_t{5}}},  // 4.5 rounds away from zero
        {2, 200, {7, 1.25f}},          {4, 300, {9, 1.0f}},         {6, 200, {16, 12000.0f}},
        {7, 200, {19, std::uint64_t{8}}}, {1, 150, {5, 0.25f}},     {3, -5, {8, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.slider} << " at " << c.x);
        EXPECT_EQ(console_slider_action(c.slider, c.x, track), c.action);
    }

    DeveloperConsole c = drawn_console();
    const auto hits = c.view.layout.hits.view();
    // Returns a copy, so a region keeps its values while the console goes on changing.
    const auto find = [&](auto pred) { return *std::find_if(hits.begin(), hits.end(), pred); };
    const ConsoleHitRegion draw = find([](const ConsoleHitRegion& h) { return h.kind == ConsoleHitKind::Slider && h.slider == 5; });
    // The left edge of the track gives the minimum, and the same press starts the drag.
    EXPECT_EQ(console_pointer_hit(c, draw.rect.x, draw.rect.y), (ConsoleAction{15, 250.0f}));
    EXPECT_EQ(c.view.drag, ConsoleDrag::Slider);
    // During a drag the pointer may leave the track: x is held to the right end, and a y of 0 does
    // not end the drag.
    EXPECT_EQ(console_pointer_drag(c, 99999, 0), (ConsoleAction{15, 24000.0f}));
    console_pointer_release(c);
    // After the release a move gives no action, although the pointer is at the same place as
    // before.
    EXPECT_FALSE(console_pointer_drag(c, 99999, 0));

    const ConsoleHitRegion toggle = find([](const ConsoleHitRegion& h) { return h.kind == ConsoleHitKind::FpsListToggle; });
    // Opening the list is a matter of the view alone, so the press returns no action for the
    // caller to carry out.
    EXPECT_FALSE(console_pointer_hit(c, toggle.rect.x + 1, toggle.rect.y + 1));
    EXPECT_TRUE(c.view.fps_list_open);
    // Nothing has been drawn since the list opened, so the regions are still those of the first
    // layout. Pressing another control returns its action and closes the list as well.
    const ConsoleHitRegion vsync = hits[hits.size() > 7 ? 7 : 0];
    EXPECT_EQ(console_pointer_hit(c, vsync.rect.x + 1, vsync.rect.y + 1), vsync.action);
    EXPECT_FALSE(c.view.fps_list_open);

    // Closed: the position is kept, nothing else happens.
    set_console_open(c, false, "");
    EXPECT_FALSE(console_pointer_hit(c, vsync.rect.x + 1, vsync.rect.y + 1));
    EXPECT_EQ(c.view.pointer_x, vsync.rect.x + 1);
}

TEST(ConsolePointer, WheelScrollsTheOutputOrThePanel) {
    DeveloperConsole c = drawn_console();  // 30 rows, 26 a page
    c.view.pointer_x = 10;
    c.view.pointer_y = 100;
    // One wheel unit is three rows. The largest scroll is 30 - 26 = 4, so the next full unit would
    // give 6 and is held to 4.
    console_mouse_wheel(c, 1.0f);
    EXPECT_EQ(c.model.scroll, 3u);
    console_mouse_wheel(c, 40.0f / 40.0f);
    EXPECT_EQ(c.model.scroll, 4u);  // held to the maximum
    console_mouse_wheel(c, -0.5f);  // round(-1.5) = -2
    EXPECT_EQ(c.model.scroll, 2u);
    // Values that are not finite are ignored, since they cannot be turned into a number of rows.
    console_mouse_wheel(c, NAN);
    console_mouse_wheel(c, INFINITY);
    EXPECT_EQ(c.model.scroll, 2u);

    // Over the panel with the frame-rate list open (26 entries, 23 shown): the panel scrolls instead.
    c.view.fps_list_open = true;
    // The list was opened by setting the field directly, so the generation is raised by hand to
    // give the next draw a new key. That draw lays out the open list, whose length decides how far
    // the panel can scroll.
    ++c.model.generation;
    ASSERT_TRUE(console_overlay_texture(c, 1280, 720, ConsolePanelStatus{}));
    c.view.pointer_x = 900;
    // The pointer's place chooses what scrolls. Here a negative turn raises the offset: 15 rows
    // down, held to 26 - 23 = 3.
    console_mouse_wheel(c, -5.0f);
    EXPECT_EQ(c.view.panel_scroll, 3u);
    // 0.34 * 3 = 1.02 rounds to one row.
    console_mouse_wheel(c, 0.34f);  // one step back
    EXPECT_EQ(c.view.panel_scroll, 2u);
    EXPECT_EQ(c.model.scroll, 2u);
}

TEST(ConsoleOverlayCache, RedrawsOnlyOnANewKey) {
    DeveloperConsole c = open_console();
    ConsolePanelStatus s;
    const auto first = console_overlay_texture(c, 1280, 720, s);
    ASSERT_TRUE(first);
    // Same size, status and generation: the same texture comes back and the raster count stays at
    // 1.
    EXPECT_EQ(console_overlay_texture(c, 1280, 720, s), first);
    EXPECT_EQ(c.view.raster_generation, 1u);

    // The panel status belongs to the key, so one changed value draws again. So do a new width and
    // a missing panel, checked next.
    s.exposure = 1.5f;
    const auto changed = console_overlay_texture(c, 1280, 720, s);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->raster_generation, 2u);
    EXPECT_NE(console_overlay_texture(c, 1281, 720, s), changed);
    EXPECT_NE(console_overlay_texture(c, 1281, 720, std::nullopt), changed);

    s.bloom = NAN;  // never equal: every call draws again
    const auto a = console_overlay_texture(c, 1280, 720, s);
    const auto b = console_overlay_texture(c, 1280, 720, s);
    EXPECT_NE(a, b);

    // An impossible size gives nothing and keeps the cache and the layout.
    const auto kept = c.view.raster_generation;
    EXPECT_FALSE(console_overlay_texture(c, 0, 720, s));
    EXPECT_EQ(c.view.raster_generation, kept);
    // The last good texture is still cached, so the failed call has not disturbed what was drawn
    // before it.
    EXPECT_EQ(c.view.cache, b);

    set_console_open(c, false, "");
    EXPECT_FALSE(console_overlay_texture(c, 1280, 720, s));
}

TEST(ConsoleOverlayCache, HeadlessCompositeIsTheLastSprite) {
    DeveloperConsole c = open_console();
    draw::DrawList frame;
    // The two highest ids are taken, so the overlay's texture has to get the next one down,
    // 0xFFFFFFFD, to stay distinct.
    frame.textures.push_back(draw::DrawTexture{.id = 0xFFFFFFFFu});
    frame.textures.push_back(draw::DrawTexture{.id = 0xFFFFFFFEu});
    frame.cmds.emplace_back(draw::Prim{});
    composite_console_overlay(c, frame);
    ASSERT_EQ(frame.textures.size(), 3u);
    const draw::DrawTexture& t = frame.textures.back();
    EXPECT_EQ(t.id, 0xFFFFFFFDu);
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.height, 336);
    // Pixels have four bytes with alpha last, and alpha is halved with rounding up: 232 gives 116
    // and 255 gives 128. The index below is the alpha of the pixel at x = 8, y = 4.
    EXPECT_EQ(t.pixels[3], 116);  // the background's 232
    // The title's first pixel: opaque 255 becomes 128.
    EXPECT_EQ(t.pixels[(4 * 512 + 8) * 4 + 3], 128);
    // The sprite comes after the primitive already in the list, so the overlay is drawn over the
    // frame.
    ASSERT_EQ(frame.cmds.size(), 2u);
    const auto& sprite = std::get<draw::Prim>(frame.cmds.back());
    EXPECT_EQ(sprite.state.texture, draw::TextureRef{draw::GeneratedTexture{0xFFFFFFFDu}});
    // Two vertices give opposite corners, with texture coordinates counted in texels and not from
    // 0 to 1.
    ASSERT_EQ(sprite.vertices.size(), 2u);
    EXPECT_EQ(sprite.vertices[1].x, 512.0f);
    EXPECT_EQ(sprite.vertices[1].v, 336.0f);
    EXPECT_EQ(sprite.vertices[0].rgba, (std::array<std::uint8_t, 4>{128, 128, 128, 128}));

    // The same starting frame is composited a second time. The result has to be equal in full, so
    // ids and pixels do not depend on how often the overlay was used.
    draw::DrawList again;
    again.textures = {frame.textures[0], frame.textures[1]};
    again.cmds.emplace_back(draw::Prim{});
    composite_console_overlay(c, again);
    EXPECT_EQ(again, frame);

    set_console_open(c, false, "");
    draw::DrawList closed;
    // A closed console adds neither texture nor sprite.
    composite_console_overlay(c, closed);
    EXPECT_TRUE(closed.cmds.empty());
}

}  // namespace
}  // namespace ostwend::client
