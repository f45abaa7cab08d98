// The file selection screen's picture over the synthetic disc's selector scene: which panels and texts each
// mode shows, the backdrop and the slot's texts with and without a character, the countdown's greyed confirm,
// the fades after a mode ends, the preview between the backdrop and the dialog, and the panels' glyph sheets
// merged into one list.

#include "client/frontend/file_selection.hpp"

#include "support/avatar_archive.hpp"
#include "support/selector_scene.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::client {
namespace file_selection_draw_test {

// The drawing reads only the name, the level and the class; no preview is built for it.
const SlotCharacter HERO{.name = "Ardent", .appearance = {2, 0, 4, 0}, .level = 7};

SelectorScene selector_scene(const std::string& dir, const support::SelectorMembers& extra = {}) {
    return support::selector_scene(support::selector_archive(dir, extra));
}

/// A primitive with its glyph sheet's pixels in place of the sheet's id, so that the same text drawn in two
/// lists compares equal.
struct DrawnPrim {
    draw::Prim prim;
    std::vector<std::uint8_t> sheet;
    friend bool operator==(const DrawnPrim&, const DrawnPrim&) = default;
};

std::vector<DrawnPrim> drawn_prims(const draw::DrawList& list) {
    std::map<std::uint32_t, const draw::DrawTexture*> sheets;
    for (const draw::DrawTexture& t : list.textures) sheets[t.id] = &t;
    std::vector<DrawnPrim> out;
    for (const draw::Cmd& cmd : list.cmds) {
        const auto* prim = std::get_if<draw::Prim>(&cmd);
        if (!prim) continue;
        DrawnPrim drawn{.prim = *prim, .sheet = {}};
        if (prim->state.texture)
            if (const auto* g = std::get_if<draw::GeneratedTexture>(&*prim->state.texture)) {
                const auto found = sheets.find(g->id);
                if (found != sheets.end()) drawn.sheet = found->second->pixels;
                drawn.prim.state.texture.reset();
            }
        out.push_back(std::move(drawn));
    }
    return out;
}

/// The primitives of one label drawn alone.
std::vector<DrawnPrim> label(const SelectorScene& scene, std::string_view text, float x, float y,
                             std::uint8_t alpha = 128, SelectorRgb colour = {128, 128, 128}) {
    desktop::Layers layers;
    layers.scene_view = desktop::default_scene_view();
    draw_selector_label(scene, layers, text, x, y, alpha, colour);
    return drawn_prims(desktop::finish_layers(std::move(layers)));
}

/// Where the label's primitives stand in the list, in one run; none when they are not there.
std::optional<std::size_t> find_label(const std::vector<DrawnPrim>& list, const std::vector<DrawnPrim>& wanted) {
    if (wanted.empty()) return std::nullopt;
    const auto at = std::search(list.begin(), list.end(), wanted.begin(), wanted.end());
    if (at == list.end()) return std::nullopt;
    return static_cast<std::size_t>(at - list.begin());
}

/// The screen after `steps` steps in the mode, so that its panels have faded fully in.
draw::DrawList settled(SelectorScene& scene, std::uint8_t slot, fieldui::SlotState mode, const SlotCharacter* record,
                       int steps = 6) {
    draw::DrawList list;
    for (int i = 0; i < steps; ++i) list = file_selection_screen(scene, slot, mode, 1, 0, record);
    return list;
}

std::optional<std::array<std::uint8_t, 4>> backdrop_top(const draw::DrawList& list) {
    for (const draw::Cmd& cmd : list.cmds)
        if (const auto* prim = std::get_if<draw::Prim>(&cmd);
            prim && prim->kind == draw::PrimKind::TriangleStrip && prim->gouraud && !prim->state.texture)
            return prim->vertices.data()[0].rgba;
    return std::nullopt;
}

TEST(FileSelectionDraw, EachModeShowsItsDialogAndChoices) {
    SelectorScene scene = selector_scene("file_selection_modes");
    const auto start_label = label(scene, "Start", 228, 176);
    const auto confirm_label = label(scene, "Confirm", 221, 218);
    const auto cancel_label = label(scene, "Cancel", 221, 238);
    const struct {
        fieldui::SlotState mode;
        const SlotCharacter* record;
        std::string message;  // empty: none
        bool start_delete;
        bool confirm_cancel;
    } cases[] = {
        {fieldui::SlotState::Choosing, &HERO, "", false, false},
        {fieldui::SlotState::CreateQuestion, nullptr, "Create a new character?", false, true},
        {fieldui::SlotState::StartOrDelete, &HERO, "", true, false},
        {fieldui::SlotState::StartQuestion, &HERO, "Ardent: Start this character?", false, true},
        {fieldui::SlotState::DeleteQuestion, &HERO, "Ardent: Delete this character?", false, true},
        {fieldui::SlotState::DeleteCountdown, &HERO, "Are you sure you want to delete your character?", false, true},
        {fieldui::SlotState::DeleteAccepted, &HERO, "", false, false},
        {fieldui::SlotState::StartChosen, &HERO, "", false, false},
        {fieldui::SlotState::DeleteRequested, &HERO, "", false, false},
        {fieldui::SlotState::LeaveQuestion, &HERO, "Return to the desktop?", false, true},
        // Without a record the questions about a character have nothing to ask: the window opens empty.
        {fieldui::SlotState::StartQuestion, nullptr, "", false, true},
        {fieldui::SlotState::DeleteQuestion, nullptr, "", false, true},
    };
    const std::vector<std::string> every_message{"Create a new character?", "Ardent: Start this character?",
                                                 "Ardent: Delete this character?", "Return to the desktop?"};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        reset_selector_scene(scene);
        const std::vector<DrawnPrim> list = drawn_prims(settled(scene, 1, c.mode, c.record));
        const bool wide = c.mode == fieldui::SlotState::DeleteCountdown;
        if (!c.message.empty())
            EXPECT_TRUE(find_label(list, label(scene, c.message, wide ? 88 : 102, 136)));
        for (const std::string& other : every_message)
            if (other != c.message) EXPECT_FALSE(find_label(list, label(scene, other, 102, 136))) << other;
        EXPECT_EQ(find_label(list, start_label).has_value(), c.start_delete);
        EXPECT_EQ(find_label(list, label(scene, "Delete", 228, 196)).has_value(), c.start_delete);
        EXPECT_EQ(find_label(list, cancel_label).has_value(), c.confirm_cancel);
        if (!wide) EXPECT_EQ(find_label(list, confirm_label).has_value(), c.confirm_cancel);
    }
}

