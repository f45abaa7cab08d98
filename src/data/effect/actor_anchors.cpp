/*
 * Hashes actor keys in agreement with their equality and looks up anchors and marks in the tables
 * keyed by them.
 */
#include "data/effect/actor_anchors.hpp"

namespace ostwend::data {

std::size_t ActorKeyHash::operator()(const ActorKey& key) const noexcept {
    // Only what equality compares goes into the hash: empty keys of any payload hash alike.
    std::uint64_t h = key.empty() ? 0x9E3779B97F4A7C15ull : key.compared_value();
    // The tag enters at bits 61 and 62, so a wide 5 and a narrow 5 start the mixing from different
    // values.
    h ^= static_cast<std::uint64_t>(key.empty() ? ACTOR_KEY_EMPTY : key.tag) << 61;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

std::optional<ActorAnchor> find_actor_anchor(const ActorMap& anchors, const ActorKey& key) {
    if (anchors.empty()) return std::nullopt;
    const auto it = anchors.find(key);
    if (it == anchors.end()) return std::nullopt;
    return it->second;
}

// An unknown key counts as changed. The table is only read, so recording the new mark is left to
// the caller.
bool anchor_mark_changed(const ActorMarks& marks, const ActorKey& key, std::uint8_t mark) {
    if (marks.empty()) return true;
    const auto it = marks.find(key);
    return it == marks.end() || it->second != mark;
}

}  // namespace ostwend::data
