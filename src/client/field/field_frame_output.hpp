#pragma once

// The closing stretch of the field frame: the step's pending voices, system effects and cues turned into sound
// requests, the frame camera and the layered builder, the distance culling of the draw passes, the labels the HUD
// shows, the minimap by area, the screen fade, the background colour and the overlays on top.

#include "client/field/target_labels.hpp"

#include "data/native/native_matrix.hpp"
#include "data/view/field_camera.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ostwend::fieldui {
struct FieldMarker;
}

namespace ostwend::client {

struct FieldScene;
struct FieldListener;

inline constexpr std::uint64_t AREA_SURFACE = 0;
inline constexpr std::uint64_t AREA_DUNGEON_ROOM = 1;
inline constexpr std::uint64_t AREA_DOZE_RIVERO = 2;

/// The other position brought next to `origin`: on a surface field its ground axes moved by the field ring's
/// shortest difference from `origin` (native additions), height and w kept; elsewhere the position itself. Every
/// position the frame measures, draws or hears goes through this.
data::NativeVec4 bring_near(bool surface, const data::NativeVec4& origin, const data::NativeVec4& position);
data::NativeVec4 bring_near(bool surface, const data::NativeVec4& origin, const std::array<float, 4>& position);

// ---- Sounds

inline constexpr std::int32_t SOUND_EFFECT_AT = 1;
inline constexpr std::int32_t SOUND_SYSTEM_EFFECT = 2;
inline constexpr std::int32_t SOUND_FOOD_VOICE = 7;
inline constexpr std::int32_t FOOD_VOICE_VALUE = -100;
inline constexpr std::uint8_t FIELD_CUE_END = 2;
inline constexpr std::uint8_t CUE_RELATIVE_TO_CURRENT = 1;

/// The two reference points of the step's cues: the local character's position now, and as it stood after its
/// motion, before the shared events of the step.
struct CueReferences {
    bool surface = false;
    data::NativeVec4 current{};
    data::NativeVec4 before_events{};
};

/// Moves the food voices (dropped in combat), `code_queue` and the cues up to the first end cue into
/// `sound_requests`, in that order; the three lists are left empty.
void flush_field_sounds(FieldScene& scene, const FieldListener& listener, const CueReferences& references);

// ---- Culling

struct RenderDistanceLevels {
    std::uint8_t area = 4;     // the fourth byte of the option bytes
    std::uint8_t objects = 4;  // the third
    friend bool operator==(const RenderDistanceLevels&, const RenderDistanceLevels&) = default;
};
RenderDistanceLevels render_distance_levels(std::uint32_t option_bytes);

/// The culling distance of a level: 2000, 4000, 6000 or 8000 for levels 0 to 3; none (no culling) from 4 on.
std::optional<float> render_cull_distance(std::uint8_t level);

/// Whether a point (already brought next to the origin) is drawn under the culling distance, measured in host
/// single precision on the ground axes and height.
bool within_render_distance(std::optional<float> distance, const data::NativeVec4& origin,
                            const data::NativeVec4& point);

// ---- Camera and layers

inline constexpr float FIELD_GS_OFFSET_X = 1792.0f;
inline constexpr float FIELD_GS_OFFSET_Y = 1824.0f;
inline constexpr float FIELD_FAR_DISTANCE = 1000.0f;
inline constexpr std::uint8_t FIELD_LAYER_ALPHA = 128;
inline constexpr std::array<float, 4> FIELD_SCREEN_RECT{1792.0f, 1824.0f, 2304.0f, 2272.0f};
inline constexpr float FIELD_DEPTH_NEAR = 8.0f;
inline constexpr float FIELD_DEPTH_FAR = 1048576.0f;

/// The step's view: the frame camera and the host world-to-pixel view the passes draw with.
struct FieldFrameView {
    data::CameraMatrices camera;
    draw::Matrix4 view{};
};

/// The frame camera of the active camera view (the local character's position as the ring's reference on a
/// surface field).
FieldFrameView field_frame_view(const FieldScene& scene);

/// The direction of the first directional light, else straight down.
std::array<float, 4> field_light_direction(std::span<const world::LightEntry> lights);

/// The shadow window of the frame: the world-to-screen matrix moved by the GS offset, the screen rectangle (a sixth
/// of its width wider on each side for the wide view) and the depth range.
desktop::ShadowView field_shadow_view(const data::CameraMatrices& camera, bool wide);

/// Starts the step's builder in `layers` (its storage kept): light, shadow window, far distance and alpha.
void start_field_layers(desktop::Layers& layers, const data::CameraMatrices& camera,
                        std::span<const world::LightEntry> lights, bool wide);

// ---- HUD

inline constexpr std::size_t FIELD_ENEMY_LABELS = 12;

/// An enemy's label with its distance from the local character.
struct EnemyLabelEntry {
    float distance = 0.0f;
    std::uint64_t id = 0;
    EnemyLabel label;
};

/// The labelled enemies, nearest first (f32 total order; equal distances keep the enemy list's order), at most 12.
void collect_nearest_enemy_labels(const FieldScene& scene, std::vector<EnemyLabelEntry>& out);

/// The field UI's status markers from the labelled enemies, nearest first: each enemy whose label is on screen
/// gets a gauge of its hit points at the label's place, the marked one the "ENEMY" tag instead.
void place_enemy_markers(const TargetLabelView& view, std::span<const EnemyLabelEntry> labels,
                         std::vector<fieldui::FieldMarker>& out);

/// The label the HUD shows: the current target's, else the previous target's (not current).
struct ChosenTargetLabel {
    std::int32_t kind = -1;
    std::uint32_t character = 0;
    std::uint64_t object = 0;
    bool current = false;
};
/// `has_label` tells whether a target (kind and ids) has a label; none when neither target has one.
template <class HasLabel>
std::optional<ChosenTargetLabel> choose_target_label(std::int32_t current_kind, std::uint32_t current_character,
                                                     std::uint64_t current_object, std::int32_t previous_kind,
                                                     std::uint32_t previous_character,
                                                     std::uint64_t previous_object, HasLabel&& has_label) {
    if (current_kind != -1 && has_label(current_kind, current_character, current_object))
        return ChosenTargetLabel{current_kind, current_character, current_object, true};
    if (previous_kind != -1 && has_label(previous_kind, previous_character, previous_object))
        return ChosenTargetLabel{previous_kind, previous_character, previous_object, false};
    return std::nullopt;
}

/// Puts the label into the field UI's target slot (name, whether and where it shows on screen, a non-hostile
/// kind, the object flag and the marker's blink), expanded while it is the current target's; none empties the
/// slot. A UI without a state of its own keeps nothing.
void show_field_target_label(FieldScene& scene, const std::optional<FieldTargetLabel>& label, bool current);

/// What the minimap is drawn from in this area.
enum class FieldMinimapKind : std::uint8_t { None, Surface, Room };

inline constexpr std::string_view MINIMAP_OUTSIDE_SCENE =
    "internal error: entered unreachable code: map must belong to the prepared scene";
inline constexpr std::string_view MINIMAP_ONE_CIRCLE = "one minimap circle per live Lathrim portal";
inline constexpr std::string_view MINIMAP_ROOM_MAP = "validated Lathrim room map";
inline constexpr std::string_view NUMBERS_VALIDATED = "validated Lathrim numeric event and font";

/// A surface field with its surface record draws the field minimap, a dungeon room without one the room map, a
/// Doze Rivero section without one nothing; any other combination stops the program.
FieldMinimapKind field_minimap_kind(std::uint64_t area_kind, bool surface_record);

/// A live portal's minimap cell: its ground position over 600, truncated and saturated.
std::array<std::int32_t, 2> portal_minimap_cell(const std::array<float, 4>& position);

// ---- Fade and finish

inline constexpr std::int16_t FIELD_FADE_LAYER = 254;
inline constexpr std::uint32_t FIELD_FADE_STEPS = 10;
inline constexpr std::uint32_t FIELD_BLACK = 0x80000000u;  // colour 0 with alpha 128, opaque on the GS
inline constexpr std::uint32_t DOZE_RIVERO_BACKGROUND = 0x1E1E1Eu;

/// The fade rectangle of a scene phase: from, to and the step (held to 10); none while settled.
struct FieldFade {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t step = 0;
    friend bool operator==(const FieldFade&, const FieldFade&) = default;
};
std::optional<FieldFade> field_fade(std::uint32_t scene_phase, std::uint32_t counter);
/// Pushes the phase's fade over 0, 0 to 512, 384 in layer 254.
void push_field_fade(desktop::Layers& layers, std::uint32_t scene_phase, std::uint32_t counter);

/// The clear colour of the area (R lowest): 0 on a surface field, the room's fog colour in a dungeon room,
/// 0x1E1E1E in a Doze Rivero section.
std::uint32_t field_background_colour(const FieldScene& scene);
void set_clear_colour(draw::DrawList& list, std::uint32_t colour);

/// Whether the defeat presentation's overlay shows (tag 1, steps 75..201), and the closing one's (progress 91 on).
bool defeat_overlay_shown(std::uint32_t tag, std::uint32_t steps);
bool defeat_exit_overlay_shown(std::uint8_t progress);

}  // namespace ostwend::client
