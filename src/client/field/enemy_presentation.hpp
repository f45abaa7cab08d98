#pragma once

// The enemies' pass of the frame: the server moves enemies in jumps and this pass makes them glide, finds the
// dust colour of the ground under them, plays their clips with dust, hits and sounds, fades them and hands the
// posed transforms to the draw; and the tints events set on enemies and characters, advanced per due frame.

#include "client/effects/motion/breath_step.hpp"
#include "client/effects/trails/trail_fx.hpp"
#include "data/native/native_matrix.hpp"
#include "draw/draw_types.hpp"
#include "world/model/model_types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

struct FieldActors;
struct FieldEnemy;
struct FieldScene;
struct TintPair;

/// What one enemy pass reads of the frame.
struct EnemyPassView {
    bool ring = false;          // a surface field
    data::NativeVec4 origin{};  // the local character's position
    const world::GroundScene* ground = nullptr;
};

/// One enemy to draw this step.
struct PosedEnemy {
    std::size_t index = 0;  // into the enemy list
    data::NativeMat4 transform{};
    float fade = 1.0f;
    friend bool operator==(const PosedEnemy&, const PosedEnemy&) = default;
};

using EnemyClipEvent = std::pair<std::uint32_t, std::uint32_t>;  // (kind, value)

/// The effects of enemies owned by the combat and field visual effects: trails, breath, dust emitters and hits.
class EnemyPresentationEffects {
public:
    virtual ~EnemyPresentationEffects() = default;
    /// Advances the trail records and clears the breath elements' emission counts of the step.
    virtual void reset_trails_and_breath(FieldEnemy& enemy) = 0;
    /// Evaluates the clip at the transform and steps the trails with the step's clip events (with the hit words
    /// when asked); a frozen enemy's without an action, events or drawing.
    virtual void pose_trails(FieldEnemy& enemy, const data::NativeMat4& transform, bool hit_words,
                             std::span<const EnemyClipEvent> events) = 0;
    /// Updates the breath effects and emits the particles they report.
    virtual void update_breath(FieldEnemy& enemy, const data::NativeMat4& transform) = 0;
    /// Emits the particle from every dust emitter of the model matching the ground contact.
    virtual void emit_dust(const FieldEnemy& enemy, const EnemyClipEvent& event, std::uint32_t particle,
                           const data::NativeMat4& transform) = 0;
    /// The hit spark on the enemy, chosen by the hit flags.
    virtual void spawn_hit_particle(const FieldEnemy& enemy, std::uint32_t hit_flags, float extent) = 0;
    virtual void start_hit_effects(const FieldEnemy& enemy, std::uint32_t hit_flags, float extent) = 0;
};

/// The enemies' effects over a scene: hit sparks and breath puffs go to its particles, hit effects to its effect
/// state (nothing when the place has none); breath is posed on the body and stepped with the scene's ground and
/// stream. Trails and dust puffs log once that they are not built.
class FieldEnemyEffects final : public EnemyPresentationEffects {
public:
    explicit FieldEnemyEffects(FieldScene& scene);
    void reset_trails_and_breath(FieldEnemy& enemy) override;
    void pose_trails(FieldEnemy& enemy, const data::NativeMat4& transform, bool hit_words,
                     std::span<const EnemyClipEvent> events) override;
    void update_breath(FieldEnemy& enemy, const data::NativeMat4& transform) override;
    void emit_dust(const FieldEnemy& enemy, const EnemyClipEvent& event, std::uint32_t particle,
                   const data::NativeMat4& transform) override;
    void spawn_hit_particle(const FieldEnemy& enemy, std::uint32_t hit_flags, float extent) override;
    void start_hit_effects(const FieldEnemy& enemy, std::uint32_t hit_flags, float extent) override;

private:
    FieldScene& scene_;
    std::vector<BreathPuff> puffs_;
    std::vector<TrailEvent> trail_events_;
};

inline constexpr std::uint32_t ENEMY_DUST_PALE = 116;
inline constexpr std::uint32_t ENEMY_DUST_DARK = 117;
inline constexpr std::uint32_t ENEMY_HIT_VALUE = 0x8003;
inline constexpr std::uint32_t ENEMY_HIT_CUE = 159;

/// The dust particle of a ground colour class (the attribute masked with 0xF0F0F0).
std::uint32_t enemy_dust_particle(std::uint32_t attribute);

/// Steps every enemy once and fills `posed` (cleared first) with the enemies to draw, in list order; sounds and
/// hits go to the actors' cue list.
void step_field_enemies(FieldActors& actors, const EnemyPassView& view, EnemyPresentationEffects& effects,
                        std::vector<PosedEnemy>& posed);

/// One due frame of a tint: the counter moves by its step; at 1 or more the blend is on, else the tint ends.
void step_tint(TintPair& tint);
/// The tints of the enemies alive or dying and of the characters; the local character's entry only with
/// `self_tint`. Every other enemy's blend is turned off.
void step_field_tints(std::vector<FieldEnemy>& enemies, std::unordered_map<std::uint32_t, TintPair>& characters,
                      std::uint32_t local_player, bool self_tint);

/// The blend an enemy is drawn with: the black blend of a 60 percent fade when dead, else its tint when on.
std::optional<std::uint32_t> enemy_draw_blend(const FieldEnemy& enemy);

/// A posed enemy's model at its transform, clip time and fade, lit by the step's lights, in its blend (alpha in the
/// low byte, then red, green and blue) when it has one; an enemy without a model draws nothing.
void draw_field_posed_enemy(FieldScene& scene, const PosedEnemy& posed, desktop::Layers& layers,
                            const draw::Matrix4& view, std::span<const world::LightEntry> lights);

}  // namespace ostwend::client
