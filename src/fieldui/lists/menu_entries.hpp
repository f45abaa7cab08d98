#pragma once

// The small list builders of the personal menu's windows: the chat popup's channel entries and Tell candidates,
// the skill and storage rows, sort keys, gate keyword texts, separator vertices, the portrait table and a flag
// map. Each builds a new list from its input and keeps nothing.

#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/items/inventory_types.hpp"
#include "fieldui/social/social_types.hpp"
#include "protocol/identity/member_code.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::data {
struct Catalog;
struct WordRow;
}  // namespace ostwend::data
namespace ostwend::draw {
struct Vertex;
}

namespace ostwend::fieldui {

/// A member-address record of the personal menu, in the order the server sends the book.
struct MemberAddress {
    std::string name;
    PlayerId player_id{};
    protocol::MemberCode member_code;
    std::uint8_t online = 1;     // 1 = online
    std::uint8_t favourite = 0;  // 1 = favourite
    std::uint8_t group = 0;      // 0..8
    CardProfile card;
    friend bool operator==(const MemberAddress&, const MemberAddress&) = default;
};

/// The kind of a Tell candidate entry of the chat popup (the channel entries use their channel number).
inline constexpr std::uint8_t CHAT_ENTRY_TELL_CANDIDATE = 6;

/// One entry of the chat window's popup list.
struct ChatMenuEntry {
    std::string label;
    ChatTarget target;  // channel 0..3, or CHAT_ENTRY_TELL_CANDIDATE with the candidate's id
    bool highlighted = false;
    friend bool operator==(const ChatMenuEntry&, const ChatMenuEntry&) = default;
};

/// Every byte 'A'..'Z' lowered; all other bytes as they are.
std::string lower_ascii(std::string_view text);

/// A Tell candidate's label: the name, with the member code in brackets when another address has the same name
/// in ASCII lower case.
std::string tell_candidate_label(const MemberAddress& candidate, std::span<const MemberAddress> addresses);

/// The skill rows of the ids (304..339 skipped); "available skill is missing from the Lathrim catalog" for the
/// first id the catalogue lacks.
std::expected<std::vector<InventoryRow>, std::string> collect_skill_rows(std::span<const std::uint16_t> ids,
                                                                         const data::Catalog& catalog);

/// The storage rows of the entries; "storage definition is missing from the Lathrim catalog" for the first the
/// catalogue lacks.
std::expected<std::vector<InventoryRow>, std::string> storage_rows(std::span<const InventoryEntry> entries,
                                                                   const data::Catalog& catalog);

struct RowSortKey {
    std::string name;  // lowered
    std::uint8_t category = 0;
    std::uint16_t item_id = 0;
    std::uint64_t position = 0;
    auto operator<=>(const RowSortKey&) const = default;
};

struct NameSortKey {
    std::string name;  // lowered
    std::uint64_t position = 0;
    auto operator<=>(const NameSortKey&) const = default;
};

std::vector<RowSortKey> row_sort_keys(std::span<const InventoryRow* const> rows);
std::vector<NameSortKey> name_sort_keys(std::span<const std::string_view> names);

/// "A B C" of each keyword's three word names; a part without its word row (or past the name table) reads "?".
std::vector<std::string> format_keyword_text(std::span<const std::array<std::uint32_t, 3>> keywords,
                                             std::span<const data::WordRow> rows,
                                             std::span<const std::string> names);

/// One separator line a (y, RGB) pair: the two ends at the rectangle's left and right x with the alpha.
struct SeparatorLine {
    float y = 0.0f;
    std::uint32_t rgb = 0;  // R in the low byte
};
std::vector<draw::Vertex> line_vertices(float left, float right, std::uint8_t alpha,
                                        std::span<const SeparatorLine> lines);

/// The portraits a roster snapshot carries for one player.
struct PortraitSource {
    SkinRecord first;
    PlayerId player_id{};
    SkinRecord second;
};

/// Player id to a copy of its first skin record; a later record of the same id wins.
std::map<PlayerId, SkinRecord> collect_portrait_skins(std::span<const PortraitSource> sources);

using FlagKey = std::pair<std::int16_t, std::int16_t>;
struct FlagSource {
    std::vector<std::string> list;
    std::uint8_t state = 0;
};

/// Each key to (state 1 and (a non-empty list or not `captured`)); the source is consumed.
std::map<FlagKey, bool> collect_flag_map(std::map<FlagKey, FlagSource>&& source, bool captured);

}  // namespace ostwend::fieldui
