/*
 * Gives the front end its playable world: towns and fields built from the disc image and archive,
 * plus a character's locally stored records. The loaders from disc_world_loaders share one setup
 * and return each scene wrapped behind the WorldTown or WorldField interface. Server pages go in
 * through the check, apply, sync and admit methods, while player requests come out through take
 * methods that clear what they hand over. A town's field UI can be moved into a field by
 * adopt_town_ui. A transfer runs from begin_transfer, through transfer_ready once the exit has
 * played, to an admit call that ends it.
 */
#include "client/frontend/world_disc.hpp"

#include "client/field/actor_entries.hpp"
#include "client/field/field_defeat.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/field/portal_states.hpp"
#include "client/field/statues_symbols.hpp"
#include "client/field/transfer_admission.hpp"
#include "client/records/inventory_preferences.hpp"
#include "client/records/notification_feed.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/town/town_social.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/commerce/pond_window.hpp"
#include "protocol/admission/snapshot_departures.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"

#include <bit>
#include <utility>

namespace ostwend::client {

// A town that does not override this has no UI to give. DiscField::adopt_town_ui turns the null
// into an error.
std::unique_ptr<fieldui::FieldUi> WorldTown::take_field_ui() { return nullptr; }

namespace {

const platform::Logger& world_disc_log() {
    // Being local to the function, the logger is built on the first call, so it does not depend on
    // the initialisation order of other globals.
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

/// The field report has no form for the pond game's report action: the first field made says once that it is
/// dropped.
void note_report_action_dropped() {
    static bool noted = false;
    // exchange sets the flag and returns its old value, so the first call goes on to the warning
    // and later ones return here.
    if (std::exchange(noted, true)) return;
    world_disc_log().warn("stand-in: the pond game's report action is dropped (the field report has no form for it)");
}

// Reinterprets the stored 32 bits instead of converting the number: bits 0x3F800000 give 1.0, not
// 1065353216.0.
float word_float(data::NativeFloat value) { return std::bit_cast<float>(value.bits); }

// The dungeon room whose transfer shows the defeat static in place of the fade out.
constexpr std::uint8_t DEFEAT_ROOM_INDEX = 2;

}  // namespace

// Packs a twelve-byte location into one 64-bit and one 32-bit value. DiscTown::take_field_request
// uses it to turn a transfer request into the wish it returns.
FieldWish field_wish_of(std::uint16_t town, const std::array<std::uint8_t, 12>& location) {
    std::array<std::uint32_t, 3> words{};
    // Each group of four bytes is shifted in with its first byte ending up highest, so 00 00 01 02
    // becomes 0x00000102, or 258.
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::size_t b = 0; b < 4; ++b) words[w] = words[w] << 8 | location[4 * w + b];
    // The first word fills the low half of value and the second the high half: words 5 and 1 give
    // 0x100000005. The second is widened to 64 bits before the shift, because shifting a 32-bit
    // value by 32 is undefined.
    return FieldWish{.area = town, .value = words[0] | std::uint64_t{words[1]} << 32, .word = words[2]};
}

// Building a report drains the town: the waiting UI request and item use are replaced by empty
// ones, so each is reported once. A caller that discards the result loses both.
protocol::requests::TownStateReport town_state_report(TownMode& town, std::uint32_t player) {
    protocol::requests::TownStateReport report;
    report.player = player;
    report.position = {word_float(town.motion.position[0]), word_float(town.motion.position[1]),
                       word_float(town.motion.position[2])};
    report.facing = word_float(town.motion.rotation[2]);
    report.request = std::exchange(town.pending_request, protocol::UiRequest{});
    report.item_use = std::exchange(town.item_use_request, protocol::ItemUseRequest{});
    return report;
}

// Translates one raw pond request into the activity a field report can carry, combining its bytes
// with the current dialogue state. An empty request, an unknown first byte or an out-of-range
// value gives nullopt, and take_report then logs the request and drops it.
std::optional<protocol::FieldActivityRequest> pond_activity(std::span<const std::uint8_t> request,
                                                           const std::optional<PondState>& state) {
    if (request.empty()) return std::nullopt;
    const std::uint8_t stage = state ? state->dialogue_byte : 0;
    // A choice is stored one higher than it is sent, with 0 meaning none: choice 1 is sent as 0
    // and choice 29 as 28, while choice 30 becomes 29 and fails the check below. With no pond
    // state the stage is 0 and there is no text.
    const std::optional<std::uint8_t> text =
        state && state->choice != 0 ? std::optional(static_cast<std::uint8_t>(state->choice - 1)) : std::nullopt;
    if (stage > 17 || (text && *text > 28)) return std::nullopt;
    // Reads an unsigned number stored lowest byte first by walking from its last byte back: bytes
    // 34 12 (hex) give 0x1234. It does no bounds check, so the request's size must be tested
    // before it is called.
    const auto word = [&](std::size_t at, std::size_t bytes) {
        std::uint64_t v = 0;
        for (std::size_t i = bytes; i-- > 0;) v = v << 8 | request[at + i];
        return v;
    };
    switch (request[0]) {
        case fieldui::POND_LEAVE: return protocol::ActivityStop{};
        case fieldui::POND_THROW: {
            // A throw is thirteen bytes: the kind at 0, a at 1, a 16-bit word at 2 and 3, b at 4
            // and a 64-bit id at 5 to 12. The size test has to stay first, because the tests after
            // it index into the request.
            if (request.size() != 13 || request[1] > 39 || request[4] > 9) return std::nullopt;
            return protocol::ActivityAim{.value = stage, .id = word(5, 8), .a = request[1], .b = request[4],
                                         .word = static_cast<std::uint16_t>(word(2, 2))};
        }
        case fieldui::POND_ANSWER:
            if (request.size() != 2 || request[1] > 2) return std::nullopt;
            return protocol::ActivityChoice{.a = stage, .c = text, .b = request[1]};
        case fieldui::POND_CONTINUE: return protocol::ActivityPick{.a = stage, .c = text};
        default: return std::nullopt;
    }
}

// Gathers the parts of a session snapshot that the town's warp check needs. The warp stays unset
// when the snapshot holds none, which keeps that case apart from a warp whose destination is all
// zeros.
TownSocialSnapshot town_social_snapshot(const protocol::SessionSnapshot& snapshot) {
    TownSocialSnapshot social{.snapshot = snapshot, .server_switch = protocol::snapshot_server_switch(snapshot)};
    if (const auto warp = protocol::snapshot_field_warp(snapshot)) {
        FieldWarpAuthority authority{.origin = warp->origin};
        // Writes each word out lowest byte first: 0x01020304 in the first word fills
        // destination[0] to [3] with 04 03 02 01.
        for (std::size_t w = 0; w < warp->words.size(); ++w)
            for (std::size_t b = 0; b < 4; ++b)
                authority.destination[4 * w + b] = static_cast<std::uint8_t>(warp->words[w] >> (8 * b));
        social.warp = authority;
    }
    return social;
}

namespace {

// A loaded town behind the WorldTown interface. It owns the town through its client mode, and the
// methods work on that one TownMode, so what the mode leaves there as a request is what the take
// methods find.
class DiscTown final : public WorldTown {
public:
    DiscTown(std::unique_ptr<TownMode> town, std::shared_ptr<const data::Archive> archive, std::uint16_t area)
        : mode_(std::move(town)), archive_(std::move(archive)), area_(area) {}

