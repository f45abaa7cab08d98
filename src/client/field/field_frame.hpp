#pragma once

// One step of the field mode: the local character, the target, the enemies, the other players, the field
// objects, food, statues, symbols and pond, the effects, the camera and the field UI advanced once, the server's
// shared events played at their own frame rate, and the step's draw list built. The frame keeps no values of its
// own between steps; its scratch lists keep only their storage.

#include "client/field/enemy_presentation.hpp"
#include "client/field/field_bridge_types.hpp"
#include "client/field/field_event_types.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_object_presentation.hpp"
#include "client/field/local_character.hpp"
#include "client/field/remote_players.hpp"

#include "data/native/native_matrix.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "input/pad_types.hpp"
#include "protocol/admission/field_events.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::client {

class TargetingUi;
struct FieldScene;
struct FieldScreenFlash;
struct FoodPickup;
struct FieldPond;

inline constexpr std::string_view PORTAL_SOUND_NEGATIVE = "Lathrim portal sound IDs are non-negative";
inline constexpr std::string_view DEFEAT_EXP_VALIDATED = "validated defeat EXP";
inline constexpr std::string_view ROOM_ENVIRONMENT_PREPARED = "prepared offline room environment";

/// One command of a food pickup's step: 0 a voice byte, 1 cue 164, 2 cue 179, 3 cue 77 with particle 94.
struct FoodCommand {
    std::uint8_t op = 0;
    std::uint8_t value = 0;
    friend bool operator==(const FoodCommand&, const FoodCommand&) = default;
};

inline constexpr std::uint32_t FOOD_CUE_PICKED = 164;
inline constexpr std::uint32_t FOOD_CUE_EATEN = 179;
inline constexpr std::uint32_t FOOD_CUE_BURST = 77;
inline constexpr std::uint32_t FOOD_PARTICLE = 94;
inline constexpr std::uint32_t WEATHER_FLASH_SOUND = 235;

/// What the surface weather reports for one frame.
struct WeatherFlash {
    bool flash = false;
    bool sound = false;
};

/// Starts the flash in the first free slot: 0, 0 to 512, 384, 0x80FFFFFF to 0x00FFFFFF, state 3, length 10.
/// False when all four are busy.
bool start_screen_flash(std::span<FieldScreenFlash> flashes);

/// A point light an actor or effect carries, with its owner's key and its order byte.
struct KeyedLight {
    std::uint64_t key = 0;
    std::uint8_t order = 0;
    world::LightEntry light;
};
/// Sorts by the order byte, then by key.
void sort_keyed_lights(std::vector<KeyedLight>& lights);

inline constexpr std::uint8_t ACTOR_CHARACTER = 0;
inline constexpr std::uint8_t ACTOR_ENEMY = 1;

/// An actor as the effects see it: a character by its 32-bit id or an enemy by its 64-bit id.
struct FrameActor {
    std::uint8_t kind = ACTOR_CHARACTER;
    std::uint64_t id = 0;
    data::NativeVec4 position{};
    float height = 0.0f;
    std::uint8_t effect = 255;  // the lasting effect byte, 255 none
    friend bool operator==(const FrameActor&, const FrameActor&) = default;
};

/// Characters before enemies, each group by ascending id.
void sort_frame_actors(std::vector<FrameActor>& actors);

/// What the combat effect frame of one due frame receives besides the scene.
struct CombatFrameInput {
    std::span<const SharedFieldEvent> cinematic;
    data::NativeVec4 eye{};
    std::span<const FrameActor> positions;
    std::span<const FrameActor> anchors;
};

/// The world draw passes, in the frame's order.
enum class FieldDrawPass : std::uint8_t {
    Rings,
    Area,  // the surface field's scene; rooms and Doze Rivero sections are drawn by the frame
    SymbolSprites,
    EnemyTrails,
    Weather,
    Portals,
    FoodPickups,
    SymbolModels,
    StatueModels,
    Pond,
    Bodies,
    TransferEffect,
    SpellEffects,
    Particles,
    HomingCinematics,
};

/// The HUD passes, in the frame's order.
enum class FieldHudPass : std::uint8_t { Party, NamePlates, Numbers, ActorMarks, CinematicOverlay, Bubbles, FieldUi };

