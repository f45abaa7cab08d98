// One field step after the camera has crossed a cell: the clump set places its subs, lakes, window clumps,
// entrances and keys around the camera and refreshes the collision shapes, and the field collision objects
// update their active list and world shapes. The field holds 40 individually placed clumps and a window clump
// in every fourth cell (400), each with two collision shapes.
// Then a whole normal field generated from a keyword: its build from the synthetic field and background
// archives, and one presentation after a cell change.
#include "data/field/lathrim_field_collision.hpp"
#include "data/scene/animation_types.hpp"
#include "world/collision/box_tree.hpp"
#include "world/field/field_clumps.hpp"
#include "world/field/field_collision_shapes.hpp"
#include "world/field/lathrim_field.hpp"

#include "data/archive/archive.hpp"
#include "desktop/layers.hpp"
#include "support/archive_fixture.hpp"
#include "support/field_scene.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>

namespace {

using namespace ostwend;
using data::FieldObjectKind;

data::NativeFloat field_bench_f(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

// One part with eight triangles left at their default values: the mesh supplies counts to work
// through, not a real surface.
data::HitMesh field_bench_mesh() {
    data::HitMesh mesh;
    data::HitPart part;
    for (int t = 0; t < 8; ++t) {
        data::HitTriangle triangle;
        part.triangles.push_back(triangle);
    }
    mesh.parts.push_back(part);
    return mesh;
}

// clumps.clumps[i] and collision.objects[i] stand for the same object, because add() appends one
// entry to each.
struct FieldBenchWorld {
    world::FieldClumpSet clumps;
    data::FieldCollisionSet collision;
    data::FieldCollisionActive active;
    std::vector<world::CollisionShape> mesh_shapes;
};

FieldBenchWorld field_bench_world() {
    FieldBenchWorld w;
    const auto mesh = std::make_shared<const data::HitMesh>(field_bench_mesh());
    // Both entries point at one shared mesh. They have to be in place before field_mesh_shapes()
    // reads the set on the next line.
    for (std::uint32_t i = 0; i < 2; ++i) w.collision.hit_meshes.push_back(mesh);
    w.mesh_shapes = world::field_mesh_shapes(w.collision);
    const world::CollisionShape shape = world::new_collision_mesh(0, *mesh);
    const auto add = [&](FieldObjectKind kind, std::uint32_t column, std::uint32_t row, bool individual) {
        world::FieldClump c;
        c.kind = kind;
        c.column = column;
        c.row = row;
        c.individually_placed = individual ? 1 : 0;
        // The middle of a cell 1200 units wide: column 7, row 13 gives (9000, 16200).
        c.home = {field_bench_f(1200.0f * column + 600.0f), field_bench_f(1200.0f * row + 600.0f), field_bench_f(0.0f),
                  field_bench_f(1.0f)};
        for (int s = 0; s < 2; ++s) {
            // The index is taken before the push, so it names the shape about to be added: the
            // first clump gets 0 and 1, the second 2 and 3.
            c.shape_indices.push_back(w.clumps.shapes.size());
            w.clumps.shapes.push_back(shape);
        }
        // Runs before the clump is appended, so the current size is the index it will have.
        // Individually placed clumps are left out of this map, and the window loops below visit
        // each cell once, so no key is refused as a duplicate.
        if (!individual) w.clumps.window_cells.try_emplace(world::field_clump_cell_key(column, row), w.clumps.clumps.size());
        w.clumps.clumps.push_back(std::move(c));
        // The clump c has been moved away by now, so the position is read back from the stored
        // copy.
        w.collision.objects.push_back({.groups = {0, 1},
                                       .cell = {static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)},
                                       .world = {w.clumps.clumps.back().home[0], w.clumps.clumps.back().home[1],
                                                 field_bench_f(0.0f)},
                                       .distance_tested = static_cast<std::uint8_t>(individual),
                                       .kind = kind});
    };
    const FieldObjectKind individual[] = {FieldObjectKind::Entrance, FieldObjectKind::Key, FieldObjectKind::Sub,
                                          FieldObjectKind::Lake};
    // 7 and 13 share no factor with 40, so the 40 clumps take 40 different columns and 40
    // different rows, and each of the four kinds comes up ten times. For i = 6 the cell is column
    // 2, row 38, and the kind is Sub.
    for (std::uint32_t i = 0; i < 40; ++i) add(individual[i % 4], (i * 7) % 40, (i * 13) % 40, true);
    // Even columns and even rows give 20 x 20 = 400 cells. Rows divisible by 4 hold Base and the
    // others Tree, 200 of each.
    for (std::uint32_t column = 0; column < 40; column += 2)
        for (std::uint32_t row = 0; row < 40; row += 2)
            add(row % 4 == 0 ? FieldObjectKind::Base : FieldObjectKind::Tree, column, row, false);
    // Made last, from the complete object list.
    w.active = data::new_field_collision_active(w.collision);
    return w;
}

void BM_FieldStepAfterCellChange(benchmark::State& state) {
    FieldBenchWorld w = field_bench_world();
    std::vector<world::CollisionShape> world_shapes;
    std::vector<world::CollisionShape> object_shapes;
    const std::vector<data::AnimationClip> clips;
    bool east = false;
    for (auto _ : state) {
        east = !east;
        // With cells of 1200, x = 12010 lies in column 10 and x = 11990 in column 9, while y =
        // 9000 stays in row 7. Flipping between them makes each iteration after the first start
        // with a cell change.
        const float x = east ? 12010.0f : 11990.0f;  // across the edge of cell 10
        const data::NativeVec4 camera{field_bench_f(x), field_bench_f(9000.0f), field_bench_f(0.0f), field_bench_f(1.0f)};
        auto draws = world::select_field_clumps(w.clumps, clips, camera, world_shapes);
        // Updates w.active, which the next call reads to pick the object shapes; swapped, the
        // shapes would belong to the previous camera position.
        data::collect_field_contacts(w.collision, w.active, camera[0], camera[1]);
        world::active_field_shapes(w.active, w.collision, w.mesh_shapes, object_shapes);
        benchmark::DoNotOptimize(draws.data());
        benchmark::DoNotOptimize(object_shapes.data());
    }
}
BENCHMARK(BM_FieldStepAfterCellChange)->Unit(benchmark::kMicrosecond);

// The archive and tables are initialised before the constructor body, which generates the
// placement from the tables. If that fails, placement stays null, so test it before building a
// scene.
struct FieldBenchScene {
    std::shared_ptr<const data::Archive> archive =
        support::archive_of_members("bench-world-field", support::field_scene_members());
    data::OfflineTables tables = support::field_scene_tables();
    std::shared_ptr<const data::LathrimFieldPlacement> placement;

