#pragma once

// The field frame's actor anchor table: where each actor stands this frame, keyed the way effects name their actors
// (a 64-bit record reference or object id, or a 32-bit character id). Particles, casts and the field UI read it.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace ostwend::data {

inline constexpr std::uint32_t ACTOR_KEY_WIDE = 0;    // a 64-bit value: foe record references, object ids
inline constexpr std::uint32_t ACTOR_KEY_NARROW = 1;  // a 32-bit value: character ids
inline constexpr std::uint32_t ACTOR_KEY_EMPTY = 2;

/// An actor key. Keys are equal when their tags are, and for the wide and narrow tags their values too; a narrow
/// key carries its id in the low 32 bits, and only those are compared.
struct ActorKey {
    std::uint32_t tag = ACTOR_KEY_EMPTY;
    std::uint64_t value = 0;

    static constexpr ActorKey wide(std::uint64_t v) { return {ACTOR_KEY_WIDE, v}; }
    static constexpr ActorKey narrow(std::uint32_t id) { return {ACTOR_KEY_NARROW, id}; }
    constexpr bool empty() const { return tag != ACTOR_KEY_WIDE && tag != ACTOR_KEY_NARROW; }
    /// What equality compares: the 64-bit value, the 32-bit id, or nothing for an empty key.
    constexpr std::uint64_t compared_value() const {
        return tag == ACTOR_KEY_WIDE ? value : tag == ACTOR_KEY_NARROW ? (value & 0xFFFFFFFFu) : 0;
    }

    friend constexpr bool operator==(const ActorKey& a, const ActorKey& b) {
        return a.tag == b.tag && a.compared_value() == b.compared_value();
    }
};

struct ActorKeyHash {
    std::size_t operator()(const ActorKey& key) const noexcept;
};

/// An actor's anchor: its position and its height, single precision.
struct ActorAnchor {
    std::array<float, 3> position{};
    float height = 0.0f;
    friend bool operator==(const ActorAnchor&, const ActorAnchor&) = default;
};

using ActorMap = std::unordered_map<ActorKey, ActorAnchor, ActorKeyHash>;
using ActorMarks = std::unordered_map<ActorKey, std::uint8_t, ActorKeyHash>;

/// The key's anchor, or none.
std::optional<ActorAnchor> find_actor_anchor(const ActorMap& anchors, const ActorKey& key);

/// True when the key is not in the marks table or its stored mark differs from `mark`.
bool anchor_mark_changed(const ActorMarks& marks, const ActorKey& key, std::uint8_t mark);

}  // namespace ostwend::data
