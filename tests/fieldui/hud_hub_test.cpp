/*
 * Pins down which drawers draw_field_ui calls, and in what order, for many states of the FieldUi.
 * Recorder supplies stub drawers that log their names, and a stub that reports it drew ends the
 * frame at that point in the cases tested here. CountingNumbers watches the one step that is not a
 * drawer. Later tests run several frames on one FieldUi, since the target label's alpha is kept
 * there between calls. The rest covers how settings are clamped and applied to a FieldUiHost, and
 * the wording of experience lines and bonus effects.
 */
#include "fieldui/hud/hub.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// Drawers that record their names in call order; the ones named in `drawing` report that they drew.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::string> drawing;

    // Logs before answering, so a window that was asked but stayed closed still appears in the
    // calls.
    bool draws(const std::string& name) {
        calls.push_back(name);
        return std::find(drawing.begin(), drawing.end(), name) != drawing.end();
    }

    // The stubs capture this, so the Recorder must stay in place and outlive the drawers it hands
    // out. Names are captured by value because the inner lambdas live on after this method
    // returns.
    FieldUiDrawers drawers() {
        FieldUiDrawers d;
        const auto plain = [this](std::string name) {
            return [this, name](FieldUi&, desktop::Layers&) { calls.push_back(name); };
        };
        const auto maybe = [this](std::string name) {
            return [this, name](FieldUi&, desktop::Layers&) { return draws(name); };
        };
        d.notification_menu = plain("notification menu");
        d.chat_entry_line = plain("chat entry");
        d.message_window = plain("message window");
        d.party_member_slot = [this](FieldUi&, const HudMember& m, std::uint64_t, float x, std::int32_t,
                                     const SlotStyle&, desktop::Layers&) {
            calls.push_back("slot " + m.name + " at " + std::to_string(static_cast<int>(x)));
        };
        d.member_disconnected = [this](FieldUi&, desktop::Layers&, float x, float y, std::int32_t) {
            calls.push_back("disconnected at " + std::to_string(static_cast<int>(x)) + "," +
                            std::to_string(static_cast<int>(y)));
        };
        d.chat_log = [this](FieldUi&, desktop::Layers&, const HudBounds&) { calls.push_back("chat log"); };
        d.trade_window = maybe("trade");
        d.interaction_menu = maybe("interaction");
        d.choice_message = maybe("choice");
        d.shop_window = maybe("shop");
        d.shop_caption = plain("shop caption");
        d.place_caption = plain("place caption");
        d.idol_window = maybe("idol");
        d.pond_window = maybe("pond");
        d.target_panel = [this](FieldUi&, desktop::Layers&, float) { calls.push_back("target panel"); };
        // to_string writes six decimals, 0.500000 for a half, and the first four characters make
        // the 0.50 seen in the expected lists.
        d.target_label = [this](FieldUi&, desktop::Layers&, std::int32_t, float scale) {
            calls.push_back("target label " + std::to_string(scale).substr(0, 4));
        };
        d.field_status_hud = plain("status hud");
        d.confirm_dialog = maybe("confirm");
        d.discard_dialog = maybe("discard");
        d.menu_message = plain("menu message");
        d.personal_page = plain("personal page");
        d.list_message = plain("list message");
        d.gate_out_choice = plain("gate out");
        d.gate_prompt = plain("gate prompt");
        d.warp_list = plain("warp list");
        d.shortcut_palette = plain("shortcuts");
        d.pending_requests_notice = plain("pending requests");
        d.loot_rule_window = maybe("loot rule");
        d.party_panel = plain("party panel");
        d.selected_name = plain("selected name");
        d.member_addresses = plain("member addresses");
        d.menu_help_line = plain("help line");
        d.inventory_tools = maybe("inventory tools");
        d.stat_description = plain("stat description");
        return d;
    }
};

// Shows by its count whether the hub reached the number step, which leaves no name in the
// Recorder's list.
class CountingNumbers final : public FieldNumbers {
public:
    bool draw_number_glyphs(desktop::Layers&, float) override {
        ++calls;
        return true;
    }
    int calls = 0;
};

