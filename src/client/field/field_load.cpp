// Loading and resuming a field: the disc, the area tables and the effect record first, then the place the
// admission names (checked against the area's native first scene), the player's body, motion and camera.

#include "client/field/field_load.hpp"

#include "client/effects/particles/particle_spawn.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_place_effects.hpp"
#include "client/field/field_ribbon.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/town/root_town_context.hpp"
#include "client/town/town_avatars.hpp"

#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/lathrim_disc.hpp"
#include "data/disc/release_data.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/offline_tables.hpp"
#include "data/tables/tables_release.hpp"
#include "protocol/social.hpp"

#include <fmt/format.h>

#include <bit>
#include <span>
#include <utility>

namespace ostwend::client {
namespace {

// Put in front of the error text by field_load_tables, whichever of its three steps failed, so a
// load error names the tables and not only the inner cause.
constexpr std::string_view FIELD_LOAD_TABLES_PREFIX = "authenticated Lathrim Offline area tables: ";
// Inclusive upper bound of the descriptor's field type: load_field_scene takes 0 to 11 and refuses
// -1 or 12.
constexpr std::int32_t FIELD_LOAD_LAST_AREA_TYPE = 11;
// Admission event that leads to the holy ground section. It counts only when the request names no
// room.
constexpr std::uint32_t FIELD_LOAD_DOZE_EVENT = 16;
constexpr std::uint16_t FIELD_LOAD_ARRIVAL_ACT = 13;
constexpr std::uint16_t FIELD_LOAD_RETAINED_ACT = 0;
constexpr std::uint8_t FIELD_LOAD_CAMERA_ORBIT = 3;

// Stateless adapter from the interface to the client's free functions, so a test or another front
// end can supply its own FieldLoadEffects through FieldLoadServices.
class SceneFieldLoadEffects final : public FieldLoadEffects {
public:
    std::expected<TransferEffect, std::string> load_transfer_effect(const world::SceneSource& source) override {
        // The client:: qualifier matters: unqualified, the name would find this member and the
        // call would recurse without end.
        return client::load_transfer_effect(source);
    }
    void place_marker_particle(FieldEffectAssets& effects, const protocol::RoomPose& marker) override {
        // The particle state is optional. Without it the marker is skipped silently, since this
        // method has no way to report an error.
        FieldParticleState* particles = effects.particles ? effects.particles->particle_state() : nullptr;
        if (particles == nullptr) return;
        // Carries the bits over unchanged instead of converting the value: 1.0f becomes the word
        // 0x3F800000.
        const auto word = [](float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; };
        client::place_marker_particle(
            particles->fx,
            {.on = true, .position = {word(marker.x), word(marker.y), word(marker.z), word(marker.w)}});
    }
    std::expected<PlayerRibbon, std::string> bind_player_ribbon(const world::Avatar& avatar,
                                                                std::uint8_t player_class,
                                                                const data::Catalog& catalog,
                                                                protocol::ItemRef weapon) override {
        // The ribbon needs only the avatar's body, and the item reference is split into its
        // category and entry.
        return client::bind_player_ribbon(avatar.body, player_class, catalog, weapon.category, weapon.entry);
    }
};

// Builds the UI in three fallible stages: the revision and the enemy record locations come out of
// the release data, a character is assembled from the source, and the town context made from these
// gives up its field UI. The first failing stage's text is returned.
class TownContextUiBuilder final : public FieldUiBuilder {
public:
    std::expected<std::unique_ptr<FieldUiService>, std::string> build_field_ui(const FieldUiSource& source) override {
        auto revision = data::load_disc_revision(source.release);
        if (!revision) return std::unexpected(revision.error().text());
        auto locations = data::load_enemy_record_locations(source.release);
        if (!locations) return std::unexpected(locations.error().text());
        AdmittedCharacter character;
        character.appearance = source.appearance;
        // The source holds the name and card text as views, so the character takes its own copies.
        character.name = std::string(source.name);
        character.card_text = std::string(source.card_text);
        character.loadout = source.loadout;
        auto context = build_root_town_context(GameProgramSource{source.disc, *revision, *locations}, source.archive,
                                               character, desktop::FontBundle(source.fonts),
                                               TownNumber{source.zere_index});
        if (!context) return std::unexpected(std::move(context.error()));
        // Only the field UI is moved out of the town context; the rest is dropped on return. The
        // archive is passed by address, so the caller's archive has to stay alive as long as the
        // UI.
        return std::make_unique<FieldPlayerUi>(std::move(context->field_ui), source.catalog, &source.archive);
    }
};

// Reinterprets the bits, with no rounding: 27.5f becomes 0x41DC0000. field_load_float is the exact
// inverse, so a start position can go from words to floats and back without changing.
data::NativeFloat field_load_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
float field_load_float(data::NativeFloat v) { return std::bit_cast<float>(v.bits); }

/// The place step 12 chose, before the retained state is laid over it.
struct FieldLoadPlace {
    // 1 for a dungeon room and 2 for the holy ground; a generated field passes its own kind
    // through. Kind 0 is the one for which a retained position also sets the map position.
    std::uint64_t area_kind = 0;
    // The branches of field_load_choose_place each fill only their own place pointer, surface,
    // room or holy_ground, and leave the other two null.
    std::unique_ptr<NormalFieldEnvironment> surface;
    std::optional<FieldSurfaceRecord> surface_field;
    std::unique_ptr<ActiveRoom> room;
    std::unique_ptr<world::HolyGroundSection> holy_ground;
    protocol::AreaLocation location;
    // Stays at the origin, with facing 0, when the holy ground branch is taken; a retained entry
    // then supplies the real position.
    std::array<float, 3> start{};
    float facing = 0.0f;
    std::uint64_t music = 0;
};

// True only for the dungeon entrance state: the scene is a Dungeon equal to a default-built one
// and the epoch is 0. A differing field, a later epoch or another kind of scene gives false.
bool field_load_native_room(const protocol::AreaLocation& location) {
    const auto* room = std::get_if<protocol::Dungeon>(&location.scene);
    return room != nullptr && location.epoch == 0 && *room == protocol::Dungeon{};
}

// The table loader needs both the disc revision and the enemy record locations, so these are read
// from the release first. Each failure ends the load at once with the common prefix.
std::expected<data::OfflineTables, std::string> field_load_tables(const data::DiscImage& disc,
                                                                   const data::ReleaseData& release) {
    const auto failed = [](const data::AssetError& error) {
        return std::unexpected(std::string{FIELD_LOAD_TABLES_PREFIX} + error.text());
    };
    auto revision = data::load_disc_revision(release);
    if (!revision) return failed(revision.error());
    auto locations = data::load_enemy_record_locations(release);
    if (!locations) return failed(locations.error());
    auto tables = data::load_offline_tables(disc, *revision, *locations);
    if (!tables) return failed(tables.error());
    return std::move(*tables);
}

// Picks one of three places. Without a room, the doze event gives the holy ground and anything
// else a generated field; with a room, the event is not looked at and the room is admitted. The
// retained entry is used here only to choose or permit the scene; its position is laid over later
// by load_field_scene.
std::expected<FieldLoadPlace, std::string> field_load_choose_place(const FieldLoadRequest& request,
                                                                   const NormalFieldDescriptor& descriptor,
                                                                   const std::shared_ptr<const data::OfflineTables>& tables,
                                                                   DungeonContext& dungeon, FieldEffects& effects) {
    const bool native_dungeon = descriptor.attrs.field_type == protocol::GENERATED_AREA_DUNGEON_TYPE;
    FieldLoadPlace place;
    if (!request.room && request.admission.event == FIELD_LOAD_DOZE_EVENT) {
        // A new arrival enters section 0. A resume takes the section from its retained location,
        // which must therefore be a holy ground.
        std::uint8_t section = 0;
        if (request.retained) {
            const auto* holy = std::get_if<protocol::HolyGround>(&request.retained->location.scene);
            if (holy == nullptr) return std::unexpected(std::string{FIELD_INVALID_DOZE_RESUME});
            section = holy->section;
        }
        auto built = world::build_holy_ground_section(*request.archive, section);
        if (!built) return std::unexpected(built.error().text());
        place.area_kind = 2;
        place.holy_ground = std::make_unique<world::HolyGroundSection>(std::move(*built));
        // The epoch is 0 here even on a resume; load_field_scene replaces the whole location with
        // the retained one, epoch included.
        place.location = {protocol::HolyGround{section}, 0};
        place.music = DOZE_RIVERO_MUSIC;
        return place;
    }
    if (!request.room) {
        // A dungeon area has to arrive with a room, because no surface can be generated for it.
        if (native_dungeon) return std::unexpected(std::string{FIELD_NOT_NATIVE_SCENE});
        DiscNormalFieldSteps steps(request.archive, tables, place_field_effects(effects));
        auto field = generate_normal_field(steps, request.admission, descriptor, request.server_ui_byte);
        if (!field) return std::unexpected(std::move(field.error()));
        place.area_kind = field->area_kind;
        place.surface = std::move(field->area);
        place.surface_field = std::move(field->surface);
        place.location = field->start_location;
        // The generator works in native words while FieldLoadPlace holds floats, so the bits are
        // reinterpreted here and turned back when the scene's position is built.
        place.start = {field_load_float(field->start_world[0]), field_load_float(field->start_world[1]),
                       field_load_float(field->start_world[2])};
        place.facing = field_load_float(field->start_facing);
        place.music = field->scene_word;
        return place;
    }
    const protocol::DungeonRoomAdmission& room = *request.room;
    // Compares the whole location, epoch included. A resume into exactly the retained room may
    // therefore be any floor or room, while every other admission must be a dungeon area entered
    // at its default first room.
    const bool retained_here = request.retained && request.retained->location == room.location;
    if (!retained_here && !(native_dungeon && field_load_native_room(room.location)))
        return std::unexpected(std::string{FIELD_NOT_NATIVE_SCENE});
    auto admitted = admit_dungeon_room(dungeon, *effects.assets.scene_resources, room);
    if (!admitted) return std::unexpected(admitted.error().text());
    place.area_kind = 1;
    place.room = std::make_unique<ActiveRoom>(std::move(*admitted));
    place.location = room.location;
    place.start = {room.position.x, room.position.y, room.position.z};
    place.facing = room.facing;
    // A room without dungeon data falls back to style 0, which gives word 5; style 2 gives 5 + 2 *
    // 0x100 = 0x205.
    place.music = dungeon_music_word(place.room->dungeon ? place.room->dungeon->dungeon.style : 0);
    return place;
}

// Splits the 64-bit word into its low half in a and its high half in b. DOZE_RIVERO_MUSIC gives a
// = 0x00100206 and b = 4294967295, not -1, because the shift is done on an unsigned value. A
// dungeon word such as 0x205 leaves b at 0.
SoundRequest field_load_music(std::uint64_t word) {
    return SoundRequest{.kind = 9,
                        .a = static_cast<std::uint32_t>(word),
                        .b = static_cast<std::int64_t>(word >> 32)};
}

}  // namespace

std::shared_ptr<FieldLoadEffects> field_load_effects() { return std::make_shared<SceneFieldLoadEffects>(); }
std::shared_ptr<FieldUiBuilder> town_context_ui_builder() { return std::make_shared<TownContextUiBuilder>(); }

// The epoch does not enter the word, so two locations that differ only in epoch give the same one.
std::uint32_t location_scene_word(const protocol::AreaLocation& location) {
    return std::visit([](const auto& scene) { return portal_scene_word(scene); }, location.scene);
}

// Scenes of different kinds compare unequal. The epoch lies outside AreaScene and so plays no
// part, which is what lets the retained check accept a later epoch.
bool same_scene(const protocol::AreaScene& a, const protocol::AreaScene& b) { return a == b; }

// Every step that can return an error runs on local values before the FieldScene is created, so a
// failed load leaves no half-filled scene. The services and their load_effects are dereferenced
// without a check and must not be null, and neither may the request's archive.
std::expected<std::unique_ptr<FieldScene>, std::string> load_field_scene(FieldLoadRequest request,
                                                                         std::shared_ptr<FieldLoadServices> services) {
    data::LoadProfile profile(FIELD_LOAD_OWNER.data(), FIELD_LOAD_RESOURCE);

    auto disc = data::open_disc_image_at(request.image_path);
    if (!disc) return std::unexpected(fmt::format("{}: {}", request.image_path.string(), disc.error().text()));
    auto overlay = data::expected_gcmnf(services->release);
    if (!overlay) return std::unexpected(overlay.error().text());
    // Only success or failure matters here; the data read is not kept. The check comes before the
    // area tables are read, so a disc whose overlay does not match ends the load early.
    if (auto verified = data::read_verified_gcmnf(*disc, *overlay); !verified)
        return std::unexpected(verified.error().text());
    auto descriptor = validate_normal_field_descriptor(request.admission);
    if (!descriptor) return std::unexpected(std::move(descriptor.error()));
    auto loaded_tables = field_load_tables(*disc, services->release);
    if (!loaded_tables) return std::unexpected(std::move(loaded_tables.error()));
    // Shared and read-only, because the effects, the dungeon context and the field generator are
    // all given the same tables.
    const auto tables = std::make_shared<const data::OfflineTables>(std::move(*loaded_tables));
    profile.record_stage("disc-and-area-tables");

    // The reference points into services, which moves into the scene at the end. The object stays
    // alive through that move, as the scene then holds the same services.
    FieldLoadEffects& load_effects = *services->load_effects;
    auto transfer = load_effects.load_transfer_effect(world::archive_scene_source(request.archive));
    if (!transfer) return std::unexpected(std::move(transfer.error()));
    auto effects = prepare_field_effect_assets(world::archive_scene_source(request.archive), tables,
                                               std::move(request.enemies),
                                               std::move(request.pickups), services->effect_loaders);
    if (!effects) return std::unexpected(std::move(effects.error()));
    auto dungeon = resolve_dungeon_origin(request.archive, tables, request.admission);
    if (!dungeon) return std::unexpected(dungeon.error().text());
    // The generator and look have to be in place before field_load_choose_place runs, since it
    // admits the first room with this context.
    dungeon->generator = services->dungeon_generator;
    dungeon->look = services->dungeon_look;
    profile.record_stage("effects-and-encounters");

    if (descriptor->attrs.field_type < 0 || descriptor->attrs.field_type > FIELD_LOAD_LAST_AREA_TYPE)
        return std::unexpected(std::string{FIELD_INVALID_AREA_TYPE});
    auto place = field_load_choose_place(request, *descriptor, tables, *dungeon, *effects);
    if (!place) return std::unexpected(std::move(place.error()));
    profile.record_stage("resolved-surface-or-dungeon");

    std::array<float, 2> map_position{};
    // A resume must match in player id, character identity and scene. The epoch is not compared:
    // with a place at epoch 0 and a kept location at epoch 3 in the same scene, the check passes
    // and epoch 3 is taken over.
    if (request.retained) {
        const AdmissionEntry& kept = *request.retained;
        if (kept.player_id != request.player_id || kept.identity != request.character_identity ||
            !same_scene(kept.location.scene, place->location.scene))
            return std::unexpected(std::string{FIELD_INVALID_RETAINED});
        place->location = kept.location;
        place->start = kept.position;
        place->facing = kept.facing;
        // Only the first two coordinates are kept, and only for kind 0. New arrivals and the other
        // kinds leave the map position at zero.
        if (place->area_kind == 0) map_position = {kept.position[0], kept.position[1]};
    }
    // Has to happen while the effects are still local; install_field_effects takes them over
    // further down.
    if (place->room && place->room->marker_position)
        load_effects.place_marker_particle(effects->assets, *place->room->marker_position);
    auto portals = new_portal_state(*request.archive, location_scene_word(place->location), request.portals);
    if (!portals) return std::unexpected(std::move(portals.error()));

    auto clips = avatar_clip_set(request.appearance);
    if (!clips) return std::unexpected(std::move(clips.error()));
    const auto weapon = loadout_weapon(request.loadout);
    if (!weapon) return std::unexpected(weapon.error());
    // The overload without a catalogue serves services that bring none. The ribbon below makes the
    // same choice by asking for the program's catalogue.
    auto weapon_resource = services->catalog != nullptr
                               ? equipped_weapon_resource(*services->catalog, weapon->entry, weapon->category)
                               : equipped_weapon_resource(weapon->entry, weapon->category);
    if (!weapon_resource) return std::unexpected(std::move(weapon_resource.error()));
    // The clip array may have unused places at its end, so the span covers only the first `filled`
    // names.
    auto avatar = world::build_avatar(*effects->assets.scene_resources, clips->names.model,
                                      std::span<const std::string>(clips->clips.data(), clips->filled),
                                      *weapon_resource, clips->names.character_class);
    if (!avatar)
        return std::unexpected(fmt::format("Lathrim field player {}: {}", clips->names.model, avatar.error().text()));
    profile.record_stage("portals-and-avatar");

    const data::Catalog* catalog = services->catalog;
    // Reached only when the services name no catalogue; fetching the program's own can fail, and
    // that ends the load.
    if (catalog == nullptr) {
        auto program = program_catalog();
        if (!program) return std::unexpected(std::move(program.error()));
        catalog = *program;
    }
    // The result is not tested here. Value or error, it goes on to take_field_ribbon, so a failed
    // binding does not make this function return an error.
    auto ribbon = load_effects.bind_player_ribbon(*avatar, clips->names.character_class, *catalog, *weapon);

    auto scene = std::make_unique<FieldScene>();
    scene->transfer_effect = std::move(*transfer);
    scene->appearance = protocol::appearance_wire_bytes(request.appearance);
    const data::NativeVec4 position{field_load_word(place->start[0]), field_load_word(place->start[1]),
                                    field_load_word(place->start[2]), data::NATIVE_ONE};
    // The facing is the third component, the turn about the z axis; the other components stay
    // zero.
    const data::NativeVec4 rotation{data::NATIVE_ZERO, data::NATIVE_ZERO, field_load_word(place->facing),
                                    data::NATIVE_ZERO};
    scene->motion = world::new_player_motion(position, rotation, field_load_word(27.5f), field_load_word(45.0f),
                                             field_load_word(160.0f));
    // The smaller bodies carry the camera lower.
    scene->motion.camera_height = field_load_word(scene->appearance[2] < 3 ? 105.0f : 140.0f);
    // A new arrival starts in the arrival act, a retained character standing in act 0.
    if (request.retained) {
        scene->motion.clock.state = FIELD_LOAD_RETAINED_ACT;
    } else {
        scene->motion.clock.state = FIELD_LOAD_ARRIVAL_ACT;
        // Set only for a new arrival; a retained character keeps the heading new_player_motion
        // gave it.
        scene->motion.camera_heading = {data::NATIVE_ZERO, data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ONE};
    }
    // Uses the position and rotation after the retained entry was laid over them, so a resumed
    // camera starts at the retained place.
    world::reset_player_camera(scene->camera, position, rotation, FIELD_LOAD_CAMERA_ORBIT, world::CameraControls{});

    install_field_effects(*scene, std::move(*effects));
    scene->area_kind = place->area_kind;
    scene->surface_area = std::move(place->surface);
    scene->surface_field = std::move(place->surface_field);
    scene->room = std::move(place->room);
    scene->holy_ground = std::move(place->holy_ground);
    scene->location = place->location;
    scene->map_position = map_position;
    scene->dungeon_origin = std::move(*dungeon);
    scene->portals = std::move(*portals);
    scene->admission = request.admission;
    scene->field_descriptor = *descriptor;
    scene->origin_server = request.admission.event_variant;
    scene->player_id = request.player_id;
    scene->character_identity = request.character_identity;
    scene->server_ui_byte = request.server_ui_byte;
    // Replaces the list with exactly two requests, the place's music first and the kind 11 request
    // after it.
    scene->sound_requests = {field_load_music(place->music), SoundRequest{.kind = 11}};
    scene->avatar = std::move(*avatar);
    take_field_ribbon(scene->ribbon, std::move(ribbon));
    // Done last because the steps above still read the services; from here on this local pointer
    // is empty.
    scene->load_services = std::move(services);
    return scene;
}

// Turns the retained record into a load request and runs the normal load, then builds and installs
// the player UI and admits the record as a snapshot. The scene is returned only when all of it
// succeeds; an error on the way destroys the loaded scene.
std::expected<std::unique_ptr<FieldScene>, std::string> resume_field_scene(
    const std::filesystem::path& image_path, std::shared_ptr<const data::Archive> archive,
    const protocol::responses::RetainedFieldEntry& retained, const FieldResumeUi& resume_ui,
    std::shared_ptr<FieldLoadServices> services) {
    const AdmissionEntry entry = admission_entry_from_record(retained.record);
    // Portals, enemies and pickups are not filled in, so the resumed field is loaded with empty
    // lists of them.
    FieldLoadRequest request;
    request.image_path = image_path;
    request.archive = archive;
    request.admission = area_admission_from(retained.area);
    request.room = retained.room;
    request.player_id = retained.record.player;
    request.appearance = retained.record.appearance;
    request.character_identity = retained.record.identity;
    request.loadout = retained.holdings;
    request.server_ui_byte = retained.area.area_byte;
    // The same entry is used twice: the load takes the position from it, and the snapshot at the
    // end admits it.
    request.retained = entry;
    // Copied out before services is moved into the load. Testing it here also refuses a missing
    // builder before the disc is read.
    const std::shared_ptr<FieldUiBuilder> ui_builder = services->ui_builder;
    if (!ui_builder) return std::unexpected(std::string{FIELD_NO_UI_BUILDER});
    auto scene = load_field_scene(std::move(request), std::move(services));
    if (!scene) return std::unexpected(std::move(scene.error()));
    // services is empty after the move, so the release and catalogue are read through the scene,
    // which owns them now.
    const FieldLoadServices& loaded_with = *(*scene)->load_services;

    // The load's own disc image was local to load_field_scene, so the UI builder needs the image
    // opened again.
    auto disc = data::open_disc_image_at(image_path);
    if (!disc) return std::unexpected(disc.error().text());
    // The decoder lets the retained slot through up to 6; only the five Zere Dezezu servers can be resumed.
    const auto* kept = std::get_if<protocol::identity::RetainedCharacter>(&retained.reply.body);
    // A reply of another kind leaves kept null and gives server 0, which the range check refuses.
    // From there on kept is not null, as the use of its character name requires.
    const std::uint16_t server = kept != nullptr ? kept->slot : 0;
    // Slots 1 to 5 pass and become Zere indices 0 to 4 below; slot 6, though decoded, stops here.
    if (server < 1 || server > 5) return std::unexpected(std::string{FIELD_INVALID_RESUME_SERVER});
    // Held in a local string because the UI source only views it, so it must last until
    // build_field_ui returns.
    const std::string card_text(protocol::card_description_as_str(retained.description));
    auto ui = ui_builder->build_field_ui(FieldUiSource{.disc = *disc,
                                                       .archive = *archive,
                                                       .release = loaded_with.release,
                                                       .fonts = resume_ui.fonts,
                                                       .appearance = retained.record.appearance,
                                                       .name = kept->character.name,
                                                       .card_text = card_text,
                                                       .loadout = retained.holdings,
                                                       .zere_index = static_cast<std::uint8_t>(server - 1),
                                                       .catalog = loaded_with.catalog});
    if (!ui) return std::unexpected(std::move(ui.error()));
    (*ui)->apply_hud_scales(resume_ui.hud_scales);
    (*ui)->apply_chat_view_options(resume_ui.chat_log_layout);
    // The HUD scales and chat options are applied first, so the scene receives a UI that already
    // has its settings.
    install_field_player_ui(**scene, std::move(*ui));
    // Leaves exactly one byte, the area byte, whatever the list held before; a scene without
    // effects is passed over.
    if ((*scene)->effects) (*scene)->effects->bytes.assign(1, retained.area.area_byte);

    // The snapshot holds one entry, and its player id is also passed as the local player's.
    // `resumed` is set only after it is admitted.
    const std::array<AdmissionEntry, 1> entries{entry};
    if (auto admitted = admit_area_instance_snapshot(**scene, entry.player_id, 0, true, true, entries); !admitted)
        return std::unexpected(std::move(admitted.error()));
    (*scene)->resumed = 1;
    return scene;
}

}  // namespace ostwend::client
