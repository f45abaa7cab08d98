/*
 * Steps and draws a menu of nested ranking lists. Each frame, step_rankings moves both fades and
 * then handles input for the current state. A choice goes into pending; a list request becomes
 * issued only once the old rows have faded out. The screen then stays in Waiting until
 * accept_rankings_page or open_ranked_player gets an answer that matches pending. draw_rankings
 * reads the same state, taking the alpha of the rows from one fade and that of the menu and card
 * from the other.
 */
#include "fieldui/account/rankings_screen.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "desktop/layers.hpp"
#include "fieldui/account/login_screen.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "protocol/admission/appearance.hpp"
#include "protocol/social.hpp"

namespace ostwend::fieldui {
namespace {

constexpr std::uint32_t RANKING_CANCEL_BUTTONS = 0x20 | 0x40;
constexpr std::uint32_t RANKING_MENU_BUTTON = 0x80;
constexpr std::uint32_t RANKING_UP = 0x1000;
constexpr std::uint32_t RANKING_DOWN = 0x4000;
constexpr std::size_t RANKING_TEXT_LIMIT = 80;
constexpr std::uint32_t RANKING_GREY = 0x808080;

RankingRequest list_request(std::uint16_t id) { return {.kind = RankingRequestKind::List, .list_id = id, .player = {}}; }

void fade_in_from_zero(RankingFade& f) {
    f.state = FadeState::FadingIn;
    f.alpha = 0;
    f.shown = false;
    f.hidden = false;
}

void fade_out(RankingFade& f) {
    f.state = FadeState::FadingOut;
    f.shown = false;
    f.hidden = false;
}

// From 0 a fade-in runs 24, 48, 72, 96, 120, 128; from 128 a fade-out runs 100, 72, 44, 16, 0. The
// state changes in the step that reaches the end value, but the shown or hidden flag is set one
// step later, by the case for the resting state.
void step_fade(RankingFade& f) {
    switch (f.state) {
        case FadeState::Hidden:
            f.alpha = 0;
            f.alpha2 = 0;
            f.hidden = true;
            break;
        case FadeState::FadingOut:
            f.alpha = std::max(f.alpha - 28, 0);
            if (f.alpha == 0) f.state = FadeState::Hidden;
            f.alpha2 = std::min(f.alpha, std::max(f.alpha2 - 28, 0));
            break;
        case FadeState::Shown:
            f.alpha = 128;
            f.alpha2 = std::min(f.alpha2 + 24, 128);
            f.shown = true;
            break;
        case FadeState::FadingIn:
            f.alpha = std::min(f.alpha + 24, 128);
            if (f.alpha == 128) f.state = FadeState::Shown;
            f.alpha2 = std::min(f.alpha2 + 24, 128);
            break;
    }
}

// Asks for the list on top of history again, or for closing when history is empty, as it is at the
// root list. The saved selection lets accept_rankings_page put the cursor back where it was.
void go_back(RankingsScreen& s) {
    if (!s.history.empty()) {
        const auto [id, selection] = s.history.back();
        s.history.pop_back();
        s.saved_selection = selection;
        s.pending = list_request(id);
    } else {
        s.pending = RankingRequest{.kind = RankingRequestKind::Close};
    }
    fade_out(s.list_fade);
    s.state = RankingsState::ListFading;
}

// A byte of 128 or more fails whether char is signed or not, being either negative or above 126.
bool printable_name(const std::string& text) {
    return !text.empty() && text.size() <= RANKING_TEXT_LIMIT &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
}

// The order of the checks sets the priority within a frame: cancel, menu, confirm, movement.
// Cancel comes before the selection check so that an empty list can still be left.
void step_browsing(RankingsScreen& s, std::uint32_t pressed, std::uint32_t repeating, std::uint32_t confirm,
                   std::uint32_t cancel) {
    // accept_rankings_page enters Browsing while the rows are still fading in, so presses are
    // dropped until the fade is complete.
    if (s.list_fade.state != FadeState::Shown) return;
    if ((pressed & cancel) != 0) {
        s.cues.push_back(19);
        go_back(s);
        return;
    }
    if (!s.page) return;
    if ((pressed & RANKING_MENU_BUTTON) != 0 && s.page->is_player_list) {
        s.menu_cursor = 0;
        fade_in_from_zero(s.overlay_fade);
        s.state = RankingsState::Menu;
        s.cues.push_back(17);
        return;
    }
    // An empty list has no selection, so from here on there is at least one entry and selected is
    // a valid index.
    if (!s.selection) return;
    const std::size_t selected = *s.selection;
    if ((pressed & confirm) != 0) {
        s.cues.push_back(18);
        const RankingEntry& e = s.page->entries[selected];
        if (e.is_player) {
            // The list stays on show behind a player request, so there is no fade to wait for and
            // the request is issued at once.
            s.pending = RankingRequest{.kind = RankingRequestKind::Player, .list_id = 0, .player = e.player};
            s.issued = s.pending;
            s.state = RankingsState::Waiting;
        } else {
            s.history.emplace_back(s.page->list_id, selected);
            s.saved_selection.reset();
            s.pending = list_request(e.list_id);
            fade_out(s.list_fade);
            s.state = RankingsState::ListFading;
        }
        return;
    }
    const std::uint32_t moving = pressed | repeating;
    const std::size_t n = s.page->entries.size();
    std::size_t next = selected;
    // Both ends wrap: with 20 entries, up from 0 goes to 19 and down from 19 goes to 0. Up wins
    // over down. With a single entry next equals selected, and the step ends without a cue.
    if ((moving & RANKING_UP) != 0) next = selected == 0 ? n - 1 : selected - 1;
    else if ((moving & RANKING_DOWN) != 0) next = selected + 1 == n ? 0 : selected + 1;
    if (next == selected) return;
    s.selection = next;
    // Scrolls just far enough to keep next within the nine rows. From top 0, moving to 9 gives
    // max(0, 1, 0) = 1, and wrapping up to 19 gives 11. The arithmetic is signed because next - 8
    // is negative for the first eight entries.
    const auto top = static_cast<std::int64_t>(std::min(s.top, next));
    s.top = static_cast<std::size_t>(std::max({top, static_cast<std::int64_t>(next) - 8, std::int64_t{0}}));
    s.cues.push_back(17);
}

void draw_ranking_window(const SkinRecord& sheet, desktop::Layers& layers, std::int32_t x, std::int32_t y,
                         std::uint32_t alpha, std::uint8_t width, std::uint32_t body_rows, std::string_view caption,
                         std::int16_t layer) {
    CellBatch w = new_cell_batch(0, 0, 64);
    w.alpha = alpha;
    draw_framed_window(w, x, y, width, body_rows, caption);
    render_cell_batch(w.items, sheet, layers, 1.0f, sheet_scissor(0), layer);
}

// Category rows sit 8 units lower than player rows: p is 0 for them, so row 0 has its frame at 85
// instead of 77. Nine frames are drawn even for a shorter list; only the names stop at its last
// entry.
void draw_ranking_rows(RankingsScreen& s, desktop::Layers& layers) {
    const std::uint32_t a = static_cast<std::uint32_t>(s.list_fade.alpha);
    const bool players = s.page && s.page->is_player_list;
    const std::int32_t p = players ? 1 : 0;
    const std::int32_t x = players ? 52 : 42;
    const std::int32_t width = players ? 21 : 18;
    const desktop::Scissor scissor = text_scissor();
    CellBatch frames = new_cell_batch(0, 0, 6 * RANKING_ROWS);
    for (std::size_t i = 0; i < RANKING_ROWS; ++i) {
        const auto row = static_cast<std::int32_t>(i);
        draw_row_frame(frames, x, 32 * row + 77 + 8 * (1 - p), width, a);
        if (s.page && s.top + i < s.page->entries.size())
            draw_ascii_text(s.font, layers, s.page->entries[s.top + i].name, players ? 40 : 36, players ? 126.0f : 56.0f,
                            static_cast<float>(32 * row + 85 + 8 * (1 - p)), a, 242, scissor);
    }
    // The row is counted from top, and the scrolling in step_browsing keeps it between 0 and 8.
    if (s.state == RankingsState::Browsing && s.selection) {
        CellBatch cursor = new_cell_batch(0, 0, 64);
        const auto row = static_cast<std::int32_t>(*s.selection - s.top);
        draw_cursor(s.list_cursor, cursor, cell_units(x), cell_units(32 * row + 85 + 8 * (1 - p)),
                    static_cast<std::uint32_t>(width), row, static_cast<std::int32_t>(a), CURSOR_HAND | CURSOR_BARS, 1,
                    RANKING_GREY);
        render_cell_batch(cursor.items, s.window_sheet, layers, 1.0f, sheet_scissor(0), 243);
    }
    render_cell_batch(frames.items, s.window_sheet, layers, 1.0f, sheet_scissor(0), 242);
    if (players) {
        const std::vector<CellItem> numbers = rank_number_cells(s.top, s.page->entries.size(), a);
        render_cell_batch(numbers, s.rankings_sheet, layers, 1.0f, sheet_scissor(0), 242);
    }
}

void draw_ranking_menu(RankingsScreen& s, desktop::Layers& layers) {
    const std::int32_t b = s.overlay_fade.alpha;
    // Starts the cursor trail afresh when the menu opens. The fade is stepped before the button is
    // handled, so alpha is 0 in the opening frame and 24 after the next step; from 48 on the trail
    // is kept.
    if (s.overlay_fade.state == FadeState::FadingIn && b <= 24) s.menu_trail = CursorTrail{};
    const auto alpha = static_cast<std::uint32_t>(b);
    draw_ranking_window(s.window_sheet, layers, 20, 180, alpha, 7, 2, {}, 244);
    const desktop::Scissor scissor = text_scissor();
    draw_ascii_text(s.font, layers, "Refresh", 14, 34.0f, 196.0f, alpha, 245, scissor);
    draw_ascii_text(s.font, layers, "Back", 14, 34.0f, 216.0f, alpha, 245, scissor);
    CellBatch cursor = new_cell_batch(0, 0, 64);
    draw_cursor(s.menu_trail, cursor, cell_units(20), cell_units(196 + 20 * std::int32_t{s.menu_cursor}), 7,
                s.menu_cursor, b, CURSOR_HAND | CURSOR_BARS, 1, RANKING_GREY);
    render_cell_batch(cursor.items, s.window_sheet, layers, 1.0f, sheet_scissor(0), 244);
}

void draw_ranking_player(RankingsScreen& s, desktop::Layers& layers) {
    const auto& player = *s.player;
    const auto alpha = static_cast<std::uint32_t>(s.overlay_fade.alpha);
    const desktop::Scissor scissor = text_scissor();
    const std::uint8_t cls = player.appearance.character_class;
    // The first number is a line position: text goes to 20 * k + 112, so the jump from 3 to 5
    // leaves the line at 192 blank. A class index beyond class_names gives an empty class, not an
    // out-of-range read.
    const std::array<std::pair<int, std::string>, 5> lines{{
        {0, "Name: " + player.name},
        {1, "Class: " + (cls < s.class_names.size() ? s.class_names[cls] : std::string())},
        {2, fmt::format("Level: {}", player.value)},
        {3, std::string("Status: ") + (player.flag ? "Online" : "Offline")},
        {5, "No guild affiliation"},
    }};
    for (const auto& [k, text] : lines)
        draw_ascii_text(s.font, layers, text, 32, 260.0f, static_cast<float>(20 * k + 112), alpha, 245, scissor);
    const std::string_view card = protocol::card_description_as_str(player.description);
    // Splits the card text into at most three lines of 20 bytes. A text of 45 bytes starts lines
    // at 0, 20 and 40, drawn at 276, 292 and 308; an empty one draws nothing.
    for (std::size_t m = 0; m * 20 < std::min<std::size_t>(card.size(), 60); ++m)
        draw_ascii_text(s.font, layers, card.substr(m * 20, 20), 20, 260.0f, static_cast<float>(276 + 16 * m), alpha, 245,
                        scissor);
    if (s.portrait) {
        CellBatch portrait = new_cell_batch(12, 0, 1);
        portrait.grid = CellGrid{.unit_width = 96, .unit_height = 128, .origin_u = 16 * 16, .origin_v = 0, .columns = 1};
        portrait.cell_width = cell_units(60);
        portrait.cell_height = cell_units(80);
        portrait.pen_x = cell_units(414);
        portrait.pen_y = cell_units(136);
        portrait.alpha = alpha;
        push_cell(portrait, 0, cell_payload(), 1);
        render_cell_batch(portrait.items, *s.portrait, layers, 1.0f, sheet_scissor(0), 245);
    }
    draw_ranking_window(s.window_sheet, layers, 246, 96, alpha, 16, 12, "PLAYER INFO", 244);
}

}  // namespace

std::expected<RankingsScreen, std::string> new_rankings_screen(const data::Archive& archive, desktop::FontBundle font) {
    RankingsScreen s;
    const auto window = load_skin(archive, "xwindow", "TEX_xwindo00");
    if (!window) return std::unexpected(std::string("Missing Lathrim Rankings texture xwindow::TEX_xwindo00"));
    const auto sheet = load_skin(archive, "xdttopen0", "TEX_xwindo02");
    if (!sheet) return std::unexpected(std::string("Missing Lathrim Rankings texture xdttopen0::TEX_xwindo02"));
    s.window_sheet = *window;
    s.rankings_sheet = *sheet;
    s.font = std::move(font);
    // The state starts as Waiting and there are no rows to fade out, so the first request is
    // issued right here.
    s.pending = list_request(0);
    s.issued = s.pending;
    return s;
}

// The fades move before the state is handled, so a case that waits for Hidden acts in the very
// step in which the fade ends.
void step_rankings(RankingsScreen& s, std::uint32_t pressed, std::uint32_t repeating, std::uint32_t confirm) {
    step_fade(s.list_fade);
    step_fade(s.overlay_fade);
    // With confirm 0x20 this leaves 0x40 as cancel, and the other way round.
    const std::uint32_t cancel = RANKING_CANCEL_BUTTONS & ~confirm;
    switch (s.state) {
        case RankingsState::Waiting: break;
        case RankingsState::Browsing: step_browsing(s, pressed, repeating, confirm, cancel); break;
        case RankingsState::Menu:
            if (s.overlay_fade.state != FadeState::Shown) break;
            if ((pressed & cancel) != 0) {
                s.cues.push_back(19);
                fade_out(s.overlay_fade);
                // A request of kind None makes MenuClosing return to the list already on show
                // instead of fading it out for a new one.
                s.pending = RankingRequest{};
                s.state = RankingsState::MenuClosing;
            } else if ((pressed & confirm) != 0) {
                s.cues.push_back(18);
                fade_out(s.overlay_fade);
                s.state = RankingsState::MenuClosing;
                if (s.menu_cursor == 0 && s.page) {
                    s.saved_selection = s.selection;
                    s.pending = list_request(s.page->list_id);
                } else {
                    s.pending = RankingRequest{};
                }
            } else if (((pressed | repeating) & (RANKING_UP | RANKING_DOWN)) != 0) {
                s.menu_cursor ^= 1;
                s.cues.push_back(17);
            }
            break;
        case RankingsState::PlayerShown:
            if (s.overlay_fade.state == FadeState::Shown && (pressed & (confirm | cancel)) != 0) {
                // The state stays PlayerShown while the card fades, so draw_rankings keeps drawing
                // it; Browsing resumes once the fade is Hidden.
                fade_out(s.overlay_fade);
                s.cues.push_back(19);
            } else if (s.overlay_fade.state == FadeState::Hidden) {
                s.state = RankingsState::Browsing;
            }
            break;
        case RankingsState::Failed:
            if ((pressed & (confirm | cancel)) != 0) {
                s.cues.push_back(19);
                // A player request never fades the list, so browsing can simply resume. Otherwise
                // go_back asks for the previous list or for closing.
                if (s.failed_player) s.state = RankingsState::Browsing;
                else go_back(s);
            }
            break;
        case RankingsState::ListFading:
            if (s.list_fade.state == FadeState::Hidden) {
                // Copying pending only now holds back the next request, Close included, until the
                // rows are gone.
                s.issued = s.pending;
                s.state = RankingsState::Waiting;
            }
            break;
        case RankingsState::MenuClosing:
            if (s.overlay_fade.alpha == 0) {
                if (s.pending.kind == RankingRequestKind::None) {
                    s.state = RankingsState::Browsing;
                } else {
                    fade_out(s.list_fade);
                    s.state = RankingsState::ListFading;
                }
            }
            break;
    }
}

// Builds the new list in a local and moves it in after the last check, so a bad entry halfway
// through leaves the screen as it was, still Waiting.
bool accept_rankings_page(RankingsScreen& s, const protocol::responses::RankingPage& page) {
    if (s.state != RankingsState::Waiting || s.pending.kind != RankingRequestKind::List || s.pending.list_id != page.board)
        return false;
    if (!printable_name(page.title) || page.entries.size() > protocol::RANKING_PAGE_MAX_ENTRIES) return false;
    RankingList list{.title = page.title, .entries = {}, .list_id = page.board, .is_player_list = page.long_keys};
    list.entries.reserve(page.entries.size());
    for (const auto& e : page.entries) {
        // A 16-byte key marks a player. Each entry must agree with long_keys, so a list never
        // mixes players and categories and is_player_list holds for the whole of it.
        const auto* player = std::get_if<std::array<std::uint8_t, 16>>(&e.key);
        if (!printable_name(e.name) || (player != nullptr) != page.long_keys) return false;
        RankingEntry entry{.name = e.name, .is_player = player != nullptr};
        if (player != nullptr) entry.player = *player;
        else entry.list_id = std::get<std::uint16_t>(e.key);
        list.entries.push_back(std::move(entry));
    }
    if (list.entries.empty()) {
        s.selection.reset();
    } else {
        // The list may be shorter than before: a saved index of 12 on a page of 5 entries becomes
        // 4. The empty list is handled apart because size() - 1 would wrap to a huge number.
        s.selection = std::min(s.saved_selection.value_or(0), list.entries.size() - 1);
    }
    s.saved_selection.reset();
    // A selection beyond the ninth entry lands on the bottom row: 12 gives top 4, which shows
    // entries 4 to 12.
    s.top = s.selection ? (*s.selection > 8 ? *s.selection - 8 : 0) : 0;
    s.page = std::move(list);
    s.state = RankingsState::Browsing;
    fade_in_from_zero(s.list_fade);
    s.list_cursor = CursorTrail{};
    s.player.reset();
    s.portrait.reset();
    return true;
}

std::expected<bool, std::string> open_ranked_player(RankingsScreen& s, const data::Archive& archive,
                                                    const protocol::responses::RankedPlayer& player) {
    if (s.state != RankingsState::Waiting || s.pending.kind != RankingRequestKind::Player || s.pending.player != player.key)
        return false;
    // The appearance check and the portrait load both come before the first change to the screen,
    // so after an error it is still Waiting with pending intact.
    const auto name = protocol::appearance_texture_name(player.appearance, static_cast<char>(112));
    if (!name) return std::unexpected(std::string("Invalid ranked player appearance"));
    auto portrait = load_skin(archive, name->first, name->second);
    if (!portrait) return std::unexpected(std::string("Missing ranked player portrait"));
    s.state = RankingsState::PlayerShown;
    fade_in_from_zero(s.overlay_fade);
    s.player = player;
    s.portrait = std::move(*portrait);
    return true;
}

// The title has a fixed alpha and page is kept until a new one is accepted, so the old title stays
// up while the rows fade and the next list is awaited. MenuClosing still draws the menu so that
// its fade-out can be seen.
draw::DrawList draw_rankings(RankingsScreen& s) {
    desktop::Layers layers = account_layers();
    if (s.page) draw_ascii_text(s.font, layers, s.page->title, 32, 84.0f, 20.0f, 128, 242, text_scissor());
    if (s.list_fade.alpha > 0) draw_ranking_rows(s, layers);
    if (s.state == RankingsState::Menu || s.state == RankingsState::MenuClosing) draw_ranking_menu(s, layers);
    if (s.state == RankingsState::PlayerShown && s.player) draw_ranking_player(s, layers);
    return desktop::finish_layers(std::move(layers));
}

void draw_row_frame(CellBatch& batch, std::int32_t x, std::int32_t y, std::int32_t width_cells, std::uint32_t alpha) {
    use_standard_grid(batch);
    batch.alpha = alpha;
    // Only the middle cell stretches; the caps stay 14 wide. A width of 21 gives 14 + 294 + 14 =
    // 322.
    const NativeFloat stretched = cell_units(14 * width_cells);
    const std::array<std::array<std::uint8_t, 3>, 2> rows{{{2, 6, 3}, {4, 7, 5}}};
    for (std::size_t r = 0; r < 2; ++r) {
        batch.pen_x = cell_units(x);
        batch.pen_y = data::native_plus(cell_units(y), cell_units(16 * static_cast<std::int32_t>(r)));
        for (std::size_t k = 0; k < 3; ++k) {
            batch.cell_width = k == 1 ? stretched : cell_units(14);
            push_cell(batch, rows[r][k], cell_payload(), 1);
        }
    }
    batch.cell_width = cell_units(14);
}

std::vector<CellItem> rank_number_cells(std::size_t first, std::size_t count, std::uint32_t alpha) {
    CellBatch b = new_cell_batch(0, 0, 4 * RANKING_ROWS);
    b.grid = CellGrid{.unit_width = 14, .unit_height = 16, .origin_u = 0, .origin_v = 112 * 16, .columns = 11};
    b.cell_width = cell_units(14);
    b.cell_height = cell_units(16);
    // Checks count against first because the unsigned difference would otherwise wrap. With first
    // 8 and count 12 there are four rows, ranks 9 to 12.
    const std::size_t rows = count > first ? std::min<std::size_t>(count - first, RANKING_ROWS) : 0;
    for (std::size_t j = 0; j < rows; ++j) {
        const std::size_t rank = first + j + 1;
        // Matches the height of the names in a player list in draw_ranking_rows; the two must
        // change together.
        b.pen_y = cell_units(static_cast<std::int32_t>(32 * j + 85));
        // Draws only the last digit of value, so callers divide first: rank 123 passes 1, 12 and
        // 123 and shows 1, 2 and 3. Small ranks skip the left columns, which keeps the units
        // aligned at 94.
        const auto digit = [&](std::int32_t x, std::size_t value) {
            b.pen_x = cell_units(x);
            push_cell(b, static_cast<std::uint8_t>(value % 10), cell_payload(), 1);
        };
        b.alpha = alpha;
        if (rank >= 100) digit(66, rank / 100);
        if (rank >= 10) digit(80, rank / 10);
        digit(94, rank);
        b.alpha = 128;
        b.pen_x = cell_units(108);
        push_cell(b, 10, cell_payload(), 1);
    }
    // items is a member of a local, so a plain return would copy it.
    return std::move(b.items);
}

}  // namespace ostwend::fieldui