// The least state that gets past the hub's first step, as a frame without window_skins stops after
// the notification menu. No party members are set, so the player's own slot is drawn, at x 0.
FieldUi skinned_ui() {
    FieldUi ui;
    ui.window_skins.emplace();
    ui.player_slot = HudMember{.name = "Wren"};
    return ui;
}

using Calls = std::vector<std::string>;

const Calls FRAME_START{"notification menu", "chat entry", "message window", "slot Wren at 0", "chat log"};
// The chain stops at the first window that drew: with the shop open, the calls end at "shop" and
// its caption is not reached. The pond comes last, so an open pond leaves this list whole and cuts
// off only what would follow.
const Calls CHAIN{"trade", "interaction", "choice", "shop", "shop caption", "place caption", "idol", "pond"};

Calls joined(std::initializer_list<Calls> parts) {
    Calls all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(FieldUiHub, DrawsTheChainInTheGamesOrderPerOpenWindow) {
    // Gives every lambda the same std::function type, which the table's open member needs.
    const auto set = [](auto fn) { return std::function<void(FieldUi&)>(fn); };
    const struct {
        const char* name;
        std::function<void(FieldUi&)> open;
        Calls drawing;
        Calls calls;
        int numbers;
    } cases[] = {
        {"nothing open, town", set([](FieldUi&) {}), {},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "loot rule", "shortcuts", "pending requests"}}), 0},
        {"nothing open, field", set([](FieldUi& ui) { ui.in_field = 1; }), {},
         joined({FRAME_START, CHAIN, {"status hud", "confirm", "discard", "loot rule", "shortcuts",
                                      "pending requests"}}), 1},
        {"trade window", set([](FieldUi& ui) { ui.in_field = 1; }), {"trade"},
         joined({FRAME_START, {"trade"}}), 0},
        {"shop window", set([](FieldUi&) {}), {"shop"},
         joined({FRAME_START, {"trade", "interaction", "choice", "shop"}}), 0},
        {"pond window: no banner, target or status", set([](FieldUi& ui) {
             // Being in the field would normally bring the status hud and one round of numbers;
             // their absence shows that the pond ended the frame first.
             ui.in_field = 1;
             ui.target = TargetMarker{};
         }), {"pond"}, joined({FRAME_START, CHAIN}), 0},
        {"confirm dialog", set([](FieldUi&) {}), {"confirm"}, joined({FRAME_START, CHAIN, {"confirm"}}), 0},
        {"message shown", set([](FieldUi& ui) { ui.windows.menu_message.text_state = 1; }), {},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "loot rule", "menu message"}}), 0},
        {"loot rule window", set([](FieldUi&) {}), {"loot rule"},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "loot rule"}}), 0},
        {"personal page", set([](FieldUi& ui) {
             // This state adds the stat description after the page, while page 8 below goes
             // without it. In both, the page takes the place of the loot rule, shortcuts and
             // pending requests.
             ui.personal_page = 2;
             ui.menu_mode = 1;
         }), {}, joined({FRAME_START, CHAIN, {"confirm", "discard", "inventory tools", "personal page",
                                              "stat description"}}), 0},
        {"personal page 8", set([](FieldUi& ui) { ui.personal_page = 8; }), {},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "inventory tools", "personal page"}}), 0},
        {"inventory tools", set([](FieldUi& ui) { ui.personal_page = 3; }), {"inventory tools"},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "inventory tools"}}), 0},
        {"personal page under a message", set([](FieldUi& ui) {
             // The menu message comes before the page's drawers and the list message after them.
             ui.personal_page = 3;
             ui.menu_mode = 2;
             ui.windows.menu_message.frame_state = 2;
             ui.list_page = 4;
         }), {}, joined({FRAME_START, CHAIN, {"confirm", "discard", "menu message", "inventory tools",
                                              "personal page", "list message"}}), 0},
        {"overlay 0", set([](FieldUi& ui) {
             // Message text is set, yet the menu message is not called, and the inventory tools
             // are passed over although a personal page is open.
             ui.overlay = 0;
             ui.menu_mode = 1;
             ui.personal_page = 1;
             ui.windows.menu_message.text_state = 2;
         }), {}, joined({FRAME_START, CHAIN, {"confirm", "discard", "personal page", "list message"}}), 0},
        {"gate out choice", set([](FieldUi& ui) {
             // The menu message follows the choice although no message state is set, and being in
             // the field brings neither the status hud nor numbers here.
             ui.gate_out_choice = 1;
             ui.in_field = 1;
         }), {}, joined({FRAME_START, CHAIN, {"confirm", "discard", "gate out", "menu message"}}), 0},
        {"gate list", set([](FieldUi& ui) { ui.gate_list_open = 2; }), {},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "warp list"}}), 0},
        {"gate prompt", set([](FieldUi& ui) { ui.windows.gate_prompt_fade = 40; }), {},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "gate prompt", "loot rule", "shortcuts",
                                      "pending requests"}}), 0},
        {"friendly target behind a talk", set([](FieldUi& ui) {
             // Differs from "friendly target at rest" only in talk_sequence, and loses only the
             // target label; the status hud and the numbers stay.
             ui.in_field = 1;
             ui.target = TargetMarker{.friendly_kind = 1};
             ui.windows.talk_sequence = true;
         }), {}, joined({FRAME_START, CHAIN, {"status hud", "confirm", "discard", "loot rule", "shortcuts",
                                              "pending requests"}}), 1},
        {"target selection in the field", set([](FieldUi& ui) {
             // In the field the panel and label come before the two dialogs, and the status hud
             // and numbers drop out. The town case has no panel and calls the label after the
             // dialogs. Both use a scale of 0.50, against 1.00 for a friendly target at rest.
             ui.in_field = 1;
             ui.menu_mode = 1;
             ui.action.kind = 1;
             ui.target = TargetMarker{};
             ui.target_expanded = 1;
         }), {}, joined({FRAME_START, CHAIN, {"target panel", "target label 0.50", "confirm", "discard",
                                              "party panel", "selected name"}}), 0},
        {"target selection in the town", set([](FieldUi& ui) {
             ui.menu_mode = 1;
             ui.action.kind = 1;
             ui.target = TargetMarker{};
         }), {}, joined({FRAME_START, CHAIN, {"confirm", "discard", "target label 0.50", "party panel",
                                              "selected name"}}), 0},
        {"shortcut drives the action", set([](FieldUi& ui) {
             // Only the shortcuts follow the dialogs here. The party panel and selected name of
             // target selection are absent, and so are the member addresses and help line that
             // menu_mode 1 brings by itself.
             ui.menu_mode = 1;
             ui.action.kind = 2 + 2;
             ui.shortcut_label = "Fire";
         }), {}, joined({FRAME_START, CHAIN, {"confirm", "discard", "shortcuts"}}), 0},
        {"member addresses", set([](FieldUi& ui) { ui.menu_mode = 1; }), {},
         joined({FRAME_START, CHAIN, {"confirm", "discard", "member addresses", "help line"}}), 0},
        {"friendly target at rest", set([](FieldUi& ui) {
             ui.in_field = 1;
             ui.target = TargetMarker{.friendly_kind = 1};
         }), {}, joined({FRAME_START, CHAIN, {"target label 1.00", "status hud", "confirm", "discard", "loot rule",
                                              "shortcuts", "pending requests"}}), 1},
        {"friendly target while a banner shows", set([](FieldUi& ui) {
             ui.in_field = 1;
             ui.banner_kind = 2;
             ui.target = TargetMarker{.friendly_kind = 1};
         }), {}, joined({FRAME_START, CHAIN, {"status hud", "confirm", "discard", "loot rule", "shortcuts",
                                              "pending requests"}}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.drawing = c.drawing;
        // A new ui for each case, because the hub writes to it while drawing and one case's label
        // alpha would leak into the next.
        FieldUi ui = skinned_ui();
        c.open(ui);
        desktop::Layers layers;
        CountingNumbers numbers;
        draw_field_ui(ui, layers, recorder.drawers(), &numbers);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(numbers.calls, c.numbers);
    }
}

