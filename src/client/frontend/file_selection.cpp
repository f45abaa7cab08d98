#include "client/frontend/file_selection.hpp"

#include "protocol/admission/appearance.hpp"
#include "data/core/invariant.hpp"
#include "world/field/field_clumps.hpp"
#include "world/model/scene_cache.hpp"
#include "data/scene/scene_resource.hpp"

#include <algorithm>

namespace ostwend::client {

namespace {

constexpr std::size_t PANEL_SLOT_WINDOW = 0;
constexpr std::size_t PANEL_DIALOG = 1;
constexpr std::size_t PANEL_CONFIRM = 2;
constexpr std::size_t PANEL_CHOICE = 3;
constexpr std::size_t PANEL_INFORMATION = 4;

constexpr float EIGHTH_TURN_DOWN = -0.3926991f;  // -pi/8
constexpr float EIGHTH_TURN_UP = 0.3926991f;
constexpr float QUARTER_TURN_DOWN = -0.7853982f;  // -pi/4
constexpr float QUARTER_TURN_UP = 0.7853982f;

constexpr std::array<std::array<float, 3>, 6> CLASS_POSITIONS{{
    {-91.0f, -115.0f, 289669.0f},
    {-89.0f, -115.0f, 289669.0f},
    {-91.0f, -115.0f, 289669.0f},
    {-105.0f, -126.0f, 289307.0f},
    {-89.0f, -115.0f, 289669.0f},
    {-96.0f, -119.0f, 289525.0f},
}};

void fade(std::uint8_t& alpha, bool shown) {
    alpha = shown ? static_cast<std::uint8_t>(std::min(alpha + 24, 128)) : static_cast<std::uint8_t>(std::max(alpha - 28, 0));
}

float class_angle(std::uint8_t cls, std::uint8_t body, std::uint8_t model) {
    switch (cls) {
        case 2: return model >= 3 ? EIGHTH_TURN_UP : EIGHTH_TURN_DOWN;
        case 3:
            if (model < 2) return EIGHTH_TURN_UP;
            if (model <= 3) return QUARTER_TURN_UP;
            return body >= 3 ? EIGHTH_TURN_UP : QUARTER_TURN_UP;
        case 4: return QUARTER_TURN_DOWN;
        default: return EIGHTH_TURN_DOWN;  // classes 0, 1 and 5
    }
}

}  // namespace

std::expected<void, std::string> build_selector_preview(SelectorScene& scene, std::uint8_t slot,
                                                        const SlotCharacter* record) {
    std::uint8_t& state = scene.preview_state[slot];
    std::optional<SlotPreview>& preview = scene.previews[slot];
    if (!record) {
        preview.reset();
        state = 0;
        return {};
    }
    if (state == 1) {
        state = 2;
        return {};
    }
    if (state == 2) {
        if (preview && preview->appearance == record->appearance) return {};
        preview.reset();
        state = 0;
        return {};
    }
    const std::array<std::uint8_t, 4>& code = record->appearance;
    if (!protocol::appearance_model_name(
            {.character_class = code[0], .colour = code[1], .variant = code[2], .model = code[3]}))
        return std::unexpected(std::string("invalid server-authoritative character appearance"));
    auto avatar = build_creation_avatar(world::archive_scene_source(scene.source), code);
    if (!avatar) return std::unexpected(std::move(avatar.error()));
    avatar->cursor.frame = 0;
    avatar->cursor.sample_frame = 0;
    avatar->cursor.step = 256;
    preview = SlotPreview{.avatar = std::move(*avatar), .appearance = code};
    state = 1;
    return {};
}

void step_preview_clip(SlotPreview& preview) {
    world::ClipCursor& cursor = preview.avatar.cursor;
    const auto& clips = preview.avatar.body.scene->clips;
    if (cursor.clip >= clips.size()) data::invariant_failure("preview clip outside the scene's clips");
    if (!world::advance_field_clip(cursor.frame, cursor.sample_frame, cursor.step, clips[cursor.clip])) return;
    // The name was found when the preview was built, from the same scene.
    const auto restart = world::find_body_clip(preview.avatar.body, preview.avatar.clip_name);
    if (!restart) data::invariant_failure("preview idle clip missing from its own scene");
    cursor = world::ClipCursor{.clip = restart->clip, .frame = 0, .sample_frame = 0, .step = 256};
}

void step_selector_fades(SelectorScene& scene, std::uint8_t mode) {
    const bool dialog = !(mode == 0 || mode == 2 || mode == 6 || mode == 7 || mode == 8);
    fade(scene.fade[PANEL_SLOT_WINDOW], true);
    fade(scene.fade[PANEL_INFORMATION], true);
    fade(scene.fade[PANEL_DIALOG], dialog);
    fade(scene.fade[PANEL_CONFIRM], dialog);
    fade(scene.fade[PANEL_CHOICE], mode == 2);
}

void update_selector_countdown(SelectorScene& scene, const fieldui::SlotMenu& menu, fieldui::SlotClock::time_point now) {
    const bool waiting = menu.state == fieldui::SlotState::DeleteCountdown && menu.deadline;
    scene.countdown = waiting ? static_cast<std::uint8_t>(fieldui::countdown_seconds(menu, now)) : 0;
}

std::optional<PreviewPlacement> preview_placement(const std::array<std::uint8_t, 4>& appearance) {
    const std::uint8_t cls = appearance[0];
    if (cls >= CLASS_POSITIONS.size()) return std::nullopt;
    return PreviewPlacement{.position = CLASS_POSITIONS[cls], .angle = class_angle(cls, appearance[2], appearance[3])};
}

}  // namespace ostwend::client
