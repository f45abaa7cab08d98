#pragma once

// The small list operations the chat, gate, targeting, trade, statue and equipment windows build their rows,
// widths and orders with. All are pure: they read their inputs and return a new list or value.

#include "data/effect/coordinate_space.hpp"
#include "data/tables/area_words.hpp"
#include "draw/vertex_list.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/state/presence_types.hpp"
#include "fieldui/targeting/action_availability.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

struct MemberAddress;

// ---- chat log

/// A walk over the chat log's view: the lines the current tab shows, oldest first, each wrapped under the log's
/// wrap layout and its rows given in order before the next line is taken.
struct ChatRowWalk {
    ChatLineWalk lines;
    std::size_t line_index = 0;
    std::vector<ChatRow> rows;  // the current line's rows
    std::size_t next_row = 0;
};
/// The next row of the view; none once the walk is exhausted.
std::optional<VisibleChatRow> next_visible_chat_row(const ChatLog& log, ChatRowWalk& walk);
/// Skips `count` rows and returns the one after them; none, the walk exhausted, when fewer remain. Lines that
/// are skipped whole are counted, not wrapped.
std::optional<VisibleChatRow> skip_visible_chat_rows(const ChatLog& log, ChatRowWalk& walk, std::uint64_t count);

/// A colour stop of a gradient fill: its height and colour.
struct GradientStop {
    float y = 0.0f;
    std::array<std::uint8_t, 3> rgb{};
};
/// Appends two vertices per stop, at the left and right edges, with the stop's height and colour and `alpha`.
void push_gradient_bands(std::vector<draw::Vertex>& out, float x0, float x1, std::span<const GradientStop> stops,
                         std::uint8_t alpha);
/// A chat-panel box's bands: the head pair when given, a pair per stop, then the tail pair when given.
std::vector<draw::Vertex> box_gradient_vertices(float x0, float x1, const std::optional<GradientStop>& head,
                                                std::span<const GradientStop> stops,
                                                const std::optional<GradientStop>& tail, std::uint8_t alpha);
/// A chat tab's fill: the head pair, the pairs of the inner stops, the tail pair.
std::vector<draw::Vertex> tab_gradient_vertices(float x0, float x1, const GradientStop& head,
                                                std::span<const GradientStop> inner, const GradientStop& tail,
                                                std::uint8_t alpha);

/// A copy of one chat line, field by field.
ChatLine clone_chat_line(const ChatLine& line);
/// A copy of the lines in their order (a fresh pool, without the dropped lines' slots).
ChatLines clone_chat_lines(const ChatLines& lines);

/// True when every option flag, the width, the lines, the font and size, every colour and the placement agree;
/// opacity and scale compare as floats (a NaN never matches); x and y count only for a custom position.
bool chat_layouts_equal(const ChatLogLayout& a, const ChatLogLayout& b);

/// The Tell completion list's page: from the page of five holding `candidate_index`, at most five candidates.
std::span<const MemberAddress* const> collect_completion_rows(std::span<const MemberAddress* const> candidates,
                                                              std::uint64_t candidate_index);

/// A row of the chat panel's channel picker: the channel's name, its destination and the current mark.
struct ChatPickerRow {
    std::string_view label;
    ChatTarget target;
    bool selected = false;
    bool operator==(const ChatPickerRow&) const = default;
};
/// Area, Party and World in that order; a row is marked when its channel is the current one (for Tell, with the
/// current recipient's id).
std::vector<ChatPickerRow> collect_channel_picker_rows(const ChatLog& log);

// ---- notification log

/// Sets the row list to `count` rows: missing rows are added blank, surplus rows and their texts dropped.
void pad_notification_rows(std::vector<NotificationRow>& rows, std::size_t count);
/// One row per text line of an entry, each carrying the entry's keyword mark; only the first carries the icon
/// and the keyword server.
void push_entry_rows(std::vector<NotificationRow>& rows, std::vector<std::string> lines, bool is_keyword,
                     std::optional<std::uint8_t> icon, std::optional<std::uint8_t> keyword_server);
/// A copy of one notification entry.
NotificationEntry clone_notification_entry(const NotificationEntry& entry);
/// The stored entries of a notification feed that its text test keeps (none naming a catalogue row after its
/// ": "), copied in stored order.
std::vector<NotificationEntry> collect_feed_entries(const data::Catalog& catalog,
                                                    std::span<const NotificationEntry> stored);

// ---- targeting

/// Where distances are measured from: the player's position and the rule of the area's coordinates.
struct PlayerOrigin {
    data::NativeVec4 position{};
    data::CoordinateSpace space{};
};

/// A player target with its planar distance from the player.
struct PlayerTargetEntry {
    data::NativeFloat distance;
    TargetRow target;
    bool operator==(const PlayerTargetEntry&) const = default;
};

/// The entry of the position map whose index is `index` among the active ones; none without one.
const PresenceEntry* player_entry_by_index(const PresenceMap& presence, std::int32_t index);

