// Loading the synthetic disc's surface field (its tables, effect record, generated field with its scene, collision,
// weather and minimap, portals and avatar) and a room transfer within a dungeon whose floors are already
// generated. Goals on one core: the load under 80 ms, the
// transfer under 5 ms.

#include <benchmark/benchmark.h>

#include "client/field/field_load.hpp"
#include "client/field/transfer_admission.hpp"
#include "data/tables/dungeon_styles.hpp"

#include "client/field/dungeon_rooms_fixture.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "support/archive_fixture.hpp"
#include "support/field_effect_fakes.hpp"
#include "support/field_load_disc.hpp"
#include "support/refusing_field_ui.hpp"
#include "support/source_release.hpp"
#include "support/surface_field_admission.hpp"

#include <memory>
#include <optional>

namespace ostwend::client {
namespace {

// The archive's avatar members and the request's appearance are both taken from this one look. If
// they differed, the load could ask for a model or clips that the archive does not hold.
const protocol::Appearance LOAD_BENCH_LOOK{.character_class = 0, .colour = 0, .variant = 4, .model = 0};

// The archive is built once, on the first call, and the same pointer is handed out after that, so
// later loads and transfers do not pay for building it.
std::shared_ptr<const data::Archive> load_bench_archive() {
    static const auto archive = [] {
        const auto clips = avatar_clip_set(LOAD_BENCH_LOOK).value();
        // The clip array has a fixed size and only its first `filled` entries are set, so only
        // that range is copied.
        const support::AvatarMembers player{
            .model = clips.names.model,
            .clips = {clips.clips.begin(), clips.clips.begin() + static_cast<std::ptrdiff_t>(clips.filled)},
            .weapon = "wpn01"};
        return support::field_load_archive("bench_field_load", support::field_load_members(player));
    }();
    return archive;
}

FieldLoadRequest load_bench_request(bool dungeon) {
    FieldLoadRequest r;
    r.image_path = support::field_load_disc_path();
    r.archive = load_bench_archive();
    r.admission = support::surface_field_admission();
    if (dungeon) {
        // The room kind below is the first style listed for this same field type 4; the two
        // numbers must change together.
        r.admission.attrs.field_type = 4;
        r.admission.background = static_cast<std::int32_t>(r.admission.attrs.weather);
        r.room = fixture::room_admission(0, 0, 0);
        r.room->location.epoch = 0;
        r.room->room_kind = data::dungeon_styles_for_field_type(4).value().front();
    }
    r.player_id = 5;
    r.appearance = LOAD_BENCH_LOOK;
    r.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    return r;
}

// The synthetic release describes the synthetic disc whatever this build embeds.
const std::optional<support::TestRelease>& load_bench_release() {
    // Empty when the release sources are not found from the working directory. Each benchmark
    // tests it before building its services, which dereference it unchecked.
    static const std::optional<support::TestRelease> release = support::source_synthetic_release();
    return release;
}

std::shared_ptr<FieldLoadServices> load_bench_services() {
    // Static, so whatever the services are given from the catalog stays valid after this function
    // returns. If the bundle yields no catalog, the services get a null one.
    static const data::BundledCatalog catalog(load_bench_release()->data());
    auto services = support::bare_effect_field_services();  // the disc holds no combat effect members
    services->release = load_bench_release()->data();
    services->catalog = catalog.get() ? catalog.get()->get() : nullptr;
    services->dungeon_generator = std::make_shared<fixture::StyleRoomGenerator>();
    services->dungeon_look = std::make_shared<fixture::StyleRoomLook>();
    return services;
}

// The request, the services and the destruction of the finished scene all fall inside the timed
// loop, so the figure covers more than the load call itself.
void BM_LoadFieldScene(benchmark::State& state) {
    if (!load_bench_release()) return state.SkipWithError("tests/support/release not found: run from the source root");
    for (auto _ : state) {
        auto scene = load_field_scene(load_bench_request(false), load_bench_services());
        if (!scene) {
            state.SkipWithError(scene.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_LoadFieldScene)->Unit(benchmark::kMillisecond);

// One dungeon load outside the timing supplies the scene. Each pass then transfers into the same
// room, with only the epoch changed.
void BM_RoomTransfer(benchmark::State& state) {
    if (!load_bench_release()) return state.SkipWithError("tests/support/release not found: run from the source root");
    auto loaded = load_field_scene(load_bench_request(true), load_bench_services());
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    FieldScene& scene = **loaded;
    scene.ui = std::make_unique<support::RefusingFieldUi>();
    protocol::DungeonRoomAdmission room = *load_bench_request(true).room;
    for (auto _ : state) {
        // Read from the scene on each pass, so the transfer asked for is one epoch ahead of where
        // the scene stands now.
        room.location.epoch = scene.location.epoch + 1;
        auto moved = admit_room_transfer(scene, load_bench_archive(), room);
        if (!moved) {
            state.SkipWithError(moved.error().c_str());
            return;
        }
    }
}
BENCHMARK(BM_RoomTransfer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::client
