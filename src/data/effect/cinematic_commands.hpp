#pragma once

// The records that carry a spell cinematic from the cinematic world to the combat effect frame and the
// speakers: the combat effect commands by kind and selector, the cinematic command that names its owner, and
// the positional sound cue. Positions are four words of PS2 single-precision bits.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace ostwend::data {

/// The fields of each kind and selector, in their order. A variant that spans several selectors keeps the
/// selector it was raised with; `rest` holds the words that follow and that no reader here needs.
namespace command {

struct Impact0 { std::uint8_t parameter = 0; std::uint32_t element = 0; NativeVec4 point{}; std::uint8_t ground = 0; std::uint8_t corner = 0; friend bool operator==(const Impact0&, const Impact0&) = default; };
struct Idle0 { std::uint8_t selector = 1; friend bool operator==(const Idle0&, const Idle0&) = default; };  // 1, or one kind 0 does not define
struct Tint0 { std::int32_t hold = 0; friend bool operator==(const Tint0&, const Tint0&) = default; };

struct Sound1 { std::uint16_t sound = 0; std::uint16_t option = 0; NativeVec4 position{}; friend bool operator==(const Sound1&, const Sound1&) = default; };
struct Particle1 { NativeVec4 position{}; friend bool operator==(const Particle1&, const Particle1&) = default; };
struct Flash1 { friend bool operator==(const Flash1&, const Flash1&) = default; };
struct Tint1 { std::int32_t hold = 0; friend bool operator==(const Tint1&, const Tint1&) = default; };

struct Burst2 { std::uint8_t flash = 0; std::uint8_t burst = 0; NativeVec4 position{}; std::array<std::uint32_t, 3> second{}; std::uint32_t value = 0; std::vector<std::uint32_t> rest; friend bool operator==(const Burst2&, const Burst2&) = default; };

struct Particle3 { NativeVec4 position{}; friend bool operator==(const Particle3&, const Particle3&) = default; };
struct Sound3 { std::uint32_t sound = 0; NativeVec4 position{}; std::uint8_t option_tag = 0; std::uint8_t option_value = 0; friend bool operator==(const Sound3&, const Sound3&) = default; };

struct Sound4 { NativeVec4 position{}; friend bool operator==(const Sound4&, const Sound4&) = default; };  // selector 1
struct Word4 { std::uint32_t word = 0; NativeVec4 position{}; friend bool operator==(const Word4&, const Word4&) = default; };  // selector 3
struct Tint4 { std::int32_t hold = 0; friend bool operator==(const Tint4&, const Tint4&) = default; };
struct Action4 { std::uint8_t action = 6; std::uint8_t value = 0; std::vector<std::uint32_t> rest; friend bool operator==(const Action4&, const Action4&) = default; };  // 6 or 7
struct Idle4 { std::uint8_t selector = 2; friend bool operator==(const Idle4&, const Idle4&) = default; };  // 2 or 5

struct Sound5 { std::uint32_t sound = 0; NativeVec4 position{}; std::uint8_t option_tag = 0; std::uint8_t option_value = 0; friend bool operator==(const Sound5&, const Sound5&) = default; };
struct Tint5 { std::int32_t hold = 0; friend bool operator==(const Tint5&, const Tint5&) = default; };
struct Action5 { std::uint8_t action = 6; std::uint8_t value = 0; std::uint32_t spare = 0; std::uint64_t emitter = 0; friend bool operator==(const Action5&, const Action5&) = default; };

struct Shake6 { std::uint32_t shake = 0; friend bool operator==(const Shake6&, const Shake6&) = default; };  // sub-kind 4
struct Sound6 { NativeVec4 position{}; std::uint16_t sound = 0; std::uint8_t option_value = 0; friend bool operator==(const Sound6&, const Sound6&) = default; };  // 2
struct Idle6 { std::uint8_t code = 0; std::vector<std::uint32_t> rest; friend bool operator==(const Idle6&, const Idle6&) = default; };  // codes 0, 1, 3

struct Shake7 { std::uint32_t priority = 0; std::uint32_t frequency = 0; std::uint64_t rest = 0; friend bool operator==(const Shake7&, const Shake7&) = default; };  // 5
struct Sound7 { NativeVec4 position{}; std::uint16_t sound = 0; std::uint8_t option_tag = 0; std::uint8_t option_value = 0; friend bool operator==(const Sound7&, const Sound7&) = default; };  // 2
struct Particle7 { friend bool operator==(const Particle7&, const Particle7&) = default; };  // 4
struct Idle7 { std::uint8_t code = 0; std::vector<std::uint32_t> rest; friend bool operator==(const Idle7&, const Idle7&) = default; };  // codes 0, 1, 3

struct Owner8 { friend bool operator==(const Owner8&, const Owner8&) = default; };

struct Sound9 { NativeVec4 position{}; friend bool operator==(const Sound9&, const Sound9&) = default; };  // 2
struct Values9 { std::uint32_t selector = 0; std::array<std::uint32_t, 4> a{}; std::array<std::uint32_t, 4> b{}; friend bool operator==(const Values9&, const Values9&) = default; };

struct Sound10 { std::uint32_t element = 0; NativeVec4 a{}; friend bool operator==(const Sound10&, const Sound10&) = default; };  // mode 0
struct Impact10 { std::uint32_t element = 0; NativeVec4 a{}; NativeVec4 b{}; friend bool operator==(const Impact10&, const Impact10&) = default; };  // mode 1

struct Cues11 { std::uint8_t parameter = 0; NativeVec4 a{}; NativeVec4 b{}; friend bool operator==(const Cues11&, const Cues11&) = default; };  // 0
struct Idle11 { friend bool operator==(const Idle11&, const Idle11&) = default; };  // 1
struct Particle11 { NativeVec4 b{}; friend bool operator==(const Particle11&, const Particle11&) = default; };  // 2
struct Tint11 { std::int32_t hold = 0; friend bool operator==(const Tint11&, const Tint11&) = default; };  // 3
struct Shake11 { std::array<std::uint8_t, 4> shake{}; friend bool operator==(const Shake11&, const Shake11&) = default; };  // 4

struct Tint12 { std::int32_t hold = 0; friend bool operator==(const Tint12&, const Tint12&) = default; };  // 2
struct Impact12 { std::uint32_t value = 0; std::uint32_t count = 0; std::uint32_t element = 0; NativeVec4 a{}; NativeVec4 b{}; friend bool operator==(const Impact12&, const Impact12&) = default; };  // 4
struct Sound12 { std::uint32_t sound = 0; NativeVec4 position{}; friend bool operator==(const Sound12&, const Sound12&) = default; };  // 6

struct Impact13 { std::uint32_t value = 0; std::uint32_t count = 0; NativeVec4 a{}; NativeVec4 b{}; friend bool operator==(const Impact13&, const Impact13&) = default; };  // 2
struct Sound13 { std::uint32_t sound = 0; NativeVec4 position{}; std::uint8_t option_tag = 0; std::uint8_t option_value = 0; friend bool operator==(const Sound13&, const Sound13&) = default; };  // 3

struct Sound14 { std::uint32_t sound = 0; NativeVec4 position{}; friend bool operator==(const Sound14&, const Sound14&) = default; };  // 1
struct Tint14 { std::int32_t hold = 0; friend bool operator==(const Tint14&, const Tint14&) = default; };  // 2

struct ElementSound15 { std::uint32_t element = 0; std::array<NativeFloat, 3> point{}; friend bool operator==(const ElementSound15&, const ElementSound15&) = default; };  // 0
struct Sound15 { std::uint16_t sound = 0; std::uint16_t option = 0; std::array<NativeFloat, 3> point{}; friend bool operator==(const Sound15&, const Sound15&) = default; };  // 1
struct Idle15 { friend bool operator==(const Idle15&, const Idle15&) = default; };  // 2
struct Particle15 { NativeVec4 position{}; friend bool operator==(const Particle15&, const Particle15&) = default; };  // 5
struct TintShake15 { std::int32_t hold = 0; std::uint32_t shake = 0; friend bool operator==(const TintShake15&, const TintShake15&) = default; };  // 6
struct Block15 { std::uint16_t selector = 3; std::uint32_t element = 0; std::uint8_t parameter = 0; std::array<std::uint8_t, 36> block{}; friend bool operator==(const Block15&, const Block15&) = default; };  // 3, 4, above 6

/// Kind 255: nothing behind it is read.
struct End { friend bool operator==(const End&, const End&) = default; };

}  // namespace command

