// The selected character's way into the world: the area server's admission, the root town and the generated
// fields it builds, and the acknowledgements of the reports applied to the scene in their fixed order. A scene
// is built whole before it replaces the one held; every failure releases the character.

#include "client/frontend/frontend_mode.hpp"

#include "client/field/field_snapshots.hpp"
#include "client/field/transfer_admission.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <utility>

namespace ostwend::client {

namespace {

// Built at the first call and kept for the whole run, under the same log name as the session start
// messages.
const platform::Logger& world_log() {
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

// Reads two bytes, low byte first: 0x34 then 0x12 gives 0x1234. Both at and at + 1 must lie inside
// the request's data.
std::uint16_t pending_u16(const PendingRequest& pending, std::size_t at) {
    return static_cast<std::uint16_t>(pending.data[at] | (pending.data[at + 1] << 8));
}

/// The generated-field values the pending request holds, as the request stored them.
FieldWish pending_field_wish(const PendingRequest& pending) {
    // The request's data holds 14 bytes for this: the area in 0 and 1, the value in 2 to 9, the
    // word in 10 to 13, each low byte first. Whatever writes a generated-field request must use
    // the same layout, or the answer will not match it.
    FieldWish wish{.area = pending_u16(pending, 0)};
    for (std::size_t i = 0; i < 8; ++i) wish.value |= std::uint64_t{pending.data[2 + i]} << (8 * i);
    for (std::size_t i = 0; i < 4; ++i) wish.word |= std::uint32_t{pending.data[10 + i]} << (8 * i);
    return wish;
}

/// The admission's values in the form the town's request gave them.
FieldWish answered_field_wish(const protocol::GeneratedArea& area) {
    // The first id fills the low half of the value and the second the high half: ids 1 and 2 give
    // 0x0000000200000001. The third id is the word. The result can then be compared directly with
    // pending_field_wish.
    return FieldWish{.area = area.town,
                     .value = std::uint64_t{area.word_ids[0]} | (std::uint64_t{area.word_ids[1]} << 32),
                     .word = area.word_ids[2]};
}

protocol::Appearance appearance_of(const SlotCharacter& record) {
    return protocol::Appearance{.character_class = record.appearance[0],
                                .colour = record.appearance[1],
                                .variant = record.appearance[2],
                                .model = record.appearance[3]};
}

// Finds the slot by identity and not by position. The pointer leads into mode.slots, so it holds
// only while the slots are unchanged; null means no selection or no slot with that identity, and
// the callers then leave the appearance at its default.
const SlotCharacter* selected_record(const FrontendMode& mode) {
    if (!mode.selected) return nullptr;
    for (const auto& slot : mode.slots)
        if (slot && slot->identity == mode.selected->identity) return &*slot;
    return nullptr;
}

/// The scene being left: the field's when one is held, else the town's.
WorldScenePort* scene_left(FrontendMode& mode) {
    // The order matters to callers that carry things over: a held field is the later scene,
    // because entering it moves the town out of mode.
    if (mode.field) return mode.field.get();
    return mode.town.get();
}

// Declared without a general body, as each record type marks a missing owner in its own way; a
// further type needs its own specialization.
template <class Record>
bool owned_by(const Record& record, const protocol::Identity& identity);

template <>
bool owned_by(const fieldui::NotificationFeed& feed, const protocol::Identity& identity) {
    // The flag is tested as well, so a feed that has no owner does not count as anyone's, whatever
    // its identity field holds.
    return feed.has_identity && feed.identity == identity;
}

template <>
bool owned_by(const fieldui::InventoryPreferences& preferences, const protocol::Identity& identity) {
    return preferences.valid && preferences.identity == identity;
}

/// The feed and preferences of the scene left when they are the character's, else the character's stored ones.
void carry_local_records(FrontendMode& mode, WorldScenePort& into, const protocol::Identity& identity) {
    // The scene left may be missing or have no mode; the records then come from the store alone.
    ClientMode* left = scene_left(mode) ? scene_left(mode)->mode() : nullptr;
    ClientMode* target = into.mode();
    if (!target) return;
    std::optional<fieldui::NotificationFeed> feed = left ? left->export_notification_feed() : std::nullopt;
    // If character A's scene is left and B enters, A's feed is exported but fails this test, and
    // B's is read from the store. The reset comes before the read, so a failed read leaves no feed
    // instead of A's. Such a failure is logged and does not stop the admission.
    if (!feed || !owned_by(*feed, identity)) {
        feed.reset();
        if (mode.local_records) {
            auto read = mode.local_records->read_feed(identity);
            if (read) {
                feed = std::move(*read);
            } else {
                world_log().warn("Local notification feed could not be read: {}", read.error());
            }
        }
    }
    if (feed) target->restore_notification_feed(std::move(*feed));
    std::optional<fieldui::InventoryPreferences> preferences =
        left ? left->export_inventory_preferences() : std::nullopt;
    // Decided apart from the feed, so one record can come from the scene left and the other from
    // the store.
    if (!preferences || !owned_by(*preferences, identity)) {
        preferences.reset();
        if (mode.local_records) {
            auto read = mode.local_records->read_preferences(identity);
            if (read) {
                preferences = std::move(*read);
            } else {
                world_log().warn("Local inventory preferences could not be read: {}", read.error());
            }
        }
    }
    if (preferences) target->restore_inventory_preferences(std::move(*preferences));
}

}  // namespace

// Pushes the shell's current settings into a scene's mode. A newly loaded town or field gets them
// here before it is stored in mode; a scene without a mode is skipped.
void apply_scene_options(FrontendMode& mode, WorldScenePort& scene) {
    ClientMode* target = scene.mode();
    if (!target) return;
    const FrontendSettingCopies& s = mode.settings;
    target->set_draw_distance(hold_draw_distance(s.draw_distance));
    target->set_shadow_distance(hold_shadow_distance(s.shadow_distance));
    target->set_visibility_options(s.visibility_options);
    target->set_distant_lod(s.distant_lod);
    target->set_widescreen(s.widescreen);
    target->set_notification_options(s.notification_options);
    target->set_swap_confirm_cancel(s.swap_confirm_cancel);
    target->set_hold_to_attack(s.hold_to_attack);
    target->set_disable_autorun(s.disable_autorun);
    target->set_shortcut_hud_enabled(s.shortcut_hud);
}

namespace {

/// What the new town takes over from the world left behind: the UI settings, the chat, the feed and the
/// preferences.
void carry_into_town(FrontendMode& mode, WorldTown& town, const protocol::Identity& identity) {
    // The field's queue is flushed before anything is taken from it, so this has to stay ahead of
    // the reads below.
    if (mode.field) mode.field->flush_ui_queue();
    if (WorldScenePort* left = scene_left(mode)) {
        // Written only when the scene left has settings; otherwise the value carried earlier stays
        // and is used for the town.
        if (auto settings = left->ui_settings()) mode.carried_ui = std::move(*settings);
    }
    // Without a town before it, the town starts from the shell's own settings.
    town.apply_ui_settings(mode.carried_ui.value_or(CarriedUiSettings{.hud_scales = mode.settings.hud_scales,
                                                                      .chat_log_layout = mode.settings.chat_log_layout}));
    // The chat is taken only if both scenes have a mode, so it is not removed from the old scene
    // with nowhere to put it.
    if (WorldScenePort* left = scene_left(mode); left && left->mode() && town.mode()) {
        if (auto chat = left->mode()->take_chat_snapshot()) town.mode()->restore_chat_snapshot(std::move(*chat));
    }
    carry_local_records(mode, town, identity);
    apply_scene_options(mode, town);
}

// Forgets the outstanding report and the words of the last answer, so that a new field does not
// start with the town's values.
void clear_report_state(FrontendMode& mode) {
    mode.report_in_flight = false;
    mode.report_words = {};
    mode.field_report_word = 0;
}

// True when at least one event has a kind of 6 or lower; kind 7 alone gives false, as does an
// empty list.
bool any_pond_event(const protocol::responses::FieldState& state) {
    return std::any_of(state.events.begin(), state.events.end(),
                       [](const protocol::FieldEvent& event) { return protocol::field_event_kind(event) <= 6; });
}

/// The transfer a different scene asks for, or the text of the admission it lacks.
std::expected<void, std::string> admit_scene_change(WorldField& field, const protocol::responses::FieldState& state) {
    // The kind of target scene decides which proof is needed. A Surface or a HolyGround needs an
    // entry for this player among the answer's characters; any other scene needs the answer's
    // room. Without it the transfer is refused with a page text and the field is not asked to
    // move.
    const protocol::AreaLocation& target = state.location;
    std::vector<AdmissionEntry> entries;
    entries.reserve(state.characters.size());
    for (const protocol::CharacterRecord& record : state.characters)
        entries.push_back(admission_entry_from_record(record));
    if (std::holds_alternative<protocol::Surface>(target.scene)) {
        const AdmissionEntry* entry = find_surface_admission(entries, field.player_id(), target);
        if (!entry) return std::unexpected(std::string(PAGE_NO_SURFACE_ADMISSION));
        return field.admit_surface_transfer(*entry);
    }
    if (std::holds_alternative<protocol::HolyGround>(target.scene)) {
        const AdmissionEntry* entry = find_cathedral_admission(entries, field.player_id(), target);
        if (!entry) return std::unexpected(std::string(PAGE_NO_CATHEDRAL_ADMISSION));
        return field.admit_cathedral_transfer(*entry);
    }
    // The room must lie in the very scene the answer names; a room sent along for another scene or
    // epoch does not admit.
    if (!state.room || !same_world_scene(state.room->location, target))
        return std::unexpected(std::string(PAGE_NO_ROOM_ADMISSION));
    return field.admit_room_transfer(*state.room);
}

}  // namespace

// The epoch counts as well: the same scene going from epoch 4 to 5 is a different one and needs a
// new admission. Other parts of the location are not compared.
bool same_world_scene(const protocol::AreaLocation& a, const protocol::AreaLocation& b) {
    return a.epoch == b.epoch && a.scene == b.scene;
}

std::expected<void, std::string> admit_world_transfer(WorldField& field, const protocol::responses::FieldState& state,
                                                      std::optional<protocol::Holdings>& character_record) {
    // A change of scene is settled first, so that everything below is applied to the scene the
    // answer describes. The steps then run in a fixed order and stop at the first failure. Steps
    // already taken are not undone; apply_field_state releases the character in that case.
    if (!same_world_scene(field.location(), state.location)) {
        if (auto moved = admit_scene_change(field, state); !moved) return moved;
    }
    if (auto r = field.admit_room_snapshot(state.room); !r) return r;
    if (auto r = field.admit_area_instance_snapshot(state); !r) return r;
    if (state.flag_a) field.attach_entrance_effects();
    if (auto r = field.apply_spring_positions(state); !r) return r;
    if (auto r = field.sync_field_symbols(state); !r) return r;
    if (auto r = field.sync_field_statues(state); !r) return r;
    if (auto r = field.apply_field_world_update(state); !r) return r;
    field.set_enemy_check(state.tail_flag_a);
    field.apply_field_events(state);
    field.sync_field_pond(state, any_pond_event(state));
    // An answer without holdings keeps the character record as it was. With them, the record is
    // replaced only after the field has accepted them, so a refused set is not kept for later.
    if (state.holdings) {
        if (auto r = field.apply_field_possession(*state.holdings); !r) return r;
        character_record = *state.holdings;
    }
    field.route_field_ui_event(state);
    field.forward_field_ui_toggle(state.tail_flag_b);
    // The gate comes last, after the whole answer has been applied, and its result is the result
    // of the call.
    return field.admit_field_gate_out(state);
}

// Applies one presence answer to the town. The snapshot check runs before anything is changed, so
// a refused answer leaves both the town and the character record as they were.
std::expected<void, std::string> admit_town_presence(WorldTown& town, const protocol::responses::TownState& state,
                                                     std::optional<protocol::Holdings>& character_record) {
    const auto first = town.check_town_snapshot(state);
    if (!first) return std::unexpected(first.error());
    // The check gives an error or a bool. The arrival starts only on true and only if not yet
    // marked, so repeated answers do not start it again.
    if (*first && !town.arrival_marked()) town.start_arrival();
    if (state.holdings) {
        // Unlike in the field, the record is written before the town applies the holdings, so it
        // keeps the new values even if the town refuses them.
        character_record = *state.holdings;
        if (auto r = town.apply_town_possession(*state.holdings); !r) return r;
    }
    town.apply_server_outcome(state.outcome);
    return town.check_field_warp_authority(state);
}

// First step of the way into the world. Returns false, with nothing sent, when no character is
// selected, no identity is held or no nonce could be drawn. The answer arrives at
// apply_area_server_ticket.
bool request_area_server_transfer(FrontendMode& mode, std::uint16_t destination) {
    if (!mode.selected || !mode.identity) return false;
    const auto nonce = fill_nonce(mode);
    if (!nonce) return false;
    protocol::requests::AreaServerSwitch request{.account_id = mode.identity->values.account_id,
                                                 .nonce = *nonce,
                                                 .character = mode.selected->identity,
                                                 .character_value = mode.selected->lease,
                                                 .area_server = destination};
    PendingRequest marker = pending_with_nonce(PENDING_AREA_SERVER, *nonce);
    // The destination is stored low byte first, 0x0102 as 0x02 and 0x01, where pending_u16 finds
    // it again when the ticket is checked.
    marker.data[PENDING_FLAG_A] = static_cast<std::uint8_t>(destination);
    marker.data[PENDING_FLAG_B] = static_cast<std::uint8_t>(destination >> 8);
    return send_account_request(mode, std::move(request), marker);
}

void apply_area_server_ticket(FrontendMode& mode, const protocol::responses::AreaServerTicket& answer) {
    // The ticket must answer the request still pending, name the same area server and character,
    // and expire later than now; one expiring in this very millisecond is refused. The selection
    // is tested before it is read, so the order of the conditions matters.
    const bool valid = mode.pending.kind == PENDING_AREA_SERVER &&
                       pending_u16(mode.pending, PENDING_FLAG_A) == answer.area_server && mode.selected &&
                       mode.selected->identity == answer.character && answer.expires_at > mode.services.wall_ms();
    if (!valid) {
        release_after_scene_failure(mode, "Zere Dezezu admission response was invalid.");
        return;
    }
    // The answered request is cleared before the next one is sent with its own marker.
    mode.pending = PendingRequest{};
    if (!mode.character_selected || mode.selected_identity != answer.character) {
        release_after_scene_failure(mode, "Zere Dezezu admission could not be completed.");
        return;
    }
    // These three values are set before the entry request goes out, because
    // apply_root_town_admission accepts an answer only when all of them agree with it. If the
    // request cannot be sent, the character is released.
    mode.admitted = true;
    mode.admitted_area = answer.area_server;
    mode.awaiting_root_town = true;
    PendingRequest marker{.kind = PENDING_ROOT_TOWN};
    marker.data[PENDING_FLAG_A] = static_cast<std::uint8_t>(answer.area_server);
    marker.data[PENDING_FLAG_B] = static_cast<std::uint8_t>(answer.area_server >> 8);
    if (!send_account_request(
            mode, protocol::requests::AreaServerEntry{.ticket = answer.ticket, .area_server = answer.area_server},
            marker))
        release_after_scene_failure(mode, "Zere Dezezu admission could not be completed.");
}

// Second step: the area server has let the character in, and the town is built from its answer.
// The answer is checked against both the pending marker and the admission noted in mode, and area
// server 0 is refused outright.
void apply_root_town_admission(FrontendMode& mode, const protocol::responses::RootTownAdmission& answer) {
    const bool valid = mode.pending.kind == PENDING_ROOT_TOWN && mode.selected &&
                       mode.selected->identity == answer.character &&
                       pending_u16(mode.pending, PENDING_FLAG_A) == answer.area_server && answer.area_server != 0 &&
                       mode.admitted && mode.awaiting_root_town && mode.admitted_area == answer.area_server;
    if (!valid) {
        release_after_scene_failure(mode, "Zere Dezezu admission response was invalid.");
        return;
    }
    // Cleared at once, so that a second admission of the same kind fails the check above.
    mode.awaiting_root_town = false;
    mode.screen = FrontendScreen::Town;
    mode.pending = PendingRequest{};
    mode.report_in_flight = false;
    mode.report_words = {};
    // Makes the first presence report due immediately instead of after an interval.
    mode.next_report_time = mode.services.now();
    // Kept outside the scene: apply_generated_field_admission refuses to build a field without
    // this record.
    mode.character_record = answer.holdings;
    TownAdmission admission{.answer = answer,
                            .character = answer.character,
                            .area = answer.area_server,
                            .loadout = answer.holdings};
    if (const SlotCharacter* record = selected_record(mode)) {
        admission.appearance = appearance_of(*record);
        admission.name = record->name;
    }
    // An empty loader is turned into an error value, so it takes the same path as a load that
    // failed and does not throw from an empty function.
    auto built = mode.world.load_town ? mode.world.load_town(admission)
                                      : std::expected<std::unique_ptr<WorldTown>, std::string>(
                                            std::unexpected(std::string("the world scenes are not built")));
    if (!built) {
        world_log().error("admitted Lathrim Root Town could not be loaded: {} (area_server {})", built.error(),
                          answer.area_server);
        release_after_scene_failure(mode, "Zere Dezezu Root Town could not be loaded.");
        return;
    }
    // Must run while the old scenes are still held, since settings, chat and records are read from
    // them; the two lines below destroy them.
    carry_into_town(mode, **built, answer.character);
    mode.town = std::move(*built);
    mode.field.reset();
    // Drops any response still deferred from the world left behind.
    mode.deferred = DeferredResponse{};
}

// Replaces the town with a generated field. The selection, the loadout and the player id are
// needed to build it, and each is checked separately with its own message, before the answer is
// compared with the request.
void apply_generated_field_admission(FrontendMode& mode, const protocol::responses::GeneratedFieldAdmission& answer) {
    if (!mode.selected) {
        release_after_scene_failure(mode, "Generated field admission lost the selected character.");
        return;
    }
    if (!mode.character_record) {
        release_after_scene_failure(mode, "Generated field admission lost the authoritative loadout.");
        return;
    }
    // The player id is held by the town, so a field can be entered only while a town is loaded.
    const std::optional<std::uint32_t> player = mode.town ? mode.town->admitted_player() : std::nullopt;
    if (!player) {
        release_after_scene_failure(mode, "Generated field admission lost the admitted player identity.");
        return;
    }
    FieldWish asked = pending_field_wish(mode.pending);
    // Area 6 is answered as area 5: a request for 6 matches an answer whose town is 5. Without
    // this step such an answer would be refused as invalid.
    if (asked.area == 6) asked.area = 5;
    // The whole wish must match, area, value and word, so an answer for another field of the same
    // area is refused.
    if (mode.pending.kind != PENDING_GENERATED_FIELD || asked != answered_field_wish(answer.area)) {
        release_after_scene_failure(mode, "Generated field admission response was invalid.");
        return;
    }
    FieldAdmission admission{.answer = answer,
                             .character = mode.selected->identity,
                             .loadout = *mode.character_record,
                             .player = *player};
    if (const SlotCharacter* record = selected_record(mode)) admission.appearance = appearance_of(*record);
    auto built = mode.world.load_field ? mode.world.load_field(admission)
                                       : std::expected<std::unique_ptr<WorldField>, std::string>(
                                             std::unexpected(std::string("the world scenes are not built")));
    if (!built) {
        world_log().error("admitted Lathrim generated field could not be loaded: {}", built.error());
        release_after_scene_failure(mode, "Generated Lathrim field could not be loaded.");
        return;
    }
    // Checked after the load but before mode is changed; on failure the field just built is
    // dropped with the local variable.
    if (mode.screen != FrontendScreen::Town || !mode.authenticated) {
        release_after_scene_failure(mode, "Generated field scene transition was invalid.");
        return;
    }
    mode.screen = FrontendScreen::Field;
    mode.pending = PendingRequest{};
    clear_report_state(mode);
    // Ownership passes from mode to the field, which takes over the town's player UI. From here on
    // mode.town is empty and scene_left finds the field once it is stored.
    std::unique_ptr<WorldTown> town = std::move(mode.town);
    if (!town) {
        release_after_scene_failure(mode, "Generated field lost its player UI owner.");
        return;
    }
    // A failed hand-over is only logged, and the field is entered all the same.
    if (auto adopted = (*built)->adopt_town_ui(std::move(town)); !adopted)
        world_log().warn("field player UI handoff: {}", adopted.error());
    // Applied after the hand-over, so the shell's settings are the last to be set before the field
    // is stored.
    apply_scene_options(mode, **built);
    mode.field = std::move(*built);
}

void apply_town_state(FrontendMode& mode, const protocol::responses::TownState& answer) {
    // A report may still be under way when the character's release is requested. Its late answer
    // only clears the flag; applying it would change a scene that is being left, and treating it
    // as invalid would start a second release.
    if (mode.report_in_flight && mode.pending.kind == PENDING_CHARACTER_RELEASE) {
        mode.report_in_flight = false;
        return;
    }
    // Without a report under way, or on another screen, the answer belongs to nothing that was
    // asked, and the character is released.
    if (!mode.report_in_flight || mode.screen != FrontendScreen::Town) {
        release_after_scene_failure(mode, "Delta Corvane presence response was invalid.");
        return;
    }
    // The flag and the words are updated before the answer is applied, so they stand even when the
    // admission fails.
    mode.report_in_flight = false;
    mode.report_words = {answer.page.snapshot_tick, answer.page.echo_value};
    const auto admitted = mode.town ? admit_town_presence(*mode.town, answer, mode.character_record)
                                    : std::expected<void, std::string>(std::unexpected(std::string("town is not loaded")));
    if (!admitted) {
        world_log().error("authenticated Lathrim town presence failed closed: {}", admitted.error());
        release_after_scene_failure(mode, "Delta Corvane presence could not be loaded.");
    }
}

// The field's counterpart of apply_town_state, with the same handling of late and unasked answers.
// It keeps one more word of the answer, which clear_report_state sets back to 0 when a field is
// entered.
void apply_field_state(FrontendMode& mode, const protocol::responses::FieldState& answer) {
    if (mode.report_in_flight && mode.pending.kind == PENDING_CHARACTER_RELEASE) {
        mode.report_in_flight = false;
        return;
    }
    if (!mode.report_in_flight || mode.screen != FrontendScreen::Field) {
        release_after_scene_failure(mode, "Field service response was invalid.");
        return;
    }
    mode.report_in_flight = false;
    mode.report_words = {answer.page.snapshot_tick, answer.page.echo_value};
    mode.field_report_word = answer.state_b;
    // A missing field becomes an error value, so it is logged and released in the same way as a
    // refused answer.
    const auto admitted = mode.field ? admit_world_transfer(*mode.field, answer, mode.character_record)
                                     : std::expected<void, std::string>(std::unexpected(std::string("field is not loaded")));
    if (!admitted) {
        world_log().error("field player services failed: {}", admitted.error());
        release_after_scene_failure(mode, "Field player services failed.");
    }
}

// Loaders for a front end without world scenes. Each one is set and returns an error, so an
// admission ends through the ordinary load failure path, with this text in the log.
WorldLoaders no_world_loaders() {
    // Captured by value in each loader, because the loaders outlive this call.
    const auto refuse = [] { return std::string("the world scenes are not part of this front end"); };
    return WorldLoaders{
        .load_town = [refuse](const TownAdmission&) -> std::expected<std::unique_ptr<WorldTown>, std::string> {
            return std::unexpected(refuse());
        },
        .load_field = [refuse](const FieldAdmission&) -> std::expected<std::unique_ptr<WorldField>, std::string> {
            return std::unexpected(refuse());
        },
        .resume_field = [refuse](const FieldResume&) -> std::expected<std::unique_ptr<WorldField>, std::string> {
            return std::unexpected(refuse());
        },
    };
}

}  // namespace ostwend::client
