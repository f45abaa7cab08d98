/*
 * Runs a field scene as a client mode and carries the shell's input, options and UI calls to it. A
 * step uses the input record stored in the scene, so set_frame_input has to come before step. The
 * other hooks go through scene_ or field_ui() and fall back to an empty result, false or no action
 * when there is nothing behind them, which is the state after release_scene. The factories at the
 * end settle the catalogue and the services before the mode is built.
 */
#include "client/field/field_mode.hpp"

#include "client/field/field_load.hpp"
#include "client/field/field_targeting.hpp"
#include "client/town/town_avatars.hpp"

#include "fieldui/state/field_ui.hpp"
#include "protocol/admission/location.hpp"

#include <fmt/format.h>

#include <utility>

namespace ostwend::client {

// The draw list is taken from the frame before the finishing phase runs, so what finish_field_step
// changes in the scene shows in the next step's list at the earliest.
draw::DrawList field_mode_step(FieldScene& scene, FieldFrameServices& services, FieldFrameScratch& scratch) {
    begin_field_step(scene);
    draw::DrawList list = update_field_frame(scene, scene.frame_input, services, scratch);
    finish_field_step(scene);
    return list;
}

// Members are initialised in the order of their declaration, so owned_scene_ already holds the
// scene when scene_ takes its pointer; the parameter itself is empty by then. own_catalog_ is
// declared before services_ and so outlives them on destruction, which matters because the
// services can point at it. A null scene gives a mode that acts as if released.
FieldMode::FieldMode(std::unique_ptr<FieldScene> scene, FieldFrameServices services,
                     std::shared_ptr<data::DiscSource> source, std::unique_ptr<const data::Catalog> own_catalog)
    : owned_scene_(std::move(scene)),
      scene_(owned_scene_.get()),
      own_catalog_(std::move(own_catalog)),
      services_(std::move(services)),
      source_(std::move(source)) {}

// owned_scene_ stays empty here, so destroying the mode leaves the scene alone and release_scene
// returns null.
FieldMode::FieldMode(FieldScene& scene, FieldFrameServices services, std::shared_ptr<data::DiscSource> source,
                     std::unique_ptr<const data::Catalog> own_catalog)
    : scene_(&scene), own_catalog_(std::move(own_catalog)), services_(std::move(services)), source_(std::move(source)) {}

// A borrowed scene is let go as well, though the result is null. After this scene() has nothing to
// refer to and must not be called; the hooks test scene_ themselves.
std::unique_ptr<FieldScene> FieldMode::release_scene() {
    scene_ = nullptr;
    return std::move(owned_scene_);
}

// The pad argument is ignored, because the frame reads the record that set_frame_input converted
// and stored in the scene.
draw::DrawList FieldMode::step(const input::PadFrame&) {
    if (!scene_) return {};
    return field_mode_step(*scene_, services_, scratch_);
}

void FieldMode::set_frame_input(const input::PadFrame& pad) {
    if (scene_) scene_->frame_input = field_frame_input(pad);
}

std::vector<SoundRequest> FieldMode::take_sound_requests() {
    if (!scene_) return {};
    // The exchange leaves an empty list behind, so a request is handed out once.
    return std::exchange(scene_->sound_requests, {});
}

std::string FieldMode::status_label() {
    if (!scene_) return "field (released)";
    return fmt::format("field {}", protocol::describe_area_location(scene_->location));
}

void FieldMode::set_visibility_options(std::uint32_t levels) {
    if (scene_) scene_->option_bytes = levels;
}

void FieldMode::apply_hud_scales(const fieldui::HudScales& scales) {
    if (scene_) field_apply_hud_scales(*scene_, scales);
}

float FieldMode::set_draw_distance(float distance) {
    // Without a scene the distance goes through hold_draw_distance, so the caller still gets a
    // value back. The shadow distance works the same way.
    return scene_ ? field_set_draw_distance(*scene_, distance) : hold_draw_distance(distance);
}

float FieldMode::set_shadow_distance(float distance) {
    return scene_ ? field_set_shadow_distance(*scene_, distance) : hold_shadow_distance(distance);
}

void FieldMode::set_distant_lod(bool on) {
    if (scene_) scene_->distant_lod = on ? 1 : 0;
}

// Null has three causes: no scene, a scene without a UI, or a UI without a state. The pointer is
// looked up afresh on each call and not stored, since releasing the scene takes the UI out of
// reach.
fieldui::FieldUi* FieldMode::field_ui() { return scene_ && scene_->ui ? scene_->ui->field_ui_state() : nullptr; }

// The field UI lays out and takes the pointer for the aspect the picture has.
void FieldMode::set_widescreen(bool wide) {
    fieldui::FieldUi* ui = field_ui();
    if (ui == nullptr) return;
    // Two fields hold the same choice and have to change together.
    ui->widescreen = wide;
    ui->wide_marker = wide ? 1 : 0;
}

void FieldMode::apply_chat_layout(const fieldui::ChatLogLayout& layout) {
    if (scene_) field_apply_chat_layout(*scene_, layout);
}

std::optional<fieldui::ChatLogLayout> FieldMode::pointer_drag(std::optional<ScreenPoint> point, bool pressed) {
    return scene_ ? field_pointer_drag(*scene_, point, pressed) : std::nullopt;
}

std::optional<fieldui::ChatLogLayout> FieldMode::pointer_move(ScreenPoint point, bool pressed) {
    return scene_ ? field_pointer_move(*scene_, point, pressed) : std::nullopt;
}

bool FieldMode::set_pointer_position(std::optional<ScreenPoint> point) {
    return scene_ && field_set_pointer_position(*scene_, point);
}

void FieldMode::mouse_wheel(float lines) {
    if (scene_) field_mouse_wheel(*scene_, lines);
}

std::optional<fieldui::ChatSnapshot> FieldMode::take_chat_snapshot() {
    return scene_ ? field_take_chat_snapshot(*scene_) : std::nullopt;
}

bool FieldMode::menu_request() { return scene_ && field_menu_request(*scene_); }

std::optional<RecordRevision> FieldMode::inventory_preferences_revision() {
    const fieldui::FieldUi* ui = field_ui();
    // A record that is not valid reports no revision, although export_inventory_preferences still
    // returns a copy of it. The identity goes along because a revision number means little without
    // the owner it counts for.
    if (ui == nullptr || !ui->inventory_preferences.valid) return std::nullopt;
    return RecordRevision{ui->inventory_preferences.identity, ui->inventory_preferences.revision};
}

std::optional<fieldui::InventoryPreferences> FieldMode::export_inventory_preferences() {
    const fieldui::FieldUi* ui = field_ui();
    if (ui == nullptr) return std::nullopt;
    return ui->inventory_preferences;
}

void FieldMode::restore_inventory_preferences(fieldui::InventoryPreferences record) {
    fieldui::FieldUi* ui = field_ui();
    if (ui == nullptr) return;
    fieldui::InventoryPreferences& held = ui->inventory_preferences;
    // While the held record is not valid, any record replaces it, even another invalid one. Once
    // it is valid, the newcomer must be valid and have the same identity: with identity 7 held, a
    // record of 8 is dropped and one of 7 is taken. Revisions are not compared, so a lower one
    // also replaces the held record.
    if (!held.valid || (record.valid && record.identity == held.identity)) held = std::move(record);
}

std::optional<RecordRevision> FieldMode::notification_feed_revision() {
    const fieldui::FieldUi* ui = field_ui();
    // The feed's test is has_identity, where the preferences use valid. The export below again
    // copies the feed without that test.
    if (ui == nullptr || !ui->notification_feed.has_identity) return std::nullopt;
    return RecordRevision{ui->notification_feed.identity, ui->notification_feed.revision};
}

std::optional<fieldui::NotificationFeed> FieldMode::export_notification_feed() {
    const fieldui::FieldUi* ui = field_ui();
    if (ui == nullptr) return std::nullopt;
    return ui->notification_feed;
}
bool FieldMode::begin_text_entry() { return scene_ && field_begin_text_entry(*scene_); }
bool FieldMode::cancel_text_entry() { return scene_ && field_cancel_text_entry(*scene_); }
bool FieldMode::text_input_active() { return scene_ && field_text_input_active(*scene_); }

void FieldMode::pointer_click(ScreenPoint point) {
    if (scene_) field_pointer_click(*scene_, point);
}

void FieldMode::insert_text(std::string_view text) {
    if (scene_) field_insert_text(*scene_, text);
}

void FieldMode::erase_text() {
    if (scene_) field_erase_text(*scene_);
}

void FieldMode::on_tab_key() {
    if (scene_) field_completion_key(*scene_);
}

bool FieldMode::on_up_key() { return scene_ && field_cycle_key(*scene_); }
bool FieldMode::submit_text() { return scene_ && field_submit_chat(*scene_); }

namespace {

// The services can point into own_catalog, so the two travel together until the mode holds both.
// own_catalog is null when the catalogue belongs to someone else.
struct FilledServices {
    FieldFrameServices services;
    std::unique_ptr<const data::Catalog> own_catalog;
};

FilledServices fill_field_services(const FieldScene* scene, std::optional<FieldFrameServices> services) {
    std::unique_ptr<const data::Catalog> own;
    const data::Catalog* catalog = services ? services->catalog : nullptr;
    // The catalogue is looked for in the given services, then in the scene's load, then in the
    // program, and the first one found wins. The scene may be null here.
    if (catalog == nullptr && scene && scene->load_services) catalog = scene->load_services->catalog;
    if (catalog == nullptr) {
        if (auto program = program_catalog()) catalog = *program;
    }
    if (catalog == nullptr) {
        // The empty catalogue lives on the heap, so its address stays the same while the owning
        // pointer moves into the result and on into the mode.
        own = std::make_unique<const data::Catalog>();
        catalog = own.get();
    }
    FieldFrameServices filled = scene_field_frame_services(*catalog);
    // The scene's own services are the base, and a given service replaces its counterpart only if
    // it is set. A caller can thus pass one hook and keep the defaults for the rest. The given
    // catalogue needs no copy, as it already chose the base.
    if (services) {
        if (services->motion) filled.motion = std::move(services->motion);
        if (services->enemy_effects) filled.enemy_effects = std::move(services->enemy_effects);
        if (services->targeting) filled.targeting = std::move(services->targeting);
        if (services->remote_dust) filled.remote_dust = std::move(services->remote_dust);
        if (services->prop_glow) filled.prop_glow = std::move(services->prop_glow);
        if (services->hooks) filled.hooks = std::move(services->hooks);
    }
    return {std::move(filled), std::move(own)};
}

}  // namespace

std::unique_ptr<FieldMode> new_field_mode(std::unique_ptr<FieldScene> scene, std::shared_ptr<data::DiscSource> source,
                                          std::optional<FieldFrameServices> services) {
    // This has to be a statement of its own before the scene is moved, because the lookup reads
    // the scene's load services.
    auto filled = fill_field_services(scene.get(), std::move(services));
    return std::make_unique<FieldMode>(std::move(scene), std::move(filled.services), std::move(source),
                                       std::move(filled.own_catalog));
}

std::unique_ptr<FieldMode> new_field_mode_over(FieldScene& scene, std::shared_ptr<data::DiscSource> source,
                                               std::optional<FieldFrameServices> services) {
    auto filled = fill_field_services(&scene, std::move(services));
    return std::make_unique<FieldMode>(scene, std::move(filled.services), std::move(source),
                                       std::move(filled.own_catalog));
}

}  // namespace ostwend::client
