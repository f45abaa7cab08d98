// Transfers between the scenes of an area. Each admission checks the page against the field, builds the new
// effect record, area and portals, and only then drops the old ones; the tail resets the per-scene state.

#include "client/field/transfer_admission.hpp"

#include "client/field/field_load.hpp"
#include "client/field/field_place_effects.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/field/pond_state.hpp"

#include "data/archive/archive.hpp"
#include "data/core/invariant.hpp"
#include "data/scene/scene_resource.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace ostwend::client {
namespace {

// Each admission wants the current epoch plus one, so a field at this value can't transfer: the
// sum would wrap to 0.
constexpr std::uint32_t TRANSFER_LAST_EPOCH = 0xFFFFFFFFu;
constexpr std::uint32_t TRANSFER_DOZE_EVENT = 16;
constexpr float TRANSFER_RING = 48000.0f;
// For x and y the ring's 0 to 48000 is tighter, so this limit decides only for z, which may be
// negative.
constexpr float TRANSFER_COORDINATE_LIMIT = 100000.0f;

std::unexpected<std::string> transfer_failure(std::string_view text) { return std::unexpected(std::string{text}); }

// Copies the bits without converting the number: 1.0f becomes the word 0x3F800000.
data::NativeFloat transfer_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

bool transfer_bounded(float v) { return std::isfinite(v) && std::fabs(v) <= TRANSFER_COORDINATE_LIMIT; }

// Both pointers are checked here because transfer_effects reads scene.effects->tables right after.
// A missing one is a broken invariant, not a refused transfer, so it doesn't come back as an error
// text.
const FieldLoadServices& transfer_services(const FieldScene& scene) {
    if (!scene.load_services || !scene.effects) data::invariant_failure("field transfer before the field was loaded");
    return *scene.load_services;
}

/// The new place's effect record: the current tables, no initial actors.
std::expected<FieldEffects, std::string> transfer_effects(const FieldScene& scene,
                                                          const std::shared_ptr<const data::Archive>& archive) {
    // Only reads the scene, so a failed load leaves the old effects in place. It has to run before
    // transfer_install, which replaces the record these tables are taken from.
    const FieldLoadServices& services = transfer_services(scene);
    return prepare_field_effect_assets(world::archive_scene_source(archive), scene.effects->tables,
                                       {}, {}, services.effect_loaders);
}

// A room without a dungeon counts as style 0, so it compares equal to a dungeon room whose style
// is 0.
std::uint8_t transfer_room_style(const ActiveRoom& room) { return room.dungeon ? room.dungeon->dungeon.style : 0; }

/// Replaces the place whole: the old area, surface record, effects and portals go first.
void transfer_install(FieldScene& scene, std::uint64_t area_kind, FieldEffects&& effects, PortalState&& portals) {
    // Every kind of area is cleared, whichever was active. The caller installs its own area
    // afterwards; until then area_kind already names a place that isn't there yet.
    scene.surface_area.reset();
    scene.room.reset();
    scene.holy_ground.reset();
    scene.surface_field.reset();
    // The old area's static instances point into it.
    scene.collision_answers.shapes.clear();
    scene.collision_answers.instances.clear();
    scene.area_kind = area_kind;
    install_field_effects(scene, std::move(effects));
    scene.portals = std::move(portals);
}

}  // namespace

// Compares the epoch and the kind of scene first, then the scene's contents. With the epoch
// unchanged, a move from one room to another is Room and a repeat of the same room is None; with a
// new epoch the requested kind is returned even for an equal scene.
FieldTransferKind select_field_transfer(const protocol::AreaLocation& current, const protocol::AreaLocation& requested) {
    if (requested.epoch == current.epoch && requested.scene.index() == current.scene.index()) {
        // Within one epoch two surface locations count as the same place, so their contents aren't
        // compared.
        if (std::holds_alternative<protocol::Surface>(requested.scene)) return FieldTransferKind::None;
        if (std::holds_alternative<protocol::HolyGround>(requested.scene))
            return requested.scene == current.scene ? FieldTransferKind::None : FieldTransferKind::Cathedral;
        return requested.scene == current.scene ? FieldTransferKind::None : FieldTransferKind::Room;
    }
    if (std::holds_alternative<protocol::Surface>(requested.scene)) return FieldTransferKind::Surface;
    if (std::holds_alternative<protocol::HolyGround>(requested.scene)) return FieldTransferKind::Cathedral;
    return FieldTransferKind::Room;
}

