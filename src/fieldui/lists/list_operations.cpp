/*
 * Turns window data into the rows, text widths, vertices and orderings that chat, notification,
 * targeting, gate, equipment and trade windows draw from. Nothing is remembered between calls:
 * results are returned, or written to the walk or list the caller passes in. Chat rows come from a
 * resumable walk that wraps one line at a time and is advanced by both the step and the skip
 * function. Player targets are collected from the presence map by player id, while ordering them
 * and testing their reach look them up again by index, so those steps need the map to still hold
 * the same players. Width functions share one measure, in half-width units rounded up to whole
 * cells.
 */
#include "fieldui/lists/list_operations.hpp"

#include "data/core/invariant.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/chat/chat_log.hpp"

#include <algorithm>
#include <tuple>

namespace ostwend::fieldui {

namespace {

// The one skill whose targets must be in a state other than 0; see the state test in
// reachable_skill_targets.
constexpr std::uint16_t LIST_REVIVE_SKILL = 180;
// Indexed directly by the entry's kind byte, so the order is the mapping: inserting a label
// anywhere but at the end relabels the kinds after it.
constexpr std::array<std::string_view, 5> LIST_GATE_ENTRY_LABELS{"Random Word", "New Keyword", "Word List",
                                                                 "Warp History", "Switch Server"};

// Exact comparison without tolerance, so the smallest change counts as different, while -0 and +0
// count as the same.
bool list_float_same(float a, float b) { return a == b; }

// Takes strings and string views alike. The extra units are added per text, not to the result, so
// an empty list is 0 cells wide whatever the extra.
template <typename Texts>
std::int32_t list_widest_cells(const Texts& texts, std::uint32_t extra) {
    std::uint32_t widest = 0;
    for (const auto& text : texts) widest = std::max(widest, half_width_units(text) + extra);
    // Rounds up so that an odd unit still gets a cell: 7 units give 4 cells, 8 units also give 4.
    return static_cast<std::int32_t>((widest + 1) / 2);
}

// Returns a reference into the map, valid only while that entry stays there. The dereference
// relies on invariant_failure not returning.
const PresenceEntry& list_entry_of(const PresenceMap& presence, const TargetRow& row) {
    const PresenceEntry* entry = player_entry_by_index(presence, row.id);
    if (entry == nullptr) data::invariant_failure("player target is in the position map");
    return *entry;
}

}  // namespace

bool chat_layouts_equal(const ChatLogLayout& a, const ChatLogLayout& b) {
    // Both lambdas tie references, so the tuples compare in place without copying. An option
    // missing from these lists and from the checks below has no influence on the result.
    const auto flags = [](const ChatLogLayout& l) {
        return std::tie(l.show_say, l.show_party, l.show_world, l.show_tell, l.enabled, l.system_tab, l.message_ping,
                        l.timestamps, l.condense_names, l.direct_input, l.always_show_input, l.gradient_window,
                        l.experimental_window, l.hide_in_menus, l.text_shadow, l.auto_hide);
    };
    const auto values = [](const ChatLogLayout& l) {
        return std::tie(l.auto_hide_seconds, l.font, l.visible_lines, l.font_size, l.general_color, l.party_color,
                        l.world_color, l.system_color, l.timestamp_color);
    };
    if (flags(a) != flags(b) || values(a) != values(b)) return false;
    if (!list_float_same(a.opacity, b.opacity) || !list_float_same(a.scale, b.scale)) return false;
    if (a.position != b.position) return false;
    // The positions are known to be equal here, so testing one of them is enough. Leftover
    // coordinates under a non-custom position are ignored.
    return a.position != ChatPosition::Custom || (list_float_same(a.x, b.x) && list_float_same(a.y, b.y));
}

std::optional<VisibleChatRow> next_visible_chat_row(const ChatLog& log, ChatRowWalk& walk) {
    // A loop rather than a single test, because a line that wraps to no rows has to be passed
    // over. A fresh walk has no rows and so fetches its first line here.
    while (walk.next_row >= walk.rows.size()) {
        const auto visible = next_visible_chat_line(log, walk.lines);
        if (!visible) return std::nullopt;
        walk.line_index = visible->index;
        // The wrapped rows are kept in the walk, so a changed wrap layout takes effect only from
        // the next line fetched.
        walk.rows = wrap_chat_line(*visible->line, log.wrap_layout);
        walk.next_row = 0;
    }
    return VisibleChatRow{walk.line_index, walk.rows[walk.next_row++]};
}

std::optional<VisibleChatRow> skip_visible_chat_rows(const ChatLog& log, ChatRowWalk& walk, std::uint64_t count) {
    // The min keeps the unsigned subtraction from wrapping should next_row lie past the end.
    const std::uint64_t left_in_line = walk.rows.size() - std::min(walk.next_row, walk.rows.size());
    // With 5 rows and next_row at 2, 3 rows are left: a count of 2 moves to row 4 and returns it,
    // while a count of 3 uses up the line and goes on with 0 still to skip.
    if (count < left_in_line) {
        walk.next_row += static_cast<std::size_t>(count);
        return next_visible_chat_row(log, walk);
    }
    count -= left_in_line;
    walk.next_row = walk.rows.size();
    while (const auto visible = next_visible_chat_line(log, walk.lines)) {
        // This count must agree with the number of rows wrap_chat_line makes for the same line and
        // layout, because next_row is set from it.
        const std::uint64_t rows = chat_line_row_count(*visible->line, log.wrap_layout);
        if (count < rows) {
            walk.line_index = visible->index;
            walk.rows = wrap_chat_line(*visible->line, log.wrap_layout);
            walk.next_row = static_cast<std::size_t>(count);
            return next_visible_chat_row(log, walk);
        }
        // Skipping 4 rows over lines of 3 and 2 rows leaves 1 after the first line; the second is
        // then wrapped and its row 1 returned.
        count -= rows;
    }
    // Leaves the walk with nothing pending, so a later call asks for a new line instead of giving
    // rows of an old one.
    walk.rows.clear();
    walk.next_row = 0;
    return std::nullopt;
}

// The left vertex comes before the right one for each stop, in stop order. box_gradient_vertices
// chains calls on the same list and depends on this to keep its pairs in sequence.
void push_gradient_bands(std::vector<draw::Vertex>& out, float x0, float x1, std::span<const GradientStop> stops,
                         std::uint8_t alpha) {
    for (const GradientStop& stop : stops) {
        const std::array<std::uint8_t, 4> rgba{stop.rgb[0], stop.rgb[1], stop.rgb[2], alpha};
        out.push_back(draw::Vertex{.x = x0, .y = stop.y, .rgba = rgba});
        out.push_back(draw::Vertex{.x = x1, .y = stop.y, .rgba = rgba});
    }
}

std::vector<draw::Vertex> box_gradient_vertices(float x0, float x1, const std::optional<GradientStop>& head,
                                                std::span<const GradientStop> stops,
                                                const std::optional<GradientStop>& tail, std::uint8_t alpha) {
    std::vector<draw::Vertex> out;
    // Room for both optional pairs: 3 stops reserve 10 vertices, of which 6 are used when head and
    // tail are absent.
    out.reserve(2 * (stops.size() + 2));
    if (head) push_gradient_bands(out, x0, x1, std::span(&*head, 1), alpha);
    push_gradient_bands(out, x0, x1, stops, alpha);
    if (tail) push_gradient_bands(out, x0, x1, std::span(&*tail, 1), alpha);
    return out;
}

std::vector<draw::Vertex> tab_gradient_vertices(float x0, float x1, const GradientStop& head,
                                                std::span<const GradientStop> inner, const GradientStop& tail,
                                                std::uint8_t alpha) {
    // Head and tail convert to filled optionals, so a tab has two pairs even when there are no
    // inner stops.
    return box_gradient_vertices(x0, x1, head, inner, tail, alpha);
}

// The fields are listed by hand: one added to ChatLine keeps its default in the copy until it is
// listed here too.
ChatLine clone_chat_line(const ChatLine& line) {
    return ChatLine{.sender = line.sender,
                    .text = line.text,
                    .has_time = line.has_time,
                    .hour = line.hour,
                    .minute = line.minute,
                    .second = line.second,
                    .item_notice = line.item_notice,
                    .target = line.target,
                    .kind = line.kind};
}

ChatLines clone_chat_lines(const ChatLines& lines) {
    ChatLines copy;
    for (const ChatLine& line : lines) copy.push_back(clone_chat_line(line));
    return copy;
}

// Rows below the count keep their content. Growing may reallocate, which invalidates references to
// rows.
void pad_notification_rows(std::vector<NotificationRow>& rows, std::size_t count) { rows.resize(count); }

// The lines are taken by value so that their texts can be moved into the rows. An entry without
// lines adds no row, and its icon and keyword server then appear nowhere.
void push_entry_rows(std::vector<NotificationRow>& rows, std::vector<std::string> lines, bool is_keyword,
                     std::optional<std::uint8_t> icon, std::optional<std::uint8_t> keyword_server) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        NotificationRow row{.text = std::move(lines[i]),
                            .icon = std::nullopt,
                            .keyword_server = std::nullopt,
                            .is_keyword = is_keyword};
        if (i == 0) {
            row.icon = icon;
            row.keyword_server = keyword_server;
        }
        rows.push_back(std::move(row));
    }
}