    // The pointer refers to a member, so it is valid only while this town exists and must not be
    // deleted by the caller.
    ClientMode* mode() override { return &mode_; }
    std::optional<CarriedUiSettings> ui_settings() override {
        const auto& ui = town().ui.field_ui;
        return CarriedUiSettings{.hud_scales = ui.hud_scales, .chat_log_layout = ui.chat_log.layout};
    }
    void apply_ui_settings(const CarriedUiSettings& settings) override {
        mode_.apply_hud_scales(settings.hud_scales);
        mode_.apply_chat_layout(settings.chat_log_layout);
    }
    // This method, take_server_switch and take_leave read the same departure slot. Each clears it
    // only when the kind is its own, so they can be polled in any order without one swallowing
    // another's request.
    std::optional<FieldWish> take_field_request() override {
        DepartureRequest& request = town().departure_request;
        if (request.kind != DepartureKind::Transfer) return std::nullopt;
        const FieldWish wish = field_wish_of(request.value, request.location);
        request = DepartureRequest{};
        return wish;
    }
    std::optional<std::uint16_t> take_server_switch() override {
        DepartureRequest& request = town().departure_request;
        if (request.kind != DepartureKind::ServerSwitch) return std::nullopt;
        // The value has to be copied out before the slot is reset, because request is a reference
        // to that slot.
        const std::uint16_t destination = request.value;
        request = DepartureRequest{};
        return destination;
    }
    std::uint16_t current_area() override { return area_; }
    std::optional<protocol::requests::TownStateReport> take_report() override {
        TownMode& t = town();
        // Checked before anything is drained: while there is no admitted player, or the town is in
        // another phase, waiting requests stay in the town for a later report.
        if (!t.local_player_id || t.phase.tag != TownPhaseTag::Walking) return std::nullopt;
        return town_state_report(t, *t.local_player_id);
    }
    bool take_leave() override {
        DepartureRequest& request = town().departure_request;
        if (request.kind != DepartureKind::Return) return false;
        request = DepartureRequest{};
        return true;
    }
    std::optional<std::uint32_t> admitted_player() override { return town().local_player_id; }
    // Passes one page of a town snapshot to the town and keeps a failure apart from a plain no.
    // The page's tick and its first and last flags go along because a snapshot can span several
    // pages.
    std::expected<bool, std::string> check_town_snapshot(const protocol::responses::TownState& state) override {
        const auto applied = client::check_town_snapshot(town(), archive_,
                                                         TownSnapshotPage{.local_player = state.page.player,
                                                                          .tick = state.page.snapshot_tick,
                                                                          .first_page = state.page.first_page,
                                                                          .last_page = state.page.last_page,
                                                                          .players = state.players});
        if (!applied) return std::unexpected(applied.error());
        // True needs a positive check, a first page and an arrival not yet started. After
        // start_arrival has set the mark, later first pages give false, so the arrival is not
        // signalled again.
        return *applied && state.page.first_page && town().arrival_started == 0;
    }
    bool arrival_marked() override { return town().arrival_started != 0; }
    void start_arrival() override { town().arrival_started = 1; }
    std::expected<void, std::string> apply_town_possession(const protocol::Holdings& holdings) override {
        return apply_town_loadout(town(), archive_, holdings);
    }
    void apply_server_outcome(const protocol::ServerOutcome& outcome) override {
        fieldui::apply_server_outcome(town().ui.field_ui, outcome);
    }
    // Moves the UI out of the town, which is left with a moved-from one. Call it only when the
    // town is about to be given up, as adopt_town_ui does.
    std::unique_ptr<fieldui::FieldUi> take_field_ui() override {
        return std::make_unique<fieldui::FieldUi>(std::move(town().ui.field_ui));
    }
    std::expected<void, std::string> check_field_warp_authority(const protocol::responses::TownState& state) override {
        // The archive is dereferenced here, so a DiscTown must be built with one.
        return client::check_field_warp_authority(town(), *archive_, town_social_snapshot(state.snapshot),
                                                  field_ui_social_services());
    }

private:
    TownMode& town() { return mode_.town(); }
    TownClientMode mode_;
    std::shared_ptr<const data::Archive> archive_;
    std::uint16_t area_ = 0;
};

// A loaded field behind the WorldField interface. It owns the scene and, when a factory supplied
// one, the mode that runs over it. The transfer flag links begin_transfer, transfer_ready and the
// admit methods.
class DiscField final : public WorldField {
public:
    DiscField(std::unique_ptr<FieldScene> scene, std::shared_ptr<const data::Archive> archive,
              const FieldModeFactory& factory)
        : scene_(std::move(scene)), archive_(std::move(archive)) {
        // An empty factory leaves the field without a mode. mode() then returns null and
        // apply_ui_settings does nothing, while reports and snapshots still work on the scene.
        if (factory) mode_ = factory(*scene_);
        note_report_action_dropped();
    }
    ~DiscField() override { mode_.reset(); }  // the mode borrows the scene