/// The field's steps whose subsystems the field only calls (the field visual effects, the combat effects, the
/// HUD): each operation is one step of the frame, handed the scene so that it draws from `rng_state` in place.
class FieldFrameHooks {
public:
    virtual ~FieldFrameHooks() = default;
    /// The field UI's stick-idle flag, pending selection and hover latch for the step.
    virtual void set_walking_state(FieldScene& scene, bool walking, std::uint8_t raw_power) = 0;
    virtual void step_food_pickup(FieldScene& scene, FoodPickup& pickup, std::span<const data::NativeVec4> actors,
                                  std::vector<FoodCommand>& commands) = 0;
    virtual void spawn_food_particle(FieldScene& scene, std::uint32_t particle, const data::NativeVec4& at) = 0;
    /// Appends the pond's codes to `codes`.
    virtual void update_pond_particles(FieldScene& scene, FieldPond& pond, std::vector<std::uint32_t>& codes) = 0;
    virtual void step_field_rings(FieldScene& scene) = 0;
    virtual void gather_actor_lights(const FieldScene& scene, std::vector<KeyedLight>& lights) = 0;
    virtual void local_running_dust(FieldScene& scene, std::uint32_t ground_contacts) = 0;
    virtual void sync_actor_effects(FieldScene& scene, std::span<const FrameActor> actors) = 0;
    virtual WeatherFlash check_weather_flash(FieldScene& scene) = 0;
    /// The decoded events of one due frame as the shared handler takes them.
    virtual void map_shared_events(std::span<const protocol::FieldEvent> events,
                                   std::vector<SharedFieldEvent>& out) = 0;
    /// Steps the statues (their cues go to the cue list).
    virtual void update_statues(FieldScene& scene, bool ring) = 0;
    virtual void step_symbols(FieldScene& scene, std::span<const data::NativeVec4> actor_points) = 0;
    virtual void refresh_collision_answers(FieldScene& scene) = 0;
    virtual void combat_effect_frame(FieldScene& scene, const CombatFrameInput& input) = 0;
    /// Runs the defeat presentation to the frame; the experience the defeat costs when it has just begun.
    virtual std::optional<std::int64_t> defeat_experience(FieldScene& scene, std::uint64_t frame) = 0;
    virtual void draw_world_pass(FieldScene& scene, FieldDrawPass pass, desktop::Layers& layers,
                                 const FieldFrameView& view, std::span<const world::LightEntry> lights) = 0;
    /// One posed enemy inside the culling distance, with its blend.
    virtual void draw_posed_enemy(FieldScene& scene, const PosedEnemy& posed, desktop::Layers& layers,
                                  const FieldFrameView& view, std::span<const world::LightEntry> lights) = 0;
    /// The label the HUD shows (none clears the UI's label slot), and whether it is the current target's.
    virtual void show_target_label(FieldScene& scene, const std::optional<FieldTargetLabel>& label,
                                   bool current) = 0;
    virtual void show_enemy_labels(FieldScene& scene, std::span<const EnemyLabelEntry> labels) = 0;
    virtual void draw_hud_pass(FieldScene& scene, FieldHudPass pass, desktop::Layers& layers,
                               const FieldFrameView& view) = 0;
    virtual void draw_minimap(FieldScene& scene, FieldMinimapKind kind, desktop::Layers& layers) = 0;
    /// Appends the overlays of the defeat presentation and of its closing part.
    virtual void push_overlays(FieldScene& scene, bool defeat, bool defeat_exit, draw::DrawList& list) = 0;
};
/// The field's own hooks over the scene's subsystems.
std::unique_ptr<FieldFrameHooks> field_frame_hooks();

/// The services one frame step calls. Every member but `enemy_effects`, `targeting` and `remote_dust` is required;
/// `scene_field_frame_services` fills the others.
struct FieldFrameServices {
    const data::Catalog* catalog = nullptr;
    std::shared_ptr<LocalMotionDriver> motion;
    std::shared_ptr<EnemyPresentationEffects> enemy_effects;  // none: the scene's own (`FieldEnemyEffects`)
    std::shared_ptr<TargetingUi> targeting;  // none: the scene's own (`SceneTargetingUi`)
    std::shared_ptr<RemoteRunningDust> remote_dust;  // none: the scene's own (`FieldRemoteRunningDust`)
    std::shared_ptr<PropGlow> prop_glow;
    std::shared_ptr<FieldFrameHooks> hooks;
};

/// The scene's own services (the field motion driver, the ground prop glow and the field's hooks) over the given
/// catalogue, which must outlive them.
FieldFrameServices scene_field_frame_services(const data::Catalog& catalog);

/// The step-local lists of the frame, cleared every step and kept only for their storage.
struct FieldFrameScratch {
    LocalStepResult local;
    std::vector<PosedEnemy> posed;
    std::vector<RemoteDrawEntry> bodies;
    std::vector<FieldObjectDraw> objects;
    std::vector<FoodCommand> food;
    std::vector<data::NativeVec4> points;
    std::vector<KeyedLight> keyed_lights;
    std::vector<world::LightEntry> lights;
    world::LightRig body_lights;  // the step's lights as the bodies take them
    std::vector<FrameActor> effect_actors;
    std::vector<FrameActor> anchors;
    std::vector<FrameActor> positions;
    std::vector<std::vector<protocol::FieldEvent>> due_frames;
    std::vector<SharedFieldEvent> mapped;
    std::vector<SharedFieldEvent> cinematic;
    std::vector<EnemyLabelEntry> labels;
    std::vector<LabelAnchorSource> label_anchors;
    std::optional<FieldTargetLabel> target_label;
    desktop::Layers layers;
    draw::DrawList spare_list;  // a drawn list handed back, built into next step
};

/// The 40-byte input record of a pad frame: the four button words, the two stick words, two pressure words, then
/// the last block whose sixth byte is the stick's power and seventh the second stick's.
std::array<std::uint8_t, 40> field_frame_input(const input::PadFrame& pad);

/// Offsets into the input record.
inline constexpr std::size_t INPUT_STICK_DIRECTION = 16;
inline constexpr std::size_t INPUT_SECOND_STICK = 20;
inline constexpr std::size_t INPUT_MASKED_WORD = 28;
inline constexpr std::size_t INPUT_RAW_POWER = 37;
inline constexpr std::size_t INPUT_SECOND_ANALOG = 38;
inline constexpr std::uint8_t STICK_PUSHED = 64;

/// Step 5's permission: whether context input is allowed this step.
bool context_input_allowed(const FieldScene& scene);

/// The input the rest of the step sees after the context (step 12).
std::array<std::uint8_t, 40> filter_field_input(const std::array<std::uint8_t, 40>& seen, const InputCapture& capture);

/// Runs the frame's step on the scene with `input` and returns the step's list.
draw::DrawList update_field_frame(FieldScene& scene, const std::array<std::uint8_t, 40>& input,
                                  FieldFrameServices& services, FieldFrameScratch& scratch);

}  // namespace ostwend::client
