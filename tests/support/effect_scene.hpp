#pragma once

// The "particle" scene container the effect suites share: one 16 x 16 sheet of four coloured quadrants, two
// palettes and EFF sprites cut from the sheet.

#include "data/effect/eff_record.hpp"
#include "data/scene/wbx_types.hpp"
#include "data/view/sprite_billboard.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::support {

/// Object ids of the sheet, its palettes and the first sprite.
inline constexpr std::uint32_t EFFECT_SCENE_SHEET = 0;
inline constexpr std::uint32_t EFFECT_SCENE_PALETTE = 1;
inline constexpr std::uint32_t EFFECT_SCENE_ALT_PALETTE = 2;
inline constexpr std::uint32_t EFFECT_SCENE_FIRST_SPRITE = 3;

struct EffSceneSprite {
    std::string name = "EFF_x008";
    std::uint16_t blend = 0;
    /// Quadrant patterns (top left, top right, bottom left), each half the sheet, at full level.
    std::vector<data::EffPattern> patterns{{0, 0, 4096}, {2048, 0, 4096}, {0, 2048, 4096}};
    std::optional<std::uint16_t> count;     // the pattern count written, when not the list's size
    std::optional<std::uint32_t> texture;   // the texture object named, the sheet's when unset
    bool record = true;                     // false: the name stands without an EFF record
    float half_size = 16.0f;                // the quad spans -half..half in both axes
};

struct EffScene {
    std::string name = "particle";
    std::vector<EffSceneSprite> sprites{EffSceneSprite{}};
    std::uint32_t sheet_palette = EFFECT_SCENE_PALETTE;  // the sheet's default palette object
    std::uint8_t sheet_flags = 0;                        // bit 4: clamped
    std::uint8_t alpha_reference = 0x40;
    std::uint8_t quadrant_alpha = 0x80;  // GS alpha of the palette colours
    std::vector<std::string> palettes;   // further palettes by name (the sheet's colours), after the sprites
    std::string sheet_name = "TEX_particle00";
};

/// The sprites and palettes the cast flash, weakness and level-up loaders read ("EFF_x003", "EFF_x047",
/// "EFF_x035", "EFF_x061", "EFF_x055" to "EFF_x059" and their "CLT_" names), without `left_out`.
EffScene cast_mark_scene(const std::string& left_out = "");

/// The whole "particle" member the cast-asset loader reads: the sheet, the sprites and palettes `sprites` and
/// `palettes` name (every name the particle preload reads, say) with those of `cast_mark_scene`, the static
/// particle models, "ANM_x305" over four plain models, and the cast models "CMP_x038", "CMP_x033", "CMP_x030"
/// and "CMP_x060" with "CLT_x003", "CLT_x033", "CLT_x030" and their variants "c1" to "c6". Every model is a
/// textured square `side` units wide in the x-y plane, centred; a variant palette shows the quadrants in reverse.
struct CastMember {
    std::vector<std::string> sprites;
    std::vector<std::string> palettes;
    std::string left_out;       // a name of any kind the member does not hold
    std::string empty_clump;    // a cast model whose clump has no nodes
    std::string shadow_node;    // a cast model whose node shows no model
    std::int16_t side = 64;
};
std::vector<std::uint8_t> cast_effect_member(const CastMember& member);

