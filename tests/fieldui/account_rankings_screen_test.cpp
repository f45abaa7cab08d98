/*
 * Drives the rankings screen as a caller would: step_rankings feeds it buttons and lets fades run,
 * the screen puts its request in issued, and accept_rankings_page or open_ranked_player answers
 * while the state is Waiting. The tests follow that cycle through refused pages, wrapping, nested
 * lists, refresh and a chosen player. settle stands between input and answer, because a request
 * that follows a fade is issued only when the fade is over. The rank digits are tested apart from
 * the screen.
 */
#include "fieldui/account/rankings_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/native/host_single.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

namespace ostwend::fieldui {
namespace {

using protocol::responses::RankingPage;
using PageEntry = protocol::responses::RankingEntry;

// Bits for the second argument of step_rankings. The last argument names the bit that confirms, so
// passing CANCEL there swaps the two buttons.
constexpr std::uint32_t CONFIRM = 0x20;
constexpr std::uint32_t CANCEL = 0x40;
constexpr std::uint32_t UP = 0x1000;

std::shared_ptr<const data::Archive> rankings_archive(std::string_view omit = {}) {
    return support::scanned_archive(omit.empty() ? "fieldui_rankings" : "fieldui_rankings_missing",
                                    support::window_skin_members(omit));
}

// The archive is made once and shared, while each call builds a new screen, so no selection or
// history passes between tests.
RankingsScreen fresh_screen() {
    static const auto archive = rankings_archive();
    auto made = new_rankings_screen(*archive, support::synthetic_font_bundle());
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

PlayerId player_id(std::uint8_t n) {
    PlayerId id{};
    id[0] = n;
    return id;
}

// Keys start at 100, so entry 1 leads to list 101. The two-byte key goes with long_keys false;
// player_page pairs the player id with true.
RankingPage category_page(std::uint16_t board, std::size_t count) {
    RankingPage page{.board = board, .title = "Rankings", .long_keys = false, .entries = {}};
    for (std::size_t i = 0; i < count; ++i)
        page.entries.push_back(PageEntry{.key = static_cast<std::uint16_t>(100 + i), .name = "List " + std::to_string(i)});
    return page;
}

RankingPage player_page(std::uint16_t board, std::size_t count) {
    RankingPage page{.board = board, .title = "Top players", .long_keys = true, .entries = {}};
    for (std::size_t i = 0; i < count; ++i)
        page.entries.push_back(PageEntry{.key = player_id(static_cast<std::uint8_t>(i)), .name = "P" + std::to_string(i)});
    return page;
}

// Steps without buttons, so that fades run out before the next press or answer.
void settle(RankingsScreen& s, int frames = 8) {
    for (int i = 0; i < frames; ++i) step_rankings(s, 0, 0, CONFIRM);
}

TEST(RankingsScreen, StartsByAskingForTheRootList) {
    const RankingsScreen s = fresh_screen();
    EXPECT_EQ(s.state, RankingsState::Waiting);
    EXPECT_EQ(s.issued, (RankingRequest{.kind = RankingRequestKind::List, .list_id = 0}));
    EXPECT_EQ(s.pending, s.issued);
    const auto missing = new_rankings_screen(*rankings_archive("TEX_xwindo02"), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Missing Lathrim Rankings texture xdttopen0::TEX_xwindo02");
}

TEST(RankingsScreen, MalformedPagesAreDroppedWithNothingChanged) {
    struct Case {
        const char* name;
        RankingPage page;
    };
    // Each bad page departs from an acceptable one in a single point, so a refusal can be laid to
    // that point. With the page of 100 entries accepted at the end, 101 is the first count
    // refused.
    RankingPage long_title = category_page(0, 2);
    long_title.title = std::string(81, 't');
    RankingPage empty_title = category_page(0, 2);
    empty_title.title.clear();
    RankingPage bad_title = category_page(0, 2);
    bad_title.title = "tab\there";
    RankingPage bad_name = category_page(0, 2);
    bad_name.entries[1].name = "caf\xC3\xA9";
    RankingPage long_name = category_page(0, 2);
    long_name.entries[0].name = std::string(81, 'n');
    RankingPage empty_name = category_page(0, 2);
    empty_name.entries[0].name.clear();
    RankingPage mixed = player_page(0, 3);
    mixed.entries[1].key = std::uint16_t{5};
    RankingPage mixed_categories = category_page(0, 3);
    mixed_categories.entries[2].key = player_id(1);
    const std::vector<Case> cases = {
        {"another list", category_page(7, 2)}, {"title of 81 bytes", long_title}, {"empty title", empty_title},
        {"control byte in the title", bad_title}, {"non-ASCII name", bad_name}, {"name of 81 bytes", long_name},
        {"empty name", empty_name}, {"101 entries", category_page(0, 101)}, {"category inside a player list", mixed},
        {"player inside a category list", mixed_categories},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RankingsScreen s = fresh_screen();
        EXPECT_FALSE(accept_rankings_page(s, c.page));
        EXPECT_EQ(s.state, RankingsState::Waiting);
        EXPECT_FALSE(s.page.has_value());
        EXPECT_EQ(s.list_fade.state, FadeState::Hidden);
    }
    // The second page is well formed and is refused because the first one has ended the wait.
    RankingsScreen s = fresh_screen();
    EXPECT_TRUE(accept_rankings_page(s, category_page(0, 100)));
    EXPECT_FALSE(accept_rankings_page(s, category_page(0, 3)));  // no longer waiting
}

// With no entries the selection is an empty optional, so confirm has nothing to open and gives no
// cue; the screen itself is still drawn.
TEST(RankingsScreen, AnEmptyPageShowsNoCursorAndConfirmDoesNothing) {
    RankingsScreen s = fresh_screen();
    ASSERT_TRUE(accept_rankings_page(s, category_page(0, 0)));
    EXPECT_FALSE(s.selection.has_value());
    settle(s);
    step_rankings(s, CONFIRM, 0, CONFIRM);
    EXPECT_EQ(s.state, RankingsState::Browsing);
    EXPECT_TRUE(s.cues.empty());
    EXPECT_FALSE(draw_rankings(s).cmds.empty());
}

TEST(RankingsScreen, UpFromTheFirstEntryWrapsAndScrolls) {
    RankingsScreen s = fresh_screen();
    ASSERT_TRUE(accept_rankings_page(s, category_page(0, 12)));
    settle(s);
    step_rankings(s, UP, 0, CONFIRM);
    EXPECT_EQ(s.selection, 11u);
    // Entry 11 is the last of 12, and a top of 3 puts it on the ninth row in view.
    EXPECT_EQ(s.top, 3u);
    EXPECT_EQ(s.cues, (std::vector<std::uint32_t>{17}));
}

// Confirming a category saves the place in history, fades the list and only then asks for the list
// under the entry's key. Cancel leads back to list 0 in the same way, and the saved selection
// returns with its page; cancel on that root list asks to close.
TEST(RankingsScreen, CategoriesNestAndCancelWalksBackToTheClose) {
    RankingsScreen s = fresh_screen();
    ASSERT_TRUE(accept_rankings_page(s, category_page(0, 5)));
    settle(s);
    step_rankings(s, 0x4000, 0, CONFIRM);  // entry 1
    step_rankings(s, CONFIRM, 0, CONFIRM);
    EXPECT_EQ(s.state, RankingsState::ListFading);
    EXPECT_EQ(s.history.size(), 1u);
    settle(s);
    EXPECT_EQ(s.state, RankingsState::Waiting);
    EXPECT_EQ(s.issued, (RankingRequest{.kind = RankingRequestKind::List, .list_id = 101}));
    ASSERT_TRUE(accept_rankings_page(s, player_page(101, 3)));
    settle(s);
    step_rankings(s, CANCEL, 0, CONFIRM);
    settle(s);
    EXPECT_EQ(s.issued, (RankingRequest{.kind = RankingRequestKind::List, .list_id = 0}));
    ASSERT_TRUE(accept_rankings_page(s, category_page(0, 5)));
    EXPECT_EQ(s.selection, 1u);  // restored
    settle(s);
    step_rankings(s, CANCEL, 0, CONFIRM);
    EXPECT_EQ(s.issued.kind, RankingRequestKind::List);  // issued only once the list has faded
    settle(s);
    EXPECT_EQ(s.issued.kind, RankingRequestKind::Close);
}

TEST(RankingsScreen, RefreshKeepsOrClampsTheSelection) {
    // Four presses put the selection on entry 4. Six entries returned keep it there; three leave 2
    // as the last index, so it is clamped to that.
    for (const auto& [returned, expected] : std::vector<std::pair<std::size_t, std::size_t>>{{6, 4}, {3, 2}}) {
        SCOPED_TRACE(returned);
        RankingsScreen s = fresh_screen();
        ASSERT_TRUE(accept_rankings_page(s, player_page(0, 6)));
        settle(s);
        for (int i = 0; i < 4; ++i) step_rankings(s, 0x4000, 0, CONFIRM);
        step_rankings(s, 0x80, 0, CONFIRM);
        EXPECT_EQ(s.state, RankingsState::Menu);
        settle(s);
        step_rankings(s, CONFIRM, 0, CONFIRM);
        EXPECT_EQ(s.state, RankingsState::MenuClosing);
        // Twelve steps instead of eight carry the screen from the closing menu to the new request.
        settle(s, 12);
        ASSERT_EQ(s.state, RankingsState::Waiting);
        ASSERT_TRUE(accept_rankings_page(s, player_page(0, returned)));
        EXPECT_EQ(s.selection, expected);
    }
}

TEST(RankingsScreen, AChosenPlayerIsAskedForAndOnlyTheirCardTaken) {
    RankingsScreen s = fresh_screen();
    ASSERT_TRUE(accept_rankings_page(s, player_page(0, 3)));
    settle(s);
    step_rankings(s, CANCEL, 0, CANCEL);  // swapped: 0x40 confirms
    EXPECT_EQ(s.state, RankingsState::Waiting);
    EXPECT_EQ(s.issued, (RankingRequest{.kind = RankingRequestKind::Player, .list_id = 0, .player = player_id(0)}));
    protocol::responses::RankedPlayer other{.key = player_id(9), .name = "X"};
    const auto archive = rankings_archive();
    // Here false is a value, not an error: the card's key is not the one asked for, so the card is
    // dropped.
    EXPECT_EQ(open_ranked_player(s, *archive, other), false);
    protocol::responses::RankedPlayer chosen{.key = player_id(0), .name = "P0"};
    const auto opened = open_ranked_player(s, *archive, chosen);
    // The synthetic archive has no portrait members.
    ASSERT_FALSE(opened.has_value());
    // The chosen card gets past the key check and fails later, on its portrait or appearance, and
    // the screen goes on waiting.
    EXPECT_TRUE(opened.error() == "Missing ranked player portrait" || opened.error() == "Invalid ranked player appearance");
    EXPECT_EQ(s.state, RankingsState::Waiting);
}

TEST(RankNumbers, DigitsStandInFixedSlots) {
    struct Case {
        std::size_t first;
        std::size_t count;
        std::size_t row;
        std::vector<std::pair<int, int>> cells;  // (x, cell) of that row
    };
    // The first index counts from 0, so 9 is rank 10. Units stand at x 94, tens at 80 and hundreds
    // at 66, and cell 10 closes the number at 108. Thousands get no slot: rank 1234 shows 2, 3 and
    // 4.
    const std::vector<Case> cases = {
        {6, 12, 0, {{94, 7}, {108, 10}}},
        {9, 12, 0, {{80, 1}, {94, 0}, {108, 10}}},
        {99, 120, 0, {{66, 1}, {80, 0}, {94, 0}, {108, 10}}},
        {1233, 1240, 0, {{66, 2}, {80, 3}, {94, 4}, {108, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto items = rank_number_cells(c.first, c.count, 99);
        std::vector<std::pair<int, int>> row;
        for (const CellItem& i : items)
            if (data::host_single(i.pen_y) == static_cast<float>(32 * c.row + 85))
                row.emplace_back(static_cast<int>(data::host_single(i.pen_x)), i.cell_index);
        EXPECT_EQ(row, c.cells);
        EXPECT_EQ(items.back().alpha, 128);
    }
    // A start equal to the count leaves no rank to show. Three one-digit ranks with a closing cell
    // each make 6.
    EXPECT_TRUE(rank_number_cells(5, 5, 128).empty());
    EXPECT_EQ(rank_number_cells(0, 3, 128).size(), 6u);
}

}  // namespace
}  // namespace ostwend::fieldui
