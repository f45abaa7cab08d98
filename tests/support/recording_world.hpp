/*
 * Runs a front end against scripted scenes and keeps one ordered record of what it asked.
 * RecordingWorld passes its log to the town or field it prepares, and each scene passes it on to
 * its mode, so their lines interleave in call order. The loaders move the prepared scene to the
 * front end and keep a raw pointer through which the test can still reach it. Checked steps log
 * first, then fail or pass by the name the test chose. Saved character data lives apart, in maps
 * that count their reads and writes.
 */
#pragma once

// A town and a field for the front end that write each operation asked of them as a line of one shared log, and
// answer from fields the test sets: the report each gives, the requests each raises, the step that fails.
// Header-only; its users link the client library.

#include "client/field/field_snapshot_types.hpp"
#include "client/frontend/world_ports.hpp"
#include "scripted_mode.hpp"

#include <fmt/core.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::support {

using WorldLog = std::vector<std::string>;

/// The mode of a recording scene: its steps logged, its label and pacing set by the test.
class RecordingSceneMode final : public ScriptedMode {
public:
    // The name prefixes the mode's lines and its label, which tells a town's steps from a field's
    // in the shared log.
    RecordingSceneMode(std::shared_ptr<WorldLog> log, std::string name, std::uint32_t fields)
        : log_(std::move(log)), name_(std::move(name)) {
        // The this-> is needed: the parameter hides the inherited member of the same name.
        this->fields = fields;
    }
    draw::DrawList step(const input::PadFrame&) override {
        log_->push_back(name_ + " step");
        return {};
    }
    std::string status_label() override { return name_ + " label"; }
    std::optional<client::RecordRevision> notification_feed_revision() override {
        if (!feed) return std::nullopt;
        return client::RecordRevision{feed->identity, feed->revision};
    }
    // Returns a copy and the mode keeps its own, so a second export gives the same feed.
    std::optional<fieldui::NotificationFeed> export_notification_feed() override { return feed; }
    void restore_notification_feed(fieldui::NotificationFeed restored) override {
        // Logged before the move, which may leave restored.entries empty.
        log_->push_back(fmt::format("{} feed {}", name_, restored.entries.size()));
        feed = std::move(restored);
    }
    std::optional<client::RecordRevision> inventory_preferences_revision() override {
        if (!preferences) return std::nullopt;
        return client::RecordRevision{preferences->identity, preferences->revision};
    }
    std::optional<fieldui::InventoryPreferences> export_inventory_preferences() override { return preferences; }
    void restore_inventory_preferences(fieldui::InventoryPreferences restored) override {
        log_->push_back(fmt::format("{} preferences {}", name_, restored.marks.size()));
        preferences = std::move(restored);
    }
    // Kept for the test to read, with no line in the log.
    float set_draw_distance(float distance) override {
        draw_distance = distance;
        return distance;
    }
    // The pointer and text keys the front end hands on, logged; the chat carried between scenes.
    std::optional<fieldui::ChatLogLayout> pointer_drag(std::optional<client::ScreenPoint> p, bool pressed) override {
        log_->push_back(p ? fmt::format("{} drag {} {} {}", name_, p->x, p->y, pressed)
                          : fmt::format("{} drag - {}", name_, pressed));
        // A call without a point never yields a layout, even if the test set drag_answer.
        return p ? drag_answer : std::nullopt;
    }
    void pointer_click(client::ScreenPoint p) override { log_->push_back(fmt::format("{} click {} {}", name_, p.x, p.y)); }
    void mouse_wheel(float lines) override { log_->push_back(fmt::format("{} wheel {}", name_, lines)); }
    void insert_text(std::string_view text) override { log_->push_back(fmt::format("{} insert {}", name_, text)); }
    bool begin_text_entry() override {
        log_->push_back(name_ + " begin");
        return true;
    }
    // The chat is copied, not removed, so a second call returns it again.
    std::optional<fieldui::ChatSnapshot> take_chat_snapshot() override { return chat; }
    void restore_chat_snapshot(fieldui::ChatSnapshot restored) override {
        log_->push_back(fmt::format("{} chat {}", name_, restored.lines.size()));
        chat = std::move(restored);
    }
    void apply_chat_layout(const fieldui::ChatLogLayout& layout) override { chat_layout = layout; }

