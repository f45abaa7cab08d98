#pragma once

// The field as the shell's active mode: each step runs the scene's phases around one field frame at 29.97 steps
// a second, and the mode's hooks reach the field's player UI.

#include "client/field/field_frame.hpp"
#include "client/field/field_scene.hpp"
#include "client/shell/client_mode.hpp"

#include "data/archive/lathrim_catalog.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {
class DiscSource;
}

namespace ostwend::client {

/// One step of the field mode: the step count and the closing defeat presentation, the frame with the scene's
/// input record, then the hold-off, the exit and the scene phases.
draw::DrawList field_mode_step(FieldScene& scene, FieldFrameServices& services, FieldFrameScratch& scratch);

class FieldMode final : public ClientMode {
public:
    FieldMode(std::unique_ptr<FieldScene> scene, FieldFrameServices services, std::shared_ptr<data::DiscSource> source,
              std::unique_ptr<const data::Catalog> own_catalog);
    /// Over a scene another owner keeps (the front end's world slot), which must outlive the mode.
    FieldMode(FieldScene& scene, FieldFrameServices services, std::shared_ptr<data::DiscSource> source,
              std::unique_ptr<const data::Catalog> own_catalog);

    FieldScene& scene() { return *scene_; }
    FieldFrameServices& services() { return services_; }
    /// Hands an owned scene back (to the front end after a transfer out; none for a borrowed one); the mode steps
    /// nothing afterwards.
    std::unique_ptr<FieldScene> release_scene();

    draw::DrawList step(const input::PadFrame& pad) override;
    void set_frame_input(const input::PadFrame& pad) override;
    std::vector<SoundRequest> take_sound_requests() override;
    std::uint32_t fields_per_step() override { return FIELD_FIELDS_PER_STEP; }
    std::shared_ptr<data::DiscSource> asset_source() override { return source_; }
    std::string status_label() override;
    void set_visibility_options(std::uint32_t levels) override;
    void apply_hud_scales(const fieldui::HudScales& scales) override;
    float set_draw_distance(float distance) override;
    float set_shadow_distance(float distance) override;
    void set_distant_lod(bool on) override;
    void set_widescreen(bool wide) override;
    void apply_chat_layout(const fieldui::ChatLogLayout& layout) override;
    std::optional<fieldui::ChatLogLayout> pointer_drag(std::optional<ScreenPoint> point, bool pressed) override;
    std::optional<fieldui::ChatLogLayout> pointer_move(ScreenPoint point, bool pressed) override;
    bool set_pointer_position(std::optional<ScreenPoint> point) override;
    void mouse_wheel(float lines) override;
    std::optional<fieldui::ChatSnapshot> take_chat_snapshot() override;
    bool menu_request() override;
    // The field UI's inventory preferences and notification feed, saved by the front end and carried into the
    // town; none without a field UI.
    std::optional<RecordRevision> inventory_preferences_revision() override;
    std::optional<fieldui::InventoryPreferences> export_inventory_preferences() override;
    /// Installs a record of the UI's owner, or any record while the UI's has no owner; drops the rest.
    void restore_inventory_preferences(fieldui::InventoryPreferences record) override;
    std::optional<RecordRevision> notification_feed_revision() override;
    std::optional<fieldui::NotificationFeed> export_notification_feed() override;
    bool begin_text_entry() override;
    bool cancel_text_entry() override;
    bool text_input_active() override;
    void pointer_click(ScreenPoint point) override;
    void insert_text(std::string_view text) override;
    void erase_text() override;
    void on_tab_key() override;
    bool on_up_key() override;
    bool submit_text() override;

private:
    fieldui::FieldUi* field_ui();

    std::unique_ptr<FieldScene> owned_scene_;
    FieldScene* scene_ = nullptr;  // the owned scene or the borrowed one; null once released
    std::unique_ptr<const data::Catalog> own_catalog_;  // when neither the load nor the program has one
    FieldFrameServices services_;
    FieldFrameScratch scratch_;
    std::shared_ptr<data::DiscSource> source_;
};

/// The field mode over a loaded scene. Missing services (and all of them when none are given) are the scene's own;
/// the catalogue is the load's, else the program's, else an empty one.
std::unique_ptr<FieldMode> new_field_mode(std::unique_ptr<FieldScene> scene,
                                          std::shared_ptr<data::DiscSource> source = nullptr,
                                          std::optional<FieldFrameServices> services = std::nullopt);
/// The same over a scene the caller keeps and that outlives the mode.
std::unique_ptr<FieldMode> new_field_mode_over(FieldScene& scene, std::shared_ptr<data::DiscSource> source = nullptr,
                                               std::optional<FieldFrameServices> services = std::nullopt);

}  // namespace ostwend::client