using CombatEffectFields =
    std::variant<command::Impact0, command::Idle0, command::Tint0, command::Sound1, command::Particle1, command::Flash1,
                 command::Tint1, command::Burst2, command::Particle3, command::Sound3, command::Sound4, command::Word4,
                 command::Tint4, command::Action4, command::Idle4, command::Sound5, command::Tint5, command::Action5,
                 command::Shake6, command::Sound6, command::Idle6, command::Shake7, command::Sound7,
                 command::Particle7, command::Idle7, command::Owner8, command::Sound9, command::Values9,
                 command::Sound10, command::Impact10, command::Cues11, command::Idle11, command::Particle11,
                 command::Tint11, command::Shake11, command::Tint12, command::Impact12, command::Sound12,
                 command::Impact13, command::Sound13, command::Sound14, command::Tint14, command::ElementSound15,
                 command::Sound15, command::Idle15, command::Particle15, command::TintShake15, command::Block15,
                 command::End>;

inline constexpr std::uint8_t COMBAT_COMMAND_END = 255;

/// A combat effect order: one tagged record per kind and selector.
struct CombatEffectCommand {
    CombatEffectFields fields;
    friend bool operator==(const CombatEffectCommand&, const CombatEffectCommand&) = default;
};

/// The kind byte of the command (0..15, 255 for the end marker).
std::uint8_t command_kind(const CombatEffectCommand& command);
/// The selector as the kind stores it: the flash flag of kind 2, the sub-kind of kinds 6 and 7 (codes 0 and
/// 1 both give 0), none (0) for kind 8 and the end marker.
std::uint32_t command_selector(const CombatEffectCommand& command);
/// Whether the cinematic driver carries the command out itself (kinds 1, 3, 4, 5, 8 and 14).
bool driver_command_kind(std::uint8_t kind);
/// Whether the driver hands the command on to the combat effect frame: never a driver kind, an idle variant,
/// a kind-0 impact with a ground flag of 2 or more, or a kind-2 burst with bit 0 of its flash flag set.
bool command_reaches_frame(const CombatEffectCommand& command);