    std::optional<fieldui::ChatLogLayout> drag_answer;
    std::optional<fieldui::ChatSnapshot> chat;
    std::optional<fieldui::ChatLogLayout> chat_layout;
    std::optional<fieldui::NotificationFeed> feed;
    std::optional<fieldui::InventoryPreferences> preferences;
    float draw_distance = 0.0f;

private:
    std::shared_ptr<WorldLog> log_;
    std::string name_;
};

/// Which step of an acknowledgement fails, with its text; none: every step passes.
struct FailingStep {
    // The bare method name, such as "apply_town_possession", without the "town " or "field " that
    // the log line adds. A name that matches no checked step fails nothing.
    std::string step;
    std::string text;
};

// Answers from its public fields. Requests are handed out once and then cleared, while the report
// and the player id repeat on each call.
class RecordingTown final : public client::WorldTown {
public:
    // The mode gets its own share of the log, so both write to the same list, and the list lives
    // as long as either.
    explicit RecordingTown(std::shared_ptr<WorldLog> log) : log_(log), mode_(log, "town", 2) {}

    client::ClientMode* mode() override { return &mode_; }
    RecordingSceneMode& scene_mode() { return mode_; }
    std::optional<client::CarriedUiSettings> ui_settings() override { return settings; }
    void apply_ui_settings(const client::CarriedUiSettings& s) override {
        log_->push_back("town ui settings");
        settings = s;
    }
    // The exchange empties the field, so a request the test sets once is seen by one call; the
    // next gets nothing until the test sets another.
    std::optional<client::FieldWish> take_field_request() override { return std::exchange(field_request, std::nullopt); }
    std::optional<std::uint16_t> take_server_switch() override { return std::exchange(server_switch, std::nullopt); }
    std::uint16_t current_area() override { return area; }
    // A town that is not ready leaves no line, so the log shows only reports actually given.
    // Giving one does not clear ready. With no player the report carries 0.
    std::optional<protocol::requests::TownStateReport> take_report() override {
        if (!ready) return std::nullopt;
        log_->push_back("town report");
        return protocol::requests::TownStateReport{.player = player.value_or(0)};
    }
    bool take_leave() override { return std::exchange(leave, false); }
    std::optional<std::uint32_t> admitted_player() override { return player; }
    // Three outcomes: the failing text, or true or false from first_arrival. Calling start_arrival
    // does not change first_arrival; a test that wants a later snapshot to give false sets it
    // itself.
    std::expected<bool, std::string> check_town_snapshot(const protocol::responses::TownState&) override {
        if (auto failed = fails("check_town_snapshot")) return std::unexpected(*failed);
        return first_arrival;
    }
    bool arrival_marked() override { return arrived; }
    void start_arrival() override {
        log_->push_back("town start_arrival");
        arrived = true;
    }
    std::expected<void, std::string> apply_town_possession(const protocol::Holdings&) override {
        return passes("apply_town_possession");
    }
    void apply_server_outcome(const protocol::ServerOutcome&) override { log_->push_back("town apply_server_outcome"); }
    std::expected<void, std::string> check_field_warp_authority(const protocol::responses::TownState&) override {
        return passes("check_field_warp_authority");
    }