// Matches player, epoch and scene kind, and takes the first hit if there are several. The position
// is left to admit_surface_transfer. The result points into the caller's entries, so it lives no
// longer than they do; null means no match.
const AdmissionEntry* find_surface_admission(std::span<const AdmissionEntry> entries, std::uint32_t player,
                                             const protocol::AreaLocation& requested) {
    for (const AdmissionEntry& entry : entries)
        if (entry.player_id == player && entry.location.epoch == requested.epoch &&
            std::holds_alternative<protocol::Surface>(entry.location.scene))
            return &entry;
    return nullptr;
}

// Unlike the surface search, the whole scene must match, so an entry for the other section is
// passed over. A request that isn't for a cathedral section gives null.
const AdmissionEntry* find_cathedral_admission(std::span<const AdmissionEntry> entries, std::uint32_t player,
                                               const protocol::AreaLocation& requested) {
    const auto* section = std::get_if<protocol::HolyGround>(&requested.scene);
    if (section == nullptr) return nullptr;
    for (const AdmissionEntry& entry : entries)
        if (entry.player_id == player && entry.location.epoch == requested.epoch &&
            entry.location.scene == protocol::AreaScene{*section})
            return &entry;
    return nullptr;
}

// Everything that can be refused happens before transfer_install; an error returned up to that
// point leaves the scene as it was. Effects are loaded before the room because admit_dungeon_room
// needs their scene resources.
std::expected<void, std::string> admit_room_transfer(FieldScene& scene,
                                                     const std::shared_ptr<const data::Archive>& archive,
                                                     const protocol::DungeonRoomAdmission& room) {
    const std::uint32_t epoch = scene.location.epoch;
    if (epoch == TRANSFER_LAST_EPOCH) return transfer_failure(TRANSFER_EPOCH_EXHAUSTED);
    // Accepts the direct successor alone: at epoch 7 a page for 8 passes, while a repeated 7 or a
    // skipped-to 9 is refused.
    if (room.location.epoch != epoch + 1) return transfer_failure(TRANSFER_ROOM_NOT_NEXT);
    auto effects = transfer_effects(scene, archive);
    if (!effects) return std::unexpected(std::move(effects.error()));
    if (!scene.dungeon_origin) data::invariant_failure("field transfer without a dungeon context");
    // The admission fills the context's dungeon caches; it works on a copy so a refused room changes nothing.
    DungeonContext dungeon = *scene.dungeon_origin;
    auto admitted = admit_dungeon_room(dungeon, *effects->assets.scene_resources, room);
    if (!admitted) return std::unexpected(admitted.error().text());
    // The marker goes into the new effect record while it is still local, before it is moved into
    // the scene.
    if (admitted->marker_position)
        scene.load_services->load_effects->place_marker_particle(effects->assets, *admitted->marker_position);
    auto portals = new_portal_state(*archive, location_scene_word(room.location), {});
    if (!portals) return std::unexpected(std::move(portals.error()));

    // Both styles must be read now: transfer_install drops the old room, and the admitted one is
    // moved from below.
    const std::uint8_t style = transfer_room_style(*admitted);
    const bool same_style = scene.area_kind == 1 && scene.room && transfer_room_style(*scene.room) == style;
    // The music is left alone between rooms of one style; coming from the surface or a cathedral
    // always asks for the style's word.
    const std::uint64_t music = same_style ? TRANSFER_NO_MUSIC : dungeon_music_word(style);
    transfer_install(scene, 1, std::move(*effects), std::move(*portals));
    // Must follow transfer_install, which resets scene.room.
    scene.room = std::make_unique<ActiveRoom>(std::move(*admitted));
    // Hands the filled caches back to the scene now that the room is accepted.
    scene.dungeon_origin = std::move(dungeon);
    transfer_player_ui(scene, room.location, {room.position.x, room.position.y, room.position.z}, room.facing, music);
    return {};
}

