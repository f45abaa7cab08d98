#pragma once

// The Rift Gate window's input and state: the command menu, the keyword being composed, the saved lists, the
// server switch, and the warp countdown that raises the scene's two warp requests.

#include "fieldui/gate/gate_state.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {
struct WordRow;
}

namespace ostwend::fieldui {

struct FieldUi;
struct UiRequest;

inline constexpr std::array<std::string_view, GATE_COMMAND_COUNT> GATE_COMMAND_LABELS{
    "Random Word", "New Keyword", "Word List", "Warp History", "Switch Server"};
inline constexpr std::array<std::int16_t, GATE_SERVER_COUNT> GATE_ENTRY_LEVELS{1, 15, 30, 50, 70, 99};
inline constexpr std::uint16_t GATE_RING_OPEN = 11;
inline constexpr std::uint16_t GATE_RING_CLOSED = 0;
inline constexpr std::size_t GATE_REQUEST_BYTES = 16;

/// The gate's requests as the scene sends them: kind, byte, 16-bit value (little-endian), then the three words.
std::array<std::uint8_t, GATE_REQUEST_BYTES> gate_request_bytes(const UiRequest& request);

/// One frame of the window with the pressed and repeating pad words; true when it took the input.
bool update_gate_window(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeating);

/// Whether the keyword being shown is in the saved Word List (all three ids).
bool keyword_in_word_list(const RiftGateState& gate);

void begin_new_keyword(FieldUi& ui);
/// Random Word from 24 secure random bytes; 19 and no change when the draw or a part's list fails.
void random_gate_words(FieldUi& ui);
void cancel_keyword_confirm(FieldUi& ui);

/// The server word table of the current server, min(id, 5) - 1; none for a server outside 1..6.
std::optional<std::uint8_t> gate_word_table_index(const FieldUi& ui);
/// The known words of part 0..2 for the current server's table; empty without the sets, tables or a table.
std::vector<std::uint32_t> gate_part_words(const FieldUi& ui, std::uint8_t part);
/// The word row of (part slot, id), or none.
const data::WordRow* gate_word_row(const GateWordTables& tables, std::uint8_t part, std::uint32_t id);
/// The row index of (part slot, id) in the tables, or none.
std::optional<std::size_t> gate_word_row_index(const GateWordTables& tables, std::uint8_t part, std::uint32_t id);
/// The rows of parts A, B and C the panel previews at the window's stage.
std::array<const data::WordRow*, 3> selected_gate_rows(const FieldUi& ui);

/// "Δ Town" for servers 1..5, " Town" for 6, "Zere Dezezu" outside 1..6.
std::string gate_server_name(const FieldUi& ui, std::uint16_t id);
/// The server symbol Δ..Ω of 1..5; empty otherwise.
std::string_view gate_server_symbol(std::uint16_t id);
/// Whether the character may enter server `id`.
bool gate_server_enterable(const FieldUi& ui, std::uint16_t id);

void install_gate_menu_layout(FieldUi& ui, GateMenuRows layout);
/// Drops the keyword notices from the log and holds the new tables.
void install_area_word_tables(FieldUi& ui, std::shared_ptr<const GateWordTables> tables);
void install_gate_server_texts(FieldUi& ui, std::shared_ptr<const GateServerTexts> texts);
void set_current_area_server(FieldUi& ui, std::uint16_t id, std::span<const std::uint16_t> allowed);
void refresh_server_rows(FieldUi& ui);
void reset_gate_window(FieldUi& ui);
void accept_server_warp(FieldUi& ui, std::uint16_t id);
void accept_word_warp(FieldUi& ui, const KeywordTriple& words);
void start_server_warp(FieldUi& ui, std::uint16_t id);
void start_word_warp(FieldUi& ui, const KeywordTriple& words);
/// Starts a deferred warp once nothing of the menus stands in its way.
void start_deferred_gate_warps(FieldUi& ui);
void close_menus_on_transfer(FieldUi& ui);

/// Copies the window's state into the words the busy tests, the prompt test and the synthesised requests read.
void publish_gate_state(FieldUi& ui);

}  // namespace ostwend::fieldui
