/*
 * Tests how a scene's light is read and then applied to ground and objects. Small containers are
 * built in memory, indexed and searched for the ambient colour and the named distant light of one
 * animation. The remaining tests take colours and angles directly and check the conversion to unit
 * colours, the lighting of a single vertex, ground normals on the wrapping grid, and the
 * relighting of packed object colours.
 */
#include "data/field/field_light.hpp"

#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace ostwend::data {
namespace {

using support::F;
using support::f;

// A view onto the characters without a copy, so the text must outlive it; the callers pass string
// literals.
Bytes light_text(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// One sub-record: its kind and its payload words, without the header that light_animation adds.
struct LightSub {
    std::uint16_t kind;
    std::vector<std::uint32_t> words;
};

// An animation record of object `object`: the object word, two spare words, then the sub-records.
std::vector<std::uint8_t> light_animation(std::uint32_t object, const std::vector<LightSub>& subs,
                                          std::optional<std::uint32_t> words_override = std::nullopt) {
    support::LeWriter body;
    for (const LightSub& s : subs) {
        // The header is the kind under the upper half 0xB7B7, then the payload length in words:
        // {0x0601, {0x111111}} becomes 0xB7B70601, 1, 0x111111.
        body.u32(0xB7B70000u | s.kind).u32(static_cast<std::uint32_t>(s.words.size()));
        for (std::uint32_t w : s.words) body.u32(w);
    }
    const std::vector<std::uint8_t> subs_bytes = body.take();
    support::LeWriter out;
    // The third word holds the total length of the sub-records in words, headers included, which
    // is why they are built first. The override lets a test claim more words than are present.
    out.u32(object).u32(0).u32(words_override.value_or(static_cast<std::uint32_t>(subs_bytes.size() / 4)));
    out.bytes(subs_bytes);
    return out.take();
}

struct LightScene {
    WbxIndex index;
    WbxSection section;
};

// The order of the objects sets their numbers: ANM_bg is 0, LIGHT_sun 1 and LIGHT_moon 2. The
// animations and light sub-records in the tests refer to these numbers, so a new object belongs at
// the end.
LightScene light_scene(const std::vector<std::vector<std::uint8_t>>& animations, bool frame_first = false) {
    support::WbxBuilder b;
    b.object("ANM_bg").object("LIGHT_sun").object("LIGHT_moon");
    // Placed before the animations, a frame record keeps them from being found; one of the refusal
    // cases relies on this.
    if (frame_first) b.record(WBX_KIND_FRAME, {});
    for (const auto& a : animations) b.record(WBX_KIND_ANIMATION, a);
    auto index = parse_wbx_index(b.shared());
    EXPECT_TRUE(index.has_value());
    LightScene scene{std::move(*index), {}};
    scene.section = parse_record_section(scene.index);
    return scene;
}

std::expected<FieldLight, AssetError> light_of(const LightScene& s, std::string_view anim = "ANM_bg",
                                               std::string_view light = "LIGHT_sun") {
    return extract_field_light(s.index, s.section.records, light_text(anim), light_text(light));
}

constexpr std::uint32_t LIGHT_ANGLE_X = 0x42340000;  // 45.0

TEST(FieldLight, ReadsFrameZerosAmbientAndItsDistantLight) {
    // Expected path: object 2's animation is passed over and object 0's is read. A 0x0603 payload
    // is the light's object, a flag word, three angles and the colour, so the entry naming object
    // 2 is skipped. 0xFF01 with 0 stays in frame zero and the unknown 0x0123 is stepped over.
    // 0xFF01 with 1 ends the reading, so the ambient is the last one before it, 0x00AABBCC, and
    // not 0x00DDDDDD.
    const LightScene scene = light_scene({
        light_animation(2, {{0x0601, {0x111111}}}),  // another object's animation comes first
        light_animation(0, {{0x0601, {0x00102030}},
                            {0x0603, {2, 0, 1, 2, 3, 0xFFFFFF}},  // the moon is skipped
                            {0x0603, {1, 0, LIGHT_ANGLE_X, 0, 0x3F800000, 0x00405060}},
                            {0x0601, {0x00AABBCC}},
                            {0xFF01, {0}},
                            {0x0123, {9, 9}},
                            {0xFF01, {1}},
                            {0x0601, {0x00DDDDDD}}}),
    });
    const auto light = light_of(scene);
    ASSERT_TRUE(light.has_value()) << light.error().text();
    EXPECT_EQ(light->ambient, 0x00AABBCCu);
    EXPECT_EQ(light->angles, (NativeVec3{F(LIGHT_ANGLE_X), F(0), F(0x3F800000)}));
    EXPECT_EQ(light->colour, 0x00405060u);
}

TEST(FieldLight, RefusesWhatItCannotLight) {
    // The two unsupported-light cases share the colour 0x01000000 and differ in flag 0x20, so they
    // also fix the order of the checks: the intensity is refused before the colour is looked at.
    const struct {
        const char* name;
        LightScene scene;
        const char* text;
    } cases[] = {
        {"no animation", light_scene({light_animation(2, {})}), "format: no Lathrim Anime chunk ANM_bg"},
        {"frame record first", light_scene({light_animation(0, {{0x0601, {1}}})}, true),
         "format: no Lathrim Anime chunk ANM_bg"},
        {"frame one before the ambient",
         light_scene({light_animation(0, {{0x0603, {1, 0, 0, 0, 0, 5}}, {0xFF01, {1}}, {0x0601, {7}}})}),
         "format: Lathrim animation ANM_bg has no frame-zero ambient or distant light LIGHT_sun"},
        {"intensity flag", light_scene({light_animation(0, {{0x0601, {1}}, {0x0603, {1, 0x20, 0, 0, 0, 0x01000000}}})}),
         "format: Lathrim light LIGHT_sun uses an unsupported non-one intensity"},
        {"HSV colour", light_scene({light_animation(0, {{0x0601, {1}}, {0x0603, {1, 0, 0, 0, 0, 0x01000000}}})}),
         "format: Lathrim light LIGHT_sun uses an unsupported HSV colour"},
    };
    for (const auto& c : cases) EXPECT_EQ(support::error_text(light_of(c.scene)), c.text) << c.name;

    // A word count past the container's end fails with the bounded read's text.
    const LightScene truncated = light_scene({light_animation(0, {{0x0601, {1}}}, 40)});
    EXPECT_TRUE(support::error_text(light_of(truncated)).starts_with("format: read of 4 bytes at 0x"))
        << support::error_text(light_of(truncated));
    // This light carries three of its six payload words, so reading the rest runs off the end.
    const LightScene short_light = light_scene({light_animation(0, {{0x0601, {1}}, {0x0603, {1, 0, 0}}})});
    EXPECT_TRUE(support::error_text(light_of(short_light)).starts_with("format: read of 4 bytes at 0x"));
}

TEST(FieldLight, ColourConversionsDifferInTheirLastBit) {
    // The ambient and the colour differ in their middle byte, so the zero expected at index 1
    // shows that the division form reads the ambient. The second light has a zero ambient, which
    // shows that the reciprocal form reads the colour. Index 0 is the lowest byte in both.
    const FieldLight light{.ambient = 0xFF0001, .angles = {}, .colour = 0x00FF01};
    const NativeVec3 by_division = unit_colour_by_division(light);
    const NativeVec3 by_reciprocal = unit_colour_by_reciprocal(FieldLight{.ambient = 0, .angles = {}, .colour = 0xFF0001});
    // For byte 1 the reciprocal form comes out one bit step above 1/255; merging the two
    // conversions would change results. Byte 255 gives exactly 1 in both.
    EXPECT_EQ(by_division[0].bits + 1, by_reciprocal[0].bits);  // byte 1
    EXPECT_EQ(by_division[1], F(0));
    EXPECT_EQ(by_division[2], NATIVE_ONE);
    EXPECT_EQ(by_reciprocal[2], NATIVE_ONE);
    EXPECT_EQ(by_reciprocal[1], F(0));
}

TEST(FieldLight, VertexColourClampsAndIgnoresLightFromBehind) {
    const NativeVec4 down{F(0), F(0), NATIVE_MINUS_ONE, F(0)};
    const NativeVec4 up{F(0), F(0), NATIVE_ONE, F(0)};
    // A channel is base * (ambient + colour * intensity). At full intensity that is 128 * 2 = 256,
    // clamped to 255, then 128 * 1.25 = 160 and 128 * 0.5 = 64.
    const NativeVec3 base{f(128), f(128), f(128)};
    const NativeVec3 ambient{f(1), f(0.25f), f(0)};
    const NativeVec3 colour{f(1), f(1), f(0.5f)};
    // Light along -z onto an upward normal: full intensity; 128 × 2 clamps to 255.
    EXPECT_EQ(light_vertex_colour(down, up, base, ambient, colour), (NativeVec3{f(255), f(160), f(64)}));
    // Facing away: intensity 0, so base × ambient.
    EXPECT_EQ(light_vertex_colour(up, up, base, ambient, colour), (NativeVec3{f(128), f(32), f(0)}));
    // A negative base gives +0.
    EXPECT_EQ(light_vertex_colour(down, up, {f(-1), f(1), f(1)}, ambient, colour)[0], F(0));
}

TEST(FieldLight, FlatGroundHasOneNormalAndOneColour) {
    const std::vector<NativeFloat> flat(6400, f(37.0f));
    const std::vector<NativeVec4> normals = ground_vertex_normals(flat);
    ASSERT_EQ(normals.size(), 6400u);
    // The mask drops the sign bit, so +0 and -0 are both accepted for the level components.
    EXPECT_EQ(normals[0][0].bits & NATIVE_MAGNITUDE, 0u);
    EXPECT_EQ(normals[0][1].bits & NATIVE_MAGNITUDE, 0u);
    EXPECT_NEAR(support::native_value(normals[0][2]), 1.0, 1e-6);
    // Exact equality includes the vertices on the border, whose neighbours come from the opposite
    // side.
    for (const NativeVec4& n : normals) ASSERT_EQ(n, normals[0]);
    const FieldLight light{.ambient = 0x404040, .angles = {f(30), f(10), f(0)}, .colour = 0x808080};
    const GroundColours colours = build_ground_colours(flat, light);
    ASSERT_EQ(colours.size(), 6400u);
    for (const NativeVec3& c : colours) ASSERT_EQ(c, colours[0]);
    // A short map lights its missing vertices as height 0.0.
    const std::vector<NativeFloat> none;
    EXPECT_EQ(build_ground_colours(none, light), build_ground_colours(std::vector<NativeFloat>(6400, F(0)), light));
}

TEST(FieldLight, VertexNormalsWrapOnTheTorus) {
    // A bump at vertex (5, 79) tilts vertex (5, 0), whose left neighbours are column 79, but not (5, 2).
    std::vector<NativeFloat> map(6400, F(0));
    // Vertex (i, j) is stored at i * 80 + j, so this is the last column of row 5.
    map[5 * 80 + 79] = f(500.0f);
    const std::vector<NativeVec4> normals = ground_vertex_normals(map);
    // The normal of flat ground serves as the reference for vertices that the bump must not reach.
    const NativeVec4 level = ground_vertex_normals(std::vector<NativeFloat>(6400, F(0)))[0];
    EXPECT_NE(normals[5 * 80 + 0], level);
    EXPECT_EQ(normals[5 * 80 + 2], level);
    // A bump on row 0 reaches vertex (79, j) through its sixth term, cell (0, j - 1).
    std::vector<NativeFloat> row0(6400, F(0));
    row0[0 * 80 + 10] = f(500.0f);
    const std::vector<NativeVec4> wrapped = ground_vertex_normals(row0);
    // Cell (0, j - 1) touches column 10 for j = 10 and j = 11, so both tilt. For j = 13 it spans
    // columns 12 and 13 and stays level.
    EXPECT_NE(wrapped[79 * 80 + 10], level);
    EXPECT_NE(wrapped[79 * 80 + 11], level);
    EXPECT_EQ(wrapped[79 * 80 + 13], level);
}

TEST(FieldLight, RelightKeepsAlphaAndZeroChannels) {
    const FieldLight light{.ambient = 0x808080, .angles = {f(0), f(0), f(0)}, .colour = 0x404040};
    // Normals are signed bytes; the three are a zero normal and one along each direction of z.
    const std::array<std::int8_t, 4> normals[] = {{0, 0, 0, 0}, {0, 0, 64, 9}, {0, 0, -128, 0}};
    // The top byte is alpha and differs per entry, so a mixed-up or overwritten alpha would show.
    // The second colour has two zero channels that the ambient must not lift.
    const std::uint32_t colours[] = {0xAA102030u, 0x55000080u, 0x01FFFFFFu};
    const auto lit = relight_object_colours(light, normals, colours);
    ASSERT_TRUE(lit.has_value());
    ASSERT_EQ(lit->size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ((*lit)[k] >> 24, colours[k] >> 24);
    EXPECT_EQ((*lit)[1] & 0x00FFFF00u, 0u);  // channels of 0 stay 0
    // A zero normal gives base × ambient: 128/255 of 0x30 truncates to 24.
    EXPECT_EQ((*lit)[0] & 0xFFu, 0x30u * 128 / 255);
    // Empty input is a success with an empty result, not an error.
    EXPECT_EQ(relight_object_colours(light, {}, {})->size(), 0u);
    const std::vector<std::array<std::int8_t, 4>> ten(10);
    // The counts must match, because normal k lights colour k; the message reports both numbers.
    const std::vector<std::uint32_t> nine(9);
    EXPECT_EQ(support::error_text(relight_object_colours(light, ten, nine)),
              "format: Lathrim object normal/colour count mismatch: 10 normals, 9 colours");
}

}  // namespace
}  // namespace ostwend::data
