/*
 * Follows a notice from its kind byte to the message window. notice_kind accepts or refuses the
 * byte, notice_lines turns a notice into two lines with outside names escaped, and
 * show_next_notice moves queued notices one at a time into ui.windows.menu_message. The next one
 * is taken only once both the text and the frame of that window are hidden, which is why the tests
 * close it by hand between calls.
 */
#include "fieldui/notices/field_notices.hpp"

#include "data/native/host_single.hpp"
#include "desktop/kanji.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

// The meaning of first and second depends on the kind: MemberReceived takes the member and then
// the item, while MemberInventoryFull takes the item and then the member. The rule matters to the
// loot rule kinds only.
FieldNotice notice(NoticeKind kind, std::optional<std::string> first = std::nullopt,
                   std::optional<std::string> second = std::nullopt, std::uint8_t rule = 0) {
    return FieldNotice{.kind = kind, .rule = rule, .first = std::move(first), .second = std::move(second)};
}

TEST(FieldNoticeLines, EveryKindSaysItsText) {
    using K = NoticeKind;
    // Rules 0, 1 and 2 have names; the unknown rule 9 leaves the name empty and the sentence is
    // still built around it. MemberInventoryFull without an item falls back to a shorter line with
    // the member alone.
    const struct {
        FieldNotice notice;
        std::string first, second;
    } cases[] = {
        {notice(K::ItemObtained, "Elixir"), "You now have #GElixir#W!", ""},
        {notice(K::MemberReceived, "Aster", "Elixir"), "Aster received", "#GElixir#W."},
        {notice(K::LootRuleChanged, {}, {}, 1), "Loot rules has been changed to Random.", ""},
        {notice(K::LootRuleChanged, {}, {}, 0), "Loot rules has been changed to Round Robin.", ""},
        {notice(K::LootRuleChanged, {}, {}, 9), "Loot rules has been changed to .", ""},
        {notice(K::PartyLootRule, {}, {}, 2), "Party loot rules: Each Take.", ""},
        {notice(K::InventoryFull), "Inventory is full. (40/40)", ""},
        {notice(K::CarryLimit, "Elixir"), "You can not carry", "more than 99 of Elixir."},
        {notice(K::MemberInventoryFull, "Elixir", "Aster"), "Aster can't hold", "any more of Elixir."},
        {notice(K::MemberInventoryFull, {}, "Aster"), "Aster's inventory is full.", ""},
        {notice(K::GatherAtChest), "Gather your party around the chest.", ""},
        {notice(K::TradeUnavailable), "Trade unavailable.", ""},
        {notice(K::MemberAddressAdded, "Aster"), "You now have ", "#YAster's member address!"},
        {notice(K::AddressAlreadyAccepted), "Member Address already accepted.", ""},
        {notice(K::AlreadyInParty), "Player is already in a party.", ""},
        {notice(K::NotAtDeparture), "Not all party members are at the departure point.", ""},
        {notice(K::LeaderOnlyGate), "Only the party leader can use the Rift Gate at this time.", ""},
        {notice(K::InBattle), "Cannot use during battle.", ""},
        // Names a server sent cannot recolour the line or insert the player's name.
        {notice(K::MemberReceived, "#R#0", "Elixir"), "##R##0 received", "#GElixir#W."},
        {notice(K::MemberInventoryFull, {}, "A#B"), "A##B's inventory is full.", ""},
        {notice(K::MemberAddressAdded, "#1"), "You now have ", "#Y##1's member address!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Both lines are compared as a pair, so a kind with one line must also give an empty
        // second one.
        EXPECT_EQ(notice_lines(c.notice), (std::pair{c.first, c.second}));
    }
}

TEST(FieldNoticeKind, OnlyTheKnownBytes) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end. Bytes 0 to 14 and 255 are kinds, and each kind's enum value equals its byte, so casting
    // back must return the same number.
    for (int byte = 0; byte < 256; ++byte) {
        const auto kind = notice_kind(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(kind.has_value(), byte <= 14 || byte == 255) << byte;
        if (kind) EXPECT_EQ(static_cast<int>(*kind), byte);
    }
}

// A single hash starts a control code in game text and a doubled one draws a hash. Escaping is not
// repeatable: "##" becomes "####", so text escaped twice would show extra hashes.
TEST(OutsideText, DoubledHashesDrawThemselves) {
    const struct {
        std::string_view text, escaped;
    } cases[] = {{"", ""}, {"Aster", "Aster"}, {"#", "##"}, {"a#b#", "a##b##"}, {"##", "####"}};
    for (const auto& c : cases) EXPECT_EQ(escape_outside_text(c.text), c.escaped);

    // The round trip goes through the real decoder: "#R#0x#" becomes "##R##0x##", and decoding has
    // to give six glyphs, the same as mapping each raw byte by itself. The span only views the
    // string, so escaped has to outlive the decoding.
    const std::string escaped = escape_outside_text("#R#0x#");
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size()};
    const desktop::NameSubstitution names = desktop::default_name_substitution();
    std::vector<desktop::GameGlyph> plain;
    for (const char c : std::string_view("#R#0x#")) plain.push_back(desktop::game_glyph(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(desktop::decode_game_text(bytes, &names, false), plain);
}

std::string line_text(const desktop::MessageWindow& w, std::size_t i) {
    return w.lines[i] ? std::string(w.lines[i]->begin(), w.lines[i]->end()) : "<none>";
}

// Stands in for the closing fade. Both states must be hidden, as a frame left up still counts as
// busy, and the showing flag is left as it was.
void close_message(FieldUi& ui) {
    ui.windows.menu_message.text_state = desktop::WINDOW_HIDDEN;
    ui.windows.menu_message.frame_state = desktop::WINDOW_HIDDEN;
}

TEST(ShowNextNotice, OneAtATimeOldestFirst) {
    FieldUi ui;
    ui.player = PlayerRecord{.name = "Wren"};
    ui.field_notices.queue = {notice(NoticeKind::InventoryFull), notice(NoticeKind::None),
                        notice(NoticeKind::CarryLimit, "Elixir"), notice(NoticeKind::TradeUnavailable)};

    ASSERT_TRUE(show_next_notice(ui));
    // A reference to the live window, so the checks further down see each later change without
    // fetching it again.
    const desktop::MessageWindow& w = ui.windows.menu_message;
    EXPECT_TRUE(ui.field_notices.showing);
    EXPECT_EQ(line_text(w, 0), "Inventory is full. (40/40)");
    EXPECT_EQ(line_text(w, 1), "<none>");
    EXPECT_EQ(w.kind, desktop::WINDOW_KIND_MESSAGE);
    EXPECT_EQ(w.frame_state, desktop::WINDOW_FADING_IN);
    EXPECT_EQ(w.text_state, desktop::WINDOW_FADING_IN);
    EXPECT_EQ(w.frame_alpha, -24);
    EXPECT_EQ(w.text_alpha, -24);
    EXPECT_EQ(w.delay, 10);
    EXPECT_EQ(data::host_single(w.x), 39.0f);
    EXPECT_EQ(data::host_single(w.y), 240.0f);

    // Busy until the window has closed; nothing more is taken meanwhile.
    EXPECT_TRUE(show_next_notice(ui));
    // The first call took one of the four entries and the second took none, which leaves three.
    EXPECT_EQ(ui.field_notices.queue.size(), 3u);

    close_message(ui);
    // A None entry uses up its call: it is removed and false is returned, and the next notice
    // waits for another call.
    EXPECT_FALSE(show_next_notice(ui));  // the empty entry goes without a window
    EXPECT_EQ(ui.field_notices.queue.size(), 2u);
    EXPECT_TRUE(menu_message_at_rest(w));

    ASSERT_TRUE(show_next_notice(ui));
    EXPECT_EQ(line_text(w, 0), "You can not carry");
    EXPECT_EQ(line_text(w, 1), "more than 99 of Elixir.");
    close_message(ui);
    ASSERT_TRUE(show_next_notice(ui));
    EXPECT_EQ(line_text(w, 0), "Trade unavailable.");
    close_message(ui);
    EXPECT_FALSE(show_next_notice(ui));
}

TEST(ShowNextNotice, WaitsWhileTheMenuIsShown) {
    FieldUi ui;
    ui.field_notices.queue = {notice(NoticeKind::InBattle)};
    ui.menu_mode = 2;
    // False here does not mean an empty queue. The notice stays queued and comes up once menu_mode
    // is back to 0.
    EXPECT_FALSE(show_next_notice(ui));
    EXPECT_EQ(ui.field_notices.queue.size(), 1u);
    EXPECT_FALSE(ui.field_notices.showing);
    ui.menu_mode = 0;
    EXPECT_TRUE(show_next_notice(ui));
    EXPECT_TRUE(ui.field_notices.queue.empty());
}

TEST(ShowNextNotice, AFrameStillUpIsBusy) {
    FieldUi ui;
    ui.field_notices.queue = {notice(NoticeKind::InBattle)};
    desktop::MessageWindow& w = ui.windows.menu_message;
    w.kind = desktop::WINDOW_KIND_MESSAGE;
    w.frame_state = desktop::WINDOW_SHOWN;
    w.frame_alpha = 128;
    w.text_state = desktop::WINDOW_HIDDEN;
    EXPECT_TRUE(show_next_notice(ui));  // busy: the frame is still up
    EXPECT_EQ(ui.field_notices.queue.size(), 1u);
    // Opening a notice would have set the frame alpha to -24, so the unchanged 128 shows that the
    // window was left alone.
    EXPECT_EQ(w.frame_alpha, 128);
}

}  // namespace
}  // namespace ostwend::fieldui
