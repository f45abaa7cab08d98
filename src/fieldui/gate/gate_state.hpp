#pragma once

// The Rift Gate window's records inside the field UI: the command menu rows, the word tables and server texts it
// is handed, the saved keyword lists and the window's own state.

#include "data/tables/keyword_area.hpp"
#include "fieldui/cells/cursor.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {
struct OfflineTables;
struct AreaServerTexts;
}

namespace ostwend::fieldui {

/// Three area word ids: Part A, Part B, Part C (the order inside requests too).
using KeywordTriple = std::array<std::uint32_t, 3>;

inline constexpr std::size_t GATE_SERVER_COUNT = 6;
inline constexpr std::size_t GATE_COMMAND_COUNT = 5;

/// The command menu: per row of the game's layout, the index of its command label (0..4).
struct GateMenuRows {
    std::vector<std::uint8_t> labels;
    friend bool operator==(const GateMenuRows&, const GateMenuRows&) = default;
};

/// The word rows of the offline tables with the release's English word names in row order.
struct GateWordTables {
    std::shared_ptr<const data::OfflineTables> tables;
    std::vector<std::string> names;
};

/// The game texts of the six area servers (town names, description lines) come from the release.
using GateServerTexts = data::AreaServerTexts;

/// The current server's Word List and Warp History as the account server sent them.
struct SavedKeywords {
    std::vector<KeywordTriple> word_list;
    std::vector<KeywordTriple> warp_history;
    friend bool operator==(const SavedKeywords&, const SavedKeywords&) = default;
};

/// The account server's last answer about one keyword's Word List membership; state 2 = none.
struct WordListState {
    KeywordTriple words{};
    std::uint16_t server = 0;
    std::uint8_t state = 2;
    friend bool operator==(const WordListState&, const WordListState&) = default;
};

/// The gate window's state beside `FieldUi::gate_list_open`, the two deferred warps, `area_server` (the current
/// server) and the party role of `social`. Pages: 0 commands, 1 keyword panel, 2 saved list, 3 server list, 4 server confirm, 5 waiting.
struct RiftGateState {
    std::uint8_t gate_page = 0;
    std::array<std::int32_t, 2> gate_alpha{};  // frame, text
    std::int32_t gate_prompt_alpha = 0;
    std::uint8_t at_gate = 0;
    std::uint8_t gate_active = 0;
    std::uint64_t gate_cursor = 0;
    std::uint64_t keyword_list_cursor = 0;
    std::uint64_t keyword_list_scroll = 0;
    std::array<std::uint64_t, 3> part_cursor{};
    std::array<std::uint64_t, 3> part_scroll{};
    std::uint64_t keyword_confirm_cursor = 0;
    KeywordTriple keyword_words{};
    std::optional<data::KeywordArea> keyword_attrs;
    std::uint8_t keyword_stage = 0;   // 0..2 choosing part A..C, 4 complete
    std::uint8_t keyword_origin = 0;  // 0 New Keyword, 1 Random Word, 2 Word List, 3 Warp History
    std::optional<std::uint16_t> chosen_server;
    std::vector<std::uint16_t> server_candidates;
    std::vector<std::uint16_t> server_rows;
    std::optional<GateMenuRows> gate_menu_layout;
    std::optional<SavedKeywords> saved_keywords;
    std::shared_ptr<const GateWordTables> area_word_tables;
    std::shared_ptr<const GateServerTexts> server_texts;
    std::uint8_t word_list_request_pending = 0;
    std::uint8_t server_lists_requested = 0;
    std::uint16_t warp_countdown_active = 0;
    std::uint16_t warp_countdown = 0;
    std::uint8_t warp_begin_sent = 0;
    std::optional<KeywordTriple> warp_words;
    std::uint16_t pending_warp_server = 0;
    KeywordTriple pending_warp_words{};
    std::array<std::uint16_t, 2> gate_event_request{};  // pending flag, ring event code
    WordListState word_list_state;
    std::optional<std::int16_t> character_level;
    bool loot_rule_open = false;
    std::uint8_t message_awaits_confirm = 0;
    CursorTrail trail;
    // The Random Word's source of 24 bytes: the system's secure generator unless a test installs another.
    bool (*secure_fill)(std::span<std::uint8_t>) = nullptr;
};

}  // namespace ostwend::fieldui