TEST(FieldUiHub, WithoutSkinsOnlyTheNotificationMenuDraws) {
    Recorder recorder;
    FieldUi ui;
    // Set so that the missing skins, and not a missing player, explain why no slot is drawn.
    ui.player_slot = HudMember{.name = "Wren"};
    desktop::Layers layers;
    draw_field_ui(ui, layers, recorder.drawers(), nullptr);
    EXPECT_EQ(recorder.calls, Calls{"notification menu"});
    draw_field_ui(ui, layers, FieldUiDrawers{}, nullptr);  // empty drawers draw nothing and do not fail
}

TEST(FieldUiHub, PartySlotsStandSideBySideAndGreyTheOffline) {
    Recorder recorder;
    FieldUi ui = skinned_ui();
    ui.hud_members = {HudMember{.name = "Ash"}, HudMember{.name = "Birch"}};
    // Roster entries go with the members by position, so Birch, the second, is the one offline.
    ui.party_roster = std::vector<RosterMember>{{.online = 1}, {.online = 0}};
    ui.slot_styles[1].offset_y = -6;
    desktop::Layers layers;
    draw_field_ui(ui, layers, recorder.drawers(), nullptr);
    // Slots stand 170 apart, and the disconnected mark comes before the slot it belongs to. It
    // follows that slot's offset: 352 - 6 = 346. Ash at 0 also shows that party members replace
    // the player's own slot.
    const Calls expected{"slot Ash at 0", "disconnected at 170,346", "slot Birch at 170"};
    // The notification menu, chat entry and message window take the first three places, so slots
    // start at index 3. With hud_alpha at 0 there are none, and the chat log moves up to that
    // index.
    EXPECT_EQ(Calls(recorder.calls.begin() + 3, recorder.calls.begin() + 6), expected);

    ui.hud_alpha = 0;
    recorder.calls.clear();
    draw_field_ui(ui, layers, recorder.drawers(), nullptr);
    EXPECT_EQ(recorder.calls[3], "chat log");
}