    std::optional<client::CarriedUiSettings> settings;
    std::optional<client::FieldWish> field_request;
    std::optional<std::uint16_t> server_switch;
    std::uint16_t area = 1;
    bool ready = true;
    bool leave = false;
    std::optional<std::uint32_t> player = 52;
    bool first_arrival = true;
    bool arrived = false;
    std::optional<FailingStep> failing;

private:
    // Logs before it compares, so a failing step is in the log as well. The failing entry is kept,
    // so the same step fails again until the test clears it.
    std::optional<std::string> fails(std::string_view step) {
        log_->push_back(fmt::format("town {}", step));
        if (failing && failing->step == step) return failing->text;
        return std::nullopt;
    }
    std::expected<void, std::string> passes(std::string_view step) {
        if (auto failed = fails(step)) return std::unexpected(*failed);
        return {};
    }
    std::shared_ptr<WorldLog> log_;
    RecordingSceneMode mode_;
};

// Tracks its own location, which starts where the test put it and moves only with a successful
// transfer admission. Unlike the town, it logs nothing for new UI settings.
class RecordingField final : public client::WorldField {
public:
    RecordingField(std::shared_ptr<WorldLog> log, protocol::AreaLocation where)
        : log_(log), mode_(log, "field", 1), where_(where) {}

    client::ClientMode* mode() override {
        // This check comes first, so a field with stepped false has no mode even if own_mode is
        // set.
        if (!stepped) return nullptr;
        return own_mode ? own_mode : &mode_;
    }
    RecordingSceneMode& scene_mode() { return mode_; }
    std::optional<client::CarriedUiSettings> ui_settings() override { return settings; }
    void apply_ui_settings(const client::CarriedUiSettings& s) override { settings = s; }
    protocol::AreaLocation location() override { return where_; }
    std::uint32_t player_id() override { return 52; }
    // While waiting_for_return is set there is neither a report nor a line; otherwise each call
    // reports the current location.
    std::optional<protocol::requests::FieldStateReport> take_report() override {
        if (waiting_for_return) return std::nullopt;
        log_->push_back("field report");
        return protocol::requests::FieldStateReport{.location = where_};
    }
    bool has_pending_report() override { return pending_report; }
    std::optional<std::uint16_t> take_return_request() override { return std::exchange(return_request, std::nullopt); }
    // Only logged: location() still gives the old place until an admit call for a transfer
    // succeeds.
    void begin_transfer(const protocol::AreaLocation&) override { log_->push_back("field begin_transfer"); }
    bool transfer_ready() override { return exit_finished; }
    // Ownership ends here: the town is destroyed with the parameter, so RecordingWorld::town must
    // not be used once its town was handed over. A null town is accepted and gets a line of its
    // own.
    std::expected<void, std::string> adopt_town_ui(std::unique_ptr<client::WorldTown> town) override {
        log_->push_back(town ? "field adopt_town_ui" : "field adopt_town_ui none");
        return {};
    }
    void flush_ui_queue() override { log_->push_back("field flush_ui_queue"); }
    std::expected<void, std::string> admit_surface_transfer(const client::AdmissionEntry& entry) override {
        return moved("admit_surface_transfer", entry.location);
    }
    std::expected<void, std::string> admit_cathedral_transfer(const client::AdmissionEntry& entry) override {
        return moved("admit_cathedral_transfer", entry.location);
    }
    std::expected<void, std::string> admit_room_transfer(const protocol::DungeonRoomAdmission& room) override {
        return moved("admit_room_transfer", room.location);
    }
    std::expected<void, std::string> admit_room_snapshot(const std::optional<protocol::DungeonRoomAdmission>&) override {
        return passes("admit_room_snapshot");
    }
    std::expected<void, std::string> admit_area_instance_snapshot(const protocol::responses::FieldState&) override {
        return passes("admit_area_instance_snapshot");
    }
    void attach_entrance_effects() override { log_->push_back("field attach_entrance_effects"); }
    std::expected<void, std::string> apply_spring_positions(const protocol::responses::FieldState&) override {
        return passes("apply_spring_positions");
    }
    std::expected<void, std::string> sync_field_symbols(const protocol::responses::FieldState&) override {
        return passes("sync_field_symbols");
    }
    std::expected<void, std::string> sync_field_statues(const protocol::responses::FieldState&) override {
        return passes("sync_field_statues");
    }
    std::expected<void, std::string> apply_field_world_update(const protocol::responses::FieldState&) override {
        return passes("apply_field_world_update");
    }
    void set_enemy_check(bool on) override { log_->push_back(fmt::format("field set_enemy_check {}", on)); }
    void apply_field_events(const protocol::responses::FieldState&) override {
        log_->push_back("field apply_field_events");
    }
    void sync_field_pond(const protocol::responses::FieldState&, bool has_pond_event) override {
        log_->push_back(fmt::format("field sync_field_pond {}", has_pond_event));
    }
    std::expected<void, std::string> apply_field_possession(const protocol::Holdings&) override {
        return passes("apply_field_possession");
    }
    void route_field_ui_event(const protocol::responses::FieldState&) override {
        log_->push_back("field route_field_ui_event");
    }
    void forward_field_ui_toggle(bool on) override { log_->push_back(fmt::format("field forward_field_ui_toggle {}", on)); }
    std::expected<void, std::string> admit_field_gate_out(const protocol::responses::FieldState&) override {
        return passes("admit_field_gate_out");
    }