// Leads from a dungeon back to the surface; any other current scene is refused. The entry supplies
// place and facing, while the field itself is generated again from the admission and descriptor
// the scene holds.
std::expected<void, std::string> admit_surface_transfer(FieldScene& scene,
                                                        const std::shared_ptr<const data::Archive>& archive,
                                                        const AdmissionEntry& entry) {
    if (entry.player_id != scene.player_id || !std::holds_alternative<protocol::Surface>(entry.location.scene))
        return transfer_failure(TRANSFER_SURFACE_NOT_NEXT);
    const std::uint32_t epoch = scene.location.epoch;
    if (epoch == TRANSFER_LAST_EPOCH) return transfer_failure(TRANSFER_EPOCH_EXHAUSTED);
    const auto [x, y, z] = entry.position;
    // Both ends belong to the ring: 0 and 48000 pass, 48000.5 and -1 don't, and NaN fails in
    // transfer_bounded.
    const bool on_ring = transfer_bounded(x) && transfer_bounded(y) && x >= 0.0f && x <= TRANSFER_RING &&
                         y >= 0.0f && y <= TRANSFER_RING;
    if (entry.location.epoch != epoch + 1 || !std::holds_alternative<protocol::Dungeon>(scene.location.scene) ||
        !on_ring || !transfer_bounded(z) || !std::isfinite(entry.facing))
        return transfer_failure(TRANSFER_SURFACE_NOT_NEXT);
    auto effects = transfer_effects(scene, archive);
    if (!effects) return std::unexpected(std::move(effects.error()));
    // The steps are given the new effects, so this has to come before the record is moved into the
    // scene.
    DiscNormalFieldSteps steps(archive, scene.effects->tables, place_field_effects(*effects));
    auto field = generate_normal_field(steps, scene.admission, scene.field_descriptor, 0);
    if (!field) return std::unexpected(std::move(field.error()));
    auto portals = new_portal_state(*archive, location_scene_word(entry.location), {});
    if (!portals) return std::unexpected(std::move(portals.error()));

    // The area kind comes from the generated field here, whereas the room and cathedral admissions
    // pass fixed kinds 1 and 2.
    transfer_install(scene, field->area_kind, std::move(*effects), std::move(*portals));
    scene.surface_area = std::move(field->area);
    scene.surface_field = std::move(field->surface);
    transfer_player_ui(scene, entry.location, entry.position, entry.facing, field->scene_word);
    return {};
}

// Moves between cathedral sections 0 and 1. Besides the player id, the entry's identity must match
// the scene's character, and the admission must carry the event this transfer belongs to.
std::expected<void, std::string> admit_cathedral_transfer(FieldScene& scene,
                                                          const std::shared_ptr<const data::Archive>& archive,
                                                          const AdmissionEntry& entry) {
    const auto* section = std::get_if<protocol::HolyGround>(&entry.location.scene);
    if (section == nullptr) return transfer_failure(TRANSFER_INVALID_CATHEDRAL);
    if (section->section > 1 || scene.admission.event != TRANSFER_DOZE_EVENT || entry.player_id != scene.player_id ||
        entry.identity != scene.character_identity)
        return transfer_failure(TRANSFER_CATHEDRAL_NOT_NEXT);
    const std::uint32_t epoch = scene.location.epoch;
    if (epoch == TRANSFER_LAST_EPOCH) return transfer_failure(TRANSFER_EPOCH_EXHAUSTED);
    // The section the player must be leaving: entering 1 requires 0 and the reverse. The check
    // above has limited the section to 0 or 1, so the subtraction can't go negative.
    const protocol::AreaScene other{protocol::HolyGround{static_cast<std::uint8_t>(1 - section->section)}};
    const protocol::Position position{entry.position[0], entry.position[1], entry.position[2]};
    if (entry.location.epoch != epoch + 1 || scene.location.scene != other ||
        !protocol::validate_location_position(entry.location.scene, position) || !std::isfinite(entry.facing))
        return transfer_failure(TRANSFER_CATHEDRAL_NOT_NEXT);
    auto built = world::build_holy_ground_section(*archive, section->section);
    if (!built) return std::unexpected(built.error().text());
    auto effects = transfer_effects(scene, archive);
    if (!effects) return std::unexpected(std::move(effects.error()));
    auto portals = new_portal_state(*archive, location_scene_word(entry.location), {});
    if (!portals) return std::unexpected(std::move(portals.error()));

    // Section, effects and portals are all built by now, so the old place can go.
    transfer_install(scene, 2, std::move(*effects), std::move(*portals));
    scene.holy_ground = std::make_unique<world::HolyGroundSection>(std::move(*built));
    transfer_player_ui(scene, entry.location, entry.position, entry.facing, TRANSFER_NO_MUSIC);
    return {};
}

