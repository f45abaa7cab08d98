/*
 * Turns a placement row into a live statue and then carries out what its event program asks for.
 * Building a statue resolves its kind's scene and checks its three clips up front, so later clip
 * changes treat a missing one as a broken invariant. Each step advances the clip, packs the
 * outcome into a query word, runs the program on the statue's state and executes the returned
 * commands in order. The Idol holds everything between steps; its emitter is remembered only by
 * generation and looked up in the particle world when it has to finish.
 */
#include "client/effects/statues/idol.hpp"

#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "data/core/byte_read.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_initialisers.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"

#include <utility>

namespace ostwend::client {
namespace {

constexpr std::int16_t IDOL_HALF_ARC = 0x3000;
constexpr std::uint16_t IDOL_EMITTER_PARTICLE = 125;
constexpr std::uint16_t IDOL_BURST_PARTICLE = 94;
constexpr std::uint16_t IDOL_SHARD_RESOURCE = 132;
constexpr std::uint32_t IDOL_QUERY_CODE = 11;
constexpr std::uint8_t IDOL_EVENTS_END = 255;

// Indexed by kind minus IDOL_FIRST_KIND, so the order of the entries is part of the data: kind 40
// takes the third, "xgswbod1". Within an entry the clip's place is the column that
// play_statue_clip takes.
constexpr std::array<IdolKind, IDOL_LAST_KIND - IDOL_FIRST_KIND + 1> IDOL_KINDS{{
    {"xgsabod1", {"ANM_xgsanut0", "ANM_xgsadwn0", "ANM_xgsanut1"}},
    {"xgsfbod1", {"ANM_xgsfnut0", "ANM_xgsfdwn0", "ANM_xgsfnut1"}},
    {"xgswbod1", {"ANM_xgswnut0", "ANM_xgswdwn0", "ANM_xgswnut1"}},
    {"xgslbod1", {"ANM_xgslnut0", "ANM_xgsldwn0", "ANM_xgslnut1"}},
    {"xgsebod1", {"ANM_xgsenut0", "ANM_xgsedwn0", "ANM_xgsenut1"}},
    {"xgsdbod1", {"ANM_xgsdnut0", "ANM_xgsddwn0", "ANM_xgsdnut1"}},
    {"xgstbod1", {"ANM_xgstnut0", "ANM_xgstdwn0", "ANM_xgstnut1"}},
}};

// Holds no state of its own; all progress lives in the StatueState passed in, which lets one
// instance serve every statue.
class StatueEventProgram final : public IdolProgram {
public:
    data::StatueStep step(data::StatueState& state, std::uint32_t query) const override {
        return data::step_statue_events(state, query);
    }
    std::array<data::StatueRingPoint, 8> shards(const data::StatueState& state, std::uint32_t random) const override {
        return data::statue_ring_points(state, random);
    }
};

data::NativeVec4 idol_vec4(data::Bytes b, std::size_t at) {
    return {data::NativeFloat{data::load_le_u32(b, at)}, data::NativeFloat{data::load_le_u32(b, at + 4)},
            data::NativeFloat{data::load_le_u32(b, at + 8)}, data::NativeFloat{data::load_le_u32(b, at + 12)}};
}

// The low word comes first. Both halves are widened before the shift, since shifting a 32-bit
// value by 32 would be undefined.
std::uint64_t idol_u64(data::Bytes b, std::size_t at) {
    return std::uint64_t{data::load_le_u32(b, at)} | std::uint64_t{data::load_le_u32(b, at + 4)} << 32;
}

}  // namespace

void play_statue_clip(Idol& idol, std::size_t column) {
    const std::optional<IdolKind> kind = idol_kind(idol.row.kind);
    if (!kind || column >= 3) data::invariant_failure("validated Lathrim statue clip");
    const auto clip = idol.scene->clip_by_name.find(std::string{kind->clips[column]});
    if (clip == idol.scene->clip_by_name.end()) data::invariant_failure("validated Lathrim statue clip");
    // Replacing the whole cursor drops the old clip's frame and sample position, so the new clip
    // cannot start partway through.
    idol.cursor = world::ClipCursor{.clip = clip->second, .frame = 0, .sample_frame = 0, .step = 256};
}

namespace {

void idol_shard_burst(Idol& idol, const IdolContext& c) {
    const std::uint32_t u = data::mt19937_next_u32(c.fx.random);
    for (const data::StatueRingPoint& shard : c.program.shards(idol.state, u)) {
        // Drawn before the pool is asked, so a shard that finds no slot still uses one number,
        // while the second is drawn only for a shard that gets one. With 5 slots for 8 shards the
        // stream moves on by 13. Moving either draw changes every later result of the stream.
        const std::uint32_t first = data::lcg_next(c.random);
        const std::optional<std::size_t> slot = data::take_pool_record(c.fx.world, 0, 0);
        if (!slot) continue;
        const std::uint32_t second = data::lcg_next(c.random);
        c.fx.world.online[*slot].particle = data::new_resource132_particle(
            particle_point(shard.point), particle_point(shard.drift), particle_sprite_patterns(c.fx, IDOL_SHARD_RESOURCE),
            static_cast<std::int32_t>(first), static_cast<std::int32_t>(second));
    }
}

}  // namespace

const IdolProgram& statue_event_program() {
    // Built on first use and kept until the program ends, so the reference that IdolContext takes
    // by default stays valid.
    static const StatueEventProgram program;
    return program;
}

std::expected<StatueRow, data::AssetError> read_statue_row(std::span<const std::uint8_t> bytes) {
    // This one length check covers every fixed offset below: the two vectors fill bytes 24 to 55,
    // the kind is byte 56 and the tail runs from 57 to 63.
    const auto record = data::read_bytes_at(bytes, 0, STATUE_ROW_BYTES);
    if (!record) return std::unexpected(record.error());
    const data::Bytes b = *record;
    StatueRow row{.state = idol_u64(b, 0),
                  .word = idol_u64(b, 8),
                  .identity = idol_u64(b, 16),
                  .position = idol_vec4(b, 24),
                  .rotation = idol_vec4(b, 40),
                  .kind = b[56]};
    for (std::size_t i = 0; i < row.tail.size(); ++i) row.tail[i] = b[57 + i];
    return row;
}

std::optional<IdolKind> idol_kind(std::uint8_t kind) {
    // The range test has to come before the subtraction, which would otherwise index outside the
    // table.
    if (kind < IDOL_FIRST_KIND || kind > IDOL_LAST_KIND) return std::nullopt;
    return IDOL_KINDS[kind - IDOL_FIRST_KIND];
}

std::expected<Idol, std::string> load_statue(world::SceneResourceCache& cache, const StatueRow& row) {
    const std::optional<IdolKind> kind = idol_kind(row.kind);
    if (!kind) return std::unexpected(data::AssetError::format("Lathrim statue row").text());
    auto scene = world::cached_scene_resource(cache, kind->scene);
    if (!scene) return std::unexpected(scene.error().text());
    auto instance = world::new_model_instance(*scene, "CMP_trall");
    if (!instance) return std::unexpected(instance.error().text());
    for (const std::string_view clip : kind->clips)
        if (!(*scene)->clip_by_name.contains(std::string{clip}))
            return std::unexpected(std::string{"missing Lathrim statue animation"});

    // Only IDOL_ROW_DOWN counts as down. It gives mode 2, mark 0, centre flag 0 and clip 2; any
    // other row state gives mode 0, mark 1, centre flag 1 and clip 0.
    const std::uint32_t down = row.state == IDOL_ROW_DOWN ? 1 : 0;
    Idol idol;
    idol.row = row;
    idol.state = data::StatueState{.position = row.position,
                                   .angles = {row.rotation[0], row.rotation[1], row.rotation[2]},
                                   .mode = down * 2,
                                   .mark = down ^ 1u,
                                   .kind = row.kind,
                                   .centre_flag = static_cast<std::uint8_t>(down ^ 1u)};
    idol.scene = *scene;
    idol.instance = std::make_shared<world::ModelInstance>(std::move(*instance));
    // Needs the row and scene already set, as the clip is looked up through both.
    play_statue_clip(idol, down * 2);
    return idol;
}

void release_idol_emitter(Idol& idol, ParticleFx& fx) {
    // The handle is emptied before the search, so a repeated call does nothing, even when the
    // emitter was no longer found.
    const auto emitter = std::exchange(idol.emitter, std::nullopt);
    if (!emitter) return;
    for (data::ParticleInstance& i : fx.world.instances)
        if (i.generation == *emitter) {
            i.emitter.state = 2;
            return;
        }
}

std::vector<FieldSoundCue> update_statues(Idol& idol, const IdolContext& c) {
    idol.in_view = data::within_view_arc(c.view, idol.row.position, IDOL_HALF_ARC) ? 1 : 0;
    // Advanced ahead of the program, so a clip that ends is reported in this same step. A clip
    // started by a command below first advances in the next step.
    const bool finished = world::advance_clip_cursor(idol.cursor, *idol.scene);
    // The fresh flag goes in at bit 17 and is cleared right after, so only the first step carries
    // it: with the clip unfinished that query is 131072 + 11 = 131083.
    const std::uint32_t query =
        (finished ? data::STATUE_STOP_BIT : 0u) + (std::uint32_t{idol.fresh} << 17) + IDOL_QUERY_CODE;
    idol.fresh = 0;
    const data::StatueStep step = c.program.step(idol.state, query);

    std::vector<FieldSoundCue> cues;
    for (const data::StatueCommand& e : step.list()) {
        // Tested outside the switch because a break inside it would leave only the switch and go
        // on to the next command.
        if (e.kind == IDOL_EVENTS_END) break;
        switch (e.kind) {
        case 0:
            if (idol.orbit_tag == IDOL_NO_ORBIT) break;
            idol.orbit_quads = step_idol_orbit(idol.orbit, c.fx.random, c.view.space);
            // An id is taken from the shared counter only when the ring becomes active. With the
            // counter at 40 the ring gets 40 and keeps it on later active steps; once inactive it
            // loses the id, and a new activation takes a new one.
            if (idol.orbit.active != 0) {
                if (idol.orbit_tag != IDOL_ORBIT_NAMED) {
                    idol.orbit_tag = IDOL_ORBIT_NAMED;
                    idol.orbit_id = c.ids++;
                }
            } else {
                idol.orbit_tag = IDOL_ORBIT_UNNAMED;
                idol.orbit_id = 0;
            }
            break;
        case 1:
            // The old emitter must be released before its handle is overwritten, or nothing could
            // find it again to finish it.
            release_idol_emitter(idol, c.fx);
            idol.emitter =
                register_particle_emitter(c.fx, data::particle_resource_for(IDOL_EMITTER_PARTICLE), e.point);
            break;
        case 2: cues.push_back({.sound = e.code, .position = e.point, .option_tag = CUE_NO_OPTION}); break;
        case 3:
            spawn_particle(c.fx, data::particle_resource_for(IDOL_BURST_PARTICLE),
                           data::point_anchor(data::ANCHOR_POINT, particle_point(e.point)), false);
            // The new ring starts without an id or quads; a later command 0 steps it and names it
            // if it is active.
            idol.orbit_tag = IDOL_ORBIT_UNNAMED;
            idol.orbit_id = 0;
            idol.orbit = start_orbit_ring(e.point);
            idol.orbit_quads.reset();
            break;
        case 4: data::invariant_failure("internal error: entered unreachable code: event statue has a separate owner");
        case 7:
            if (e.argument > 2) data::invariant_failure("validated Lathrim statue clip number");
            play_statue_clip(idol, e.argument);
            break;
        case 8: idol_shard_burst(idol, c); break;
        default: break;
        }
    }
    // Checked after the commands, so an emitter started in this very step is also released when
    // the program has left the flag at 0.
    if (idol.state.centre_flag == 0) release_idol_emitter(idol, c.fx);
    return cues;
}

// Sets the end state directly without running the program. With the tag at IDOL_NO_ORBIT, a later
// command 0 leaves the old ring alone.
void finish_statue(Idol& idol, ParticleFx& fx) {
    release_idol_emitter(idol, fx);
    idol.state.mode = data::STATUE_ENDING;
    idol.state.mark = 0;
    idol.state.centre_flag = 0;
    idol.state.started = 0;
    idol.orbit_tag = IDOL_NO_ORBIT;
    idol.orbit_quads.reset();
    play_statue_clip(idol, 2);
}

}  // namespace ostwend::client
