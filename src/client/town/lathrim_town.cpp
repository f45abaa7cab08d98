// Loading a root town: the town's geometry and collision, its scene, minimap, shopkeepers, the player's avatar,
// motion and camera, the arrival effect, the tribute figures and the presence session, in named stages.

#include "client/town/lathrim_town.hpp"

#include "client/console/console_font.hpp"
#include "client/effects/transfer/transfer_effect.hpp"
#include "data/core/load_profile.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/lathrim_disc.hpp"
#include "data/disc/release_data.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/enemy_trails.hpp"
#include "data/tables/tables_release.hpp"
#include "gen/placement/town_statics.hpp"
#include "platform/logging.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/town/homebrew_cairnhold.hpp"
#include "world/town/lathrim_delta.hpp"
#include "world/town/town02.hpp"
#include "world/town/town03.hpp"
#include "world/town/town04.hpp"
#include "world/town/town05.hpp"

#include <fmt/format.h>

#include <bit>

namespace ostwend::client {

namespace {

// Keeps the float's exact bits without a numeric conversion: 35.0f becomes the word 0x420C0000.
data::NativeFloat spot_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

using Spot = std::array<float, 3>;
// One row per town, indexed by town id minus one. The order within a row matters too, because a
// spot's index becomes part of its collider id.
constexpr std::array<std::array<Spot, 4>, TOWN_COUNT> SHOPKEEPER_SPOTS{{
    {{{2400, -2450, 0}, {-2400, 2450, 0}, {-2400, -2450, 0}, {2400, 2450, 0}}},
    {{{-1550, 300, 0}, {3900, -3850, 0}, {-3900, -850, 0}, {1550, -2700, 0}}},
    {{{-6950, 6000, 0}, {-3600, 8150, 0}, {0, 10550, 0}, {-3600, 3850, 0}}},
    {{{6250, 0, -200}, {-5100, 9200, -400}, {5100, 9200, -400}, {-6250, 0, -200}}},
    {{{0, -12512, 2098.4f}, {-3467.52f, -11083.52f, 2098.4f}, {-4896, -7616, 2098.4f}, {4896, -7616, 2098.4f}}},
    {{{1350, 3000, 0}, {-3450, 3000, 0}, {-1800, 5000, 0}, {-300, 80, 0}}},
}};
// The four spots take the ids 0x53480000 to 0x53480003, apart from the range that starts at
// CAIRNHOLD_RESIDENT_ID_BASE.
constexpr std::uint32_t SHOPKEEPER_ID_BASE = 0x53480000u;

// A position and a facing angle in radians; the last row below faces half a turn round from the
// others.
struct Arrival {
    float x, y, z, facing;
};
// By town id 1..6.
constexpr std::array<Arrival, TOWN_COUNT> DEFAULT_ARRIVALS{{{0, 5600, 600, 0},
                                                             {0, 3500, 0, 0},
                                                             {0, 600, 0, 0},
                                                             {0, 6000, 0, 0},
                                                             {0, 2120, 0, 0},
                                                             {600, -3900, 0, 3.1415927f}}};

constexpr std::string_view CAIRNHOLD_BASE = "homebrew_cairnhold";

// The asset name of a town, also used in error texts. The extraction index counts from zero and
// the names from one, so index 1 gives "town02".
std::string base_name(TownNumber town) {
    if (town == CAIRNHOLD_TOWN) return std::string(CAIRNHOLD_BASE);
    return fmt::format("town{:02}", extraction_index_of(town).value + 1);
}

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// The two figures stand 300 units apart on the same y, with facings a quarter turn to either side
// of zero.
const std::vector<TownNpcEntry>& tribute_entries() {
    static const std::vector<TownNpcEntry> entries{
        {.name = "Wren the Chronicler",
         .lines = {"Every road in Cairnhold was walked before you.", "Mind the stones; they remember."},
         .x = 800, .y = -5200, .z = 2100, .look = 0x0000, .model = 2, .facing = 1.5707964f},
        {.name = "Old Hollis",
         .lines = {"The moon over the hill has kept its watch for a long time."},
         .x = 1100, .y = -5200, .z = 2100, .look = 0x0405, .model = 1, .facing = -1.5707964f},
    };
    return entries;
}

std::expected<world::TownMinimap, std::string> town_minimap(const data::Archive& archive, TownNumber town,
                                                            const gen::TownStatics& statics) {
    if (town == CAIRNHOLD_TOWN) {
        // The bits of a value just under 5/6, about 0.8333; it serves as both scales.
        const data::NativeFloat scale{0x3F555554u};
        // Passes an empty icon list, whereas the other towns use the icons from their statics.
        auto minimap = world::build_town_minimap(archive, extraction_index_of(town).value, CAIRNHOLD_BASE,
                                                 "TEX_cairnhold_map", scale, scale, {});
        // Set only when the build succeeded; a failed result goes back to the caller untouched.
        if (minimap) minimap->arrow_centre = {spot_word(70.0f), spot_word(76.0f)};
        return minimap;
    }
    return world::build_root_town_minimap(archive, extraction_index_of(town).value, statics.map_icons);
}

// Loads a town in one of two ways. Cairnhold is built whole from the scene source and the release
// data, with the statics unused; each other town loads a common base from its model and object
// tables, which a builder of its own then completes with the lights.
std::expected<world::LoadedTown, std::string> build_town(const world::SceneSource& source, TownNumber town,
                                                         const gen::TownStatics& statics,
                                                         const data::ReleaseData& release) {
    const std::string name = base_name(town);
    // Gives each failure here the same form, "Lathrim town02: " and the error's text for example.
    const auto failed = [&](const data::AssetError& error) {
        return std::unexpected(fmt::format("Lathrim {}: {}", name, error.text()));
    };
    // Has to come before the switch, whose default case takes every number other than 0 to 3.
    if (town == CAIRNHOLD_TOWN) {
        auto built = world::build_cairnhold_town(source, release);
        if (!built) return failed(built.error());
        return std::move(*built);
    }
    auto base = world::load_town_base(source, name, statics.model_table, statics.object_table.entries,
                                      world::CollisionSettings{});
    if (!base) return failed(base.error());
    // Starts as an error merely to have a value; exactly one case below replaces it.
    std::expected<world::LoadedTown, data::AssetError> built = std::unexpected(data::AssetError{});
    // The number is one less than the builder's: 1 goes to build_town02. Each case moves the base
    // away, which is fine because just one of them runs.
    switch (town.value) {
        case 0: built = world::build_delta_town(source, std::move(*base), statics.lights); break;
        case 1: built = world::build_town02(source, std::move(*base), statics.lights); break;
        case 2: built = world::build_town03(source, std::move(*base), statics.lights); break;
        case 3: built = world::build_town04(source, std::move(*base), statics.lights); break;
        default: built = world::build_town05(source, std::move(*base), statics.lights); break;
    }
    if (!built) return failed(built.error());
    return std::move(*built);
}

}  // namespace

// Ids 2 to 6 use their own row and any other id falls back to the first, so the index stays inside
// the table. Id 6, for example, gives row 5: x 600, y -3900, facing half a turn.
protocol::Pose default_arrival_pose(TownNumber town) {
    const TownId id = town_id_of(town);
    const Arrival& a = id.value >= 2 && id.value <= 6 ? DEFAULT_ARRIVALS[id.value - 1] : DEFAULT_ARRIVALS[0];
    return protocol::Pose{.x = a.x, .y = a.y, .z = a.z, .facing = a.facing, .pose_word = 0,
                          .pose_mode = protocol::PoseMode::Idle};
}

std::array<world::DynamicCollider, 4> shopkeeper_colliders(TownNumber town) {
    std::array<world::DynamicCollider, 4> colliders;
    // There is no fallback here as there is in default_arrival_pose: the town's id must be 1 to 6.
    const auto& spots = SHOPKEEPER_SPOTS[town_id_of(town).value - 1];
    for (std::uint32_t i = 0; i < colliders.size(); ++i) {
        // The height comes straight from the table, unlike the Cairnhold residents, whose ground
        // is probed. Radius, lift and masks are the same as theirs.
        colliders[i] = world::DynamicCollider{.surface_found = 1,
                                              .position = {spot_word(spots[i][0]), spot_word(spots[i][1]),
                                                           spot_word(spots[i][2]), data::NATIVE_ONE},
                                              .radius = spot_word(35.0f),
                                              .sweep_lift = spot_word(120.0f),
                                              .sweep_mask = 0x40000001u,
                                              .collide_mask = 0xFFFFFFFFu,
                                              .kind = 16,
                                              .id = SHOPKEEPER_ID_BASE + i};
    }
    return colliders;
}

std::expected<std::vector<TownNpc>, std::string> spawn_tribute_npcs(const std::shared_ptr<const data::Archive>& archive,
                                                                    world::CollisionWorld& world, TownNumber town) {
    // The other towns have no such figures; they get an empty list, which counts as success.
    if (town != CAIRNHOLD_TOWN) return std::vector<TownNpc>{};
    return build_town_npcs(archive, world, tribute_entries());
}

// Builds every part of the town in local variables and returns the text of the first step that
// fails, so a caller never receives a half-filled mode. The request is consumed on the way: fonts,
// pose, names and the rest are read or moved out of it. Its archive must be set, because it is
// dereferenced without a check.
std::expected<std::unique_ptr<TownMode>, std::string> load_root_town(RootTownRequest request) {
    const TownNumber town = request.town;
    const ExtractionIndex index = extraction_index_of(town);
    data::LoadProfile profile("root-town", fmt::format("{}", town.value));

    // This and the record locations need only the release data, so a problem there is reported
    // before the disc is opened.
    auto revision = data::load_disc_revision(request.release);
    if (!revision) return std::unexpected(revision.error().text());
    auto record_locations = data::load_enemy_record_locations(request.release);
    if (!record_locations) return std::unexpected(record_locations.error().text());

    auto disc = data::open_disc_image_at(request.disc_path);
    if (!disc) return std::unexpected(fmt::format("{}: {}", request.disc_path.string(), disc.error().text()));
    // Serves purely as a check for every town, and its value is not kept; town 0 reads
    // DATA/GCMNF.PRG for itself further down.
    if (auto verified = data::read_verified_gcmnf(*disc, revision->gcmnf); !verified)
        return std::unexpected(verified.error().text());
    profile.record_stage("disc-and-target");

    // Refers to the archive that the request owns, so request.archive must not be moved away while
    // this is in use; the mode copies the pointer at the end.
    const data::Archive& archive = *request.archive;
    const GameProgramSource programs{*disc, *revision, *record_locations};
    // Takes the fonts out of the request, which must not be read from there afterwards. The
    // character is left in place, since the weapon choice below still needs it.
    auto ui = build_root_town_context(programs, archive, request.character, std::move(request.fonts), town);
    if (!ui) return std::unexpected(std::move(ui.error()));
    profile.record_stage("ui");

    // Goes by the extraction index, not the town number that the context above takes.
    auto statics = gen::extract_town_statics(*disc, *revision, archive, index.value);
    if (!statics) return std::unexpected(std::move(statics.error()));
    profile.record_stage("placement-tables");

    auto minimap = town_minimap(archive, town, *statics);
    if (!minimap) return std::unexpected(fmt::format("Lathrim Root Town {} map: {}", town.value + 1, minimap.error()));
    profile.record_stage("minimap");

    const world::SceneSource source = world::archive_scene_source(request.archive);
    auto loaded = build_town(source, town, *statics, request.release);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    profile.record_stage("geometry-and-collision");
    // build_town has done the work of both stages, so the two marks follow directly on one
    // another.
    profile.record_stage("town-water-and-effects");

    // Every town gets these four, Cairnhold included. They go into the loaded town's collision
    // world, which moves into the mode later with them inside.
    for (world::DynamicCollider& spot : shopkeeper_colliders(town))
        world::insert_dynamic_collider(loaded->base.collision, spot);
    TownRouteData route_data = empty_route_data();
    std::optional<std::vector<world::TownVendor>> vendors;
    // Both branches below dereference the scene, so its absence is reported here once for the two
    // of them.
    if (!loaded->base.scene) return std::unexpected(fmt::format("Lathrim {}: the town has no scene", base_name(town)));
    // Town 0 gets route data and leaves vendors unset; each other town gets vendors and keeps the
    // empty route data.
    if (town.value == 0) {
        auto overlay = data::read_disc_file(*disc, "DATA/GCMNF.PRG");
        if (!overlay) return std::unexpected(fmt::format("DATA/GCMNF.PRG: {}", overlay.error().text()));
        const std::string expected = revision->gcmnf ? revision->gcmnf->digest : std::string();
        // Takes over the overlay's bytes and checks them along with the scene and the digest
        // recorded in the revision.
        auto routes = check_offline_overlay(std::move(*overlay), *loaded->base.scene, expected);
        if (!routes) return std::unexpected(std::move(routes.error()));
        route_data = std::move(*routes);
    } else {
        auto built = world::setup_town_vendors(source, *loaded->base.scene, town.value);
        if (!built) return std::unexpected(fmt::format("Lathrim shopkeepers: {}", built.error()));
        vendors = std::move(*built);
    }
    profile.record_stage("vendors-and-routes");

    auto names = avatar_asset_names(request.appearance);
    if (!names) return std::unexpected(std::move(names.error()));
    // With a character, the weapon from its loadout replaces the one that came with the
    // appearance. This must happen before build_avatar, which loads whatever names->weapon holds;
    // without a character the appearance's weapon stays.
    if (request.character) {
        const auto weapon = loadout_weapon(request.character->loadout);
        if (!weapon) return std::unexpected(weapon.error());
        auto resource = equipped_weapon_resource(weapon->entry, weapon->category);
        if (!resource) return std::unexpected(std::move(resource.error()));
        names->weapon = std::move(*resource);
    }
    world::SceneResourceCache cache(source);
    auto avatar = world::build_avatar(cache, names->model, names->clips, names->weapon, names->character_class);
    if (!avatar) return std::unexpected(fmt::format("Lathrim player {}: {}", names->model, avatar.error().text()));
    profile.record_stage("avatar-and-weapon");

    auto transfer = load_transfer_effect(source);
    if (!transfer) return std::unexpected(std::move(transfer.error()));
    profile.record_stage("arrival-effects");

    // A pose mode of NO_POSE_MODE marks a request without an arrival of its own, which then starts
    // at the town's default spot.
    const protocol::Pose arrival = static_cast<std::uint8_t>(request.arrival.pose_mode) != NO_POSE_MODE
                                       ? request.arrival
                                       : default_arrival_pose(town);
    // The fourth component is one for the position and zero for the rotation, whose single nonzero
    // part is the facing about the third axis.
    const data::NativeVec4 position{spot_word(arrival.x), spot_word(arrival.y), spot_word(arrival.z), data::NATIVE_ONE};
    const data::NativeVec4 rotation{data::NATIVE_ZERO, data::NATIVE_ZERO, spot_word(arrival.facing), data::NATIVE_ZERO};

    auto mode = std::make_unique<TownMode>();
    mode->motion = world::new_player_motion(position, rotation, spot_word(27.5f), spot_word(45.0f), spot_word(160.0f));
    // Starts from the same position and rotation as the motion above, so the two agree on the
    // first step.
    world::reset_player_camera(mode->camera, position, rotation, 3, world::CameraControls{});
    // Logged before the names and the loaded town are moved into the mode below, as it reads both.
    platform::Logger("ostwend_client::town")
        .info("selected Lathrim direct-town profile target={} body={} idle={} walk={} run={} weapon={} models={} "
              "objects={} hits={}",
              base_name(town), names->model, names->clips[2], names->clips[6], names->clips[5], names->weapon,
              statics->model_table ? statics->model_table->entries.size() : 0, statics->object_table.entries.size(),
              loaded->base.collision.shapes.size());
    // own_clock keeps the paced clock alive while clock is a plain pointer to it, so the two must
    // be set together. This precedes the session start, which is handed the mode's clock; without
    // pacing the mode keeps the clock it was created with.
    if (request.pacing) {
        mode->own_clock = std::make_shared<const PacedClock>(request.pacing);
        mode->clock = mode->own_clock.get();
    }
    if (request.presence) mode->town_session = start_town_session(*request.presence, *mode->clock, request.pacing);
    // Runs while the collision world is still in the local town. If it fails, the mode is
    // destroyed on return, together with any session just started.
    auto npcs = spawn_tribute_npcs(request.archive, loaded->base.collision, town);
    if (!npcs) return std::unexpected(std::move(npcs.error()));
    profile.record_stage("player-setup-and-tribute-npcs");

    // Nothing from here on returns an error, so the finished parts can be moved into the mode.
    mode->ui = std::move(*ui);
    mode->town = std::move(*loaded);
    mode->minimap = std::move(*minimap);
    mode->avatar = std::move(*avatar);
    mode->transfer_effect = make_town_transfer_effect(std::move(*transfer));
    // The first request is a packed music selector with 3 in the low byte and the extraction index
    // in the next: index 2 gives 0x203, or 515, with b left at zero. Kind 11 follows it and marks
    // the music as playing, so the order counts.
    mode->sound_requests = {SoundRequest{.kind = 9, .a = 3u | std::uint32_t{index.value} << 8}, SoundRequest{.kind = 11}};
    mode->avatar_names = std::move(*names);
    mode->town_npcs = std::move(*npcs);
    mode->route_data = std::move(route_data);
    mode->vendors = std::move(vendors);
    mode->player_name = std::move(request.player_name);
    mode->local_player_id = request.local_player;
    mode->archive = request.archive;
    mode->appearance = request.appearance;
    mode->town_id = town_id_of(town);
    mode->identity = request.identity;
    return mode;
}

std::expected<std::unique_ptr<TownMode>, std::string> load_area_server_town(
    const std::filesystem::path& disc_path, std::shared_ptr<const data::Archive> archive, std::uint32_t local_player,
    const fieldui::CharacterIdentity& identity, AdmittedCharacter character, desktop::FontBundle fonts,
    std::uint16_t area_server, const protocol::Pose& arrival) {
    // An area server that maps to no town ends the load before anything is read from the disc.
    const auto town = town_of_area_server(area_server);
    if (!town) return std::unexpected(town.error());
    // Presence and pacing are not set here, so they keep the request's defaults.
    RootTownRequest request;
    request.disc_path = disc_path;
    request.archive = std::move(archive);
    request.town = *town;
    request.local_player = local_player;
    request.identity = identity;
    // Appearance and name are copied out first, because the character itself is moved into the
    // request below.
    request.appearance = character.appearance;
    request.player_name = character.name;
    request.fonts = std::move(fonts);
    request.arrival = arrival;
    request.character = std::move(character);
    return load_root_town(std::move(request));
}

std::expected<std::unique_ptr<TownMode>, std::string> load_direct_town(const std::filesystem::path& disc_path,
                                                                       std::shared_ptr<const data::Archive> archive,
                                                                       TownPresenceOptions presence,
                                                                       const data::ReleaseData& release,
                                                                       std::shared_ptr<StepPacing> pacing) {
    // Optional so that it can be filled inside the block and outlive it. The disc opened in the
    // block is closed again before load_root_town opens its own.
    std::optional<desktop::FontBundle> fonts;
    {
        auto disc = data::open_disc_image_at(disc_path);
        if (!disc) return std::unexpected(fmt::format("{}: {}", disc_path.string(), disc.error().text()));
        auto file = data::find_indexed_file(*disc, "QUIL_01.ELF");
        if (!file) return std::unexpected(fmt::format("QUIL_01.ELF: {}", file.error().text()));
        auto bytes = data::read_indexed_file(*disc, *file, 0, file->size);
        if (!bytes) return std::unexpected(fmt::format("QUIL_01.ELF: {}", bytes.error().text()));
        // Reads through the archive pointer, so it must run before that pointer is moved into the
        // request.
        auto selection = load_selector_assets(*archive, *bytes, release);
        if (!selection) return std::unexpected(std::move(selection.error()));
        fonts = std::move(*selection);
    }
    RootTownRequest request;
    request.disc_path = disc_path;
    request.archive = std::move(archive);
    request.presence = std::move(presence);
    // A direct start goes to town 0 with a fixed appearance and sets no character or identity, so
    // the avatar keeps the weapon that belongs to the appearance.
    request.town = TownNumber{0};
    request.appearance = {.character_class = 0, .colour = 0, .variant = 4, .model = 0};
    request.fonts = std::move(*fonts);
    request.release = release;
    request.pacing = std::move(pacing);
    return load_root_town(std::move(request));
}

// Rescues the UI context from a town that is being left and destroys the rest. The town must not
// be null. The session ends before the mode does, since it was started with the mode's clock.
RootTownContext take_town_ui_context(std::unique_ptr<TownMode> town) {
    RootTownContext ui = std::move(town->ui);
    town->town_session.reset();
    town.reset();
    return ui;
}

// Applies a holdings update to a running town, all or nothing. Weapon, avatar and catalog are
// prepared in locals first; loading the inventory is the last step that can fail, and the avatar
// is swapped only after it succeeds.
std::expected<void, std::string> apply_town_loadout(TownMode& town, const std::shared_ptr<const data::Archive>& archive,
                                                    const protocol::Holdings& holdings) {
    // A town without an identity refuses every update, as does one whose identity differs from
    // that of the holdings.
    if (!town.identity || *town.identity != holdings.identity)
        return std::unexpected(std::string("possession update belongs to another character"));
    const auto weapon = loadout_weapon(holdings);
    if (!weapon) return std::unexpected(weapon.error());
    auto resource = equipped_weapon_resource(weapon->entry, weapon->category);
    if (!resource) return std::unexpected(std::move(resource.error()));
    std::optional<world::Avatar> rebuilt;
    // The avatar is rebuilt only when the weapon's resource changes, so an update that touches
    // other possessions leaves it alone. Model, clips and class stay as they were loaded.
    if (*resource != town.avatar_names.weapon) {
        world::SceneResourceCache cache(world::archive_scene_source(archive));
        auto avatar = world::build_avatar(cache, town.avatar_names.model, town.avatar_names.clips, *resource,
                                          town.avatar_names.character_class);
        if (!avatar) return std::unexpected(fmt::format("Lathrim player weapon {}: {}", *resource, avatar.error().text()));
        rebuilt = std::move(*avatar);
    }
    const auto catalog = program_catalog();
    if (!catalog) return std::unexpected(catalog.error());
    // The load changes nothing when it fails.
    if (auto loaded = fieldui::load_inventory(town.ui.field_ui, **catalog, holdings, town.appearance.character_class);
        !loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    // Set after the load succeeded, so a refused update leaves the previous catalog in place.
    town.ui.field_ui.catalog = *catalog;
    // Avatar and weapon name change together, because the next update compares its weapon with
    // this name to decide on a rebuild.
    if (rebuilt) {
        town.avatar = std::move(*rebuilt);
        town.avatar_names.weapon = std::move(*resource);
    }
    return {};
}

}  // namespace ostwend::client