TEST(FieldUiHub, TargetLabelFadesInAndOut) {
    Recorder recorder;
    FieldUi ui = skinned_ui();
    ui.target = TargetMarker{};
    ui.target_expanded = 1;
    std::vector<std::int32_t> seen;
    desktop::Layers layers;
    for (int i = 0; i < 7; ++i) {
        draw_field_ui(ui, layers, recorder.drawers(), nullptr);
        seen.push_back(ui.target_label_alpha);
    }
    // The alpha climbs by 24 a frame, and the sixth step, 120 + 24 = 144, is held at 128.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{24, 48, 72, 96, 120, 128, 128}));
    ui.target_expanded = 0;
    seen.clear();
    for (int i = 0; i < 5; ++i) {
        draw_field_ui(ui, layers, recorder.drawers(), nullptr);
        seen.push_back(ui.target_label_alpha);
    }
    // Fading out is quicker, 28 a frame, and the last step, 16 - 28, is held at 0.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{100, 72, 44, 16, 0}));
    ui.target_expanded = 1;
    draw_field_ui(ui, layers, recorder.drawers(), nullptr);
    ui.target.reset();
    draw_field_ui(ui, layers, recorder.drawers(), nullptr);
    // The frame before the reset had lifted the alpha to 24; with no target it is 0 one frame
    // later.
    EXPECT_EQ(ui.target_label_alpha, 0);
}

TEST(FieldUiSettings, ScalesClampAndTheHostKeepsTheMinimapScale) {
    // Finite scales are held between 0.5 and 1. Values that are not finite go to 0.5, plus
    // infinity included, where an ordinary clamp would turn it into 1.
    const struct {
        float given;
        float held;
    } cases[] = {{NAN, 0.5f}, {INFINITY, 0.5f}, {-INFINITY, 0.5f}, {2.0f, 1.0f}, {0.2f, 0.5f}, {0.75f, 0.75f}};
    for (const auto& c : cases) {
        const HudScales s = clamp_hud_scales(HudScales{c.given, c.given, c.given, c.given, c.given, c.given, c.given});
        EXPECT_EQ(s, (HudScales{c.held, c.held, c.held, c.held, c.held, c.held, c.held})) << c.given;
    }
    FieldUiHost host;
    // The skin option is stored in window_skins->flag, so skins must exist to receive it. The
    // pending entry below is there so that its removal can be seen.
    host.ui.window_skins.emplace();
    host.pending.push_back({"waiting"});
    FieldUiSettings settings;
    settings.scales.minimap = 0.7f;
    settings.scales.menu = 3.0f;
    settings.skin_option = 1;
    settings.wide_marker = 1;
    settings.host_value = 77;
    settings.chat.font_size = 99;
    apply_field_ui_settings(host, settings);
    EXPECT_EQ(host.minimap_scale, 0.7f);
    EXPECT_EQ(host.ui.hud_scales.menu, 1.0f);
    EXPECT_EQ(host.ui.window_skins->flag, 1);
    EXPECT_EQ(host.ui.wide_marker, 1);
    EXPECT_EQ(host.host_value, 77u);
    EXPECT_EQ(host.ui.chat_log.layout.font_size, 14);
    EXPECT_TRUE(host.pending.empty());
}