    std::optional<client::CarriedUiSettings> settings;
    bool stepped = true;  // false: no mode, as a field whose mode factory made none
    client::ClientMode* own_mode = nullptr;  // a real field's mode in place of the recording one; the test keeps it
    bool waiting_for_return = false;
    bool pending_report = false;
    std::optional<std::uint16_t> return_request;
    bool exit_finished = false;
    std::optional<FailingStep> failing;

private:
    std::expected<void, std::string> passes(std::string_view step) {
        log_->push_back(fmt::format("field {}", step));
        if (failing && failing->step == step) return std::unexpected(failing->text);
        return {};
    }
    std::expected<void, std::string> moved(std::string_view step, const protocol::AreaLocation& to) {
        auto r = passes(step);
        // A failed step must leave the place unchanged. With failing->step "admit_room_transfer"
        // the call returns the text and location() still gives the previous area.
        if (r) where_ = to;
        return r;
    }
    std::shared_ptr<WorldLog> log_;
    RecordingSceneMode mode_;
    protocol::AreaLocation where_;
};

/// Loaders that hand out the next recording town or field the test prepared (or fail with its text), logging
/// each load.
struct RecordingWorld {
    // Shared by the scenes, and still readable here after the front end has destroyed them.
    std::shared_ptr<WorldLog> log = std::make_shared<WorldLog>();
    std::unique_ptr<RecordingTown> next_town;
    std::unique_ptr<RecordingField> next_field;
    std::optional<std::string> town_failure;
    std::optional<std::string> field_failure;
    // Not owning: valid only while the front end keeps the scene, and null before the first load.
    RecordingTown* town = nullptr;    // the last one handed out
    RecordingField* field = nullptr;  // the last one handed out

    // Replaces a town not yet loaded, which ends the life of a reference returned earlier. The new
    // reference stays good across the load, because moving a unique_ptr does not move the object
    // it owns.
    RecordingTown& prepare_town() {
        next_town = std::make_unique<RecordingTown>(log);
        return *next_town;
    }
    RecordingField& prepare_field(protocol::AreaLocation where) {
        next_field = std::make_unique<RecordingField>(log, where);
        return *next_field;
    }