/// A container of textured squares (one per clump, one node each, over the sheet), palettes, sprites and clips
/// (each over its own squares, at (i, 0, 0) for object i), built as bytes so that every loader reads it as
/// the disc's.
struct EffectMemberClip {
    std::string name;
    std::uint32_t objects = 1;
    std::uint32_t frames = 12;
    bool loops = true;
    std::uint32_t bare = 0;  // further objects without a model
};
struct EffectMember {
    std::string name = "particle";
    std::vector<std::string> clumps;
    std::vector<std::string> palettes;
    std::vector<EffSceneSprite> sprites;
    std::vector<EffectMemberClip> clips;
    std::string empty_clump;       // a clump written without nodes
    std::string unrecorded_clump;  // a clump name written without its clump record
    std::vector<std::string> linked_clumps;  // clumps whose model carries link flags 1
    /// (clump, palette): the clump's square shows the sheet through a texture of its own under that palette, so
    /// that a palette swap of the model's palette shows.
    std::vector<std::pair<std::string, std::string>> own_palettes;
    /// Palettes written with these four colours (vertex colour words, red in the low byte) in place of the
    /// sheet's, turned by the palette's place.
    std::map<std::string, std::array<std::uint32_t, 4>> palette_colours;
    std::int16_t side = 64;
};
std::vector<std::uint8_t> effect_member(const EffectMember& member);

/// The palettes of the elements' particle pairs, each written with four shades of a colour of its own on the
/// synthetic disc (vertex colour words, red in the low byte): the pair's model is "CMP_x037" under its own
/// palette "CLT_x037" or a variant by element (water the model's own, fire "c1", thunder "c2", wood "c3", dark
/// "c4", earth "c6"), its sprites "EFF_x002" under "CLT_x002c1" (wood), "c2" (fire), "c3" (earth and thunder)
/// or "c4" (dark); water's sprites keep the sheet's own palette.
const std::map<std::string, std::array<std::uint32_t, 4>>& element_pair_palettes();

/// The "particle" member a field load reads, one member for its three loaders: every clump, palette, sprite and
/// clip of `effect_state_particle`, the cast assets of `cast_effect_member` (with the particle preload's sheets
/// and palettes, the static particle models, "ANM_x305" over four plain models), the homing member's and the
/// town's warp model "CMP_x032".
EffectMember field_particle_member();

/// Every clump, palette, sprite and clip the field effect state reads from "particle" (the spray groups and
/// copies, debris, lightning, homing, the families' models, the still, ground and cast models), sprites cut to
/// the pattern counts the state checks, "ANM_x502" and "ANM_x071"; `left_out` names one thing not written.
EffectMember effect_state_particle(const std::string& left_out = "");

/// Every member the field effect state reads: "particle" (`effect_state_particle`), "drain" with its six
/// clips, "x703" with its looping clips of 31 and 16 frames over 6 drawable and 1 bare object, and the nine
/// delayed clump members "x104" .. "x705" with their clips. `edit` sees each member before it is written; a
/// member whose name it empties is left out.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> effect_state_members(
    const std::function<void(EffectMember&)>& edit = {});

/// The "particle" member the homing cinematic loader reads: the sheet, the sprites "EFF_x005", "EFF_x000" and
/// "EFF_x006", every palette the loader finds, the 29 clumps (each one textured square `side` units wide) and the
/// six clips (each moving one square of its own). An edit leaves a name out, keeps a clump's name without its
/// clump record, or shows a clump or clip over an object without a model.
struct HomingMember {
    std::string left_out;
    std::string no_clump_record;
    std::string modelless;  // a clump or clip whose square has no model
    std::int16_t side = 64;
};
std::vector<std::uint8_t> homing_effect_member(const HomingMember& member = {});

/// The clump and clip names of the homing member, in its object order.
std::vector<std::string> homing_clump_names();
std::vector<std::string> homing_clip_names();

/// A 0x0E00 payload of the sprite.
std::vector<std::uint8_t> eff_object_payload(const EffSceneSprite& sprite, std::uint32_t id);

/// The container's bytes.
std::vector<std::uint8_t> effect_scene(const EffScene& scene = {});

/// The camera looking down the z axis, and a flat view whose world units are screen pixels with the origin on
/// the screen centre (256, 224), at depth 4 and w 8 (sort key 2).
data::CameraRotation effect_scene_camera();
data::NativeMat4 effect_scene_view();

/// The container parsed; a container that does not parse throws.
data::WbxIndex effect_scene_index(const EffScene& scene = {});

}  // namespace ostwend::support
