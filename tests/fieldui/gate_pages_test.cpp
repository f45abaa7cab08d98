// The Rift Gate's prompt, its pages and the keyword panel as the layers hold them: one dump a page and stage,
// compared by digest (the failure prints the dump), and the sizes, scales and hidden windows the pages decide.

#include "fieldui/gate/gate_pages.hpp"

#include "data/tables/keyword_area.hpp"
#include "data/tables/offline_tables.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/gate/keyword_panel.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/gate_words.hpp"
#include "support/layer_dump.hpp"
#include "support/window_skins.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

namespace ostwend::fieldui {
namespace {

const WindowSkins& gate_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_gate_pages", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

// Writes the fully open state straight into the fields: gate_list_open 2 with both alphas at 128
// is where the fade-in ends. The drawing tests therefore do not depend on the fade, and a test
// that wants the closed prompt sets gate_list_open back to 0 itself.
FieldUi open_gate(std::uint16_t server = 1, std::int16_t level = 99,
                  const std::vector<support::GateWord>& words = support::default_gate_words()) {
    FieldUi ui = support::gate_field_ui(server, level, words);
    ui.window_skins = gate_skins();
    ui.gate_list_open = 2;
    ui.rift_gate.gate_alpha = {128, 128};
    ui.rift_gate.gate_prompt_alpha = 128;
    return ui;
}

// The bounds are left, top, right and bottom; the tests compare them by index.
struct Drawn {
    std::vector<std::string> dump;
    std::array<float, 4> bounds{};
};

Drawn draw(FieldUi& ui, void (*drawer)(FieldUi&, const WindowSkins&, desktop::Layers&)) {
    desktop::Layers layers;
    // The mark is taken before the drawer runs, so the bounds cover what the drawer added. The
    // layers are new on each call, but the FieldUi is the caller's, and a drawer may change it,
    // for example by hiding a window.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    drawer(ui, gate_skins(), layers);
    Drawn d;
    d.bounds = desktop::bounds_since(layers, mark, desktop::EMPTY_BOUNDS);
    d.dump = support::dump_layers(layers);
    return d;
}

// 64-bit FNV-1a, the product wrapping modulo 2^64. The line break is hashed too, so the lines
// "ab", "c" and "a", "bc" give different byte streams, and the cast keeps characters above 0x7F
// from being sign-extended into the upper bits.
std::uint64_t digest(const std::vector<std::string>& lines) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::string& line : lines) {
        for (const char c : line + "\n") h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    }
    return h;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Even rows are {3, 2, 7} and odd rows {5, 2, 7}, so neighbouring rows differ in part A alone and
// saved(1) is just {3, 2, 7}.
SavedKeywords saved(std::size_t n) {
    SavedKeywords s;
    for (std::size_t i = 0; i < n; ++i) s.word_list.push_back({i % 2 == 0 ? 3u : 5u, 2, 7});
    return s;
}

using SceneSetup = void (*)(FieldUi&);

// The name is also the key into SCENE_DIGESTS, so both must be spelled alike. The setup runs on a
// window that open_gate has already opened.
struct Scene {
    const char* name;
    std::uint16_t server;
    std::int16_t level;
    SceneSetup setup;
    void (*drawer)(FieldUi&, const WindowSkins&, desktop::Layers&);
};

// Page 1 at stage 4 is where the window stands once all three parts are chosen. The attributes are
// composed here because writing the words directly skips the input steps; the word tables must be
// installed already.
void complete(FieldUi& ui, KeywordTriple words) {
    ui.rift_gate.gate_page = 1;
    ui.rift_gate.keyword_stage = 4;
    ui.rift_gate.keyword_words = words;
    ui.rift_gate.keyword_attrs = data::compose_word_attrs(*ui.rift_gate.area_word_tables->tables, words);
}

// Every page and stage, in gate and read-only mode.
const Scene SCENES[] = {
    {"prompt closed", 1, 99, [](FieldUi& ui) { ui.gate_list_open = 0; }, draw_gate_prompt},
    {"prompt open", 1, 99, [](FieldUi&) {}, draw_gate_prompt},
    {"commands", 1, 99, [](FieldUi& ui) { ui.rift_gate.gate_cursor = 1; }, draw_warp_list},
    {"part A", 1, 99, [](FieldUi& ui) { begin_new_keyword(ui); }, draw_warp_list},
    {"part C", 1, 99,
     [](FieldUi& ui) {
         // This has to come first, as it starts the page at part A. Stage 2 and the words for A
         // and B then move it on to part C, whose own word is still 0.
         begin_new_keyword(ui);
         ui.rift_gate.keyword_stage = 2;
         ui.rift_gate.keyword_words = {5, 4, 0};
         ui.rift_gate.part_cursor[2] = 1;
     },
     draw_warp_list},
    {"complete", 2, 99, [](FieldUi& ui) { complete(ui, {5, 2, 11}); }, draw_warp_list},
    {"complete in the list", 2, 99,
     [](FieldUi& ui) {
         // The same keyword is the one shown, the single row of saved(1) and the one in the word
         // list state, whose server 2 is the scene's own.
         complete(ui, {3, 2, 7});
         ui.rift_gate.saved_keywords = saved(1);
         ui.rift_gate.word_list_state = {.words = {3, 2, 7}, .server = 2, .state = 1};
     },
     draw_warp_list},
    {"read-only", 2, 99,
     [](FieldUi& ui) {
         complete(ui, {5, 2, 11});
         ui.personal_page = WORD_LIST_PAGE;
         ui.menu_alpha = {96, 64};
     },
     draw_warp_list},
    {"saved 8", 1, 99,
     [](FieldUi& ui) {
         ui.rift_gate.gate_page = 2;
         ui.rift_gate.keyword_origin = 2;
         ui.rift_gate.saved_keywords = saved(8);
     },
     draw_warp_list},
    {"saved 9", 1, 99,
     [](FieldUi& ui) {
         ui.rift_gate.gate_page = 2;
         ui.rift_gate.keyword_origin = 2;
         ui.rift_gate.saved_keywords = saved(9);
         // Nine rows in a view of eight: scroll 1 is as far as the list goes (9 - 8), and cursor 8
         // is the last row, at the bottom of the view.
         ui.rift_gate.keyword_list_cursor = 8;
         ui.rift_gate.keyword_list_scroll = 1;
     },
     draw_warp_list},
    {"servers", 1, 20,
     [](FieldUi& ui) {
         // Level 20 lies between the entry levels of server 2 (15) and server 3 (30), and cursor 1
         // rests on server 3, a row that confirm would refuse.
         ui.rift_gate.gate_page = 3;
         ui.rift_gate.gate_cursor = 1;
     },
     draw_warp_list},
    {"server confirm", 1, 99,
     [](FieldUi& ui) {
         ui.rift_gate.gate_page = 4;
         ui.rift_gate.gate_cursor = 1;
     },
     draw_warp_list},
};

// Digests of each scene's dump; a deliberate change prints the new dump to check and the new digest.
const std::map<std::string, std::uint64_t> SCENE_DIGESTS = {
    {"prompt closed", 0xff88a7f4521bb010ull},
    {"prompt open", 0x822cebb0a22e9f8aull},
    {"commands", 0x69bd78dfd5a5fc07ull},
    {"part A", 0x886b7b7cdeed4162ull},
    {"part C", 0xea46d11cf38eb9baull},
    {"complete", 0x8823ef57a4828a6aull},
    {"complete in the list", 0x207ace404faf7a9dull},
    {"read-only", 0x966d49f750fce55aull},
    {"saved 8", 0xda5f5648ec64b13dull},
    {"saved 9", 0xbba1e3651b6e1313ull},
    {"servers", 0x568e5c63d6f25619ull},
    {"server confirm", 0x7111366f44a13879ull},
};

TEST(GatePages, EachPageAndStageDrawsItsDump) {
    std::string changed;
    for (const Scene& scene : SCENES) {
        FieldUi ui = open_gate(scene.server, scene.level);
        scene.setup(ui);
        const Drawn first = draw(ui, scene.drawer);
        EXPECT_FALSE(first.dump.empty()) << scene.name;
        const auto want = SCENE_DIGESTS.find(scene.name);
        const std::uint64_t got = digest(first.dump);
        // A scene with no stored digest fails like a changed one; the end test comes first because
        // an end iterator must not be read. The loop goes on after a mismatch, so one run collects
        // the new digests of all changed scenes in the table's own form.
        if (want == SCENE_DIGESTS.end() || want->second != got) {
            changed += fmt::format("    {{\"{}\", 0x{:016x}ull}},\n", scene.name, got);
            ADD_FAILURE() << scene.name << ":\n" << joined(first.dump);
        }
    }
    if (!changed.empty()) ADD_FAILURE() << "digests now:\n" << changed;
}

TEST(GatePages, ThePromptShowsInvestigateAndTheMarkerOnlyWhileClosed) {
    FieldUi closed = open_gate();
    closed.gate_list_open = 0;
    FieldUi open = open_gate();
    const Drawn a = draw(closed, draw_gate_prompt);
    const Drawn b = draw(open, draw_gate_prompt);
    EXPECT_GT(a.dump.size(), b.dump.size());
    EXPECT_GT(a.bounds[3], b.bounds[3]);  // ": Investigate" and the marker lie below the name plate
    // Faded out, the same primitives are drawn transparent.
    open.rift_gate.gate_prompt_alpha = 0;
    EXPECT_EQ(draw(open, draw_gate_prompt).dump.size(), b.dump.size());
}

TEST(GatePages, TheInteractionScaleShrinksOnlyTheCommandsAndThePrompt) {
    const struct {
        const char* name;
        SceneSetup setup;
        void (*drawer)(FieldUi&, const WindowSkins&, desktop::Layers&);
        bool scaled;
    } cases[] = {
        {"prompt", [](FieldUi&) {}, draw_gate_prompt, true},
        {"commands", [](FieldUi&) {}, draw_warp_list, true},
        {"saved", [](FieldUi& ui) {
             ui.rift_gate.gate_page = 2;
             ui.rift_gate.keyword_origin = 2;
             ui.rift_gate.saved_keywords = saved(2);
         }, draw_warp_list, false},
        {"servers", [](FieldUi& ui) { ui.rift_gate.gate_page = 3; }, draw_warp_list, false},
        {"confirm", [](FieldUi& ui) { ui.rift_gate.gate_page = 4; }, draw_warp_list, false},
    };
    for (const auto& c : cases) {
        FieldUi full = open_gate();
        c.setup(full);
        FieldUi half = open_gate();
        c.setup(half);
        half.hud_scales.interaction_labels = 0.5f;
        const Drawn a = draw(full, c.drawer);
        const Drawn b = draw(half, c.drawer);
        if (c.scaled) {
            // Both edges halve, so the scaling is about x = 0 and not about the box's own corner:
            // edges at 100 and 300 would move to 50 and 150.
            EXPECT_FLOAT_EQ(b.bounds[0], a.bounds[0] * 0.5f) << c.name;
            EXPECT_FLOAT_EQ(b.bounds[2], a.bounds[2] * 0.5f) << c.name;
        } else {
            EXPECT_EQ(b.dump, a.dump) << c.name;
        }
    }
}

TEST(GatePages, ListBoxesWidenForAScrollBarButNotForTheSixthServer) {
    FieldUi eight = open_gate();
    // Taken by position: entries 8 and 9 of SCENES are "saved 8" and "saved 9", so a scene
    // inserted before them changes what is compared here. Both use server 1 and level 99, the
    // defaults of open_gate.
    SCENES[8].setup(eight);
    FieldUi nine = open_gate();
    SCENES[9].setup(nine);
    const float eight_right = draw(eight, draw_warp_list).bounds[2];
    const float nine_right = draw(nine, draw_warp_list).bounds[2];
    EXPECT_FLOAT_EQ(nine_right - eight_right, 14.0f);

    FieldUi low = open_gate(1, 98);
    low.rift_gate.gate_page = 3;
    FieldUi high = open_gate(1, 99);
    high.rift_gate.gate_page = 3;
    const Drawn a = draw(low, draw_warp_list);
    const Drawn b = draw(high, draw_warp_list);
    EXPECT_FLOAT_EQ(a.bounds[2], b.bounds[2]);
    EXPECT_GT(b.dump.size(), a.dump.size());  // one row more
}

TEST(GatePages, PagesHideTheWindowsTheyDoNotUse) {
    const struct {
        std::uint8_t page;
        bool prompt_hidden;
        bool message_hidden;
    } cases[] = {{0, true, true}, {2, true, true}, {3, false, true}, {4, true, false}, {5, true, true}};
    for (const auto& c : cases) {
        FieldUi ui = open_gate();
        ui.rift_gate.gate_page = c.page;
        ui.rift_gate.keyword_origin = 2;
        ui.rift_gate.saved_keywords = saved(1);
        // The windows are marked shown beforehand, so a zero afterwards comes from the draw. Page
        // 3 keeps the prompt and page 4 the menu message; page 5 draws nothing and still hides
        // both.
        ui.prompt_window.text_state = desktop::WINDOW_SHOWN;
        ui.prompt_window.frame_state = desktop::WINDOW_SHOWN;
        ui.windows.menu_message.text_state = desktop::WINDOW_SHOWN;
        ui.windows.menu_message.frame_state = desktop::WINDOW_SHOWN;
        const Drawn d = draw(ui, draw_warp_list);
        EXPECT_EQ(ui.prompt_window.text_state == 0 && ui.prompt_window.frame_state == 0, c.prompt_hidden) << int{c.page};
        EXPECT_EQ(ui.windows.menu_message.text_state == 0, c.message_hidden) << int{c.page};
        if (c.page == 5) EXPECT_TRUE(d.dump.empty());
    }
}

TEST(KeywordPanel, ReadOnlyModeHasNoCursorAndNoPrompt) {
    FieldUi ui = open_gate(2);
    complete(ui, {5, 2, 11});
    // This draw has to leave the prompt shown, otherwise the zero after the second draw of the
    // same FieldUi would not prove that read-only mode hides it.
    const Drawn gate = draw(ui, draw_warp_list);
    EXPECT_NE(ui.prompt_window.text_state, 0);
    ui.personal_page = WORD_LIST_PAGE;
    ui.menu_alpha = {128, 128};
    const Drawn read_only = draw(ui, draw_warp_list);
    EXPECT_EQ(ui.prompt_window.text_state, 0);
    EXPECT_LT(read_only.dump.size(), gate.dump.size());
}

TEST(KeywordPanel, TheSpecialKeywordShowsOnlySpecialArea) {
    // Each pair is a part and a word id, so every part has one word. The same keyword is special
    // on server 1 but not on 2, and the drop in entries comes from the server alone.
    const std::vector<support::GateWord> words{{0, 1}, {1, 14}, {2, 27}};
    FieldUi special = open_gate(1, 99, words);
    complete(special, {1, 14, 27});
    FieldUi normal = open_gate(2, 99, words);
    complete(normal, {1, 14, 27});
    EXPECT_TRUE(is_special_keyword(1, {1, 14, 27}));
    EXPECT_FALSE(is_special_keyword(2, {1, 14, 27}));
    EXPECT_LT(draw(special, draw_warp_list).dump.size(), draw(normal, draw_warp_list).dump.size());
}


// The weather decides for field types 4, 8, 9 and 10, and not in the same way for each: weather 5
// gives 3 with type 4 but 5 with types 8 and 10. Types 12 and 255 have no element.
TEST(KeywordPanel, ElementMap) {
    const struct {
        std::int32_t field_type;
        std::int32_t weather;
        std::optional<std::uint8_t> element;
    } cases[] = {
        {0, 0, 2},  {3, 9, 2},  {4, 5, 3},  {4, 6, 4},  {5, 0, 1},  {6, 0, 1}, {7, 0, 0},
        {8, 5, 5},  {8, 6, 4},  {9, 3, 3},  {9, 4, 1},  {9, 6, 4},  {10, 3, 3}, {10, 5, 5},
        {10, 6, 4}, {11, 0, 4}, {12, 0, std::nullopt}, {255, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        data::LathrimWordAttrs attrs;
        attrs.field_type = c.field_type;
        attrs.weather = c.weather;
        EXPECT_EQ(keyword_element(attrs), c.element) << c.field_type << " " << c.weather;
    }
}

TEST(KeywordPanel, AttributeGridAndRanks) {
    data::WordRow a{.priority = 1};
    a.attrs.field_type = 4;
    a.attrs.dungeon_size = 0;  // unset
    a.attrs.weather = 2;
    data::WordRow b{.priority = 3};
    b.attrs.field_type = 5;
    b.attrs.dungeon_size = 6;
    data::WordRow c{.priority = 2};
    c.attrs.field_type = 6;
    c.attrs.weather = 1;
    // Rows are the parts; columns 0, 1 and 2 are field type, dungeon size and weather. 255 marks
    // an attribute that is not set: the size 0 of a turns into it, and a null word gives a row
    // full of it.
    const auto grid = word_attribute_grid({&a, &b, nullptr});
    EXPECT_EQ(grid[0], (std::array<std::int32_t, 9>{4, 255, 2, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(grid[1][1], 6);
    EXPECT_EQ(grid[2], (std::array<std::int32_t, 9>{255, 255, 255, 255, 255, 255, 255, 255, 255}));
    // Field type set by all three: ranks by priority; weather by A and C only.
    const auto ranks = attribute_ranks({&a, &b, &c});
    // Rank 0 goes to the highest priority among the words that set the attribute: priorities 1, 3
    // and 2 rank as 2, 0 and 1. For the weather b drops out, so c gets rank 0 and a rank 1.
    EXPECT_EQ(ranks[0][0], std::uint8_t{2});
    EXPECT_EQ(ranks[1][0], std::uint8_t{0});
    EXPECT_EQ(ranks[2][0], std::uint8_t{1});
    EXPECT_EQ(ranks[0][2], std::uint8_t{1});
    EXPECT_EQ(ranks[2][2], std::uint8_t{0});
    EXPECT_FALSE(ranks[1][2]);
    EXPECT_FALSE(ranks[0][1]);  // a Dungeon of 0 sets nothing
}

}  // namespace
}  // namespace ostwend::fieldui