NotificationEntry clone_notification_entry(const NotificationEntry& entry) {
    return NotificationEntry{.name = entry.name, .quantity = entry.quantity, .keyword_server = entry.keyword_server};
}

std::vector<NotificationEntry> collect_feed_entries(const data::Catalog& catalog,
                                                    std::span<const NotificationEntry> stored) {
    std::vector<NotificationEntry> kept;
    // Only the name decides whether an entry stays; quantity and keyword server are just carried
    // along.
    for (const NotificationEntry& entry : stored)
        if (feed_notice_is_kept(catalog, entry.name)) kept.push_back(clone_notification_entry(entry));
    return kept;
}

std::span<const MemberAddress* const> collect_completion_rows(std::span<const MemberAddress* const> candidates,
                                                              std::uint64_t candidate_index) {
    // Integer division finds the start of the page: index 7 gives 5, so 12 candidates yield
    // entries 5 to 9, and index 11 gives 10 with the last two entries. The result is a view into
    // the caller's array.
    const std::uint64_t first = candidate_index / 5 * 5;
    // Needed before the subtraction below, which would wrap for an index past the last page; an
    // empty list also ends here.
    if (first >= candidates.size()) return {};
    return candidates.subspan(static_cast<std::size_t>(first),
                              static_cast<std::size_t>(std::min<std::uint64_t>(5, candidates.size() - first)));
}