TEST(FileSelectionDraw, TheSlotsTextsAndBackdropFollowItsCharacter) {
    SelectorScene scene = selector_scene("file_selection_texts");
    const struct {
        const char* name;
        std::uint8_t slot;
        const SlotCharacter* record;
        std::array<std::string, 4> texts;  // the slot's name, then the name, level and class values
        std::array<std::uint8_t, 4> top;
    } cases[] = {
        {"a character in the last slot", 2, &HERO, {"Ardent", "Ardent", "7", "Class 2"}, {8, 8, 192, 96}},
        {"an empty first slot", 0, nullptr, {"Unused", "----", "----", "----"}, {8, 8, 8, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_selector_scene(scene);
        const draw::DrawList drawn = settled(scene, c.slot, fieldui::SlotState::Choosing, c.record);
        const std::vector<DrawnPrim> list = drawn_prims(drawn);
        // The slot's name rides on its open tab, one cell further right per slot.
        EXPECT_TRUE(find_label(list, label(scene, c.texts[0], static_cast<float>(74 + 14 * (c.slot + 2)), 56)));
        const std::array<std::string_view, 3> labels{"Name", "Level", "Class"};
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const auto y = static_cast<float>(124 + 20 * i);
            EXPECT_TRUE(find_label(list, label(scene, labels[i], 250, y))) << labels[i];
            EXPECT_TRUE(find_label(list, label(scene, c.texts[i + 1], 306, y))) << c.texts[i + 1];
        }
        EXPECT_EQ(backdrop_top(drawn), c.top);
    }
}

TEST(FileSelectionDraw, TheSecondDeleteQuestionGreysConfirmUntilTheCountdownEnds) {
    SelectorScene scene = selector_scene("file_selection_countdown");
    for (const std::uint8_t seconds : {10, 1, 0}) {
        SCOPED_TRACE(static_cast<int>(seconds));
        scene.countdown = seconds;
        const std::vector<DrawnPrim> list = drawn_prims(settled(scene, 1, fieldui::SlotState::DeleteCountdown, &HERO));
        EXPECT_TRUE(find_label(list, label(scene, fmt::format("Deletion available in {}s", seconds), 88, 156, 128,
                                           {128, 76, 76})));
        const SelectorRgb confirm = seconds != 0 ? SelectorRgb{56, 56, 56} : SelectorRgb{128, 128, 128};
        EXPECT_TRUE(find_label(list, label(scene, "Confirm", 221, 218, 128, confirm)));
        EXPECT_TRUE(find_label(list, label(scene, "Cancel", 221, 238)));
    }
}

TEST(FileSelectionDraw, AClosedQuestionFadesOutOverFourStepsThenIsGone) {
    SelectorScene scene = selector_scene("file_selection_fade");
    settled(scene, 1, fieldui::SlotState::LeaveQuestion, &HERO);
    for (const std::uint8_t alpha : {100, 72, 44, 16, 0}) {
        SCOPED_TRACE(static_cast<int>(alpha));
        const std::vector<DrawnPrim> list =
            drawn_prims(file_selection_screen(scene, 1, fieldui::SlotState::Choosing, 1, 0, &HERO));
        EXPECT_EQ(scene.fade[1], alpha);
        // The windows fade with their labels; the message is the mode's, so it is gone at once.
        EXPECT_FALSE(find_label(list, label(scene, "Return to the desktop?", 102, 136, alpha)));
        EXPECT_EQ(find_label(list, label(scene, "Cancel", 221, 238, alpha)).has_value(), alpha != 0);
        EXPECT_EQ(find_label(list, label(scene, "Confirm", 221, 218, alpha)).has_value(), alpha != 0);
    }
    EXPECT_FALSE(find_label(drawn_prims(file_selection_screen(scene, 1, fieldui::SlotState::Choosing, 1, 0, &HERO)),
                            label(scene, "Cancel", 221, 238, 16)));
}

TEST(FileSelectionDraw, EveryGlyphSheetOfThePanelsIsTheListsOwn) {
    SelectorScene scene = selector_scene("file_selection_sheets");
    scene.countdown = 4;
    const draw::DrawList list = settled(scene, 0, fieldui::SlotState::DeleteCountdown, &HERO);
    // Slot name, six information texts, the message and countdown, Confirm and Cancel.
    ASSERT_EQ(list.textures.size(), 11u);
    for (std::size_t i = 0; i < list.textures.size(); ++i) EXPECT_EQ(list.textures[i].id, i);
    std::vector<bool> used(list.textures.size());
    for (const draw::Cmd& cmd : list.cmds)
        if (const auto* prim = std::get_if<draw::Prim>(&cmd); prim && prim->state.texture)
            if (const auto* g = std::get_if<draw::GeneratedTexture>(&*prim->state.texture)) {
                ASSERT_LT(g->id, used.size());
                used[g->id] = true;
            }
    EXPECT_EQ(std::count(used.begin(), used.end(), true), static_cast<std::ptrdiff_t>(used.size()));
}

TEST(FileSelectionDraw, AShownPreviewStandsOnTheBackdropUnderTheDialog) {
    // Class 0, colour 0, body code 4, model 0: "ct1eb_rd" with "cwdhsw02" and its idle clip.
    const SlotCharacter knight{.name = "Ardent", .appearance = {0, 0, 4, 0}, .level = 3};
    SelectorScene scene = selector_scene(
        "file_selection_preview",
        support::avatar_members({{.model = "ct1eb_rd", .clips = {"ANM_ct1enut2"}, .weapon = "cwdhsw02"}}));
    // The avatar's models are the clipped ones; the background's are not.
    const auto models_of = [](const draw::DrawList& list) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < list.cmds.size(); ++i)
            if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&list.cmds[i]);
                model && (*model)->clip_box != std::array<std::uint16_t, 4>{})
                at.push_back(i);
        return at;
    };
    // The disc's camera looks at the preview's stand; the synthetic scene has none, so one that looks down +z.
    scene.camera_clip.camera = desktop::Camera{.view = data::native_identity_matrix()};
    // Built, then shown from the next step.
    ASSERT_TRUE(build_selector_preview(scene, 1, &knight));
    EXPECT_TRUE(models_of(file_selection_screen(scene, 1, fieldui::SlotState::LeaveQuestion, 1, 0, &knight)).empty());
    ASSERT_TRUE(build_selector_preview(scene, 1, &knight));
    draw::DrawList list = settled(scene, 1, fieldui::SlotState::LeaveQuestion, &knight);
    const std::vector<std::size_t> models = models_of(list);
    ASSERT_FALSE(models.empty());
    for (const std::size_t i : models) {
        const draw::ModelDraw& model = *std::get<draw::Box<draw::ModelDraw>>(list.cmds[i]);
        EXPECT_EQ(model.clip_box, (std::array<std::uint16_t, 4>{96, 235, 103, 370}));
    }
    // Above the backdrop and the slot's texts, below the dialog.
    std::size_t backdrop = list.cmds.size();
    for (std::size_t i = 0; i < list.cmds.size(); ++i)
        if (const auto* prim = std::get_if<draw::Prim>(&list.cmds[i]); prim && prim->gouraud && !prim->state.texture)
            backdrop = std::min(backdrop, i);
    const std::vector<DrawnPrim> prims = drawn_prims(list);
    const auto name = find_label(prims, label(scene, "Level", 250, 144));
    const auto question = find_label(prims, label(scene, "Return to the desktop?", 102, 136));
    ASSERT_TRUE(name && question);
    // Primitive positions to command positions: models are the only other commands.
    const auto command_of = [&](std::size_t prim_index) {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < list.cmds.size(); ++i)
            if (std::holds_alternative<draw::Prim>(list.cmds[i]) && seen++ == prim_index) return i;
        return list.cmds.size();
    };
    EXPECT_LT(command_of(*name), backdrop);
    EXPECT_LT(backdrop, models.front());
    EXPECT_LT(models.back(), command_of(*question));
    // An empty slot drops the preview and its models.
    ASSERT_TRUE(build_selector_preview(scene, 1, nullptr));
    EXPECT_TRUE(models_of(file_selection_screen(scene, 1, fieldui::SlotState::Choosing, 1, 0, nullptr)).empty());
}

}  // namespace file_selection_draw_test
}  // namespace ostwend::client