TEST(FieldUiSettings, FilteringSystemLinesKeepsTheScrollInRange) {
    FieldUiHost host;
    ChatLog& log = host.ui.chat_log;
    log.tab = ChatTab::System;
    log.layout.system_tab = true;
    // The wrap layout, the current layout and the chat settings applied below all agree, so a
    // change of layout plays no part in the result.
    log.wrap_layout = log.layout;
    log.page_rows = 4;
    for (int i = 0; i < 10; ++i) post_item_notice(log, "Potion", 1);
    for (int i = 0; i < 6; ++i) post_system_notice(log, "notice");
    // Ten item lines and six notices make 16, and with 4 rows to a page the bottom is at 16 - 4 =
    // 12.
    log.scroll = 12.0f;
    FieldUiSettings settings;
    settings.chat = log.layout;
    settings.routing[6] = 1;
    apply_field_ui_settings(host, settings);
    EXPECT_TRUE(log.filter_system);
    // Only the six system notices are left to show, so the bottom is now 6 - 4 = 2 and the old 12
    // would lie past the end. The animation is put at the same place and stopped, so the view does
    // not glide there from the old position.
    EXPECT_EQ(log.scroll, 2.0f);
    EXPECT_EQ(log.scroll_animation.displayed, 2.0f);
    EXPECT_EQ(log.scroll_animation.target, 2.0f);
    EXPECT_FALSE(log.scroll_animation.start);
}

TEST(FieldUiSettings, ExperienceLinesGoToTheSystemTab) {
    FieldUi ui;
    // Earning nothing posts no line, which is why the next call's line is found at index 0.
    post_exp_earned(ui, 0);
    EXPECT_TRUE(ui.chat_log.lines.empty());
    post_exp_earned(ui, 1250);
    ASSERT_EQ(ui.chat_log.lines.size(), 1u);
    EXPECT_EQ(ui.chat_log.lines[0].text, "You earned 1250 EXP.");
    EXPECT_EQ(ui.chat_log.lines[0].kind, ChatLineKind::System);
    EXPECT_EQ(ui.chat_log.lines[0].sender, "");
}

}  // namespace

namespace ostwend::fieldui {
namespace {

TEST(BonusEffectText, KindOneTakesTheEffectsTextsOtherKindsKeepTheCurrentPair) {
    // Unlike any text expected for kind 1 below, so a pair merely handed back cannot pass for one
    // that was looked up.
    const BonusEffectLine current{"Attack", "Physical attack power."};
    struct Case {
        std::uint32_t kind;
        std::uint32_t index;
        BonusEffectLine want;
    };
    const Case cases[] = {
        {1, 0, {"Life Drain", "Bonus combat effect. Drain HP from opponent."}},
        {1, 2, {"Critical Strike", "Bonus combat effect. Chance to deal 2x Damage."}},
        {1, 4, {"Null Damage", "Bonus combat effect. Chance to null damage."}},
        {0, 3, current},
        {2, 9, current},  // other kinds never read the index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " index " << c.index);
        EXPECT_EQ(bonus_effect_text(c.kind, c.index, current), c.want);
    }
    // 5 is the first index past the end. EXPECT_DEATH runs the call in a child process and matches
    // its error output, so the test program itself carries on.
    EXPECT_DEATH(bonus_effect_text(1, 5, current), "bonus effect index must be 0 to 4");
}

}  // namespace
}  // namespace ostwend::fieldui
