/*
 * Loads a top page from a generated container and runs it through its life: intro, five-row menu,
 * confirmation with a result, re-entry and reset. step_top_page takes one step's pad state,
 * advances the page in place, appends to its sound requests and returns the draw list. The sound
 * requests stay in the page until someone takes them, so the tests compare the whole list or clear
 * it first. Other tests look at the players' frames, at the flash slots and at how the drawn menu
 * differs from its plain animation. Frame positions have eight fractional bits.
 */
#include "toppage/top_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/layers.hpp"
#include "screen_fixture.hpp"
#include "support/screen_scenes.hpp"

namespace ostwend::toppage {
namespace {

using desktop::SCREEN_PAD_DOWN;
using desktop::SCREEN_PAD_UP;
using fixture::drawn_names;
using fixture::selected_clip;

// Given to load_top_page as the bit that confirms, and pressed again by the tests.
constexpr std::uint32_t TOP_PAGE_TEST_CONFIRM = 0x40;

// Hands back the result unopened, so that tests of failing loads can read the error.
std::expected<TopPage, std::string> top_page_test_load(const support::TopPageSceneSpec& spec = {}) {
    const auto archive = support::scanned_archive("top-page", {{"xdttopen0", support::top_page_member(spec)}});
    return load_top_page(*archive, TOP_PAGE_TEST_CONFIRM);
}

// For tests that need a page: a failed load is reported with its error text, then value() throws
// and ends the test.
TopPage top_page_test_page(const support::TopPageSceneSpec& spec = {}) {
    auto page = top_page_test_load(spec);
    EXPECT_TRUE(page.has_value()) << (page ? std::string{} : page.error());
    return std::move(page).value();
}

/// A page in its menu, with the sounds of the intro taken.
TopPage top_page_test_menu() {
    TopPage page = top_page_test_page();
    // Confirming is the shortest way out of the intro. It also starts a flash and asks for sounds,
    // which the clear below removes so that later checks see only the menu's own requests.
    step_top_page(page, {.pressed = TOP_PAGE_TEST_CONFIRM});
    EXPECT_EQ(page.menu_state, TOP_PAGE_MENU);
    page.sound_requests.clear();
    return page;
}

TEST(TopPage, LoadSetsUpThePlayers) {
    TopPage page = top_page_test_page();
    EXPECT_EQ(page.menu_state, TOP_PAGE_INTRO);
    EXPECT_EQ(page.result, TOP_PAGE_NO_RESULT);
    EXPECT_EQ(page.intro.frame, 0u);
    // The still page rests on frame 1 and the title on frame 70 from the moment of loading; only
    // the intro and the backdrop start at 0.
    EXPECT_EQ(page.still.frame, 1u << 8);
    EXPECT_EQ(page.title_only.frame, 70u << 8);
    EXPECT_EQ(page.menu_backdrop.frame, 0u);  // the cutout advanced a copy
    // 512 by 300 pixels of four bytes each, 614400 bytes.
    EXPECT_EQ(page.cutout.pixels.size(), 512u * 300u * 4u);
    EXPECT_EQ(page.scene->index.objects.at(page.cutout.panel_object).name, "MDL_xdtback0");
    ASSERT_EQ(page.menu_items.size(), 5u);
    // The menu items are picked by row, so index 3 is the fourth of the five rows.
    EXPECT_EQ(selected_clip(page.menu_items[3]), "ANM_xdtrun1b");
    // Only the title objects stay visible in title_only.
    std::vector<std::pair<std::string, bool>> overrides;
    for (const auto& [identity, visible] : page.title_only.visibility_overrides)
        overrides.emplace_back(page.scene->index.objects.at(identity).name, visible);
    // Sorted by name, so the check does not depend on the order in which the overrides were
    // stored.
    std::sort(overrides.begin(), overrides.end());
    EXPECT_EQ(overrides, (std::vector<std::pair<std::string, bool>>{
                             {"OBJ_xdtstar", false}, {"OBJ_xdttitl0", true}, {"OBJ_xdttitl_plus", true}}));
}

TEST(TopPage, LoadFailures) {
    // Each case spoils one thing in an otherwise good container, so the message shows which check
    // stopped the load.
    const struct {
        support::TopPageSceneSpec spec;
        const char* error;
    } cases[] = {
        {{.rankings = false}, "Missing Lathrim Rankings animation ANM_xdtbak0a"},
        {{.panel_object = false}, "Missing Lathrim parchment"},
        {{.screen_model = false}, "Missing Lathrim top-page model MDL_xdtscr4"},
        {{.second_parchment_height_log2 = 7}, "Unexpected Lathrim parchment dimensions: TEX_xdtback1"},
        // A panel without quads and a screen of no width have no finite box to map the town through.
        {{.panel_quads = false}, "Invalid Lathrim top-page model bounds: MDL_xdtback1"},
        {{.screen_half_width = 0}, "Invalid Lathrim top-page model bounds: MDL_xdtscr4"},
    };
    for (const auto& c : cases) {
        const auto page = top_page_test_load(c.spec);
        ASSERT_FALSE(page.has_value()) << c.error;
        EXPECT_EQ(page.error(), c.error);
    }
    // A screen mesh whose material has no record names the material.
    const auto page = top_page_test_load({.material_record = false});
    ASSERT_FALSE(page.has_value());
    // Only the start is compared, because the message goes on with the material.
    EXPECT_TRUE(page.error().starts_with("Missing town material record ")) << page.error();
}

TEST(TopPage, ConfirmDuringTheIntroOnlyOpensTheMenuWithAFlash) {
    TopPage page = top_page_test_page();
    // The first step asks for sound 9. The confirm then adds 10 behind it, which shows that
    // requests pile up rather than replace each other.
    step_top_page(page, {});
    EXPECT_EQ(page.sound_requests, std::vector<std::uint32_t>{9});
    step_top_page(page, {.pressed = TOP_PAGE_TEST_CONFIRM});
    EXPECT_EQ(page.sound_requests, (std::vector<std::uint32_t>{9, 10}));
    EXPECT_EQ(page.menu_state, TOP_PAGE_MENU);
    // The press is used up by opening the menu; it must not confirm row 0 as well.
    EXPECT_EQ(page.result, TOP_PAGE_NO_RESULT);
    EXPECT_EQ(page.flashes[0].flags, desktop::FLASH_ACTIVE | desktop::FLASH_FREE_AT_END);
    EXPECT_EQ(page.flashes[0].colour_a, 0x80E0FFFFu);
    EXPECT_EQ(page.flashes[0].step, 1);  // drawn once already in the opening step
    // Step 1 was drawn when the menu opened, so these 29 steps bring the flash to step 30, where
    // its slot is still taken. The step after the loop is the thirty-first and frees it.
    for (int s = 2; s <= 30; ++s) step_top_page(page, {});
    EXPECT_EQ(page.flashes[0].flags, desktop::FLASH_ACTIVE | desktop::FLASH_FREE_AT_END);
    step_top_page(page, {});
    EXPECT_EQ(page.flashes[0].flags, 0);  // 31 drawn steps
}

TEST(TopPage, IntroEndingByItselfOpensTheMenuAndBusySlotsTakeNoFlash) {
    // Three frames have the positions 0, 1 and 2, so the intro ends on its second advance without
    // any press.
    TopPage page = top_page_test_page({.intro_frames = 3});
    // All slots are made busy and their colour is left at zero. Opening the menu would write a
    // colour into a slot it took, so zeros afterwards mean that no running flash was overwritten.
    for (auto& slot : page.flashes) slot = {.flags = desktop::FLASH_ACTIVE, .duration = 100};
    step_top_page(page, {});
    EXPECT_EQ(page.menu_state, TOP_PAGE_INTRO);
    step_top_page(page, {});
    EXPECT_EQ(page.menu_state, TOP_PAGE_MENU);
    for (const auto& slot : page.flashes) EXPECT_EQ(slot.colour_a, 0u);
}

TEST(TopPage, CursorWrapsOverFiveRows) {
    // Both ends wrap, 0 up to 4 and 4 down to 0. With both directions pressed, up wins: row 2 goes
    // to 1. A direction also beats a confirm in the same step, so the last case only moves to row
    // 3.
    const struct {
        std::uint64_t start;
        std::uint32_t pressed;
        std::uint64_t cursor;
    } cases[] = {{0, SCREEN_PAD_UP, 4},
                 {4, SCREEN_PAD_DOWN, 0},
                 {2, SCREEN_PAD_UP | SCREEN_PAD_DOWN, 1},
                 {2, SCREEN_PAD_DOWN | TOP_PAGE_TEST_CONFIRM, 3}};
    for (const auto& c : cases) {
        TopPage page = top_page_test_menu();
        page.cursor = c.start;
        step_top_page(page, {.pressed = c.pressed});
        EXPECT_EQ(page.cursor, c.cursor) << c.start << " " << c.pressed;
        // The move's sound is the only request; a confirm taken in the same step would have added
        // its own or set the page to confirming.
        EXPECT_EQ(page.sound_requests, std::vector<std::uint32_t>{6});
        EXPECT_EQ(page.menu_state, TOP_PAGE_MENU);
    }
}

TEST(TopPage, ConfirmedRowsAndTheirResults) {
    // Rows 1 and 2 give their shared result 3 in the confirming step itself and stay silent. The
    // others ask for a sound at once and deliver their result on step 33, counting the confirming
    // step as 1.
    const struct {
        std::uint64_t row;
        std::vector<std::uint32_t> sounds;
        std::uint8_t result;
        int steps;  // counted from the confirming step
    } cases[] = {{0, {13}, 0, 33}, {1, {}, 3, 1}, {2, {}, 3, 1}, {3, {4}, 1, 33}, {4, {4}, 2, 33}};
    for (const auto& c : cases) {
        TopPage page = top_page_test_menu();
        page.cursor = c.row;
        int steps = 0;
        step_top_page(page, {.pressed = TOP_PAGE_TEST_CONFIRM});
        ++steps;
        EXPECT_EQ(page.sound_requests, c.sounds) << c.row;
        // The bound lies above the expected 33 steps, so a result that never comes fails the step
        // count instead of hanging the test.
        while (page.result == TOP_PAGE_NO_RESULT && steps < 50) {
            step_top_page(page, {.pressed = SCREEN_PAD_DOWN | TOP_PAGE_TEST_CONFIRM});  // ignored while confirming
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << c.row;
        EXPECT_EQ(page.result, c.result) << c.row;
        EXPECT_EQ(page.cursor, c.row);
        EXPECT_EQ(page.menu_state, TOP_PAGE_MENU);
        // Checked a second time because the presses in the loop would have added move or confirm
        // sounds had they been read.
        EXPECT_EQ(page.sound_requests, c.sounds) << c.row;
    }
}

// Compares the page's menu drawing with the same animation drawn plainly. The page swaps the
// second panel's model, inserts the cutout sprite and shifts things left by 69, so the plain list
// supplies the positions to measure against.
TEST(TopPage, MenuDrawingPutsPanelsAndCutoutFirstAndTheTitleLast) {
    TopPage page = top_page_test_menu();
    page.cursor = 2;
    // The menu backdrop as drawn without the page's rules, one frame on.
    desktop::AnmPlayer plain = page.menu_backdrop;
    // The page's step advances its own backdrop before drawing; without this advance the copy
    // would be one frame behind and the bounds would not match.
    desktop::advance_animation(plain);
    desktop::Layers layers = desktop::screen_layers(page.camera);
    desktop::draw_animation(plain, layers);
    const draw::DrawList raw = desktop::finish_layers(std::move(layers));

    const draw::DrawList list = step_top_page(page, {});
    const auto names = drawn_names(*page.scene, list);
    // Panels in drawing order (the newest group first), both drawn with the first panel's model.
    EXPECT_EQ(names, (std::vector<std::string>{"MDL_xdtback0", "<prim>", "MDL_xdtback0", "MDL_xdtbbs1b", "<prim>",
                                               "MDL_xdttitl0"}));
    ASSERT_EQ(list.textures.size(), 1u);
    EXPECT_EQ(list.textures[0].width, 512);
    EXPECT_EQ(list.textures[0].height, 300);
    EXPECT_EQ(list.textures[0].pixels, page.cutout.pixels);
    const auto& sprite = std::get<draw::Prim>(list.cmds[1]);
    // The sprite names its texture by position in the list's own textures, so index 0 must be the
    // cutout just checked.
    EXPECT_EQ(sprite.state.texture, (std::optional<draw::TextureRef>{draw::GeneratedTexture{0}}));
    for (const std::size_t i : {0u, 2u})
        for (const auto& part : std::get<draw::Box<draw::ModelDraw>>(list.cmds[i])->parts)
            EXPECT_EQ(part.part_flag, 0x10);

    // Finds a model command by its object's name. A missing name is recorded as a failure, and the
    // first command is returned only because a reference has to come back.
    const auto model_of = [&](const draw::DrawList& l, const char* name) -> const draw::ModelDraw& {
        for (const auto& cmd : l.cmds)
            if (const auto* m = std::get_if<draw::Box<draw::ModelDraw>>(&cmd))
                if (page.scene->index.objects.at((*m)->clump_id).name == name) return **m;
        ADD_FAILURE() << name;
        return *std::get<draw::Box<draw::ModelDraw>>(l.cmds.at(0));
    };
    // Measured in the plain list, since the page's own list no longer contains MDL_xdtback1.
    const auto panel = model_screen_bounds(*page.scene, model_of(raw, "MDL_xdtback1")).value();
    // Only x is shifted by 69; the bottom edge must stay exactly where the panel has it.
    EXPECT_FLOAT_EQ(sprite.vertices[0].x, panel.min_x - 69.0f);
    EXPECT_FLOAT_EQ(sprite.vertices[1].y, panel.max_y);
    const auto before = model_screen_bounds(*page.scene, model_of(raw, "MDL_xdttitl0")).value();
    const auto& title = model_of(list, "MDL_xdttitl0");
    const auto after = model_screen_bounds(*page.scene, title).value();
    EXPECT_NEAR(after.min_x, before.min_x - 69.0f, 1e-3f);
    EXPECT_NEAR(after.max_y, before.max_y, 1e-3f);
    // The title comes last and takes no part in depth, so nothing drawn before it can hide it.
    EXPECT_EQ(title.state.depth, draw::Depth::NONE);
}

TEST(TopPage, ReenterShowsTheSettledLogoOverTheIntroWithoutItsOwn) {
    // Two intro lengths reach both sides of the limit: with 120 frames the title settles on frame
    // 101, with 60 it stops at the last one, 59.
    for (const std::uint32_t frames : {120u, 60u}) {
        TopPage page = top_page_test_page({.intro_frames = frames});
        step_top_page(page, {.pressed = TOP_PAGE_TEST_CONFIRM});
        // Set by hand in the last slot, so the check below sees that re-entry clears more than the
        // slot the confirm used.
        page.flashes[3].flags = desktop::FLASH_ACTIVE;
        reenter_top_page(page);
        EXPECT_EQ(page.menu_state, TOP_PAGE_INTRO);
        EXPECT_TRUE(page.show_title_only);
        EXPECT_TRUE(page.sound_requests.empty());
        EXPECT_EQ(page.flashes[3].flags, 0);
        EXPECT_EQ(page.title_only.frame, std::min(101u, frames - 1) << 8) << frames;
        std::vector<std::string> hidden;
        for (const auto& [identity, visible] : page.intro.visibility_overrides)
            if (!visible) hidden.push_back(page.scene->index.objects.at(identity).name);
        std::sort(hidden.begin(), hidden.end());
        EXPECT_EQ(hidden, (std::vector<std::string>{"OBJ_xdttitl0", "OBJ_xdttitl_plus"}));
        const auto names = drawn_names(*page.scene, step_top_page(page, {}));
        // Both players could draw the logo; a count of 2 would mean that the intro's copy was not
        // hidden.
        EXPECT_EQ(std::count(names.begin(), names.end(), "MDL_xdttitl0"), 1) << frames;  // title_only's alone
    }
}

TEST(TopPage, StillPageAndRankingsBackdrop) {
    TopPage page = top_page_test_page();
    const auto names = drawn_names(*page.scene, draw_top_page(page));
    EXPECT_EQ(names.back(), "MDL_xdttitl0");
    // Drawing the still page moves neither player, so it can be drawn again and again with the
    // same picture.
    EXPECT_EQ(page.still.frame, 1u << 8);
    EXPECT_EQ(page.title_only.frame, 70u << 8);

    // The banner's entry (3 frames) ends on its second advance; the loop takes over after it.
    draw_rankings_backdrop(page);
    EXPECT_FALSE(page.strap_in_done);
    draw_rankings_backdrop(page);
    EXPECT_TRUE(page.strap_in_done);
    // The step that ends the entry does not touch the loop yet; the loop's first advance belongs
    // to the next call.
    EXPECT_EQ(page.rankings_strap_loop.frame, 0u);
    const draw::DrawList list = draw_rankings_backdrop(page);
    EXPECT_EQ(page.rankings_strap_loop.frame, 1u << 8);
    EXPECT_EQ(drawn_names(*page.scene, list), (std::vector<std::string>{"MDL_xdtstra1", "MDL_xdtbak0a"}));
}

TEST(TopPage, ResetReturnsToTheIntro) {
    TopPage page = top_page_test_menu();
    page.cursor = 3;
    step_top_page(page, {.pressed = TOP_PAGE_TEST_CONFIRM});
    // The result and the title flag are set by hand on top of a confirmed row, so that the reset
    // has every one of these fields to undo.
    page.result = 1;
    page.show_title_only = true;
    reset_top_page_menu(page);
    EXPECT_EQ(page.cursor, 0u);
    EXPECT_EQ(page.menu_state, TOP_PAGE_INTRO);
    EXPECT_EQ(page.result, TOP_PAGE_NO_RESULT);
    EXPECT_FALSE(page.show_title_only);
    EXPECT_TRUE(page.sound_requests.empty());
    EXPECT_EQ(page.menu_items[3].frame, 0u);
    // Equal to default-made slots, so the flash's colour, duration and step must be gone too, not
    // just its flags.
    EXPECT_EQ(page.flashes, (std::array<desktop::FlashSlot, 4>{}));
    step_top_page(page, {});
    // The intro's opening sound is asked for again, as on a freshly loaded page.
    EXPECT_EQ(page.sound_requests, std::vector<std::uint32_t>{9});
}

}  // namespace
}  // namespace ostwend::toppage
