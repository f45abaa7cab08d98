#pragma once

// A field's statues: each built from the server's placement row over its kind's scene, stepped once a field
// step (its clip, then its event program, whose events start emitters, orbit rings, particles, shard bursts
// and sounds, and switch its clip), and put straight into its last clip when the server says it is down.

#include "client/effects/combat/field_sound_cue.hpp"
#include "client/effects/ring/orbit_ring.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/random_streams.hpp"
#include "data/effect/statue_events.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::client {

struct ParticleFx;

inline constexpr std::size_t STATUE_ROW_BYTES = 64;
inline constexpr std::uint8_t IDOL_FIRST_KIND = 38;
inline constexpr std::uint8_t IDOL_LAST_KIND = 44;
inline constexpr std::uint64_t IDOL_ROW_STANDING = 0;
inline constexpr std::uint64_t IDOL_ROW_DOWN = 1;
inline constexpr std::uint64_t IDOL_ROW_END = 2;

/// The server's placement of a statue.
struct StatueRow {
    std::uint64_t state = IDOL_ROW_STANDING;
    std::uint64_t word = 0;
    std::uint64_t identity = 0;
    data::NativeVec4 position{};
    data::NativeVec4 rotation{};  // radians about axes 0, 1 and 2, and a fourth value
    std::uint8_t kind = IDOL_FIRST_KIND;
    std::array<std::uint8_t, 7> tail{};
    friend constexpr bool operator==(const StatueRow&, const StatueRow&) = default;
};

/// The 64-byte row; a shorter one is a format error.
std::expected<StatueRow, data::AssetError> read_statue_row(std::span<const std::uint8_t> bytes);

/// The scene container and clips 0 (standing idle), 1 (down) and 2 (idle after) of a kind; none outside 38..44.
struct IdolKind {
    std::string_view scene;
    std::array<std::string_view, 3> clips;
};
std::optional<IdolKind> idol_kind(std::uint8_t kind);

inline constexpr std::uint64_t IDOL_ORBIT_UNNAMED = 0;
inline constexpr std::uint64_t IDOL_ORBIT_NAMED = 1;
inline constexpr std::uint64_t IDOL_NO_ORBIT = 2;

struct Idol {
    StatueRow row;
    std::optional<std::uint64_t> emitter;  // particle 125
    std::uint64_t orbit_tag = IDOL_NO_ORBIT;
    std::uint64_t orbit_id = 0;
    OrbitRing orbit;
    std::optional<RingQuads> orbit_quads;  // the ring's quads of the last step it was shown
    data::StatueState state;
    world::SharedScene scene;
    std::shared_ptr<world::ModelInstance> instance;
    world::ClipCursor cursor;
    std::uint8_t fresh = 1;
    std::uint8_t activated = 0;
    std::uint8_t in_view = 0;
};

/// The statue's event program: the effect data's, or a script in place of it.
class IdolProgram {
public:
    virtual ~IdolProgram() = default;
    virtual data::StatueStep step(data::StatueState& state, std::uint32_t query) const = 0;
    virtual std::array<data::StatueRingPoint, 8> shards(const data::StatueState& state, std::uint32_t random) const = 0;
};
const IdolProgram& statue_event_program();

/// What a statue's step takes from the field.
struct IdolContext {
    data::ViewFrame view;
    ParticleFx& fx;
    std::uint64_t& ids;
    data::LcgStream& random;
    const IdolProgram& program = statue_event_program();
};

/// A statue of the row in clip 0 when standing, clip 2 when down. Texts: "format: Lathrim statue row" for a
/// kind outside 38..44, the loaders' texts, "missing Lathrim statue animation".
std::expected<Idol, std::string> load_statue(world::SceneResourceCache& cache, const StatueRow& row);

/// One step; the sound cues it raises, in order.
std::vector<FieldSoundCue> update_statues(Idol& idol, const IdolContext& context);

/// Down at once: emitter finishing, no orbit, clip 2.
void finish_statue(Idol& idol, ParticleFx& fx);

/// The kind's clip (0..2) from its start; every clip was found when the statue was built.
void play_statue_clip(Idol& idol, std::size_t column);

/// Puts the emitter of the generation, if still there, into its finishing state.
void release_idol_emitter(Idol& idol, ParticleFx& fx);

}  // namespace ostwend::client
