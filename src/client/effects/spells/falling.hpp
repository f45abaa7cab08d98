#pragma once

// Falling-spell objects: one of five clumps turned about all three axes, scaled and faded with the distance
// from the eye, the fifth with six palette variants; also the fade ramp of a fading falling piece.

#include "client/effects/spells/physical_wave.hpp"

#include <optional>

namespace ostwend::client {

struct FallingAssets {
    std::array<std::vector<std::uint32_t>, 5> clumps;
    std::shared_ptr<const data::SceneResource> scene;
    std::array<std::uint32_t, 7> variants{};  // name indexes of "CLT_x037" and its suffixes c1 .. c6
};

struct FallingDraw {
    NativeVec4 position{};
    std::uint64_t clump = 0;    // 0 to 4
    std::uint64_t variant = 0;  // 0: the clump's own textures; read only for clump 4
    data::NativeVec3 rotation{};  // a, b, c about x, y, z
    NativeFloat scale;
    NativeFloat alpha;
    friend constexpr bool operator==(const FallingDraw&, const FallingDraw&) = default;
};

/// What a fading falling piece reads of the falling object it follows.
struct FallingSource {
    data::NativeVec3 position{};
    data::NativeVec3 rotation{};
    std::int16_t counter = 0;
    bool own_counter = false;  // clear: the piece takes the source's counter
};

struct FallingPiece {
    const FallingSource* source = nullptr;
    NativeFloat alpha;
    std::uint16_t counter = 0;
    bool done = false;
};

/// The five clumps and seven palette names. Messages: "missing Lathrim falling-spell asset {name}", "missing
/// Lathrim falling-spell clump", "unresolved Lathrim falling-spell model {name}".
std::expected<FallingAssets, std::string> load_falling_assets(std::shared_ptr<const data::SceneResource> scene);

void draw_falling(const FallingAssets& assets, const FallingDraw& record, const SpellFamilyFrame& frame);

/// In over 10 frames, held to 296, out over the last three: 0.0 from 300 on.
NativeFloat fade_in_hold_out_alpha(std::uint16_t t);

/// The piece's clump-2 record for this frame; none once done.
std::optional<FallingDraw> make_falling_piece_draw(FallingPiece& piece);

}  // namespace ostwend::client
