#pragma once

// What the cinematic world's programs call back into while the world steps: the spawn values (native draws of
// the particle state's twister, or the value the server transported for an owner) and the kind-0 commands an
// object raises with its own words stamped in.

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic_commands.hpp"
#include "data/effect/random_streams.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ostwend::client {

/// A transported value of the frame: present until a draw takes it.
struct TransportedValue {
    bool present = false;
    std::uint32_t value = 0;
    friend constexpr bool operator==(const TransportedValue&, const TransportedValue&) = default;
};

using TransportedValues = std::map<std::uint64_t, TransportedValue>;

/// The spawn-value source of one world step, over the driver's map of the frame and the particle state's
/// twister.
class SpawnValueSource final : public data::CinematicRandomSource {
public:
    SpawnValueSource(TransportedValues& transported, data::Mt19937& generator)
        : transported_(transported), generator_(generator) {}

    /// native: the twister's next output; otherwise the owner's value, taken once. A value the frame did not
    /// carry, or one taken already, is the server's fault: the answer is 0 and the owner is kept for take_fault.
    std::uint32_t next_cinematic_random(std::uint64_t owner, bool native) override;
    /// native: the twister's next words in one run; otherwise the values one by one.
    void next_cinematic_randoms(std::uint64_t owner, bool native, std::span<std::uint32_t> out) override;
    /// The owner of the first missing or spent value since the last call, once.
    std::optional<std::uint64_t> take_fault() override;

private:
    TransportedValues& transported_;
    data::Mt19937& generator_;
    std::optional<std::uint64_t> fault_;
};

/// The next spawn value, as the world's programs ask for it.
std::uint32_t next_spawn_value(SpawnValueSource& source, std::uint64_t owner, bool native);

/// What a program hands over: a selector byte and its words (16 bytes), then one more word.
struct ObjectCommandTail {
    std::array<std::uint8_t, 16> block{};
    std::uint32_t last = 0;
};

/// The object a command is raised for: where its commands go and the words stamped into each.
struct ObjectCommandEmitter {
    std::vector<data::CombatEffectCommand>& commands;
    std::uint8_t parameter = 0;
    std::uint32_t element = 0;
    data::NativeVec4 point{};
};

/// Appends a kind-0 command: selector 0 an impact with the held parameter, element and point and the tail's ground
/// and corner bytes (bytes 1 and 2), selector 2 a tint held for the tail's first word (bytes 4..7), any other
/// selector the idle form, which keeps its selector.
void emit_object_command(ObjectCommandEmitter& emitter, const ObjectCommandTail& tail);

}  // namespace ostwend::client
