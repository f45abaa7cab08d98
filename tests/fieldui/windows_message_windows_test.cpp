/*
 * Covers the small windows and dialogs that share the field screen: the fairy message, the
 * confirmation before a special item, the confirmation raised by a snapshot flag, the keyword
 * notice and the confirm box. They work on shared fields of FieldUi such as menu_message,
 * confirm_dialog and menu_mode, so the tests check what each does when another is already up. The
 * first tests step state and read fields and events; the last two draw into layers and look only
 * at whether anything was drawn.
 */
#include "fieldui/windows/message_windows.hpp"

#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/layer_dump.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

namespace ostwend::fieldui {
namespace {

TEST(FairyMessage, OpensOnTheEighthFrameAndAsksToCloseOnTheThirtyFifth) {
    FieldUi ui;
    EXPECT_FALSE(step_fairy_message(ui));
    start_fairy_message(ui);
    // The frames count from 0: 0 to 6 stay hidden, frame 7 is the eighth and starts the fade in,
    // and frame 34 is the thirty-fifth and starts the fade out. That last frame still returns
    // true; only the call after it returns false.
    for (int frame = 0; frame <= 34; ++frame) {
        EXPECT_TRUE(step_fairy_message(ui)) << frame;
        const desktop::MessageWindow& w = ui.windows.menu_message;
        if (frame < 7) {
            EXPECT_EQ(w.text_state, desktop::WINDOW_HIDDEN) << frame;
        } else if (frame < 34) {
            EXPECT_EQ(w.text_state, desktop::WINDOW_FADING_IN) << frame;
        }
    }
    const desktop::MessageWindow& w = ui.windows.menu_message;
    EXPECT_EQ(w.text_state, desktop::WINDOW_FADING_OUT);
    EXPECT_EQ(w.frame_state, desktop::WINDOW_FADING_OUT);
    const std::string line = "The fairy is investigating the map.";
    // Window lines are stored as bytes, so the expected text is converted before comparing.
    EXPECT_EQ(w.lines[0], std::vector<std::uint8_t>(line.begin(), line.end()));
    EXPECT_EQ(w.delay, 10);
    EXPECT_FALSE(step_fairy_message(ui));
}

TEST(ActionConfirm, TheSpecialItemsCodesFirstMatchWins) {
    // Some rows meet two conditions to show which one wins. The first has a banner too but gives
    // 4, not 6, and kind 9 with a treasure gives 5, not 7.
    const struct {
        const char* name;
        std::uint8_t in_field;
        std::optional<std::uint8_t> area_kind;
        bool treasure;
        std::int32_t banner;
        std::uint8_t code;  // 0: the confirmation opens
    } cases[] = {
        {"in town, in battle", 0, 3, false, 1, 4},
        {"no area record", 1, std::nullopt, false, 0, 4},
        {"kind 8", 1, 8, false, 0, 5},
        {"kind 9 with a treasure", 1, 9, true, 0, 5},
        {"treasure", 1, 3, true, 0, 7},
        {"banner", 1, 3, false, 2, 6},
        {"allowed", 1, 3, false, 0, 0},
    };
    // The rules are the same from the menu and from a shortcut, but a refusal is shown
    // differently. The menu opens overlay 0 with the code as its argument, while a shortcut only
    // plays the refusal sound, closes the prompt and leaves the menu mode.
    for (const bool shortcut : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            FieldUi ui;
            ui.in_field = c.in_field;
            ui.area_kind = c.area_kind;
            ui.statue_treasure_pending = c.treasure;
            ui.banner_kind = c.banner;
            if (shortcut) ui.shortcut_label = "Item";
            // The prompt starts out open, so that the shortcut case can show it being closed.
            ui.prompt_window.text_state = 2;
            start_action_confirm(ui, 0x1234, 9);
            if (c.code == 0) {
                EXPECT_EQ(ui.confirm_dialog, 0);
                // This 7 is the code of the confirmation that opened, held in a different field
                // from the refusal codes in the table.
                EXPECT_EQ(ui.confirm_code, 7);
                EXPECT_EQ(ui.confirm_value, 0x1234u);
                EXPECT_EQ(ui.confirm_flag, 9);
                EXPECT_EQ(ui.menu_mode, 3);
            } else if (!shortcut) {
                EXPECT_EQ(ui.overlay, 0);
                EXPECT_EQ(ui.overlay_arg, c.code);
                EXPECT_EQ(ui.menu_mode, 3);
                EXPECT_EQ(ui.confirm_dialog, -1);
            } else {
                EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
                EXPECT_EQ(ui.overlay, 255);
                EXPECT_EQ(ui.menu_mode, 0);
                EXPECT_EQ(ui.menu_mode_next, 1);
                EXPECT_EQ(ui.prompt_window.text_state, 0);
            }
        }
    }
}

TEST(SnapshotConfirm, OpensOncePerRunOfTheFlag) {
    FieldUi ui;
    ui.menu_mode = 2;
    // The same FieldUi runs through all five frames. Flags 1, 1 open dialog 5 with one sound, 0
    // closes it to -1, and 2 starts a new run with a new sound, so any change from zero to nonzero
    // counts.
    const struct {
        std::uint16_t flag;
        std::int32_t dialog;
        std::vector<std::uint32_t> events;
    } frames[] = {{1, 5, {SOUND_FIELD_BLOCKED}}, {1, 5, {}}, {0, -1, {}}, {0, -1, {}}, {2, 5, {SOUND_FIELD_BLOCKED}}};
    for (const auto& f : frames) {
        apply_snapshot_confirm(ui, f.flag);
        EXPECT_EQ(ui.confirm_dialog, f.dialog);
        // Draining after each frame keeps the expected events limited to that frame.
        EXPECT_EQ(drain_ui_events(ui), f.events);
    }
    EXPECT_EQ(ui.menu_mode, 3);
    EXPECT_EQ(ui.menu_mode_next, 1);
    EXPECT_EQ(ui.hud_alpha, -24);
    // Another pending confirmation is not replaced by a snapshot that clears the flag.
    ui.confirm_dialog = 1;
    // Flag 0 takes back only dialog 5, the one the snapshot itself opened.
    apply_snapshot_confirm(ui, 0);
    EXPECT_EQ(ui.confirm_dialog, 1);
}

const WindowSkins& message_skins() {
    // Built once on the first call and kept for the rest of the run, so the returned reference
    // stays valid for the tests that draw.
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_message_windows", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

TEST(KeywordNoticeWindow, DrawnOnlyWhenNothingElseIsUp) {
    const struct {
        const char* name;
        void (*set)(FieldUi&);
        bool drawn;
    } cases[] = {
        {"alone", [](FieldUi&) {}, true},
        {"menu", [](FieldUi& ui) { ui.menu_mode = 1; }, false},
        {"list page", [](FieldUi& ui) { ui.list_page = 3; }, false},
        {"gate", [](FieldUi& ui) { ui.gate_list_open = 2; }, false},
        {"menu message", [](FieldUi& ui) { ui.windows.menu_message.frame_state = 2; }, false},
        {"pending notice", [](FieldUi& ui) { ui.field_notices.queue.push_back({}); }, false},
        {"statue", [](FieldUi& ui) { ui.idol_state = IdolWindow{}; }, false},
        {"pond", [](FieldUi& ui) { ui.windows.pond = true; }, false},
        {"choice", [](FieldUi& ui) { ui.choice_message = desktop::MessageWindow{}; }, false},
        {"closed window", [](FieldUi& ui) { ui.keyword_window.text_state = 0; }, false},
    };
    for (const auto& c : cases) {
        FieldUi ui;
        desktop::MessageLines lines;
        lines[0] = std::vector<std::uint8_t>{'M', 'i', 's', 't'};
        // The window is opened before the case is applied, so the last row can close it again and
        // each other row differs from the drawn one by a single change.
        desktop::open_confirm_window(ui.keyword_window, lines, desktop::default_name_substitution());
        c.set(ui);
        desktop::Layers layers;
        draw_message_window(ui, message_skins(), layers);
        // An empty dump means that nothing was drawn; what the window looks like is not checked
        // here.
        EXPECT_EQ(!support::dump_layers(layers).empty(), c.drawn) << c.name;
    }
}

TEST(ConfirmDialog, PendingKindsHoldTheChainWhateverTheyDraw) {
    FieldUi ui;
    desktop::Layers layers;
    // A fresh FieldUi has no dialog pending, so the call returns false and lets the caller go on
    // to other windows.
    EXPECT_FALSE(draw_confirm_dialog(ui, message_skins(), layers));
    for (const std::int32_t kind : {0, 1, 2, 5}) {
        ui.confirm_dialog = kind;
        ui.confirm_alpha = 128;
        desktop::Layers drawn;
        // The result tells whether a dialog is pending, not whether it drew. Kinds 0 and 5 return
        // true with empty layers, so a caller must not read true as a sign that something is
        // visible.
        EXPECT_TRUE(draw_confirm_dialog(ui, message_skins(), drawn)) << kind;
        // Only kinds 1 and 2 draw the OK and Cancel box; kind 0's question needs its page.
        EXPECT_EQ(!support::dump_layers(drawn).empty(), kind == 1 || kind == 2) << kind;
    }
}

}  // namespace
}  // namespace ostwend::fieldui
