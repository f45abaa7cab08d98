#pragma once

// The front end's rankings screen: ranking lists sent page by page (categories or players), a Refresh/Back menu
// and the card of a chosen player with a portrait. The front end sends the issued request, feeds the answers
// back and plays the cues.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/font_text.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "protocol/admission/response.hpp"

namespace ostwend::data {
class Archive;
}

namespace ostwend::fieldui {

struct RankingEntry {
    std::string name;
    bool is_player = false;
    std::uint16_t list_id = 0;  // categories
    PlayerId player{};          // players
    friend bool operator==(const RankingEntry&, const RankingEntry&) = default;
};

struct RankingList {
    std::string title;
    std::vector<RankingEntry> entries;
    std::uint16_t list_id = 0;
    bool is_player_list = false;
    friend bool operator==(const RankingList&, const RankingList&) = default;
};

enum class RankingRequestKind : std::uint8_t { List = 0, Player = 1, Close = 2, None = 255 };

struct RankingRequest {
    RankingRequestKind kind = RankingRequestKind::None;
    std::uint16_t list_id = 0;
    PlayerId player{};
    friend bool operator==(const RankingRequest&, const RankingRequest&) = default;
};

enum class FadeState : std::uint8_t { Hidden = 0, FadingOut = 1, Shown = 2, FadingIn = 3 };

struct RankingFade {
    FadeState state = FadeState::Hidden;
    std::int32_t alpha = 0;
    std::int32_t alpha2 = 0;
    bool shown = false;
    bool hidden = false;
};

enum class RankingsState : std::uint8_t {
    Waiting = 0,
    Browsing = 1,
    Menu = 2,
    PlayerShown = 3,
    Failed = 4,
    ListFading = 5,
    MenuClosing = 6,
};

inline constexpr std::size_t RANKING_ROWS = 9;

struct RankingsScreen {
    std::optional<RankingList> page;
    std::optional<std::size_t> selection;
    std::size_t top = 0;
    std::optional<std::size_t> saved_selection;
    std::vector<std::pair<std::uint16_t, std::optional<std::size_t>>> history;
    std::uint8_t menu_cursor = 0;  // 0 Refresh, 1 Back
    RankingsState state = RankingsState::Waiting;
    RankingRequest pending;
    RankingRequest issued;
    bool failed_player = false;
    RankingFade list_fade;
    RankingFade overlay_fade;
    std::optional<protocol::responses::RankedPlayer> player;
    std::optional<SkinRecord> portrait;
    std::vector<std::uint32_t> cues;
    SkinRecord window_sheet;
    SkinRecord rankings_sheet;
    desktop::FontBundle font;
    CursorTrail list_cursor;
    CursorTrail menu_trail;
    std::array<std::string, 6> class_names;  // the game's own class names, given by the front end
};

/// A new screen asking for the root list; "Missing Lathrim Rankings texture {member}::{texture}" when a sheet
/// does not load.
std::expected<RankingsScreen, std::string> new_rankings_screen(const data::Archive& archive, desktop::FontBundle font);

/// One frame of fades and input; `confirm` is 0x20, or 0x40 when confirm and cancel are swapped.
void step_rankings(RankingsScreen& screen, std::uint32_t pressed, std::uint32_t repeating, std::uint32_t confirm);

/// Takes a page that answers the pending list request and passes every check; anything else changes nothing.
bool accept_rankings_page(RankingsScreen& screen, const protocol::responses::RankingPage& page);

/// Takes the card that answers the pending player request (false for another); an error text when its portrait
/// cannot be had.
std::expected<bool, std::string> open_ranked_player(RankingsScreen& screen, const data::Archive& archive,
                                                    const protocol::responses::RankedPlayer& player);

draw::DrawList draw_rankings(RankingsScreen& screen);

/// A two-row frame n cells wide between its caps at (x, y).
void draw_row_frame(CellBatch& batch, std::int32_t x, std::int32_t y, std::int32_t width_cells, std::uint32_t alpha);
/// The rank digits of the visible rows of a list from entry `first` of `count`.
std::vector<CellItem> rank_number_cells(std::size_t first, std::size_t count, std::uint32_t alpha);

}  // namespace ostwend::fieldui