/// The sub-kind of a kind-6 or kind-7 code byte: 0 and 1 both mean 0.
constexpr std::uint8_t command_sub_kind(std::uint8_t code) { return code <= 1 ? 0 : code; }

/// A command raised by a program of the cinematic world, with the key its owner is registered under.
struct CinematicCommand {
    std::uint64_t owner = 0;
    CombatEffectCommand command;
    friend bool operator==(const CinematicCommand&, const CinematicCommand&) = default;
};

/// A command of the kind, with the default fields of its first variant, raised by the owner.
CinematicCommand cinematic_command(std::uint8_t kind, std::uint64_t owner);

inline constexpr std::uint8_t CINEMATIC_VALUE_FIRST = 6;
inline constexpr std::uint8_t CINEMATIC_VALUE_SECOND = 7;

/// The leading commands, then a kind-6 and a kind-7 command carrying each value in turn, then the trailing ones.
std::vector<CinematicCommand> lay_out_cinematic_commands(std::span<const CinematicCommand> leading,
                                                         std::span<const std::uint64_t> values,
                                                         std::span<const CinematicCommand> trailing);

/// The commands a reader sees: those before the first end marker.
std::span<const CombatEffectCommand> readable_commands(std::span<const CombatEffectCommand> commands);
std::span<const CinematicCommand> readable_commands(std::span<const CinematicCommand> commands);

inline constexpr std::uint8_t CUE_NO_OPTION = 0;
inline constexpr std::uint8_t CUE_OPTION = 1;
inline constexpr std::uint8_t CUE_END = 2;

/// A positional sound-effect request.
struct FieldSoundCue {
    std::uint64_t sound = 0;
    NativeVec4 position{};
    std::uint8_t option_tag = CUE_NO_OPTION;  // CUE_END ends a cue list
    std::uint8_t option_value = 0;
    std::uint8_t emitter_mode = 0;
    friend bool operator==(const FieldSoundCue&, const FieldSoundCue&) = default;
};

