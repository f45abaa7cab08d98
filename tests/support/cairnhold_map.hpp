#pragma once

// The synthetic homebrew map: a small container gzipped into a test release beside its lighting text, and the
// archive (holding the gate scene "chgate") that serves it the way the client's archive does.

#include "data/archive/homebrew_lighting.hpp"
#include "support/archive_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/town_scene.hpp"
#include "support/wbx_builder.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::support {

/// Objects of the map; the models are written in falling id order, every vertex grey.
enum CairnholdMapObject : std::uint32_t {
    CAIRN_ROOT = 0,
    CAIRN_GATE = 1,   // "DMY_gate" at (300, -400, 10)
    CAIRN_GRASS = 2,  // "MAT_grass"
    CAIRN_STONE = 3,  // "MAT_stone"
    CAIRN_HEDGE = 4,  // "MDL_hedge": grass, the square of side 64 (z 0 to 8) at scale 2; box as stored
    CAIRN_ROCK = 5,   // "MDL_rock2"
    CAIRN_MOON = 6,   // "MDL_moon": the square of side 100
    CAIRN_SKY = 7,    // "MDL_sky"
    CAIRN_SHORT = 8,  // "MDL_roc": shorter than the rock prefix
};

/// The container; `missing` renames one object "XXX".
WbxBuilder cairnhold_map(std::string_view missing = {});

/// Two points (4640 and 1080) and the sun (0, 3, -4); orbs (-244.6196, -3176.0192, 1561.6428) and (1, 2, 3).
inline constexpr std::string_view CAIRNHOLD_MAP_LIGHTING =
    R"({"ambient":[0.23,0.27,0.34],"sun_direction":[0,3,-4],"sun_colour":[0.19,0.23,0.29],)"
    R"("points":[{"position":[-17.75,-7622.5,3653.25],"colour":[0.78,0.4,0.14],"radius":4640},)"
    R"({"position":[1,2,3],"colour":[1,1,1],"radius":1080}],"orbs":[[-244.6196,-3176.0192,1561.6428],[1,2,3]]})";

struct CairnholdMapDisc {
    std::optional<std::vector<std::uint8_t>> container = cairnhold_map().build();  // none: not in the release
    std::optional<std::string> lighting = std::string{CAIRNHOLD_MAP_LIGHTING};
    bool gate_scene = true;
};

/// The archive over the disc's release, which `release` holds and must outlive it; null (with a test failure)
/// when it does not open. Header-only: only suites that link the data library include it.
inline std::shared_ptr<const data::Archive> cairnhold_map_archive(const std::string& dir,
                                                                  const CairnholdMapDisc& disc, TestRelease& release) {
    if (disc.container) {
        const auto stream = gzip_member("homebrew_cairnhold.wbx", *disc.container, 1);
        release.add("homebrew_cairnhold.gz", std::string(stream.begin(), stream.end()));
    }
    if (disc.lighting) release.add(std::string{data::LIGHTING_RELEASE_FILE}, *disc.lighting);
    const auto image =
        ArchiveBuilder{}.add(disc.gate_scene ? "chgate.wbx" : "other.wbx", gate_scene().build(), 1).bytes();
    auto archive = data::open_scanned_archive(source_over_bytes(dir, image), 0, image.size(), release.data());
    EXPECT_TRUE(archive.has_value()) << (archive ? std::string{} : archive.error().text());
    return archive ? *archive : nullptr;
}

/// A view along +y from the eye: GS pixel (256 + 256 x / d, 224 - 256 z / d) at w = d, the distance ahead,
/// and depth ratio `depth` / d.
inline std::array<float, 16> cairnhold_map_view(const std::array<float, 3>& eye, float depth = 16777216.0f) {
    const float f = 256.0f;
    return {f,      0.0f,   0.0f, 0.0f,  //
            256.0f, 224.0f, 0.0f, 1.0f,  //
            0.0f,   -f,     0.0f, 0.0f,  //
            -f * eye[0] - 256.0f * eye[1], -224.0f * eye[1] + f * eye[2], depth, -eye[1]};
}

}  // namespace ostwend::support
