#pragma once

// The shared field event as the field applies it: one flat record whose kind byte selects which of its fields
// mean something. Kinds 7 to 71 are the event variants in their order (variant = kind - 7); kinds 0 to 6 are
// pond states, whose own first byte is the kind; 254 ends a list.

#include "client/field/field_object_types.hpp"
#include "data/effect/cinematic_commands.hpp"

#include <array>
#include <cstdint>

namespace ostwend::client {

inline constexpr std::uint8_t SHARED_EVENT_END = 254;
inline constexpr std::uint8_t SHARED_EVENT_FIRST_VARIANT = 7;
inline constexpr std::uint8_t SHARED_EVENT_POND_VARIANT = 5;

/// Tag 0 names a character by its 32-bit id, tag 1 an enemy or object by its 64-bit id.
struct EventTarget {
    std::uint8_t tag = 0;
    std::uint32_t character = 0;
    std::uint64_t id = 0;
    friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

inline constexpr std::uint8_t EVENT_TARGET_CHARACTER = 0;
inline constexpr std::uint8_t EVENT_TARGET_OBJECT = 1;

struct SharedFieldEvent {
    std::uint8_t kind = SHARED_EVENT_END;
    EventTarget target;         // the player, character or enemy the event concerns
    EventTarget second_target;
    std::array<std::array<float, 4>, 4> points{};  // the event's point first
    std::uint64_t id = 0;       // a chest, statue, symbol, enemy or notice id
    std::uint64_t word = 0;     // a 64-bit value
    std::uint32_t value = 0;    // a 32-bit amount or value
    std::uint32_t action = 0;   // low half the skill, high half the action's mode
    std::uint32_t mode = 0;     // a mode or tint word
    std::uint64_t serial = 0;
    std::uint64_t origin = 0;   // the effect owner spell-effect requests carry
    float facing = 0.0f;
    std::uint16_t amount = 0;   // a 16-bit amount or value
    std::uint16_t skill = 0;
    std::uint8_t code = 0;      // a kind byte, tint code, sub-kind, sound number or clip slot
    std::uint8_t variant = 0;
    std::array<std::uint8_t, 2> flags{};  // first and second flag (trap and disarmed, answer, skip, enable)
    bool amount_absent = false;
    PondState pond;             // kinds 0 to 6
    data::ServerCinematicEvent cinematic;  // the record the cinematic queue reads, for the cinematic kinds
    friend bool operator==(const SharedFieldEvent&, const SharedFieldEvent&) = default;
};

/// The event's variant: the kind minus 7, or the pond state's variant for kinds 0 to 6.
constexpr std::uint32_t shared_event_variant(std::uint8_t kind) {
    return kind >= SHARED_EVENT_FIRST_VARIANT ? kind - SHARED_EVENT_FIRST_VARIANT : SHARED_EVENT_POND_VARIANT;
}

}  // namespace ostwend::client
