#pragma once

// The ANM player: one animation of a 2D scene played in 24.8 frame time, its tracks sampled, its frame
// events fired, its camera kept, and its visible instances pushed into the frame's layers. A player is a
// plain value: a copy shares the scene and copies the states and overrides.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desktop/anm_types.hpp"
#include "desktop/scene_view.hpp"

namespace ostwend::data {
struct AnimationCameraEvent;
struct ModelLink;
struct SceneResource;
struct SparsePose;
}  // namespace ostwend::data

namespace ostwend::desktop {

struct Layers;

struct AnmPlayer {
    NativeMat4 transform = data::native_identity_matrix();  // applied to every root instance
    std::optional<Camera> camera;                           // set by camera events
    std::unordered_map<std::uint32_t, bool> visibility_overrides;
    std::string_view debug_name;  // static text
    std::shared_ptr<const data::SceneResource> scene;
    std::uint32_t animation = 0;
    std::vector<InstanceState> states;  // one per instance, in instance order
    std::uint16_t speed = 256;          // 8.8 frames per advance
    NativeFloat opacity = data::NATIVE_ONE;
    std::uint32_t frame = 0;            // 24.8
    std::uint32_t evaluated_frame = 0;  // 24.8, where the tracks were sampled last
    bool changed = false;
};

/// An idle player: identity transform, speed 256, opacity 1.
AnmPlayer new_anm_player(std::string_view debug_name);

/// Selects the named animation of the scene at frame 0, nothing sampled; a name the scene lacks leaves the
/// player idle.
void select_animation(AnmPlayer& player, std::shared_ptr<const data::SceneResource> scene, std::string_view name);

/// One game step of time; true when a non-looping animation has reached its end. False when idle.
bool advance_animation(AnmPlayer& player);

/// Pushes the visible instances of the evaluated frame at layer 126 through the player's camera.
void draw_animation(AnmPlayer& player, Layers& layers);

/// The visible drawable instances of the evaluated frame; empty when idle.
std::vector<AnmDrawItem> collect_instance_draws(AnmPlayer& player);

/// The identity of the first instance with a transform whose object name is exactly `name`.
std::optional<std::uint32_t> find_instance(const AnmPlayer& player, std::string_view name);
/// The identities of the instances with a transform whose non-empty object name begins with `prefix`.
std::vector<std::uint32_t> find_instances_with_prefix(const AnmPlayer& player, std::string_view prefix);

void set_instance_visibility(AnmPlayer& player, std::uint32_t identity, bool visible);

/// transform := identity turned about Z, Y, then X by the angles (radians), then moved by the translation.
void place_player(AnmPlayer& player, const data::NativeVec3& translation, const data::NativeVec3& radians);

/// One player per name; global index g = first + position names it "lathrim-camera", "lathrim-back",
/// "lathrim-tunnel", "lathrim-wave" for 0..3 and "lathrim-rainbow" beyond; players 0 and 1 advance once.
std::vector<AnmPlayer> build_players(const std::shared_ptr<const data::SceneResource>& scene,
                                     std::span<const std::string_view> names, std::uint32_t first_index);
/// One player per (animation, debug name) pair, at most `count`, selected but not advanced.
std::vector<AnmPlayer> build_named_players(const std::shared_ptr<const data::SceneResource>& scene,
                                           std::span<const std::string_view> names,
                                           std::span<const std::string_view> debug_names, std::size_t count);

/// The models the selected animation's instances with a transform show, in instance order.
std::vector<const data::ModelLink*> collect_scroll_models(const AnmPlayer& player);

/// The texture scroll offsets of the evaluated frame, one per texture (a later controller wins).
std::vector<TextureScroll> texture_scroll_offsets(const AnmPlayer& player);

/// The local matrix an instance event sets: scale, turned about Z, Y, then X (degrees), then moved.
NativeMat4 instance_event_matrix(const data::SparsePose& event);

/// The camera of a camera key over the base camera (whose field of view flags bit 8 keeps).
Camera camera_from_key(const data::AnimationCameraEvent& key, const Camera& base);

}  // namespace ostwend::desktop