    FieldBenchScene() {
        auto made = data::generate_field_surface(tables.area_directories, support::field_scene_keyword(3));
        if (made) placement = std::make_shared<const data::LathrimFieldPlacement>(std::move(*made));
    }
};

void BM_FieldSceneBuild(benchmark::State& state) {
    const FieldBenchScene s;
    if (!s.placement) {
        // SkipWithError() only marks the run as failed and does not leave the function, hence the
        // return here and the break in the loop.
        state.SkipWithError("field generation failed");
        return;
    }
    for (auto _ : state) {
        auto scene = world::build_field_scene(*s.archive, s.tables, s.placement, 0, 0, 0);
        if (!scene) {
            state.SkipWithError(scene.error().text().c_str());
            break;
        }
        benchmark::DoNotOptimize(scene->tiles.data());
    }
}
// The first build alone: run by itself in a fresh process, it times a field's first build on memory the
// process has not used before.
BENCHMARK(BM_FieldSceneBuild)->Name("BM_FieldSceneBuildFirst")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldSceneBuild)->Unit(benchmark::kMillisecond);

void BM_FieldPresentAfterCellChange(benchmark::State& state) {
    const FieldBenchScene s;
    // A missing placement is turned into the same expected type as a failed build, so one check
    // below reports either.
    auto scene = s.placement ? world::build_field_scene(*s.archive, s.tables, s.placement, 0, 0, 0)
                             : std::unexpected(data::AssetError::format("field generation failed"));
    if (!scene) {
        state.SkipWithError(scene.error().text().c_str());
        return;
    }
    desktop::Layers layers;
    bool east = false;
    for (auto _ : state) {
        east = !east;
        // 24010 / 1200 falls in column 20 and 23990 / 1200 in column 19, so the camera changes
        // cell from one iteration to the next.
        const float x = east ? 24010.0f : 23990.0f;  // across the edge of cell 19
        const data::NativeVec4 camera{field_bench_f(x), field_bench_f(21000.0f), field_bench_f(0.0f), field_bench_f(1.0f)};
        world::present_field(*scene, layers, world::IDENTITY_MATRIX, camera, true);
        // Finishing consumes the builder, and a new one replaces it. Both happen with the clock
        // stopped, so the time is that of present_field() into an empty builder.
        state.PauseTiming();
        desktop::finish_layers(std::move(layers));
        layers = desktop::Layers{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FieldPresentAfterCellChange)->Unit(benchmark::kMicrosecond);

}  // namespace