// The shared last step of the admissions. It must run after the new area is installed, because it
// reads area_kind, the room's style, the surface area and the effect tables. It drops state tied
// to the old scene, places the player and reattaches the UI.
void transfer_player_ui(FieldScene& scene, const protocol::AreaLocation& location, const std::array<float, 3>& start,
                        float facing, std::uint64_t music) {
    // From here the new epoch is the one the next admission has to follow.
    scene.location = location;
    scene.server_ui_byte = 0;
    scene.remote_players.clear();
    scene.seen_players = IdSet{};
    scene.scene_roster.clear();
    scene.object_map = DungeonObjectMap{};

    scene.pending_enemy_label = {};
    scene.pending_breakable_label = {};
    scene.pending_target_label = {};
    scene.pending_option_item = {};
    scene.outgoing_action = {};
    scene.outgoing_target = {};
    scene.outgoing_item = {};
    scene.flag_bytes[FLAG_ACTION_SENT] = 0;
    scene.flag_bytes[FLAG_TARGET_SENT] = 0;
    scene.flag_bytes[FLAG_POND_OPEN_PENDING] = 0;
    scene.arrival_pending = 0;
    scene.tail_bytes[TAIL_TRANSFER_SOUND] = 0;
    scene.pond_session = {};
    scene.player_target = {};
    scene.pond_sequence = 0;
    scene.local_action = ActionTracker{};
    scene.report_action = {NO_REPORT_ACTION};
    scene.pond_state.reset();
    scene.frame_hold = {};
    scene.current_target = {};
    scene.previous_target = {};
    // Tests the hold before it is cleared below. Speed, delta and camera heading are set again
    // further down for every transfer; speed_fraction is restored only in this branch.
    if (scene.action_hold.flag != 0) {
        // A warp-out hold leaves the character mid-stride; the new scene starts it at rest.
        scene.motion.speed = data::NATIVE_ZERO;
        scene.motion.delta = {};
        scene.motion.camera_heading = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
        scene.motion.speed_fraction = data::NATIVE_ONE;
    }
    scene.action_hold = {};

    // The front end installs the UI before the first page; the deferred outcomes below need it too.
    if (!scene.ui) data::invariant_failure(TRANSFER_UI_MISSING.data());
    if (scene.ui->pond_window_state() != POND_WINDOW_CLOSED) close_pond_window(*scene.ui);
    scene.ui->mark_outgoing_item_sent();
    flush_field_ui_queue(scene);

    // Cleared after the queue is flushed, so requests present at this point don't reach the new
    // scene, whether left over or added by the flush.
    scene.warp_request.reset();
    scene.item_use_request.reset();
    scene.pending_request = UiRequest{};
    scene.pond_requests.clear();
    scene.server_bind.reset();
    scene.combat_state = 0;
    scene.combat_countdown = 0;
    scene.combat_proximity = FIELD_COMBAT_PROXIMITY;

    // Old requests go first, leaving at most the new music in the list.
    scene.sound_requests.clear();
    // Only the low byte decides whether music is requested, but the whole word is sent in two
    // halves: 0x500000102 gives a = 0x102 and b = 5.
    if ((music & 0xFFu) != TRANSFER_NO_MUSIC)
        scene.sound_requests.push_back(SoundRequest{.kind = 9,
                                                    .a = static_cast<std::uint32_t>(music),
                                                    .b = static_cast<std::int64_t>(music >> 32)});

    const data::NativeVec4 position{transfer_word(start[0]), transfer_word(start[1]), transfer_word(start[2]),
                                    data::NATIVE_ONE};
    scene.motion.speed = data::NATIVE_ZERO;
    scene.motion.delta = {};
    scene.motion.moving = 0;
    scene.motion.position = position;
    scene.motion.rotation[2] = transfer_word(facing);
    scene.motion.camera_heading = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    // Other areas leave the map position as it was.
    if (scene.area_kind == 0 && scene.surface_area) scene.map_position = {start[0], start[1]};

    const data::NativeVec4 rotation{data::NATIVE_ZERO, data::NATIVE_ZERO, transfer_word(facing), data::NATIVE_ZERO};
    // The camera's own controls are passed back in, so the reset gets the current settings. The
    // rotation carries the facing in z alone, matching the motion above.
    world::reset_player_camera(scene.camera, position, rotation, 3, scene.camera.controls);
    scene.tail_bytes[1] = 3;
    scene.position_adopted = 0;
    scene.server_motion.smoother.reset();

    // The field UI is reset before it is attached to the new place; the reverse order would reset
    // what was just attached.
    scene.ui->reset_field_ui();
    FieldUiPlace place;
    place.dungeon = scene.area_kind == 1;
    // Outside a dungeon room the style is 0, even if the value of a former room was different.
    place.style = scene.area_kind == 1 && scene.room ? transfer_room_style(*scene.room) : 0;
    place.origin_server = scene.origin_server;
    place.server_ui_byte = scene.server_ui_byte;
    if (scene.effects) place.tables = scene.effects->tables;
    scene.ui->attach_field(place);

    // Set last, once player, camera and UI all describe the new scene.
    scene.entering = 1;
    scene.scene_phase = {SCENE_ENTERING, 0};
    scene.scene_changed = 1;
}

}  // namespace ostwend::client