    ClientMode* mode() override { return mode_.get(); }
    std::optional<CarriedUiSettings> ui_settings() override { return std::nullopt; }
    void apply_ui_settings(const CarriedUiSettings& settings) override {
        if (mode_) {
            mode_->apply_hud_scales(settings.hud_scales);
            mode_->apply_chat_layout(settings.chat_log_layout);
        }
    }
    protocol::AreaLocation location() override { return scene_->location; }
    std::uint32_t player_id() override { return scene_->player_id; }
    // Collects what the scene has waiting into one report and clears it as it goes, so a report
    // that is not sent loses those requests. Where several things compete for one slot, the
    // remainder waits for a later call.
    std::optional<protocol::requests::FieldStateReport> take_report() override {
        FieldOutbox out;
        take_field_outbox(*scene_, out);
        // The pond's requests leave one a report, oldest first, as its activity.
        std::optional<protocol::FieldActivityRequest> pond;
        if (!scene_->pond_requests.empty()) {
            // Converted before the erase, because pond_activity reads the bytes inside the queue.
            // A rejected request is erased as well, so it cannot block those queued behind it.
            pond = pond_activity(scene_->pond_requests.front(), scene_->pond_state);
            if (!pond) world_disc_log().warn("a pond request the field report cannot carry is dropped");
            scene_->pond_requests.erase(scene_->pond_requests.begin());
        }
        // Taken all the same: one left waiting would hold the field's return for ever.
        if (scene_->report_action[0] != NO_REPORT_ACTION) scene_->report_action = {NO_REPORT_ACTION};
        protocol::requests::FieldStateReport report;
        report.location = scene_->location;
        report.position = {out.position[0], out.position[1], out.position[2]};
        report.facing = out.position[3];
        // The report has two positions and two facings, and the field fills both pairs from the
        // same values.
        report.second_position = report.position;
        report.second_facing = report.facing;
        if (pond) report.activity = *pond;
        // The id counts only under tag 1. With another tag the report's field keeps its default,
        // so a leftover id is not sent.
        if (out.action.tag == 1) report.id_h = out.action.id;
        if (out.target.tag == 1) report.id_i = out.target.id;
        report.map_point = notice_map_point(out.notice);
        // The UI's one request (a Gate Out's return among them) and its item use travel with the report.
        const UiRequest request = std::exchange(scene_->pending_request, UiRequest{});
        if (request.kind != fieldui::UI_REQUEST_EMPTY) {
            if (auto wire = fieldui::to_protocol_request(request)) {
                report.request = *wire;
            } else {
                world_disc_log().warn("field UI request of kind {} has no wire form; dropped", request.kind);
            }
        }
        // An item use and a warp share one slot in the report. If both wait, the item use goes now
        // and the warp is left untouched, which keeps has_pending_report true until a later report
        // takes it.
        if (auto use = std::exchange(scene_->item_use_request, std::nullopt)) {
            report.item_use = *use;
        } else if (auto warp = std::exchange(scene_->warp_request, std::nullopt)) {
            report.item_use = *warp;
        }
        return report;
    }
    // Tells whether a report has something to carry beyond position and facing. A begun transfer
    // counts for as long as it is unanswered. For the notice, a first entry of 2 is the value that
    // means nothing is waiting.
    bool has_pending_report() override {
        const FieldScene& s = *scene_;
        return transfer_ || s.pending_request.kind != fieldui::UI_REQUEST_EMPTY || s.item_use_request ||
               s.warp_request || s.outgoing_action.tag != 0 || s.outgoing_target.tag != 0 ||
               s.outgoing_item.tag != 0 || s.report_action[0] != NO_REPORT_ACTION || !s.pond_requests.empty() ||
               s.outgoing_notice[0] != 2;
    }
    // The flag, not the value, marks a waiting return, so a value of 0 can still be returned.
    // Reading it resets the hold, and a second call gives nullopt.
    std::optional<std::uint16_t> take_return_request() override {
        if (scene_->return_request.flag == 0) return std::nullopt;
        return std::exchange(scene_->return_request, FieldHold{}).value;
    }
    // Starts the exit that suits the target; the scene itself is replaced later by an admit call.
    // Calling it again while an exit is running does not restart that exit.
    void begin_transfer(const protocol::AreaLocation& target) override {
        transfer_ = true;
        // get_if gives null when the target is not a dungeon, so the room index is looked at only
        // for dungeon targets.
        const auto* room = std::get_if<protocol::Dungeon>(&target.scene);
        if (room && room->index == DEFEAT_ROOM_INDEX) {
            // The closing defeat picture is the exit: the scene is left once it has run.
            if (!scene_->defeat_static_exit) scene_->defeat_static_exit = start_defeat_static_exit(scene_->rng_state);
            return;
        }
        // The exit is the scene's fade out: leaving, then left once it has run.
        FieldPhase& phase = scene_->scene_phase;
        // Only a settled or entering scene starts to leave. Resetting a scene that is already
        // leaving would begin its fade again, and resetting one that has left would undo what
        // transfer_ready waits for.
        if (phase.phase == SCENE_SETTLED || phase.phase == SCENE_ENTERING) phase = FieldPhase{SCENE_LEAVING, 0};
    }
    // Both defeat pictures must be gone as well as the phase being SCENE_LEFT. Testing the phase
    // alone could swap the scene while a picture is still showing.
    bool transfer_ready() override {
        return transfer_ && !scene_->defeat_static && !scene_->defeat_static_exit &&
               scene_->scene_phase.phase == SCENE_LEFT;
    }
    // Takes over the town and moves its UI into this scene, so the player's UI state carries on.
    // The town is destroyed when the call returns, on failure too. A null town and a town without
    // a UI give the same error.
    std::expected<void, std::string> adopt_town_ui(std::unique_ptr<WorldTown> town) override {
        std::unique_ptr<fieldui::FieldUi> ui = town ? town->take_field_ui() : nullptr;
        if (!ui) return std::unexpected(std::string("the town handed over no field UI"));
        // The catalog is optional here: a scene without load services gets a player UI with a null
        // catalog.
        const data::Catalog* catalog = scene_->load_services ? scene_->load_services->catalog : nullptr;
        install_field_player_ui(*scene_, std::make_unique<FieldPlayerUi>(std::move(*ui), catalog, archive_.get()));
        return {};
    }
    void flush_ui_queue() override {
        if (scene_->ui) flush_field_ui_queue(*scene_);
    }
    // The three transfer admissions differ only in the scene function they call, and each passes
    // its result through transferred(). The two snapshot admissions below do not, so a routine
    // page leaves a begun transfer waiting.
    std::expected<void, std::string> admit_surface_transfer(const AdmissionEntry& entry) override {
        return transferred(client::admit_surface_transfer(*scene_, archive_, entry));
    }
    std::expected<void, std::string> admit_cathedral_transfer(const AdmissionEntry& entry) override {
        return transferred(client::admit_cathedral_transfer(*scene_, archive_, entry));
    }
    std::expected<void, std::string> admit_room_transfer(const protocol::DungeonRoomAdmission& room) override {
        return transferred(client::admit_room_transfer(*scene_, archive_, room));
    }
    std::expected<void, std::string> admit_room_snapshot(
        const std::optional<protocol::DungeonRoomAdmission>& room) override {
        return client::admit_room_snapshot(*scene_, room);
    }
    // Converts the page's character records to admission entries and hands them on with the page's
    // player, tick and first and last flags. The entries live only for this call.
    std::expected<void, std::string> admit_area_instance_snapshot(
        const protocol::responses::FieldState& state) override {
        std::vector<AdmissionEntry> entries;
        entries.reserve(state.characters.size());
        for (const protocol::CharacterRecord& record : state.characters)
            entries.push_back(admission_entry_from_record(record));
        return client::admit_area_instance_snapshot(*scene_, state.page.player, state.page.snapshot_tick,
                                                    state.page.first_page, state.page.last_page, entries);
    }
    void attach_entrance_effects() override { client::attach_entrance_effects(*scene_); }
    std::expected<void, std::string> apply_spring_positions(const protocol::responses::FieldState& state) override {
        return client::apply_spring_positions(*scene_, state.page.first_page, state.page.last_page, state.object_page);
    }
    // A page's first flag empties the seen ids, its last prunes, and an entrance resets what is already taken.
    std::expected<void, std::string> sync_field_symbols(const protocol::responses::FieldState& state) override {
        std::vector<SymbolUpdate> symbols;
        symbols.reserve(state.markers.size());
        for (const protocol::MarkerEntry& marker : state.markers) symbols.push_back(symbol_update_from(marker));
        return client::sync_field_symbols(*scene_, state.page.first_page, state.page.last_page, state.flag_a, symbols);
    }
    std::expected<void, std::string> sync_field_statues(const protocol::responses::FieldState& state) override {
        std::vector<StatueUpdate> statues;
        statues.reserve(state.dungeon_markers.size());
        for (const protocol::DungeonMarker& marker : state.dungeon_markers)
            statues.push_back(statue_update_from(marker));
        return client::sync_field_statues(*scene_, state.page.first_page, state.page.last_page, state.flag_a, statues);
    }
    // Enemies and pickups go in with a single call, so both lists of a page are judged under the
    // same first and last flags. The converters are the ones load_field uses for the admission's
    // own actors and entities.
    std::expected<void, std::string> apply_field_world_update(const protocol::responses::FieldState& state) override {
        std::vector<EnemyUpdate> enemies;
        enemies.reserve(state.actors.size());
        for (const protocol::FieldActor& actor : state.actors) enemies.push_back(enemy_update_from(actor));
        std::vector<PickupUpdate> pickups;
        pickups.reserve(state.entities.size());
        for (const protocol::FieldEntity& entity : state.entities) pickups.push_back(pickup_update_from(entity));
        return client::apply_field_world_update(*scene_, state.page.first_page, state.page.last_page, {}, enemies,
                                                pickups);
    }
    void set_enemy_check(bool on) override { enemy_check_ = on; }
    void apply_field_events(const protocol::responses::FieldState& state) override {
        // Splits the optional into a flag and a value so that a present 0 differs from an absent
        // one: no value gives {0, 0}, a value of 0 gives {1, 0} and 7 gives {1, 7}.
        const ClosedFrameMark mark{static_cast<std::uint8_t>(state.state_c ? 1 : 0), state.state_c.value_or(0)};
        client::apply_field_events(*scene_, state.events, mark);
    }
    void sync_field_pond(const protocol::responses::FieldState&, bool) override {}
    std::expected<void, std::string> apply_field_possession(const protocol::Holdings& holdings) override {
        return client::apply_field_possession(*scene_, holdings);
    }
    void route_field_ui_event(const protocol::responses::FieldState& state) override {
        // Until a UI has been installed there is nothing to route to, and the page's outcome is
        // passed over without being kept.
        if (scene_->ui) client::route_field_ui_event(*scene_, 0, state.outcome);
    }
    void forward_field_ui_toggle(bool) override {}
    std::expected<void, std::string> admit_field_gate_out(const protocol::responses::FieldState& state) override {
        // A field without a UI reports success here, so a page arriving before adopt_town_ui is
        // not treated as a failure.
        if (!scene_->ui) return {};
        return client::admit_field_gate_out(*scene_, state.snapshot);
    }

private:
    /// A transfer admitted ends the one begun.
    std::expected<void, std::string> transferred(std::expected<void, std::string> admitted) {
        // Cleared on success only. After a failed admission the transfer still counts as begun, so
        // has_pending_report stays true and transfer_ready can still hold.
        if (admitted) transfer_ = false;
        return admitted;
    }