std::vector<ChatPickerRow> collect_channel_picker_rows(const ChatLog& log) {
    std::vector<ChatPickerRow> rows;
    for (const ChatChannel channel : {ChatChannel::Area, ChatChannel::Party, ChatChannel::World}) {
        // Each destination keeps the current recipient's id, although none of these rows is a Tell
        // row. While Tell is the current channel, no row is marked.
        const ChatTarget target{.channel = channel, .player_id = log.channel.player_id};
        const bool selected = log.channel.channel == channel &&
                              (channel != ChatChannel::Tell || log.channel.player_id == target.player_id);
        rows.push_back({chat_channel_label(channel), target, selected});
    }
    return rows;
}

// A linear search, since the map is keyed by player id and not by index. If active entries share
// an index, the first in map order wins. The pointer refers into the map.
const PresenceEntry* player_entry_by_index(const PresenceMap& presence, std::int32_t index) {
    for (const auto& [id, entry] : presence) {
        if (entry.active == 1 && static_cast<std::int32_t>(entry.presence_id) == index) return &entry;
    }
    return nullptr;
}

std::vector<PlayerTargetEntry> collect_player_targets(std::span<const NamedPlayer> players,
                                                      const PresenceMap& presence, const PlayerOrigin& origin,
                                                      std::span<const TargetRow> taken) {
    std::vector<PlayerTargetEntry> out;
    for (const NamedPlayer& p : players) {
        const auto it = presence.find(p.player_id);
        if (it == presence.end()) continue;
        const auto index = static_cast<std::int32_t>(it->second.presence_id);
        // The kind is compared as well, because a target of another kind may carry the same number
        // without being this player.
        const auto same = [index](const TargetRow& r) { return r.kind == 0 && r.id == index; };
        // Checking the output too means that a player named twice gives one row, the first.
        if (std::ranges::any_of(taken, same) || std::ranges::any_of(out, [&](const PlayerTargetEntry& e) {
                return same(e.target);
            })) {
            continue;
        }
        out.push_back({data::target_distance(origin.space, origin.position, it->second.position),
                       TargetRow{p.name, 0, index, 0}});
    }
    return out;
}

void append_target_bodies(std::vector<TargetRow>& targets, std::span<const PlayerTargetEntry> entries) {
    for (const PlayerTargetEntry& e : entries) targets.push_back(e.target);
}

