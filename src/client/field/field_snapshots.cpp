/*
 * Applies the area server's per-player records, and the related room, object-map and holdings
 * records, to a FieldScene. A batch of entries is checked as a whole against the scene's own
 * player before the first write, then applied in a fixed order: roster, defeat, local state, holds
 * and arrival, server bind, local motion and last the other players. Later steps read what earlier
 * ones stored, such as the hold flags and the conditions, so moving a step changes its outcome. A
 * player's body is rebuilt only when it is new or looks different; otherwise its pose goes to a
 * smoother.
 */
#include "client/field/field_snapshots.hpp"

#include "client/field/area_collision.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/particles/field_effect_helpers.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/field/field_combat_frame.hpp"
#include "client/field/field_defeat.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_place_effects.hpp"
#include "client/field/field_ribbon.hpp"
#include "client/field/normal_field_disc.hpp"
#include "client/field/remote_players.hpp"
#include "client/field/field_rooms.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/town/town_avatars.hpp"
#include "data/core/invariant.hpp"
#include "fieldui/state/field_ui.hpp"
#include "data/effect/random_streams.hpp"
#include "platform/logging.hpp"
#include "protocol/admission/appearance.hpp"
#include "world/collision/collision_world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <variant>

namespace ostwend::client {

namespace {

constexpr std::uint8_t DUNGEON_SPRING_KIND = 20;  // a water spring of the dungeon object map

// These four masks test an entry's `conditions` word. Either bit of SNAPSHOT_DRIVEN is enough to
// let the server drive the local character's motion, provided the other tests in
// snapshot_server_driven pass too.
constexpr std::uint64_t SNAPSHOT_SLOWED = std::uint64_t{1} << 2;
constexpr std::uint64_t SNAPSHOT_DRIVEN = (std::uint64_t{1} << 3) | (std::uint64_t{1} << 4);
constexpr std::uint64_t SNAPSHOT_BINDABLE = std::uint64_t{1} << 5;
constexpr std::uint64_t SNAPSHOT_HASTENED = std::uint64_t{1} << 22;
// The hold and arrival acts share their numbers with the local motion clock's states: 13 is
// written to both `clock.state` and a remote player's `act`.
constexpr std::uint16_t SNAPSHOT_ARRIVAL_ACT = 13;
constexpr std::uint32_t SNAPSHOT_HOLD_ACT = 12;
constexpr std::uint8_t SNAPSHOT_DOWN_STATE = 4;
constexpr std::uint16_t SNAPSHOT_DOWN_POSTURE = 4;  // the motion keeps no collider
constexpr std::uint32_t ENTRANCE_ENEMY_ANIMATION_WORD = 1536;

const platform::Logger& snapshot_log() {
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

bool snapshot_has_action(const AdmissionEntry& entry) { return entry.action.tag != ENTRY_NO_ACTION; }

/// The state byte of an entry: its action's, else 4 when down.
std::uint8_t snapshot_state_byte(const AdmissionEntry& entry, bool down) {
    // The action's state wins over `down`: a character with no life left but an action in state 0
    // yields 0, not 4.
    if (snapshot_has_action(entry)) return entry.action.state;
    return down ? SNAPSHOT_DOWN_STATE : 0;
}

// Only the scene part counts here, so two locations that differ in epoch still match.
// snapshot_check is stricter and compares the whole location for the local player.
bool snapshot_same_scene(const protocol::AreaLocation& a, const protocol::AreaLocation& b) {
    return a.scene == b.scene;
}

// Frame numbers may wrap, so the difference is judged as a signed value: next 1 against stored
// 0xFFFFFFFF gives 2 and is newer. Equal frames are not newer.
bool snapshot_newer(std::uint32_t next, std::uint32_t stored) {
    return static_cast<std::int32_t>(next - stored) > 0;
}

// Repacks the entry's action for the trackers. An empty result tells them that the server reports
// no action, which is different from an action whose fields are all zero.
std::optional<ReportedAction> snapshot_reported(const AdmissionEntry& entry) {
    if (!snapshot_has_action(entry)) return std::nullopt;
    ReportedAction action;
    action.payload_word = entry.action.word_a;
    action.action_id = entry.action.action_word;
    action.extra = entry.action.word_b;
    action.flag = entry.action.last;
    action.kind = entry.action.kind;
    action.state = entry.action.state;
    return action;
}

// The dereference relies on the invariant failure not returning, so callers can use the reference
// without a null check.
FieldUiService& snapshot_ui(FieldScene& scene, std::string_view missing) {
    if (!scene.ui) data::invariant_failure(std::string(missing).c_str());
    return *scene.ui;
}

// When both holds are set the server hold wins and its count is taken as it stands; only the
// action hold's count goes through doubled_hold_frames.
std::uint16_t snapshot_entry_hold_frames(const AdmissionEntry& entry) {
    return entry.server_hold != 0 ? entry.server_hold_frames : doubled_hold_frames(entry.action_hold_frames);
}

bool snapshot_entry_holds(const AdmissionEntry& entry) { return entry.server_hold != 0 || entry.action_hold != 0; }

// The low 16 bits of `word_b`, where admission_entry_from_record packs the activity's `value_a`;
// remote_stance_act turns them into an act.
std::uint16_t snapshot_stance(const AdmissionEntry& entry) {
    return static_cast<std::uint16_t>(entry.action.word_b & 0xFFFF);
}

// Copies the floats bit for bit, so no rounding or conversion can alter the server's values. The
// fourth position component is set to one, and the facing replaces only the third rotation
// component.
void snapshot_set_position(FieldScene& scene, const AdmissionEntry& entry) {
    scene.motion.position = {data::NativeFloat{std::bit_cast<std::uint32_t>(entry.position[0])},
                             data::NativeFloat{std::bit_cast<std::uint32_t>(entry.position[1])},
                             data::NativeFloat{std::bit_cast<std::uint32_t>(entry.position[2])}, data::NATIVE_ONE};
    scene.motion.rotation[2] = data::NativeFloat{std::bit_cast<std::uint32_t>(entry.facing)};
}

/// The checks that must all pass before anything changes.
std::expected<const AdmissionEntry*, std::string_view> snapshot_check(const FieldScene& scene,
                                                                      std::uint32_t page_player,
                                                                      std::span<const AdmissionEntry> entries) {
    // A page meant for another player is refused first, before its entries are looked at.
    if (page_player != scene.player_id) return std::unexpected(SNAPSHOT_OTHER_PLAYER);
    // Remote players are keyed by id, so a repeated id would let two entries write the same player
    // within one page. The pairwise scan also covers the local player's id.
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t j = i + 1; j < entries.size(); ++j)
            if (entries[i].player_id == entries[j].player_id) return std::unexpected(SNAPSHOT_REPEATED_PLAYER);
    const auto local = std::ranges::find(entries, scene.player_id, &AdmissionEntry::player_id);
    if (local == entries.end()) return std::unexpected(SNAPSHOT_NO_LOCAL_PLAYER);
    if (local->identity != scene.character_identity) return std::unexpected(SNAPSHOT_OTHER_IDENTITY);
    // The whole location must match here, epoch included, so a page from an earlier stay in the
    // same scene is refused if its epoch differs.
    if (local->location != scene.location) return std::unexpected(SNAPSHOT_OTHER_SCENE);
    if (local->appearance != scene.appearance) return std::unexpected(SNAPSHOT_OTHER_APPEARANCE);
    // The pointer leads into the caller's span, so it is good only while those entries live.
    return &*local;
}

// Brings the roster in line with the entries. A player reported in another scene is dropped from
// the roster, the remote players and the seen set at once, without waiting for a pruning page.
void snapshot_roster(FieldScene& scene, std::span<const AdmissionEntry> entries) {
    for (const AdmissionEntry& entry : entries) {
        if (!snapshot_same_scene(entry.location, scene.location)) {
            scene.scene_roster.erase(entry.identity);
            scene.remote_players.erase(entry.player_id);
            scene.seen_players.erase(entry.player_id);
            continue;
        }
        FieldRosterRecord record;
        record.status = entry.status;
        record.conditions = entry.conditions;
        record.player = entry.player_id;
        record.position = entry.position;
        // Any life below 1 counts as down here, negative values included.
        record.state = snapshot_state_byte(entry, entry_life(entry) < 1);
        // Without an arrival or server hold, flipping the low bit turns present (0) into 1 and
        // defeated (1) into 0; absent (2) would give 3. An arrival or server hold forces 0.
        record.flag = entry.arrival != 0 || entry.server_hold != 0 ? 0 : static_cast<std::uint8_t>(entry.presence ^ 1);
        scene.scene_roster.insert_or_assign(entry.identity, record);
    }
}

// Sets up the defeat state once per defeat. Every presence other than ENTRY_PRESENT gets past the
// first test.
void snapshot_defeat(FieldScene& scene, const AdmissionEntry& local) {
    if (local.presence == ENTRY_PRESENT) return;
    // The first eight key bytes identify the defeat. Later snapshots repeating them stop here, so
    // the menus are not closed again and the defeat state is not rebuilt from the random state.
    if (scene.defeat_static &&
        std::equal(local.defeat_key.begin(), local.defeat_key.begin() + 8, scene.defeat_static->key.begin()))
        return;
    FieldUiService& ui = snapshot_ui(scene, FIELD_UI_MISSING);
    ui.close_menus_on_transfer();
    // Takes key bytes 8..15 as one word. In a key from admission_entry_from_record these are the
    // four bytes of `link_index` followed by four zero bytes.
    std::uint64_t second = 0;
    std::memcpy(&second, local.defeat_key.data() + 8, sizeof second);
    ui.replace_event_record_word(second);
    scene.defeat_static = build_defeat_static(local.defeat_key, scene.rng_state);
}

// Copies the plain per-snapshot values of the local character. It has to run before
// snapshot_local_motion, which picks the movement speed from `scene.conditions`, and before
// snapshot_server_bind, which reads the spell-bound flag.
void snapshot_local_state(FieldScene& scene, const AdmissionEntry& local) {
    scene.character_states[scene.player_id].life_state = snapshot_state_byte(local, entry_life(local) == 0);
    FieldUiService& ui = snapshot_ui(scene, "player UI installed before field services");
    ui.apply_character_status(local.status, local.conditions);
    scene.conditions = local.conditions;
    scene.flag_bytes[FLAG_SPELL_BOUND] = local.spell_bound;
    scene.tail_bytes[TAIL_CHARACTER_EFFECT] = local.tail_byte;
    // The UI value is the top 16 bits of `word_b`, which hold the activity's `value_d`. Without an
    // action the UI gets 0, so an old value does not linger.
    ui.set_action_value(snapshot_has_action(local) ? static_cast<std::uint16_t>(local.action.word_b >> 48) : 0);
    ui.set_action_hold(local.action_hold);
}


// The local action settled against the motion and the area when a hold begins, as the town cancels its action:
// the tracker idle, the motion leaving the world in state 12 from its start with no follow-up, at rest speed, its
// collider out of the area.
void snapshot_settle_action(FieldScene& scene) {
    world::PlayerMotion& motion = scene.motion;
    // stop_action_tracking works on a TrackedCharacter, so the motion's fields are copied in here
    // and written back after the call.
    TrackedCharacter character;
    character.pair = {motion.speed_fraction, motion.speed};
    character.stance = motion.clock.state;
    character.stance_next = motion.follow_up_state;
    character.collider = motion.collider;
    if (world::CollisionWorld* area = field_area_collision(scene)) {
        stop_action_tracking(scene.local_action, character, *area);
    } else {
        // With no area there is no collider world to pass, so an empty temporary one stands in and
        // the tracker is stopped in the same way.
        world::CollisionWorld none;
        stop_action_tracking(scene.local_action, character, none);
    }
    motion.speed_fraction = character.pair[0];
    motion.speed = character.pair[1];
    motion.clock.state = character.stance;
    // The transition is not part of the copied character, so it is cleared here by hand to make
    // the new state play from its start.
    motion.clock.transition = 0;
    motion.follow_up_state = character.stance_next;
    motion.collider = character.collider;
}

// Starts or extends the two holds and starts an arrival. The flags set here are read by the bind
// and motion steps that follow in the same snapshot.
void snapshot_holds_and_arrival(FieldScene& scene, const AdmissionEntry& local) {
    if (local.action_hold != 0) {
        // The action is settled only when the hold begins. While the flag stays set, further
        // snapshots can only lengthen the hold.
        if (scene.action_hold.flag == 0) {
            snapshot_settle_action(scene);
            scene.tail_bytes[TAIL_TRANSFER_SOUND] = 0;
        }
        const std::uint16_t frames = doubled_hold_frames(local.action_hold_frames);
        // A running hold never gets shorter: with 40 frames left, a doubled count of 30 keeps 40
        // and one of 50 raises it to 50. A new hold ignores whatever value was left behind.
        scene.action_hold.value = scene.action_hold.flag != 0 ? std::max(scene.action_hold.value, frames) : frames;
        scene.action_hold.flag = 1;
    }
    const std::uint32_t epoch = local.location.epoch;
    // An arrival starts once per epoch. Snapshots that keep reporting it find `arrival_epoch`
    // already equal and leave the running act alone; epoch 0 starts none.
    if (local.arrival != 0 && epoch != 0 && scene.arrival_epoch != epoch) {
        scene.arrival_epoch = epoch;
        scene.arrival_pending = 1;
        // The tracker is simply replaced, unlike at a hold, where the collider is handled through
        // stop_action_tracking.
        scene.local_action = ActionTracker{};
        scene.motion.clock.state = SNAPSHOT_ARRIVAL_ACT;  // the arrival plays from its start
        scene.motion.clock.transition = 0;
        // The arrival faces along +y, as a field load's does.
        scene.motion.camera_heading = {data::NATIVE_ZERO, data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ONE};
        scene.motion.control_mode = 0;
        scene.motion.auxiliary_copy = 0;
        scene.motion.moving = 0;
        // A character arriving down has no collider.
        scene.motion.posture = entry_life(local) == 0 ? SNAPSHOT_DOWN_POSTURE : 0;
    }
    // This snapshot is the first since an action was sent. If the server reports no action for the
    // character, the label of the pending target is dropped.
    if (scene.flag_bytes[FLAG_ACTION_SENT] != 0) {
        scene.flag_bytes[FLAG_ACTION_SENT] = 0;
        if (!snapshot_has_action(local)) scene.pending_target_label = {};
    }
    scene.flag_bytes[FLAG_TARGET_LIVE] = 0;
    if (local.server_hold == 1) {
        // Menus are closed and the UI suspended only as the hold begins, and not while an exit is
        // under way. The hold itself is recorded in both cases.
        if (scene.server_hold.flag == 0 && scene.exit_phase.phase == EXIT_NONE) {
            snapshot_ui(scene, FIELD_UI_MISSING).close_menus_on_transfer();
            scene.ui_suspended = 1;
        }
        scene.server_hold.value = scene.server_hold.flag != 0
                                      ? std::max(scene.server_hold.value, local.server_hold_frames)
                                      : local.server_hold_frames;
        scene.server_hold.flag = 1;
    }
}

// Decides which id the character is bound to by the server. Losing any of the general conditions
// drops the bind at once.
void snapshot_server_bind(FieldScene& scene, const AdmissionEntry& local) {
    // `server_hold.flag` already reflects this snapshot, while `position_adopted` and
    // `arrival_released` are set by later steps. When this admission sets them, they count here
    // only from the next one on.
    const bool eligible = (local.conditions & SNAPSHOT_DRIVEN) == 0 && scene.server_hold.flag == 0 &&
                          scene.position_adopted == 1 && scene.arrival_released == 1 && entry_life(local) > 0 &&
                          scene.exit_phase.phase == EXIT_NONE;
    if (!eligible) {
        scene.server_bind.reset();
        return;
    }
    const std::optional<std::uint32_t> named =
        local.bind_flag == 1 ? std::optional<std::uint32_t>(local.bind_id) : std::nullopt;
    // A bind to the same id stays without being judged again: once bound to 7, a snapshot still
    // naming 7 keeps it even if the bindable bit has gone.
    if (named == scene.server_bind || (!named && !scene.server_bind)) return;
    // The old bind goes before the new id is judged, so a refused change leaves no bind rather
    // than the former one.
    scene.server_bind.reset();
    if (!named) return;
    // An action of kind 7 or 8 in state 0 can justify the bind by itself, but not during an action
    // hold or an arrival.
    const bool action_counts = local.action.tag == 1 && local.action.state == 0 &&
                               (local.action.kind == 7 || local.action.kind == 8) && scene.action_hold.flag == 0 &&
                               scene.arrival_pending == 0 && scene.motion.clock.state != SNAPSHOT_ARRIVAL_ACT;
    if ((local.conditions & SNAPSHOT_BINDABLE) != 0 || scene.flag_bytes[FLAG_SPELL_BOUND] != 0 || action_counts)
        scene.server_bind = *named;
}

// Logs differences between the local tracker's state and the entry's. It must run before
// snapshot_local_motion, which gives the entry's action to the tracker and so loses the previous
// state.
void snapshot_log_life_handoff(const FieldScene& scene, const AdmissionEntry& local) {
    if (!snapshot_log().enabled(platform::LogLevel::Debug)) return;
    const bool local_present = scene.local_action.tracking == ACTION_TRACKING;
    const bool entry_present = snapshot_has_action(local);
    const std::uint8_t local_state = static_cast<std::uint8_t>(scene.local_action.state);
    if (local_present && entry_present && local_state == local.action.state) return;
    // At least one side must show a non-zero state. A plain action in state 0 that starts or ends
    // is therefore not logged.
    if (!(local_present && local_state != 0) && !(entry_present && local.action.state != 0)) return;
    const auto text_of = [](bool present, std::uint8_t state) {
        return present ? fmt::format("{}", state) : std::string("none");
    };
    protocol::Appearance look;
    look.character_class = local.appearance[0];
    look.model = local.appearance[1];
    look.variant = local.appearance[2];
    look.colour = local.appearance[3];
    snapshot_log().debug(
        "local Lathrim life handoff previous_life={} next_life={} body={} native=(state {} kind {} tag {} word {}) "
        "local_act={} local_time={} local_posed={} location={} arrival_released={} arrival_pending={}",
        text_of(local_present, local_state), text_of(entry_present, local.action.state),
        protocol::appearance_model_name(look).value_or("none"), local.action.state, local.action.kind,
        local.action.tag, local.action.action_word, scene.motion.clock.state, scene.local_action.ticks,
        scene.local_action.tracking == ACTION_TRACKING ? 1 : 0, protocol::describe_area_location(local.location),
        scene.arrival_released, scene.arrival_pending);
}

// True when the server moves the local character: a driven condition and a running action in state
// 0, with no hold, arrival or exit in the way. Both the entry's holds and the scene's are tested,
// because a scene hold can outlast the report that began it.
bool snapshot_server_driven(const FieldScene& scene, const AdmissionEntry& local) {
    return (local.conditions & SNAPSHOT_DRIVEN) != 0 && scene.arrival_released == 1 && !snapshot_entry_holds(local) &&
           scene.server_hold.flag == 0 && scene.action_hold.flag == 0 && scene.arrival_pending == 0 &&
           scene.motion.clock.state != SNAPSHOT_ARRIVAL_ACT && scene.exit_phase.phase == EXIT_NONE &&
           local.action.tag == 1 && local.action.state == 0;
}

// Gives the reported action to the tracker, then settles who owns the position: the server's
// smoother when driven, the bind when there is one, the client's own motion when nothing disturbs
// it, and otherwise the snapshot.
void snapshot_local_motion(FieldScene& scene, const AdmissionEntry& local) {
    const bool driven = snapshot_server_driven(scene, local);

    // Saved before the tracker call and put back after it, so the same performance of a kind 5 or
    // 6 action keeps its local progress while driven. A new action id takes the tracker's value.
    const std::uint32_t kept_word = scene.local_action.progress_low;
    const bool keep_word = driven && scene.local_action.tracking == ACTION_TRACKING &&
                           scene.local_action.kind == local.action.kind &&
                           (local.action.kind == 5 || local.action.kind == 6) &&
                           scene.local_action.action_id == local.action.action_word;
    PresentationRest rest;
    if (track_reported_action(scene.local_action, snapshot_reported(local), rest)) scene.pending_target_label = {};
    if (keep_word) scene.local_action.progress_low = kept_word;

    // Read before the smoother is dropped below. The snapshot that ends server driving thus still
    // adopts the server's position instead of keeping the client's own.
    const bool had_smoother = scene.server_motion.smoother.has_value();
    if (driven) {
        FieldServerMotion& server = scene.server_motion;
        // Both comparisons need the previous report, so they come before the fields are
        // overwritten.
        const bool unchanged = server.position == local.position && server.facing == local.facing;
        const bool newer = snapshot_newer(local.report_frame, server.frame);
        server.position = local.position;
        server.facing = local.facing;
        server.frame = local.report_frame;
        const double now = field_step_seconds(scene.frame_count);
        // The first driven snapshot starts a smoother at the reported pose. Later ones add a
        // sample when the frame is newer or the pose differs, so an exact repeat adds nothing.
        if (!server.smoother) {
            server.smoother = new_remote_motion(now, local.position[0], local.position[1], local.position[2],
                                                local.facing, scene.area_kind == 0);
        } else if (newer || !unchanged) {
            (void)push_remote_motion_sample(*server.smoother, now, local.position[0], local.position[1],
                                            local.position[2], local.facing);
        }
    } else {
        // Dropping the smoother means the next driven stretch starts from its own first pose and
        // does not blend from an old one.
        scene.server_motion.smoother.reset();
    }

    // The words are float bits: 0x3F800000 is 1.0, 0x3F000000 is 0.5 for slowed and 0x3FE00000 is
    // 1.75 for hastened. Slowed is tested first and wins when both bits are set.
    std::uint32_t scale = 0x3F800000u;
    if ((scene.conditions & SNAPSHOT_SLOWED) != 0)
        scale = 0x3F000000u;
    else if ((scene.conditions & SNAPSHOT_HASTENED) != 0)
        scale = 0x3FE00000u;
    scene.motion.base_speed = data::NativeFloat{scale};

    if (driven) {
        if (snapshot_has_action(local)) scene.map_position = local.action.map_position;
        return;
    }
    // While bound, the snapshot's position is not written into the motion.
    if (scene.server_bind) return;
    const bool nothing_pending =
        scene.arrival_pending == 0 && scene.action_hold.flag == 0 && scene.server_hold.flag == 0;
    // The client keeps its own position only after it has adopted one, with no driving before or
    // now, no hold or arrival, and no reported action. If any of these fails, the server's
    // position replaces it.
    const bool keep_own = scene.position_adopted == 1 && !had_smoother && nothing_pending &&
                          !snapshot_has_action(local) && (local.conditions & SNAPSHOT_DRIVEN) == 0;
    if (keep_own) return;
    snapshot_set_position(scene, local);
    if (snapshot_has_action(local)) scene.map_position = local.action.map_position;
    scene.position_adopted = 1;
}

// Picks the act for a newer page by priority: a starting hold, then a starting arrival, then the
// stance. A hold cancels a running arrival, and an arrival cannot begin during a hold.
void snapshot_start_act(FieldRemotePlayer& player, const AdmissionEntry& entry) {
    if (player.hold == 0 && snapshot_entry_holds(entry)) {
        player.hold = 1;
        player.hold_frames = snapshot_entry_hold_frames(entry);
        player.arrival = 0;
        player.latch = 0;
        player.act = SNAPSHOT_HOLD_ACT;
        player.clip_time = 0;
    } else if (player.hold == 0 && player.arrival == 0 && entry.arrival != 0 && entry.pending != 0) {
        player.arrival = 1;
        player.arrival_frames = entry.arrival_frames;
        player.act = SNAPSHOT_ARRIVAL_ACT;
    } else if (player.hold == 0 && player.arrival == 0 && player.down == 0 && player.latch == 0) {
        // `down` still has the previous entry's value here, because snapshot_take_entry runs
        // afterwards; for a new player it is 0.
        player.act = remote_stance_act(snapshot_stance(entry));
    }
}

// Storing `page_frame` marks the page as applied, so this has to follow the newer-page test and
// snapshot_start_act.
void snapshot_take_entry(FieldRemotePlayer& player, const AdmissionEntry& entry, std::uint32_t page_frame) {
    player.down = entry_life(entry) == 0 ? 1 : 0;
    player.conditions = entry.conditions;
    player.effect_byte = entry.tail_byte;
    player.page_frame = page_frame;
}

// Updates a known player in place or builds a new one, then applies the hold and the action to
// whichever it was. Body errors leave any stored player as it was.
std::expected<void, std::string> snapshot_remote(FieldScene& scene, const AdmissionEntry& entry,
                                                 std::uint32_t page_frame) {
    const double now = field_step_seconds(scene.frame_count);
    const std::array<float, 4> position{entry.position[0], entry.position[1], entry.position[2], entry.facing};
    auto found = scene.remote_players.find(entry.player_id);
    FieldRemotePlayer* player = nullptr;
    // The appearance must match too. A player who changed looks is rebuilt with a fresh smoother,
    // tracker and act.
    if (found != scene.remote_players.end() && found->second.appearance == entry.appearance) {
        player = &found->second;
        if (snapshot_newer(page_frame, player->page_frame)) {
            snapshot_start_act(*player, entry);
            // A changed pose is sampled even if its report frame is not newer; the same pose under
            // the same frame is skipped.
            if (snapshot_newer(entry.report_frame, player->last_frame) || player->last_position != position) {
                (void)push_remote_motion_sample(player->motion, now, position[0], position[1], position[2],
                                                position[3]);
                player->last_position = position;
                player->last_frame = entry.report_frame;
            }
            snapshot_take_entry(*player, entry, page_frame);
        }
    } else {
        if (!scene.remote_bodies) return std::unexpected(std::string{FIELD_NO_PLACE});
        auto body = scene.remote_bodies->build_remote_body(entry);
        if (!body) {
            // The `avatar` flag separates failures of the avatar build, which get the player's id
            // in front, from those whose text is passed on unchanged.
            if (body.error().avatar)
                return std::unexpected(fmt::format("area peer {}: {}", entry.player_id, body.error().text));
            return std::unexpected(std::move(body.error().text));
        }
        FieldRemotePlayer fresh;
        fresh.body = std::move(*body);
        // A rebuilt player of the same class keeps its ribbon. The move has to come before
        // insert_or_assign replaces the stored player it is taken from.
        if (found != scene.remote_players.end() && found->second.body.character_class == fresh.body.character_class)
            fresh.body.ribbon = std::move(found->second.body.ribbon);
        fresh.motion = new_remote_motion(now, position[0], position[1], position[2], position[3], scene.area_kind == 0);
        fresh.appearance = entry.appearance;
        fresh.last_position = position;
        fresh.last_frame = entry.report_frame;
        snapshot_start_act(fresh, entry);
        snapshot_take_entry(fresh, entry, page_frame);
        player = &scene.remote_players.insert_or_assign(entry.player_id, std::move(fresh)).first->second;
    }
    // An older page stops here. A repeat of the current page goes on, so its hold and action are
    // applied again although its pose was not sampled.
    if (player->page_frame != page_frame) return {};
    if (snapshot_entry_holds(entry)) {
        // As for the local character, a running hold can only be lengthened: 20 stored against 12
        // reported stays 20.
        player->hold_frames = player->hold != 0 ? std::max(player->hold_frames, snapshot_entry_hold_frames(entry))
                                                : snapshot_entry_hold_frames(entry);
        player->hold = 1;
    }
    const bool quiet = player->hold != 0 || player->arrival != 0;
    // During a hold or arrival the tracker is told there is no action. The call stands left of the
    // hold test so that the tracker is updated even while the hold keeps the act from changing.
    if (track_remote_action(player->action, quiet ? std::nullopt : snapshot_reported(entry)) && player->hold == 0) {
        player->act = remote_stance_act(snapshot_stance(entry));
        player->clip_time = 0;
    }
    return {};
}

// Handles the other players of a page. `reset` and `prune` bracket a series of pages: ids gather
// in `seen_players` from the reset on, and the pruning page removes whoever appeared in none of
// them.
std::expected<void, std::string> snapshot_complete(FieldScene& scene, std::uint32_t page_frame, bool reset,
                                                   bool prune, std::span<const AdmissionEntry> entries) {
    // Runs once per release. A resumed scene keeps its current phase instead of playing the
    // entering one.
    if (scene.arrival_released == 0) {
        scene.arrival_released = 1;
        if (scene.resumed != 1) scene.scene_phase = {SCENE_ENTERING, 0};
    }
    if (reset) scene.seen_players.clear();
    for (const AdmissionEntry& entry : entries) {
        if (entry.player_id == scene.player_id || entry.presence == ENTRY_ABSENT ||
            !snapshot_same_scene(entry.location, scene.location))
            continue;
        scene.seen_players.insert(entry.player_id);
        // A failure ends the page at once: entries already applied stay, and the life states and
        // pruning below are skipped.
        if (auto applied = snapshot_remote(scene, entry, page_frame); !applied) return applied;
    }
    for (const auto& [id, player] : scene.remote_players) {
        const bool acting = player.action.tracking == ACTION_TRACKING;
        // A tracked action's state takes precedence over being down, the same order as in
        // snapshot_state_byte.
        scene.character_states[id].life_state =
            acting ? static_cast<std::uint8_t>(player.action.state) : (player.down != 0 ? SNAPSHOT_DOWN_STATE : 0);
    }
    if (prune) {
        std::erase_if(scene.remote_players, [&](const auto& item) { return !scene.seen_players.contains(item.first); });
        // The local player is skipped above and so is not added to the seen set here; it must be
        // exempted by name in this map and in the roster.
        std::erase_if(scene.character_states, [&](const auto& item) {
            return item.first != scene.player_id && !scene.seen_players.contains(item.first);
        });
        // The roster is keyed by identity, so the player id has to be read from the record rather
        // than the key.
        std::erase_if(scene.scene_roster, [&](const auto& item) {
            return item.second.player != scene.player_id && !scene.seen_players.contains(item.second.player);
        });
    }
    return {};
}

// Writes `value` with its lowest byte first, whatever the machine's byte order: 0x0102 at width 4
// becomes 02 01 00 00. The width must not exceed 8, and `at + width` must stay within the 24
// bytes.
void snapshot_put_le(std::array<std::uint8_t, 24>& key, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) key[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Builds remote bodies from the scene's resource cache, which it co-owns so that the cache lives
// at least as long as the builder. Each step passes on its error, and only a failed avatar build
// sets the error's `avatar` flag.
class SceneRemoteBodies final : public RemoteBodyBuilder {
public:
    explicit SceneRemoteBodies(std::shared_ptr<world::SceneResourceCache> cache) : cache_(std::move(cache)) {}
    std::expected<RemoteBody, RemoteBodyError> build_remote_body(const AdmissionEntry& entry) override {
        const auto look = protocol::read_wire_appearance(entry.appearance);
        if (!look) return std::unexpected(RemoteBodyError{false, "invalid server-authoritative character appearance"});
        auto names = avatar_asset_names(*look);
        if (!names) return std::unexpected(RemoteBodyError{false, std::move(names.error())});
        auto weapon = equipped_weapon_resource(entry.weapon_id, entry.weapon_category);
        if (!weapon) return std::unexpected(RemoteBodyError{false, std::move(weapon.error())});
        auto avatar = world::build_avatar(*cache_, names->model, names->clips, *weapon, names->character_class);
        if (!avatar) return std::unexpected(RemoteBodyError{true, avatar.error().text()});
        RemoteBody body;
        // The ribbon stays empty here; snapshot_remote may move in the one from the player's
        // former body.
        body.avatar = std::move(*avatar);
        body.character_class = names->character_class;
        return body;
    }

private:
    std::shared_ptr<world::SceneResourceCache> cache_;
};

}  // namespace

// A null cache is refused here because build_remote_body dereferences it without a test.
std::unique_ptr<RemoteBodyBuilder> scene_remote_bodies(std::shared_ptr<world::SceneResourceCache> cache) {
    if (!cache) data::invariant_failure("remote bodies without a scene cache");
    return std::make_unique<SceneRemoteBodies>(std::move(cache));
}

// Stance 1 becomes act 6 and stance 2 act 5; all other values, 0 included, become act 0.
std::uint32_t remote_stance_act(std::uint16_t stance) {
    switch (stance) {
    case 1: return 6;
    case 2: return 5;
    default: return 0;
    }
}

// Flattens a decoded character record into the entry the admission reads. Fields it does not write
// keep their defaults, among them `pending` at 0, which counts as complete.
AdmissionEntry admission_entry_from_record(const protocol::CharacterRecord& record) {
    AdmissionEntry entry;
    // A link means defeated; without one the entry stays present, so this conversion does not
    // produce ENTRY_ABSENT. The key holds the id in bytes 0..7, the index in 8..11 and the value
    // in 16..23, with 12..15 left zero.
    if (record.link) {
        entry.presence = ENTRY_DEFEATED;
        snapshot_put_le(entry.defeat_key, 0, record.link->link_id, 8);
        snapshot_put_le(entry.defeat_key, 8, static_cast<std::uint32_t>(record.link->link_index), 4);
        snapshot_put_le(entry.defeat_key, 16, record.link->link_value, 8);
    }
    if (record.extra) {
        entry.bind_flag = 1;
        entry.bind_id = *record.extra;
    }
    entry.location = record.location;
    entry.position = {record.pose.x, record.pose.y, record.pose.z};
    entry.facing = record.pose.facing;
    entry.report_frame = record.pose.pose_word;
    entry.identity = record.identity;
    entry.player_id = record.player;
    entry.appearance = protocol::appearance_wire_bytes(record.appearance);
    entry.weapon_id = record.weapon.entry;
    entry.weapon_category = record.weapon.category;
    // Going through the unsigned type stops sign extension. An hp of -1 becomes 0xFFFF; widened
    // directly, it would set every higher bit and spoil the three values packed above it.
    const auto u16 = [](std::int16_t v) { return std::uint64_t{static_cast<std::uint16_t>(v)}; };
    // With hp 100, hp_max 200, sp 50 and sp_max 60 the word is 0x003C003200C80064, and entry_life
    // reads its low 16 bits back as 100.
    entry.status = u16(record.hp) | u16(record.hp_max) << 16 | u16(record.sp) << 32 | u16(record.sp_max) << 48;
    entry.conditions = record.condition_bits;
    if (record.option_a) {
        // The hold is marked by the option being there, not by its count, so a hold of 0 frames is
        // still a hold.
        entry.action_hold = 1;
        entry.action_hold_frames = *record.option_a;
    }
    if (record.option_b) {
        entry.server_hold = 1;
        entry.server_hold_frames = *record.option_b;
    }
    entry.arrival = record.word != 0 ? 1 : 0;
    entry.arrival_frames = record.option_c.value_or(0);
    entry.spell_bound = record.flag ? 1 : 0;
    entry.tail_byte = record.code;
    // Without an activity the tag keeps its default 2, which is what marks an entry as having no
    // action.
    if (record.activity) {
        const protocol::Activity& a = *record.activity;
        entry.action.map_position = {a.point_x, a.point_y};
        // The low half holds the phase's float bits and the high half `word_a`.
        entry.action.word_a = std::uint64_t{std::bit_cast<std::uint32_t>(a.phase)} | std::uint64_t{a.word_a} << 32;
        entry.action.action_word = a.word_b;
        // From the low end: `value_a`, read back as the stance, then `value_b`, `value_c`, and
        // `value_d` on top, read back as the UI value.
        entry.action.word_b = u16(a.value_a) | std::uint64_t{a.value_b} << 16 | u16(a.value_c) << 32 |
                              u16(a.value_d) << 48;
        entry.action.state = a.mode;
        entry.action.kind = a.kind;
        // Tags 0 and 1 both count as an action; the bind and driving tests ask for 1.
        entry.action.tag = a.active ? 1 : 0;
    }
    return entry;
}

// Entry point for one page of players. A refused check leaves the scene untouched, but an error
// from a remote player comes after the local character's changes, which then stand.
std::expected<void, std::string> admit_area_instance_snapshot(FieldScene& scene, std::uint32_t page_player,
                                                              std::uint32_t page_frame, bool reset, bool prune,
                                                              std::span<const AdmissionEntry> entries) {
    auto checked = snapshot_check(scene, page_player, entries);
    if (!checked) return std::unexpected(std::string(checked.error()));
    // Refers into `entries`, which none of the steps below modify.
    const AdmissionEntry& local = **checked;

    snapshot_roster(scene, entries);
    snapshot_defeat(scene, local);
    snapshot_local_state(scene, local);
    snapshot_holds_and_arrival(scene, local);
    snapshot_ui(scene, "player UI installed before field services").apply_snapshot_confirm(local.server_hold);
    snapshot_server_bind(scene, local);
    snapshot_log_life_handoff(scene, local);
    snapshot_local_motion(scene, local);
    // The other players wait until the local entry is arriving or complete. Until then the page
    // updates only the roster and the local character, and it neither resets nor prunes.
    if (local.arrival != 0 || local.pending == 0) return snapshot_complete(scene, page_frame, reset, prune, entries);
    return {};
}

// Requires the snapshot and the scene to agree on being in a room: a missing room is accepted only
// outside one, and a given room only inside the same location.
std::expected<void, std::string> admit_room_snapshot(FieldScene& scene,
                                                     const std::optional<protocol::DungeonRoomAdmission>& room) {
    const bool in_room = scene.area_kind == 1 && scene.room;
    if (!room) {
        if (in_room) return std::unexpected(std::string(ROOM_SNAPSHOT_UNADMITTED));
        return {};
    }
    if (!in_room || room->location != scene.location) return std::unexpected(std::string(ROOM_SNAPSHOT_UNADMITTED));
    if (auto applied = apply_field_room_snapshot(scene, *room); !applied)
        return std::unexpected(applied.error().text());
    // The room's marker follows the snapshot's, and goes with a snapshot that has none.
    if (FieldParticleState* particles = field_particle_state(scene); particles != nullptr) {
        MarkerRequest marker;
        // The marker is read from the scene's room rather than the snapshot, so this has to come
        // after apply_field_room_snapshot has succeeded.
        if (const auto& at = scene.room->marker_position) {
            const auto word = [](float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; };
            marker = {.on = true, .position = {word(at->x), word(at->y), word(at->z), word(at->w)}};
        }
        place_marker_particle(particles->fx, marker);
    }
    return {};
}

// Applies a page of dungeon objects to the object map and, if the page names a spring in the
// current room, fills the pond there.
std::expected<void, std::string> apply_spring_positions(FieldScene& scene, bool reset, bool last,
                                                        std::span<const protocol::DungeonObjectEntry> records) {
    std::optional<data::NativeVec4> spring;
    if (const auto* room = std::get_if<protocol::Dungeon>(&scene.location.scene)) {
        for (const protocol::DungeonObjectEntry& r : records) {
            // Index, floor and room must all match the scene's own. The first match wins, and
            // later springs of the page are not looked at.
            if (r.kind != DUNGEON_SPRING_KIND || r.index != room->index || r.floor != room->floor ||
                r.room != room->room)
                continue;
            const auto word = [](float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; };
            spring = data::NativeVec4{word(r.x), word(r.y), word(r.z), word(r.w)};
            break;
        }
    }
    // The page goes in first, so a failure here returns before the pond is touched.
    if (auto applied = apply_dungeon_object_page(scene.object_map, scene.location.scene, reset, last, records);
        !applied)
        return applied;
    // A page without a spring for this room leaves the pond as it is, since the spring may have
    // come with another page of the series.
    if (!spring || !scene.effects) return {};
    return fill_spring_pond(scene.pond, scene.effects->scene_resources.get(), *spring,
                            scene.field_descriptor.attrs.area_level);
}

// Rebuilds the local avatar, ribbon and inventory from a holdings record. The new avatar and
// ribbon are built in locals and moved into the scene only after the last step that can fail, so
// an error leaves the scene's own in place.
std::expected<void, std::string> apply_field_possession(FieldScene& scene, const protocol::Holdings& record) {
    if (record.identity != scene.character_identity) return std::unexpected(std::string(POSSESSION_OTHER_CHARACTER));
    protocol::Appearance look;  // the scene keeps the wire order: class, model, variant, colour
    look.character_class = scene.appearance[0];
    look.model = scene.appearance[1];
    look.variant = scene.appearance[2];
    look.colour = scene.appearance[3];
    auto clips = avatar_clip_set(look);
    if (!clips) return std::unexpected(std::move(clips.error()));
    const auto weapon = loadout_weapon(record);
    if (!weapon) return std::unexpected(weapon.error());
    // The loading services' catalog is preferred, and the program's is used when there are no
    // services or they carry none.
    const data::Catalog* catalog = scene.load_services ? scene.load_services->catalog : nullptr;
    if (catalog == nullptr) {
        auto program = program_catalog();
        if (!program) return std::unexpected(std::move(program.error()));
        catalog = *program;
    }
    auto resource = equipped_weapon_resource(*catalog, weapon->entry, weapon->category);
    if (!resource) return std::unexpected(std::move(resource.error()));
    if (!scene.effects || !scene.effects->scene_resources) data::invariant_failure("field possession before its place");
    auto avatar = world::build_avatar(*scene.effects->scene_resources, clips->names.model,
                                      std::span<const std::string>(clips->clips.data(), clips->filled), *resource,
                                      clips->names.character_class);
    if (!avatar) return std::unexpected(avatar.error().text());
    // The outer optional tells whether a ribbon was bound at all, the inner expected how that
    // went. A failed binding does not stop the update: it is handed to take_field_ribbon as it is.
    std::optional<std::expected<PlayerRibbon, std::string>> ribbon;
    if (scene.load_services && scene.load_services->load_effects)
        ribbon = scene.load_services->load_effects->bind_player_ribbon(*avatar, clips->names.character_class,
                                                                       *catalog, *weapon);
    if (!scene.ui) data::invariant_failure("player UI installed before entering field");
    // Loading the inventory writes to the UI, so it comes after every other step that can return
    // an error. Without a field UI state it is skipped.
    if (fieldui::FieldUi* ui = scene.ui->field_ui_state())
        if (auto loaded = fieldui::load_inventory(*ui, *catalog, record, look.character_class); !loaded)
            return std::unexpected(std::move(loaded.error()));
    // The ribbon was bound against this avatar, so the two are replaced together.
    scene.avatar = std::move(*avatar);
    if (ribbon) take_field_ribbon(scene.ribbon, std::move(*ribbon));
    return {};
}

// Puts the field's effects into their starting state for an entrance. The particle reset has to
// come first, because emitters registered before it would be lost.
void attach_entrance_effects(FieldScene& scene) {
    scene.event_timeline = FieldEventSchedule{};
    FieldParticleState* particles = field_particle_state(scene);
    if (particles != nullptr) reset_particle_fx(*particles);
    // The reset took every statue's emitter with it; each statue meets the field afresh (its figure's `fresh`
    // flag is the statue's flag byte the entrance sets).
    for (FieldStatue& statue : scene.statues) {
        statue.emitter_state = 0;
        if (statue.idol) {
            statue.idol->emitter.reset();
            statue.idol->fresh = 1;
        }
    }
    // Triggers queued before the reset refer to the statues' former state, so they are dropped
    // with it.
    scene.pending_statue_triggers.clear();
    const auto* field = dynamic_cast<const DiscFieldEnvironment*>(scene.surface_area.get());
    // The cast gives null for a missing surface area or one of another type, so entrance emitters
    // are placed only on a disc field with particles.
    if (scene.area_kind == AREA_SURFACE && field != nullptr && particles != nullptr) {
        for (const data::NativeVec4& point : field->entrances.points)
            register_particle_emitter(particles->fx, data::ParticleDefinition{FIELD_ENTRANCE_PARTICLE}, point);
    }
    if (scene.effects) {
        reset_field_effects(scene.effects->effect_state);
        if (scene.effects->homing) reset_homing_cinematics(scene.effects->homing->cinematics());
    }
    // The enemies' animation word is the one after their clip rate.
    for (FieldEnemy& enemy : scene.actors.enemies)
        if (enemy.update.alive == 1 && enemy.state != ENEMY_STATE_POSED) enemy.word = ENTRANCE_ENEMY_ANIMATION_WORD;
    // Ends each arrival still marked on a remote player, which lets snapshot_start_act choose the
    // act again on the next newer page.
    for (auto& [id, player] : scene.remote_players) player.arrival = 0;
}

}  // namespace ostwend::client