    std::unique_ptr<FieldScene> scene_;
    std::shared_ptr<const data::Archive> archive_;
    // Declared after scene_ because it borrows it: members are destroyed in reverse order, so the
    // mode goes first even without the explicit reset.
    std::unique_ptr<ClientMode> mode_;
    bool enemy_check_ = false;
    bool transfer_ = false;  // a begun transfer waits for its answer
};

// Keeps a character's notification feed and inventory preferences in two separate stores, either
// of which may be absent. Without its store a read finds nothing, a save is never due and a write
// succeeds without doing anything, so callers need no special case.
class StoredLocalRecords final : public LocalRecords {
public:
    StoredLocalRecords(std::optional<CharacterFileStore> feeds, std::optional<CharacterFileStore> preferences,
                       std::shared_ptr<const data::BundledCatalog> catalog)
        : feeds_(std::move(feeds)), preferences_(std::move(preferences)), catalog_(std::move(catalog)) {}

    std::expected<std::optional<fieldui::NotificationFeed>, std::string> read_feed(
        const fieldui::CharacterIdentity& identity) override {
        // The missing store is tested before the catalog, so a setup that keeps no feeds does not
        // fail for want of a catalog. With a store, a missing catalog is an error and not an empty
        // result, which would look like a character with no feed.
        if (!feeds_) return std::nullopt;
        const data::Catalog* catalog = resolved_catalog();
        if (!catalog) return std::unexpected(std::string("the release carries no usable catalog.json"));
        auto read = read_notification_feed(*feeds_, identity, *catalog);
        if (!read) return std::unexpected(read.error().message);
        return std::move(*read);
    }
    std::expected<std::optional<fieldui::InventoryPreferences>, std::string> read_preferences(
        const fieldui::CharacterIdentity& identity) override {
        if (!preferences_) return std::nullopt;
        const data::Catalog* catalog = resolved_catalog();
        if (!catalog) return std::unexpected(std::string("the release carries no usable catalog.json"));
        auto read = read_inventory_preferences(*preferences_, identity, *catalog);
        if (!read) return std::unexpected(read.error().message);
        return std::move(*read);
    }
    bool feed_save_due(const RecordRevision& revision) override {
        // The revision's two numbers go to save_due in order. The store test comes first because
        // the optional is dereferenced after it.
        return feeds_ && save_due(*feeds_, revision.first, revision.second);
    }
    bool preferences_save_due(const RecordRevision& revision) override {
        return preferences_ && save_due(*preferences_, revision.first, revision.second);
    }
    std::expected<void, std::string> write_feed(const fieldui::NotificationFeed& feed) override {
        if (!feeds_) return {};
        auto written = write_notification_feed(*feeds_, feed);
        if (!written) return std::unexpected(written.error().message);
        return {};
    }
    std::expected<void, std::string> write_preferences(const fieldui::InventoryPreferences& preferences) override {
        if (!preferences_) return {};
        auto written = write_inventory_preferences(*preferences_, preferences);
        if (!written) return std::unexpected(written.error().message);
        return {};
    }

private:
    // Gives null both when no catalog was supplied and when the supplied one holds no usable
    // result, so the readers have one case to test. The pointer is borrowed and must not be
    // deleted.
    const data::Catalog* resolved_catalog() const {
        if (!catalog_) return nullptr;
        const auto& built = catalog_->get();
        return built ? built->get() : nullptr;
    }
    std::optional<CharacterFileStore> feeds_;
    std::optional<CharacterFileStore> preferences_;
    std::shared_ptr<const data::BundledCatalog> catalog_;
};

}  // namespace

std::unique_ptr<WorldField> disc_field(std::unique_ptr<FieldScene> scene, std::shared_ptr<const data::Archive> archive,
                                       const FieldModeFactory& factory) {
    return std::make_unique<DiscField>(std::move(scene), std::move(archive), factory);
}

// The mode made here works on the scene it is given, so that scene must outlive it. DiscField
// meets this by owning both.
FieldModeFactory default_field_mode_factory() {
    return [](FieldScene& scene) -> std::unique_ptr<ClientMode> { return new_field_mode_over(scene); };
}

// Builds the three functions that create towns and fields. A missing font set or service is found
// when a loader is called, not here, and comes back as that loader's error.
WorldLoaders disc_world_loaders(DiscWorldSetup setup) {
    // The setup is moved into shared storage so that the three loaders use one copy, which lives
    // as long as any of them does.
    auto shared = std::make_shared<DiscWorldSetup>(std::move(setup));
    return WorldLoaders{
        .load_town = [shared](const TownAdmission& admission)
            -> std::expected<std::unique_ptr<WorldTown>, std::string> {
            if (!shared->fonts) return std::unexpected(std::string("the front end's fonts are not loaded"));
            AdmittedCharacter character;
            character.appearance = admission.appearance;
            character.name = admission.name;
            character.card_text = std::string(protocol::card_description_as_str(admission.answer.description));
            character.loadout = admission.loadout;
            auto town = load_area_server_town(shared->image_path, shared->archive, admission.answer.player,
                                              admission.character, std::move(character), *shared->fonts,
                                              admission.area, admission.answer.pose);
            if (!town) return std::unexpected(std::move(town.error()));
            // get() passes no ownership, so the setup's clock has to outlive the town. The same
            // holds for the chat clock below.
            if (shared->clock) (*town)->clock = shared->clock.get();
            if (shared->chat_clock) {
                fieldui::ChatLog& log = (*town)->ui.field_ui.chat_log;
                log.clock = shared->chat_clock.get();
                // Stamps already in the log may come from another clock and cannot be compared
                // with this one. The previous draw is forgotten, and a recorded last activity is
                // set to the new clock's present time; one that was never set stays unset.
                log.previous_draw.reset();
                if (log.last_activity) log.last_activity = shared->chat_clock->monotonic_seconds();
            }
            return std::unique_ptr<WorldTown>(
                std::make_unique<DiscTown>(std::move(*town), shared->archive, admission.area));
        },
        .load_field = [shared](const FieldAdmission& admission)
            -> std::expected<std::unique_ptr<WorldField>, std::string> {
            // Fonts are not needed on this path: the request carries no UI, and adopt_town_ui can
            // install the town's afterwards.
            if (!shared->field_services) return std::unexpected(std::string("the field's services are not loaded"));
            FieldLoadRequest request;
            request.image_path = shared->image_path;
            request.archive = shared->archive;
            request.admission = area_admission_from(admission.answer.area);
            request.room = admission.answer.room;
            for (const protocol::FieldActor& actor : admission.answer.actors)
                request.enemies.push_back(enemy_update_from(actor));
            for (const protocol::FieldEntity& entity : admission.answer.entities)
                request.pickups.push_back(pickup_update_from(entity));
            request.player_id = admission.player;
            request.appearance = admission.appearance;
            request.character_identity = admission.character;
            request.loadout = admission.loadout;
            auto scene = load_field_scene(std::move(request), shared->field_services);
            if (!scene) return std::unexpected(std::move(scene.error()));
            return disc_field(std::move(*scene), shared->archive, shared->field_mode);
        },
        .resume_field = [shared](const FieldResume& resume)
            -> std::expected<std::unique_ptr<WorldField>, std::string> {
            // A resumed field is given its UI's fonts, HUD scales and chat layout directly from
            // the resume data and setup, so unlike load_field it needs both fonts and services.
            if (!shared->fonts) return std::unexpected(std::string("the front end's fonts are not loaded"));
            if (!shared->field_services) return std::unexpected(std::string("the field's services are not loaded"));
            const FieldResumeUi ui{.fonts = *shared->fonts,
                                   .hud_scales = resume.settings.hud_scales,
                                   .chat_log_layout = resume.settings.chat_log_layout};
            auto scene = resume_field_scene(shared->image_path, shared->archive, resume.retained, ui,
                                            shared->field_services);
            if (!scene) return std::unexpected(std::move(scene.error()));
            return disc_field(std::move(*scene), shared->archive, shared->field_mode);
        },
    };
}

std::unique_ptr<LocalRecords> stored_local_records(std::optional<CharacterFileStore> feeds,
                                                   std::optional<CharacterFileStore> preferences,
                                                   std::shared_ptr<const data::BundledCatalog> catalog) {
    return std::make_unique<StoredLocalRecords>(std::move(feeds), std::move(preferences), std::move(catalog));
}

}  // namespace ostwend::client