    // The lambdas hold this, so the RecordingWorld must stay alive and in place for as long as the
    // loaders can be called. The log line comes before the failure check, so failed loads show up
    // too.
    client::WorldLoaders loaders() {
        return client::WorldLoaders{
            .load_town = [this](const client::TownAdmission& admission)
                -> std::expected<std::unique_ptr<client::WorldTown>, std::string> {
                log->push_back(fmt::format("load town {}", admission.area));
                // Checked before next_town is touched, so a prepared town survives the failure and
                // goes out on the first load after the test clears the text.
                if (town_failure) return std::unexpected(*town_failure);
                if (!next_town) prepare_town();
                // Taken before the move below, which leaves next_town null.
                town = next_town.get();
                return std::unique_ptr<client::WorldTown>(std::move(next_town));
            },
            .load_field = [this](const client::FieldAdmission& admission)
                -> std::expected<std::unique_ptr<client::WorldField>, std::string> {
                log->push_back(fmt::format("load field {}", admission.player));
                if (field_failure) return std::unexpected(*field_failure);
                // With nothing prepared, the field gets this fixed surface location, whatever the
                // admission says.
                if (!next_field) prepare_field(protocol::AreaLocation{protocol::Surface{}, 1});
                field = next_field.get();
                return std::unique_ptr<client::WorldField>(std::move(next_field));
            },
            .resume_field = [this](const client::FieldResume& resume)
                -> std::expected<std::unique_ptr<client::WorldField>, std::string> {
                log->push_back(fmt::format("resume field {} menu scale {}", resume.retained.record.player,
                                           resume.settings.hud_scales.menu));
                if (field_failure) return std::unexpected(*field_failure);
                // Unlike a fresh load, an unprepared field takes its location from the retained
                // record; a prepared one keeps the location the test gave it.
                if (!next_field) prepare_field(resume.retained.record.location);
                field = next_field.get();
                return std::unique_ptr<client::WorldField>(std::move(next_field));
            },
        };
    }
};

/// The per-character files as maps by owner, with the reads and writes counted.
class MemoryLocalRecords final : public client::LocalRecords {
public:
    // The outer expected tells a failed read from a character with no record: the first is an
    // error, the second a success holding nothing.
    std::expected<std::optional<fieldui::NotificationFeed>, std::string> read_feed(
        const fieldui::CharacterIdentity& identity) override {
        // Counted before the failure check, so failed reads are included.
        ++feed_reads;
        if (read_failure) return std::unexpected(*read_failure);
        const auto it = feeds.find(identity);
        if (it == feeds.end()) return std::nullopt;
        return it->second;
    }
    std::expected<std::optional<fieldui::InventoryPreferences>, std::string> read_preferences(
        const fieldui::CharacterIdentity& identity) override {
        ++preference_reads;
        if (read_failure) return std::unexpected(*read_failure);
        const auto it = preferences.find(identity);
        if (it == preferences.end()) return std::nullopt;
        return it->second;
    }
    // Due when nothing is stored for the owner or the stored revision differs. It tests for
    // inequality, not for newer: with 3 stored, both 2 and 4 are due and 3 is not. Asking does not
    // count as a read.
    bool feed_save_due(const client::RecordRevision& revision) override {
        const auto it = feeds.find(revision.first);
        return it == feeds.end() || it->second.revision != revision.second;
    }
    bool preferences_save_due(const client::RecordRevision& revision) override {
        const auto it = preferences.find(revision.first);
        return it == preferences.end() || it->second.revision != revision.second;
    }
    // Replaces the owner's whole record, so the same revision is no longer due afterwards. Setting
    // read_failure has no effect on writes.
    std::expected<void, std::string> write_feed(const fieldui::NotificationFeed& feed) override {
        ++feed_writes;
        feeds[feed.identity] = feed;
        return {};
    }
    std::expected<void, std::string> write_preferences(const fieldui::InventoryPreferences& p) override {
        ++preference_writes;
        preferences[p.identity] = p;
        return {};
    }

    std::map<fieldui::CharacterIdentity, fieldui::NotificationFeed> feeds;
    std::map<fieldui::CharacterIdentity, fieldui::InventoryPreferences> preferences;
    // Makes both kinds of read fail until cleared; the maps keep their contents.
    std::optional<std::string> read_failure;
    int feed_reads = 0, preference_reads = 0, feed_writes = 0, preference_writes = 0;
};

}  // namespace ostwend::support