/// The shared cinematic events of the server's frame, one record per kind (or per group of kinds that carry the
/// same fields). Kinds 46 to 64 are cinematic; 62 never reaches the queue. The world's own `CinematicEvent` is
/// what its programs hand the client, a different thing.
namespace cinematic_event {

/// Kind 46: a cinematic started whole.
struct Start { NativeVec4 anchor{}; std::uint64_t owner = 0; std::uint16_t effect = 0; friend bool operator==(const Start&, const Start&) = default; };
struct SteerPoint { NativeVec4 position{}; std::uint8_t flag = 0; friend bool operator==(const SteerPoint&, const SteerPoint&) = default; };
/// Kind 47.
struct Steer47 { std::uint64_t owner = 0; std::optional<SteerPoint> steer; friend bool operator==(const Steer47&, const Steer47&) = default; };
/// Kind 48: a part without a transported value.
struct PointPart { NativeVec4 anchor{}; std::uint64_t owner = 0; std::array<std::uint32_t, 3> part_point{}; std::uint16_t effect = 0; std::uint8_t part_index = 0; std::uint8_t part_byte = 0; friend bool operator==(const PointPart&, const PointPart&) = default; };
/// Kinds 50, 52, 54, 56, 58 and 63: one part of a cinematic with its transported value. Kinds 54 and 63 carry
/// the words every part of their group repeats (their part index is a byte), 63 also a part position.
struct Part {
    std::uint8_t kind = 50;
    std::uint64_t owner = 0;
    std::uint16_t effect = 0;
    std::uint16_t part_index = 0;
    NativeVec4 anchor{};
    NativeVec4 origin{};  // read only in a field-ring space
    std::uint64_t value = 0;  // the two random values the server drew, the first in the low half
    std::vector<std::uint32_t> group_words;
    std::optional<NativeVec4> part_position;
    friend bool operator==(const Part&, const Part&) = default;
};
/// Kind 60: an animation effect (203, 204, 251, 252, 283 or 284).
struct Animation { std::uint64_t owner = 0; std::uint16_t effect = 0; NativeVec4 anchor{}; NativeVec4 origin{}; friend bool operator==(const Animation&, const Animation&) = default; };
/// Kinds 49, 51, 53, 57, 59 and 64.
struct Steer { std::uint8_t kind = 49; std::uint64_t owner = 0; NativeVec4 target{}; std::uint8_t steer = 0; friend bool operator==(const Steer&, const Steer&) = default; };
/// Kind 55.
struct SteerPair { std::uint64_t owner = 0; NativeVec4 target{}; NativeVec4 second{}; std::uint8_t steer = 0; friend bool operator==(const SteerPair&, const SteerPair&) = default; };
/// Kind 61.
struct SteerSpawn { std::uint32_t value_present = 0; std::uint32_t value = 0; std::uint64_t owner = 0; NativeVec4 target{}; std::uint8_t steer = 0; friend bool operator==(const SteerSpawn&, const SteerSpawn&) = default; };

}  // namespace cinematic_event

using ServerCinematicEvent =
    std::variant<cinematic_event::Start, cinematic_event::Steer47, cinematic_event::PointPart, cinematic_event::Part,
                 cinematic_event::Animation, cinematic_event::Steer, cinematic_event::SteerPair,
                 cinematic_event::SteerSpawn>;

/// The event's kind code.
std::uint8_t server_cinematic_kind(const ServerCinematicEvent& event);
/// The owner key the event starts, delivers to or steers.
std::uint64_t server_cinematic_owner(const ServerCinematicEvent& event);
/// Whether a shared event kind enters the cinematic queue: 46 to 64 but 62.
constexpr bool queued_cinematic_kind(std::uint8_t kind) { return kind >= 46 && kind <= 64 && kind != 62; }
/// Whether the kind starts a cinematic or delivers a part of one (even kinds 46 to 60, and 63); the others
/// steer running ones.
constexpr bool starting_cinematic_kind(std::uint8_t kind) {
    return (kind >= 46 && kind <= 60 && kind % 2 == 0) || kind == 63;
}
/// Whether the record's kind is one its fields are laid out for.
bool server_cinematic_event_valid(const ServerCinematicEvent& event);
/// The transported value of a part event; none for every other event.
std::optional<std::uint64_t> server_cinematic_value(const ServerCinematicEvent& event);

/// The cues before the first end marker.
std::span<const FieldSoundCue> readable_cues(std::span<const FieldSoundCue> cues);

}  // namespace ostwend::data
