#pragma once

// The two clump draws every model effect ends in: the static draw, which places every node of a prepared model
// set by one world matrix, and the animated draw, which poses a scene clip and draws each posed object. Users
// differ only in their matrix, their opacity rule, their palette pairs and the text of a missing model.

#include "data/native/native_matrix.hpp"
#include "draw/draw_types.hpp"
#include "world/model/model_types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

class SpellDrawSink;

/// One effect model prepared at load time: its clump's nodes (each with a drawable model), the palette id of
/// its palette name and the ids of the names followed by "c1", "c2" and so on.
struct ClumpModelSet {
    std::vector<std::uint32_t> nodes;
    std::uint32_t base = 0;
    std::vector<std::uint32_t> variants;
    friend bool operator==(const ClumpModelSet&, const ClumpModelSet&) = default;
};

/// The pair (base, variant i - 1) for a variant index i of 1 or more, none for 0; an index past the set's
/// variants is a broken invariant.
std::optional<draw::WordPair> clump_palette_swap(const ClumpModelSet& set, std::uint64_t variant);

/// The opacity of a static user: the distance fade (fade on, visible, bit 4) from the eye to the effect with
/// the user's seen flag, times alpha natively; none when the fade hides the effect or the product is not above 0.
std::optional<data::NativeFloat> static_clump_opacity(const data::NativeVec3& eye, const data::NativeVec3& position,
                                                      bool seen, data::NativeFloat alpha);

/// Every node of the set with W, the opacity and the swap; a skinned node takes one copy of W per node, a lit
/// one the lights at W. A node without a drawable model stops the program with the user's text.
void draw_static_clump(SpellDrawSink& sink, const data::SceneResource& scene, const ClumpModelSet& set,
                       const draw::Matrix4& world, float opacity, std::optional<draw::WordPair> swap,
                       const char* missing_model);

/// How an animated user forms each object's opacity from the object's alpha and its own factor.
enum class AnimatedClumpOpacity : std::uint8_t {
    NativeCutOff,  // the native product; objects at or below 1/128 are skipped
    PlainProduct,  // the host single product, every opacity drawn
};

struct AnimatedClumpUser {
    AnimatedClumpOpacity opacity = AnimatedClumpOpacity::NativeCutOff;
    std::span<const draw::WordPair> palette;                                   // (palette, replacement)
    const std::unordered_map<std::uint32_t, std::uint32_t>* object_pairs = nullptr;  // picks the keyed items
};

/// What an animated draw left out: the first skinned object in no skin group of the scene (not drawn).
struct AnimatedClumpFaults {
    std::optional<std::uint32_t> ungrouped_skin;
};

/// The clip at the cursor posed under W, every posed object with a drawable model drawn with the clip's
/// texture offsets and its keyed items; a skinned object takes its skin group's posed matrices.
AnimatedClumpFaults draw_animated_clump(SpellDrawSink& sink, const data::SceneResource& scene,
                                        const world::ClipCursor& cursor, const draw::Matrix4& world,
                                        data::NativeFloat alpha, const AnimatedClumpUser& user);

}  // namespace ostwend::client
