#pragma once

// The random values of cinematic objects: bursts and wood bursts take the one value the server transported for
// their owner in the completed frame, every other object draws the client's effect stream.

#include "data/native/native_float.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace ostwend::data {

/// The random source of one cinematic frame, built by the cinematic queue driver.
class CinematicRandomSource {
public:
    virtual ~CinematicRandomSource() = default;
    /// local: the next word of the effect stream; otherwise the owner's transported value, which can be taken
    /// once per frame. A missing or spent value is server data, not a fault of ours: the source records it and
    /// answers 0, and the object that asked is dropped (take_fault).
    virtual std::uint32_t next_cinematic_random(std::uint64_t owner, bool local) = 0;
    /// The next `out.size()` values, as as many calls of next_cinematic_random in turn give them.
    virtual void next_cinematic_randoms(std::uint64_t owner, bool local, std::span<std::uint32_t> out) {
        for (std::uint32_t& r : out) r = next_cinematic_random(owner, local);
    }
    /// The owner of a transported value that was missing or taken twice since the last call, once.
    virtual std::optional<std::uint64_t> take_fault() = 0;
};

/// What an object's program draws through: the frame's source, the object's owner and its local flag.
struct CinematicDraw {
    CinematicRandomSource* source = nullptr;
    std::optional<std::uint64_t> owner;
    bool local = true;
};

/// One value for the object; an owner-less object never draws.
std::uint32_t cinematic_draw(const CinematicDraw& draw);

/// A value between the lower bound a and 1.0: 1.0 without a draw when a's exponent is zero; |r| / 2^31 when a is
/// exactly 1.0; otherwise a + r × (1 − a) / 2^31, each step narrowed toward zero.
NativeFloat random_spread(NativeFloat a, const CinematicDraw& draw);

/// r × π × 2^-31 of the drawn value r, in double with the single π, narrowed toward zero: within [−π, π).
NativeFloat random_angle(std::uint32_t r);
/// r × a × 2^-31 in double (a zero-exponent a reads as 0), narrowed toward zero.
NativeFloat random_fraction(NativeFloat a, std::uint32_t r);

}  // namespace ostwend::data