/// The named players the position map holds that are not already among `taken` (by index), each as a kind-0
/// target with its distance, in input order.
struct NamedPlayer {
    std::string name;
    std::array<std::uint8_t, 16> player_id{};
};
std::vector<PlayerTargetEntry> collect_player_targets(std::span<const NamedPlayer> players,
                                                      const PresenceMap& presence, const PlayerOrigin& origin,
                                                      std::span<const TargetRow> taken);
/// Appends the entries' targets, dropping the distances.
void append_target_bodies(std::vector<TargetRow>& targets, std::span<const PlayerTargetEntry> entries);

/// The order of player targets: nearer first by the total order of 32-bit floats, the distance measured again
/// from the position map. Use it in a stable sort. A target whose player left the map is our own fault.
struct PlayerTargetCloser {
    const PlayerOrigin& origin;
    const PresenceMap& presence;
    bool operator()(const TargetRow& a, const TargetRow& b) const;
};
inline PlayerTargetCloser player_target_closer(const PlayerOrigin& origin, const PresenceMap& presence) {
    return {origin, presence};
}
/// The unsigned key that orders 32-bit floats by their total order (-NaN < -inf < -0 < +0 < +inf < +NaN).
std::uint32_t float_total_order_key(data::NativeFloat f);

/// The indices of the first `count` members, without the one whose id is `skip` when given.
std::vector<std::size_t> party_target_indices(std::span<const std::array<std::uint8_t, 16>> members, std::size_t count,
                                              const std::optional<std::array<std::uint8_t, 16>>& skip);

/// The targets, in their order, that skill `skill_id` reaches: kind 0, an active entry of that index in the map,
/// in reach of the player, in state 0 (skill 180: neither 0 nor 5, and only with `someone_down`).
std::vector<TargetRow> reachable_skill_targets(std::span<const TargetRow> targets, const data::Catalog& catalog,
                                               std::uint16_t skill_id, const PlayerOrigin& origin,
                                               const PresenceMap& presence, bool someone_down);

// ---- gate window and word panel

/// Half-width units of UTF-8 text: an ASCII character 1, any other character 2.
std::uint32_t half_width_units(std::string_view text);
/// The widest text with three units for the symbol before it, in whole cells of two units.
std::int32_t widest_text_cells(std::span<const std::string> texts);
/// The widest label in whole cells: servers 1..6 by `town_labels`, any other "Zere Dezezu".
std::int32_t widest_server_label_cells(std::span<const std::uint16_t> servers, std::span<const std::string> town_labels);
/// The widest label of the gate menu entries by their kind byte ("Random Word" ... "Switch Server").
std::int32_t widest_gate_entry_cells(std::span<const std::uint8_t> entry_kinds);
/// The label of a gate menu entry kind; empty for a kind above 4.
std::string_view gate_entry_label(std::uint8_t kind);

/// The nine attribute values of each selected word, 255 for all nine of an absent word and for a present word's
/// second value when it is 0.
std::array<std::array<std::uint32_t, 9>, 3> selected_word_attrs(
    const std::array<std::optional<data::LathrimWordAttrs>, 3>& words);

/// Servers 1..6 in order that are not `current` and appear in `offered`.
std::vector<std::uint16_t> other_servers(std::uint16_t current, std::span<const std::uint16_t> offered);
/// The servers in order, server 6 only with a loaded character above level 98.
std::vector<std::uint16_t> visible_servers(std::span<const std::uint16_t> servers, std::optional<std::int16_t> level);

// ---- equipment and skill views

/// The positions, numbered from `start`, of the entries whose flag byte is 1.
std::vector<std::size_t> flagged_entry_positions(std::span<const std::uint8_t> flags, std::size_t start);
/// Style 7 for each non-negative id found among the record's seven ids (or with no record), else 20.
std::vector<std::uint8_t> equipped_styles(std::span<const std::int32_t> ids,
                                          const std::optional<std::array<std::int32_t, 7>>& record);
/// Every non-negative id of the tables of 16, table by table.
std::vector<std::uint16_t> collect_slot_ids(std::span<const std::array<std::int16_t, 16>> tables);

// ---- trade and statues

/// One trade offer slot: a flags word, the item and its count.
struct TradeOfferSlot {
    std::uint32_t flags = 0;
    std::uint16_t id = 0;
    std::uint8_t category = 0;
    std::uint8_t count = 0;
    bool operator==(const TradeOfferSlot&) const = default;
};
/// Slot by slot: both empty, or sharing a flag bit with equal item and count; lists of other lengths differ.
bool slots_equal(std::span<const TradeOfferSlot> a, std::span<const TradeOfferSlot> b);

/// A statue's reward entry split into its low 16 bits and the 8 bits above them.
struct RewardEntry {
    std::uint16_t value = 0;
    std::uint8_t kind = 0;
    bool operator==(const RewardEntry&) const = default;
};
/// The reward entries in reverse order.
std::vector<RewardEntry> unpack_reward_entries(std::span<const std::uint32_t> packed);

}  // namespace ostwend::fieldui