std::uint32_t float_total_order_key(data::NativeFloat f) {
    // Negative floats order backwards by their bits; flipping them all and setting the sign of the positive
    // ones gives one unsigned order from -NaN up to +NaN.
    return (f.bits & 0x80000000u) != 0 ? ~f.bits : f.bits | 0x80000000u;
}

// Comparing integer keys keeps the order strict even for NaN distances, which a plain float
// comparison would not. Both rows must be kind-0 targets with an active map entry. Each comparison
// searches the map twice, and the map must not change during the sort.
bool PlayerTargetCloser::operator()(const TargetRow& a, const TargetRow& b) const {
    const auto key = [&](const TargetRow& r) {
        return float_total_order_key(
            data::target_distance(origin.space, origin.position, list_entry_of(presence, r).position));
    };
    return key(a) < key(b);
}

std::vector<std::size_t> party_target_indices(std::span<const std::array<std::uint8_t, 16>> members, std::size_t count,
                                              const std::optional<std::array<std::uint8_t, 16>>& skip) {
    std::vector<std::size_t> out;
    // The count limits the members looked at, before the skip: with members A, B, C, D, a count of
    // 3 and B skipped, the result is 0 and 2, and D does not move up.
    for (std::size_t i = 0; i < std::min(count, members.size()); ++i) {
        if (skip && members[i] == *skip) continue;
        out.push_back(i);
    }
    return out;
}

std::vector<TargetRow> reachable_skill_targets(std::span<const TargetRow> targets, const data::Catalog& catalog,
                                               std::uint16_t skill_id, const PlayerOrigin& origin,
                                               const PresenceMap& presence, bool someone_down) {
    std::vector<TargetRow> kept;
    for (const TargetRow& t : targets) {
        // Tested before the lookup, because the id of another kind could match a player's index by
        // chance.
        if (t.kind != 0) continue;
        const PresenceEntry* e = player_entry_by_index(presence, t.id);
        if (e == nullptr) continue;
        // someone_down matters only for skill 180; without it that skill gets an empty list.
        const bool state_fits =
            skill_id == LIST_REVIVE_SKILL ? e->state != 0 && e->state != 5 && someone_down : e->state == 0;
        if (!state_fits) continue;
        // The map keeps no radius, so a target is reached at its centre.
        if (!data::skill_within_reach(catalog, origin.space, skill_id, origin.position, e->position,
                                      data::NATIVE_ZERO)) {
            continue;
        }
        kept.push_back(t);
    }
    return kept;
}

std::uint32_t half_width_units(std::string_view text) {
    std::uint32_t units = 0;
    for (const char c : text) {
        // char may be signed, and a negative value would pass the ASCII test below, so the byte is
        // made unsigned first.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) units += 1;
        else if ((byte & 0xC0) != 0x80) units += 2;  // the lead byte of a wider character
    }
    return units;
}

// A longest text of 8 units becomes 11 with its symbol and needs 6 cells.
std::int32_t widest_text_cells(std::span<const std::string> texts) { return list_widest_cells(texts, 3); }

std::int32_t widest_server_label_cells(std::span<const std::uint16_t> servers, std::span<const std::string> town_labels) {
    std::vector<std::string_view> labels;
    for (const std::uint16_t s : servers) {
        // The size check lets a list of fewer than six towns fall back to the fixed label, and the
        // lower bound keeps server 0 from indexing before the start. The fixed label is 11 units,
        // or 6 cells.
        labels.push_back(s >= 1 && s <= 6 && s <= town_labels.size() ? std::string_view(town_labels[s - 1])
                                                                      : std::string_view("Zere Dezezu"));
    }
    return list_widest_cells(labels, 0);
}

std::string_view gate_entry_label(std::uint8_t kind) {
    return kind < LIST_GATE_ENTRY_LABELS.size() ? LIST_GATE_ENTRY_LABELS[kind] : std::string_view{};
}

std::int32_t widest_gate_entry_cells(std::span<const std::uint8_t> entry_kinds) {
    std::vector<std::string_view> labels;
    // An unknown kind adds an empty label, which counts 0 units and cannot widen the menu. "Switch
    // Server" has 13 units and gives 7 cells.
    for (const std::uint8_t k : entry_kinds) labels.push_back(gate_entry_label(k));
    return list_widest_cells(labels, 0);
}

