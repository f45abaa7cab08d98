/*
 * Builds small holy ground scenes in memory, parses them into an index and checks what
 * holy_ground_hits_and_markers reads from it. One case compares the hit records and marker facings
 * of a complete scene. The others take away one thing at a time, or use bare objects, and compare
 * the error text.
 */
#include "data/effect/holy_ground_layout.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/wbx_index.hpp"

#include "support/error_text.hpp"
#include "support/holy_ground_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace ostwend::data {
namespace {

using support::f;

// The parse error is both reported and returned, because ASSERT macros need a void function and
// cannot be used here. The options alter single features of the default scene.
std::expected<HolyGroundLayout, AssetError> layout_of(const support::HolyGroundSceneOptions& options = {}) {
    const auto index = parse_wbx_index(support::holy_ground_scene(options).shared());
    EXPECT_TRUE(index.has_value()) << support::error_text(index);
    if (!index) return std::unexpected(index.error());
    return holy_ground_hits_and_markers(*index);
}

TEST(HolyGroundLayout, ReadsTheFirstHitOfEachFloorAndTheFacedMarkers) {
    const auto layout = layout_of();
    ASSERT_TRUE(layout.has_value()) << support::error_text(layout);
    // The first floor has two hit records; only the first in the parsed list counts.
    ASSERT_EQ(layout->floor_1.size(), 1u);
    // The two floors carry different word1 and object values, so swapped floors would fail here.
    EXPECT_EQ(layout->floor_1[0].word1, 0x10u);
    EXPECT_EQ(layout->floor_1[0].object, 1u);
    ASSERT_EQ(layout->floor_2.size(), 1u);
    EXPECT_EQ(layout->floor_2[0].word1, 0x20u);
    EXPECT_EQ(layout->floor_2[0].object, 2u);

    // Facings are the degrees times 0.017453292 in host single precision.
    const float to_radians = std::bit_cast<float>(0x3C8EFA35u);
    // The rows must follow the order of HOLY_GROUND_MARKER_NAMES, since the loop below uses one
    // index for both. The negative angle checks that facings keep their sign and are not brought
    // into 0 to 360 degrees.
    const HolyGroundMarker expected[3] = {
        {{f(100), f(200), f(30)}, native_word(90.0f * to_radians)},
        {{f(-50), f(0), f(0)}, native_word(180.0f * to_radians)},
        {{f(7), f(8), f(9)}, native_word(-45.0f * to_radians)},
    };
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(layout->markers[i], expected[i]) << HOLY_GROUND_MARKER_NAMES[i];
    // 90 x 0.017453292 rounds to 1.57079637, one unit above the single nearest pi / 2 - 2^-24.
    EXPECT_EQ(layout->markers[0].facing.bits, 0x3FC90FDBu);
}

// A marker name that exists but is not a dummy reports the same "not found" as an absent one. A
// dummy without a facing is found and then refused with a "format" error instead, so the two
// failures stay distinguishable.
TEST(HolyGroundLayout, RefusesMissingNamesAndUnfacedMarkers) {
    const struct {
        support::HolyGroundSceneOptions options;
        const char* text;
    } cases[] = {
        {{.missing = "HIT_se1_2fl1_1hit"}, "not found: HIT_se1_2fl1_1hit"},
        {{.missing = "HIT_se1_2fl1_2hit"}, "not found: HIT_se1_2fl1_2hit"},
        {{.missing = "DMY_marker02"}, "not found: DMY_marker02"},
        {{.missing = "DMY_marker01_2"}, "not found: DMY_marker01_2"},
        {{.marker02_dummy = false}, "not found: DMY_marker02"},
        {{.marker01_faced = false}, "format: DMY_marker01 has no facing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(support::error_text(layout_of(c.options)), c.text);
    }
}

// Both hit names exist as plain objects and the scene has no markers at all. The error names the
// first hit, which also fixes the order: the first floor's hit is reported ahead of the second
// floor's and of the markers.
TEST(HolyGroundLayout, AHitNameWithoutAMeshIsMissing) {
    support::WbxBuilder b;
    b.object("ROOT").object("HIT_se1_2fl1_1hit").object("HIT_se1_2fl1_2hit");
    const auto index = parse_wbx_index(b.shared());
    // Parsing must succeed, so that the refusal below comes from the layout lookup and not from
    // the parser.
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(support::error_text(holy_ground_hits_and_markers(*index)), "not found: HIT_se1_2fl1_1hit");
}

}  // namespace
}  // namespace ostwend::data
