#pragma once

// The homing cinematic state of a field: the "particle" container's clumps, clips, palettes and sprites that the
// spell cinematics show, the cinematic world that replays them and what the queue driver keeps between frames.
// Every name the drawing reads is checked when the state is loaded, so that drawing never meets a missing one.

#include "client/effects/cinematic/cinematic_queue_types.hpp"
#include "client/effects/cinematic/gathered_groups.hpp"
#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/particles/particle_requests.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic_commands.hpp"
#include "data/effect/screen_effect.hpp"
#include "draw/draw_types.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostwend::data {
struct AnimationClip;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::client {

inline constexpr std::size_t HOMING_SPRITES = 9;
/// The sprite of visual kind 4 (EFF_x000, drawn with the subtractive blend) and of kind 12 (EFF_x006).
inline constexpr std::size_t HOMING_SPRITE_CENTRE = 2;
inline constexpr std::size_t HOMING_SPRITE_DROP = 5;

/// The tint's full-screen quad: two words (the second the corner computation's parameter) and its colour.
struct HomingScreenQuad {
    std::uint32_t first = 0;
    std::uint32_t parameter = 0;
    std::uint32_t colour = 0;
    friend constexpr bool operator==(const HomingScreenQuad&, const HomingScreenQuad&) = default;
};

struct HomingTint {
    std::int32_t hold = 0;
    std::uint32_t fade = 0;
    std::uint32_t colour = 0;
    friend constexpr bool operator==(const HomingTint&, const HomingTint&) = default;
};

/// The fixed palette swaps (base CLT object index, variant index) the drawing picks from.
struct HomingPaletteSwaps {
    std::array<draw::WordPair, 6> x031{};  // CMP_x031 by element 4, 8, 16, 32, 64, 128
    std::array<draw::WordPair, 5> x037{};  // CMP_x037 by flash code 190, 191, 194, 195, 196
    std::array<draw::WordPair, 2> x003{};  // CMP_x038 by flash code 200, 202
    friend constexpr bool operator==(const HomingPaletteSwaps&, const HomingPaletteSwaps&) = default;
};

using HomingNameMap = std::map<std::string, std::vector<std::uint32_t>, std::less<>>;
using HomingClipMap = std::map<std::string, world::ClipCursor, std::less<>>;

struct HomingCinematicFx {
    // What the driver and the combat frame keep between frames; emptied on every entrance.
    std::vector<ParticleRequest> pending;
    std::vector<data::ScreenTintEntry> screen_rects;
    std::optional<HomingScreenQuad> screen_quad;
    std::map<std::uint64_t, GatheredGroup> gathered_groups;
    data::ScreenEffect flash_channels;
    HomingTint tint;
    data::CinematicWorld world;
    std::map<CinematicGroupKey, CinematicGroup> cinematic_groups;  // the value families' parts, by kind and owner
    data::ReturnAddressStore return_store;  // what the world's programs last stored for later effects
    CinematicQueueNotes queue_notes;
    std::vector<data::CinematicCommand> queue_commands;  // the world's commands of the step, kept for storage

    // The assets, read-only after loading.
    std::shared_ptr<const data::SceneResource> scene;
    std::array<SharedEffSprite, HOMING_SPRITES> sprites;
    HomingNameMap clumps;  // clump name -> its part objects
    HomingClipMap clips;   // clip name -> a cursor at frame 0, one frame a step
    std::array<std::shared_ptr<const data::AnimationClip>, 3> shared_clips;  // ANM_x300, ANM_x502, ANM_x603
    std::unordered_map<std::uint32_t, std::uint32_t> object_pairs;
    std::map<std::uint32_t, std::vector<draw::WordPair>> element_palettes;  // element -> CLT_x048..x051 swaps
    HomingPaletteSwaps swaps;
    std::array<draw::WordPair, 7> flash_palettes{};  // CMP_x030 by flash code 161..167

    bool ungrouped_skin_noted = false;  // a skinned clip object outside every skin group was logged
    bool modelless_falling_noted = false;  // a falling piece of an element without a model was logged
};

/// The homing state over the field's "particle" member, or the first failure's message: an asset error's text,
/// "missing Lathrim {name}", "missing Lathrim {name} clump", "unresolved Lathrim {name} models", "unresolved
/// Lathrim {clip} objects", "missing Lathrim homing flash palette", "missing {name}" for the second palette
/// group, or a sprite loader's message.
std::expected<HomingCinematicFx, std::string> load_homing_cinematic_assets(const world::SceneSource& source);

/// Back to the state after loading: the driver's lists and maps emptied (the pending requests released unrun),
/// the flashes and tint cleared, a new empty world over the same clip; the assets stay.
void reset_homing_cinematics(HomingCinematicFx& state);

}  // namespace ostwend::client