std::array<std::array<std::uint32_t, 9>, 3> selected_word_attrs(
    const std::array<std::optional<data::LathrimWordAttrs>, 3>& words) {
    std::array<std::array<std::uint32_t, 9>, 3> out{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Filled first, so that an absent word keeps 255 throughout when the loop moves on.
        out[i].fill(255);
        if (!words[i]) continue;
        const data::LathrimWordAttrs& w = *words[i];
        // Values are told apart only by their position in the row, so this order is part of the
        // result; index 1, the dungeon size, is adjusted below.
        out[i] = {static_cast<std::uint32_t>(w.field_type), static_cast<std::uint32_t>(w.dungeon_size),
                  static_cast<std::uint32_t>(w.weather),    static_cast<std::uint32_t>(w.ground),
                  static_cast<std::uint32_t>(w.object),     static_cast<std::uint32_t>(w.area_level),
                  static_cast<std::uint32_t>(w.enemy_ofs),  static_cast<std::uint32_t>(w.item_ofs),
                  static_cast<std::uint32_t>(w.circle_ofs)};
        if (out[i][1] == 0) out[i][1] = 255;
    }
    return out;
}

std::vector<std::uint16_t> other_servers(std::uint16_t current, std::span<const std::uint16_t> offered) {
    std::vector<std::uint16_t> out;
    // Walking the fixed range makes the result ascending and free of duplicates, however the offer
    // is arranged: current 2 with 6, 2, 1, 6 offered gives 1, 6.
    for (std::uint16_t s = 1; s <= 6; ++s) {
        if (s != current && std::ranges::find(offered, s) != offered.end()) out.push_back(s);
    }
    return out;
}

std::vector<std::uint16_t> visible_servers(std::span<const std::uint16_t> servers, std::optional<std::int16_t> level) {
    // Level 99 is the first that passes. With no level given, server 6 stays hidden.
    const bool sixth = level && *level > 98;
    std::vector<std::uint16_t> out;
    for (const std::uint16_t s : servers) {
        if (s != 6 || sixth) out.push_back(s);
    }
    return out;
}

std::vector<std::size_t> flagged_entry_positions(std::span<const std::uint8_t> flags, std::size_t start) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // Only the exact value 1 counts, not any non-zero byte. Flags 0, 1, 1 with start 10 give
        // 11 and 12.
        if (flags[i] == 1) out.push_back(start + i);
    }
    return out;
}

std::vector<std::uint8_t> equipped_styles(std::span<const std::int32_t> ids,
                                          const std::optional<std::array<std::int32_t, 7>>& record) {
    std::vector<std::uint8_t> out;
    for (const std::int32_t id : ids) {
        // Negative ids get no style at all, so the result can be shorter than the input and its
        // positions need not match: ids 5, -1, 9 with only 9 in the record give 20, 7.
        if (id < 0) continue;
        const bool worn = !record || std::ranges::find(*record, id) != record->end();
        out.push_back(worn ? 7 : 20);
    }
    return out;
}

std::vector<std::uint16_t> collect_slot_ids(std::span<const std::array<std::int16_t, 16>> tables) {
    std::vector<std::uint16_t> out;
    for (const auto& table : tables) {
        for (const std::int16_t id : table) {
            // The sign test must precede the cast, which would turn -1 into 65535. Repeated ids
            // are kept.
            if (id >= 0) out.push_back(static_cast<std::uint16_t>(id));
        }
    }
    return out;
}

bool slots_equal(std::span<const TradeOfferSlot> a, std::span<const TradeOfferSlot> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TradeOfferSlot& x = a[i];
        const TradeOfferSlot& y = b[i];
        // In two empty slots, leftover item data is ignored.
        if (x.flags == 0 && y.flags == 0) continue;
        // Flags need only overlap: 1 matches 3 but not 2, and an empty slot never matches a filled
        // one. This is looser than the slot's own equality operator and not transitive, since 3
        // matches both 1 and 2.
        if ((x.flags & y.flags) == 0 || x.id != y.id || x.category != y.category || x.count != y.count) return false;
    }
    return true;
}

std::vector<RewardEntry> unpack_reward_entries(std::span<const std::uint32_t> packed) {
    std::vector<RewardEntry> out;
    out.reserve(packed.size());
    for (auto it = packed.rbegin(); it != packed.rend(); ++it) {
        // 0x00020005 gives value 5 and kind 2; the top 8 bits are dropped.
        out.push_back({static_cast<std::uint16_t>(*it & 0xFFFFu), static_cast<std::uint8_t>((*it >> 16) & 0xFFu)});
    }
    return out;
}

}  // namespace ostwend::fieldui
