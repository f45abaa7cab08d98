// The spell draw pass of a busy frame: 200 entries over every kind (clumps of four squares, clips on the homing
// pieces and viewed clumps) drawn into warm layers; the kinds drawn by other families reach their stand-ins.

#include <benchmark/benchmark.h>

#include "client/effects/spells/family_clump.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
#include "data/archive/archive.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/native_words.hpp"
#include "support/spell_draw_assets.hpp"
#include "support/spell_scene.hpp"
#include "world/model/model_types.hpp"

#include "draw_pass.hpp"

#include <stdexcept>

namespace ostwend::client {
namespace {

using support::f;

// Draws nothing, silently: the other families' cost is theirs.
struct QuietFamilies final : SpellFamilyDrawers {
    // With these bodies empty, an entry handed to them costs little more than the dispatch that
    // leads here.
    void start_cast_effect(const CastDraw&, const SpellPassView&) override {}
    void pose_phase_actor(std::uint8_t, const PhaseDraw&, const SpellPassView&) override {}
    void update_ground_clump(const GroundClumpDraw&, const SpellPassView&) override {}
    void spawn_delayed_clump(const StillClumpDraw&, const SpellPassView&) override {}
    void advance_delayed_clump(const DelayedClumpDraw&, const SpellPassView&) override {}
};

// Builds 200 entries on a grid of 20 columns and 10 rows, with the kind cycling through 0 to 14.
// As 200 is 13 times 15 plus 5, kinds 0 to 4 get 14 entries and the others 13.
SpellDrawState spell_bench_state(const std::shared_ptr<const data::SceneResource>& scene) {
    SpellDrawState state;
    SpellDrawAssets& a = state.assets;
    // The reference a points into the state that is returned, so the assets loaded here travel
    // with the entries.
    support::load_spell_draw_assets(a, scene);

    const data::NativeVec4 ones{f(1), f(1), f(1), f(0)};
    data::NativeMat4 ray = data::native_identity_matrix();
    for (std::uint32_t i = 0; i < 200; ++i) {
        // The cast to int comes before the subtraction because i is unsigned: in column 0, 0 - 400
        // would otherwise wrap to a huge number. Entry 45 is in column 5 and row 2, which gives x
        // = -200 and y = 80.
        const float x = static_cast<float>(static_cast<int>(i % 20) * 40 - 400);
        const float y = static_cast<float>(static_cast<int>(i / 20) * 40);
        const data::NativeVec3 p{f(x), f(y), f(0)};
        // The same point as p with a fourth component of 1, for the records that take four
        // components.
        const NativeVec4 p4{f(x), f(y), f(0), f(1)};
        const auto kind = static_cast<std::uint16_t>(i % 15);
        SpellDrawRecord record;
        switch (kind) {
            case SPELL_DRAW_WAVE: record = PhysicalWaveDraw{.position = p4, .scale = ones, .alpha = f(1), .clump = 79}; break;
            case SPELL_DRAW_HOMING:
                // The kinds repeat every 15 entries, an odd number, so i changes between even and
                // odd from one homing piece to the next. Half of them or nearly so carry a clip.
                record = HomingPieceDraw{.clip_present = i % 2 == 0, .position = p, .alpha = f(1), .group = 7};
                break;
            case SPELL_DRAW_FALLING: record = FallingDraw{.position = p4, .clump = 4, .scale = f(1), .alpha = f(1)}; break;
            case SPELL_DRAW_BURST: record = BurstDraw{.position = p, .yaw = f(0.5f), .alpha = f(1)}; break;
            case SPELL_DRAW_CAST: record = CastDraw{.variant = 1}; break;
            case SPELL_DRAW_RING_MODEL: record = RingModelDraw{.position = p4, .scale = ones, .alpha = f(1)}; break;
            case SPELL_DRAW_BLOCK_PHASE:
            case SPELL_DRAW_DRAIN_PHASE: record = PhaseDraw{.drawn = true}; break;
            case SPELL_DRAW_VIEWED_CLUMP: record = ViewedClumpDraw{.position = p, .in_view = true}; break;
            case SPELL_DRAW_SPECIAL_RING:
                // The same alternation picks the piece: 166 on even entries, 171 on odd ones.
                record = SpecialRingDraw{.position = p4, .size = f(2), .alpha = f(1), .piece = i % 2 == 0 ? std::uint16_t{166} : std::uint16_t{171}};
                break;
            case SPELL_DRAW_GROUND_CLUMP: record = GroundClumpDraw{}; break;
            case SPELL_DRAW_SPRAY_PIECE:
                record = GroundSprayPieceDraw{.piece = i % 2 == 0 ? std::uint16_t{3} : std::uint16_t{5}, .position = p,
                                              .alpha = f(1)};
                break;
            case SPELL_DRAW_STILL_CLUMP: record = StillClumpDraw{}; break;
            case SPELL_DRAW_DELAYED_CLUMP: record = DelayedClumpDraw{}; break;
            default:
                // Taken by a kind that has no case above. Only the last row of the shared matrix
                // changes, so the ray keeps identity axes and moves to this entry's grid point;
                // the row must be set before the matrix goes into the record.
                ray[3] = p4;
                record = LightningRayDraw{ray};
                break;
        }
        // Stores the same kind that the switch chose the record by, so the number and the record
        // type stay in step.
        state.entries.push_back({kind, record});
    }
    return state;
}

void BM_SpellDrawPass(benchmark::State& bench) {
    const auto archive =
        support::scanned_archive("bench-spell-draws", {{"spells", support::spell_effect_member(48, 4)}});
    auto loaded = data::load_scene_resource(*archive, "spells");
    // A failed load ends the benchmark here, before the result is dereferenced.
    if (!loaded) throw std::runtime_error(loaded.error().text());
    const auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    SpellDrawState state = spell_bench_state(scene);

    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    // The first point is the eye, which must match the eye given in the pass view below. The
    // second, (0, 200, 0), is near the middle of the entries, which span x from -400 to 360 and y
    // from 0 to 360.
    const data::CameraMatrices camera =
        data::build_field_camera({f(0), f(-600), f(900), f(1)}, {f(0), f(200), f(0), f(1)}, {}, 0, rig);
    data::CameraRotation rotation{};
    // Keeps the first three values of each of the three rows and drops the fourth, as the pass
    // takes a rotation alone.
    for (std::size_t r = 0; r < 3; ++r) rotation[r] = {camera.rotation[r][0], camera.rotation[r][1], camera.rotation[r][2]};
    const world::LightRig lights;
    QuietFamilies families;
    // Layers and list are made once, outside the timed passes, so that storage they have already
    // grown can be used again.
    desktop::Layers layers;
    draw::DrawList list;
    const SpellPassView view{.layers = layers,
                             .camera = rotation,
                             .screen = camera.world_to_screen,
                             .eye = {f(0), f(-600), f(900)},
                             .space = {.kind = data::COORDINATE_PLAIN},
                             .lights = lights};
    // The sink gets the same layers, rotation, screen matrix and lights as the view; if the two
    // differed, entries drawn through one would not line up with those drawn through the other.
    LayersSpellDrawSink sink{layers, rotation, camera.world_to_screen, lights};
    // The 200 passed here has to equal the number of entries that spell_bench_state builds.
    time_draw_pass(bench, layers, list, 200, [&] { draw_spell_entries(state, sink, families, view); });
}
BENCHMARK(BM_SpellDrawPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
