// The front end's part of a world visit: the reports and requests it sends for the town and the field, their
// steps, the player's local files, and the ways out (the release, the return to the list, the disconnect).

#include "client/frontend/frontend_mode.hpp"

#include "platform/logging.hpp"

#include <chrono>
#include <utility>

namespace ostwend::client {

namespace {

using namespace std::chrono_literals;

// The gap runs from the moment a report is sent, not from its answer, and town and field share it
// through `next_report_time`. An answer that takes longer than 80 ms delays the next report
// further, since `report_in_flight` blocks it too.
constexpr auto REPORT_INTERVAL = 80ms;
constexpr std::string_view CONNECTION_LOST = "Connection to the server was lost.";

const platform::Logger& outbox_log() {
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

/// The scene kind of the field's location for the logs: 0 surface, 1 cathedral, 2 room, 255 without a field.
unsigned location_kind(const FrontendMode& mode) {
    if (!mode.field) return 255;
    const protocol::AreaLocation location = mode.field->location();
    if (std::holds_alternative<protocol::HolyGround>(location.scene)) return 1;
    if (std::holds_alternative<protocol::Dungeon>(location.scene)) return 2;
    return 0;
}

void move_sounds(FrontendMode& mode, ClientMode& scene) {
    for (SoundRequest& request : scene.take_sound_requests()) mode.sound_requests.push_back(std::move(request));
}

/// Sends a report; on failure the visit ends in the disconnect notice.
void send_report(FrontendMode& mode, protocol::AccountRequest report) {
    // One test covers both a session already gone and a send that fails. The early return matters:
    // `disconnect_with_reason` has just cleared `report_in_flight`, and marking it again would
    // wait for an answer that cannot come.
    if (!mode.session || !mode.session->send(std::move(report))) {
        disconnect_with_reason(mode, CONNECTION_LOST);
        return;
    }
    mode.report_in_flight = true;
    mode.next_report_time = mode.services.now() + REPORT_INTERVAL;
}

// Reports and requests take turns: nothing new is taken from a scene while a report awaits its
// answer or another request is pending.
bool report_blocked(const FrontendMode& mode) { return mode.report_in_flight || mode.pending.kind != PENDING_NONE; }

}  // namespace

void send_town_outbox(FrontendMode& mode) {
    // This test comes before any `take_` call because those clear what they return; a blocked call
    // must leave the town's requests in place for a later step. At most one message goes out per
    // call: a field wish first, then a server switch, then the report. The first two do not wait
    // for the report interval.
    if (report_blocked(mode) || !mode.town) return;
    WorldTown& town = *mode.town;
    if (const auto wish = town.take_field_request()) {
        PendingRequest marker{.kind = PENDING_GENERATED_FIELD};
        // The marker keeps the wish in 14 bytes, low byte first: area in 0 to 1, value in 2 to 9,
        // word in 10 to 13. An area of 0x0102 is stored as 0x02, 0x01.
        marker.data[0] = static_cast<std::uint8_t>(wish->area);
        marker.data[1] = static_cast<std::uint8_t>(wish->area >> 8);
        for (std::size_t i = 0; i < 8; ++i) marker.data[2 + i] = static_cast<std::uint8_t>(wish->value >> (8 * i));
        for (std::size_t i = 0; i < 4; ++i) marker.data[10 + i] = static_cast<std::uint8_t>(wish->word >> (8 * i));
        // The 64-bit value is split with its low half first: 0x1111111122222222 becomes the words
        // 0x22222222 and 0x11111111, followed by `word`.
        const protocol::requests::FieldTransfer request{
            .area_server = wish->area,
            .location = {static_cast<std::uint32_t>(wish->value), static_cast<std::uint32_t>(wish->value >> 32),
                         wish->word}};
        if (!send_account_request(mode, request, marker))
            release_after_scene_failure(mode, "Generated field admission could not be started.");
        return;
    }
    if (const auto destination = town.take_server_switch()) {
        // A switch to the area the player is already in is dropped without a request; it has been
        // taken from the town, so it does not come back on the next step.
        if (*destination != town.current_area() && !request_area_server_transfer(mode, *destination))
            release_after_scene_failure(mode, "Zere Dezezu transfer could not be started.");
        return;
    }
    // The time is tested before the report is taken, because `take_report` uses up one-shot values
    // that would be lost if the report were then held back.
    if (mode.services.now() < mode.next_report_time) return;
    auto report = town.take_report();
    if (!report) return;
    // The number advances only once there is a report to carry it, so a step with nothing to say
    // leaves no gap in the sequence.
    mode.town_sequence = protocol::next_report_sequence(mode.town_sequence);
    report->sequence = mode.town_sequence;
    report->echo_a = mode.report_words[0];
    report->echo_b = mode.report_words[1];
    send_report(mode, std::move(*report));
}

void send_field_outbox(FrontendMode& mode) {
    // The same gate as the town's, but with no transfers: the field's return to a town is taken in
    // `step_field_screen`, after the scene has stepped.
    if (report_blocked(mode) || !mode.field || mode.services.now() < mode.next_report_time) return;
    auto report = mode.field->take_report();
    if (!report) return;
    mode.field_sequence = protocol::next_report_sequence(mode.field_sequence);
    report->sequence = mode.field_sequence;
    report->echo_a = mode.report_words[0];
    report->echo_b = mode.report_words[1];
    report->value_g = mode.field_report_word;
    send_report(mode, std::move(*report));
}

void release_from_town(FrontendMode& mode) {
    if (mode.pending.kind != PENDING_NONE) return;
    if (!mode.selected) {
        return_to_login(mode, "Selected character capability missing");
        return;
    }
    // A release needs the identity; without it, or when the request cannot be started, the visit
    // ends as a lost connection.
    if (!mode.identity || !request_character_release(mode, false)) disconnect_with_reason(mode, CONNECTION_LOST);
}

void release_after_scene_failure(FrontendMode& mode, std::string_view text) {
    // The held answer is dropped even when a release is already under way, so that it cannot be
    // applied later to the scene that failed.
    mode.deferred = DeferredResponse{};
    // A second failure during the release neither repeats the notice nor sends another release.
    if (mode.pending.kind == PENDING_CHARACTER_RELEASE) return;
    outbox_log().warn("client released character after scene failure (location {}): {}", location_kind(mode), text);
    mode.pending = PendingRequest{};
    post_timed_notice(mode, text);
    // The release is the preferred way out. When it cannot be started, the player goes back to the
    // list locally, unless the attempt has already led to the login screen.
    if (mode.selected && mode.identity && request_character_release(mode, true)) return;
    if (mode.screen == FrontendScreen::Login) return;  // the closed session already ended the visit
    return_to_character_select(mode, text);
}

void return_to_character_select(FrontendMode& mode, std::string_view text) {
    silence_frontend_sounds(mode.sound_requests);
    mode.pending = PendingRequest{};
    mode.selected.reset();
    mode.character_selected = false;
    // Destroys both scenes, so no pointer from `held_scene` may be used after this. The session is
    // kept, unlike in `disconnect_with_reason`.
    leave_world(mode);
    mode.admitted = false;
    mode.awaiting_root_town = false;
    mode.character_list_step = 3;
    mode.screen = FrontendScreen::CharacterSelect;
    auto& menu = mode.selector;
    // Both states stand for a choice already made in the selector. Left as they are, the menu
    // would not be back at choosing, and the old deadline would still run. Other states are kept.
    if (menu.state == fieldui::SlotState::StartChosen || menu.state == fieldui::SlotState::DeleteRequested) {
        menu.state = fieldui::SlotState::Choosing;
        menu.deadline.reset();
    }
    if (mode.resources.selector) reset_selector_scene(*mode.resources.selector);
    post_timed_notice(mode, text);
}

// Ends the session but leaves the town, the field and the screen as they are. The stored reason is
// what makes `step_town_screen` show the disconnect screen instead of the scene.
void disconnect_with_reason(FrontendMode& mode, std::string_view reason) {
    outbox_log().warn("client disconnect transition (location {}): {}", location_kind(mode), reason);
    mode.rankings.reset();
    mode.previous_session.reset();
    mode.deferred = DeferredResponse{};
    mode.pending = PendingRequest{};
    mode.report_in_flight = false;
    mode.session.reset();
    mode.disconnect_reason = std::string(reason);
}

void deliver_deferred_response(FrontendMode& mode) {
    if (!mode.deferred.response || mode.deferred.steps < 2) return;
    // The answer is moved out and the slot emptied before it is applied, so that a response
    // deferred while applying it would not be wiped afterwards.
    std::unique_ptr<protocol::AccountResponse> response = std::move(mode.deferred.response);
    mode.deferred = DeferredResponse{};
    apply_account_response(mode, std::move(*response));
}

void leave_world(FrontendMode& mode) {
    mode.town.reset();
    mode.field.reset();
    mode.deferred = DeferredResponse{};
    mode.report_in_flight = false;
    mode.report_words = {};
    mode.field_report_word = 0;
}

WorldScenePort* held_scene(FrontendMode& mode) {
    // A town that failed to load leaves the Town screen with none: a field still held is not the player's world.
    if (mode.screen == FrontendScreen::Town) return mode.town.get();
    if (mode.screen == FrontendScreen::Field) return mode.field.get();
    // On other screens a held field goes before a town. The result is not owned and may be null.
    if (mode.field) return mode.field.get();
    return mode.town.get();
}

draw::DrawList step_town_screen(FrontendMode& mode, const input::PadFrame& pad) {
    send_town_outbox(mode);
    // The send above can end the session or, after a failed transfer, remove the town, hence both
    // tests here. The notice gets an empty pad so that buttons meant for the town do not act on
    // it.
    if (mode.disconnect_reason) return show_disconnect_screen(mode, input::PadFrame{});
    if (!mode.town || !mode.town->mode()) return draw::DrawList{};
    ClientMode& scene = *mode.town->mode();
    scene.set_frame_input(pad);
    draw::DrawList list = scene.step(pad);
    move_sounds(mode, scene);
    // Read after the step, so a leave chosen in this step acts at once. The list is already a
    // value of its own and can be returned even if the town is gone.
    if (mode.town && mode.town->take_leave()) release_from_town(mode);
    return list;
}

draw::DrawList step_field_screen(FrontendMode& mode, const input::PadFrame& pad) {
    // Comes first because applying the held answer may change which field is held; the report and
    // the step then work on the current one.
    deliver_deferred_response(mode);
    send_field_outbox(mode);
    if (!mode.field) return draw::DrawList{};
    draw::DrawList list;
    if (ClientMode* scene = mode.field->mode()) {
        scene->set_frame_input(pad);
        list = scene->step(pad);
        move_sounds(mode, *scene);
    }
    if (!mode.field) return list;
    // Counts steps since the exit finished. If it is ready in step 10, the count is 1 after that
    // step and 2 after step 11, so the answer is applied at the start of step 12.
    if (mode.deferred.response && mode.field->transfer_ready() && mode.deferred.steps < 255) ++mode.deferred.steps;
    // The return waits until the last report is answered and nothing is left to report, so the
    // field's final choice goes out before the transfer. Taking it earlier would clear it.
    if (!mode.report_in_flight && !mode.field->has_pending_report()) {
        if (const auto destination = mode.field->take_return_request()) {
            if (!request_area_server_transfer(mode, *destination))
                release_after_scene_failure(mode, "Return to the Zere Dezezu could not be started.");
        }
    }
    return list;
}

void save_local_records(FrontendMode& mode) {
    WorldScenePort* held = held_scene(mode);
    ClientMode* scene = held ? held->mode() : nullptr;
    if (!scene || !mode.local_records) return;
    LocalRecords& records = *mode.local_records;
    // The revision is compared first, so the feed is exported only when a save is due. A failed
    // write is logged and play goes on; the preferences below are handled separately.
    if (const auto revision = scene->notification_feed_revision(); revision && records.feed_save_due(*revision)) {
        if (const auto feed = scene->export_notification_feed()) {
            if (auto written = records.write_feed(*feed); !written)
                outbox_log().warn("Local notification feed could not be saved: {}", written.error());
        }
    }
    if (const auto revision = scene->inventory_preferences_revision();
        revision && records.preferences_save_due(*revision)) {
        if (const auto preferences = scene->export_inventory_preferences()) {
            if (auto written = records.write_preferences(*preferences); !written)
                outbox_log().warn("Local inventory preferences could not be saved: {}", written.error());
        }
    }
}

}  // namespace ostwend::client
