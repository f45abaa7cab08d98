/*
 * Checks that light sub-records of an animation record decode into channels and sample to exact
 * native float words. Light payloads are built with AnimationBody, stripped to raw bytes by
 * payload_of, decoded by decode_light_channel through decode_test_light, and then sampled at a
 * time counted in 256ths of a frame. Damaged payloads are checked by their full error text. The
 * scene test runs the same path one level up, from a whole animation record in a parsed index. The
 * last two tests cover the four-channel sampler and the rectangle projection, which need no
 * payload.
 */
#include "data/scene/animation_lighting.hpp"

#include "data/scene/animation_curve.hpp"
#include "data/scene/light_channels.hpp"
#include "data/native/native_angle.hpp"
#include "data/scene/scene_lighting.hpp"
#include "data/scene/wbx_index.hpp"

#include "support/animation_builder.hpp"
#include "support/wbx_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ostwend::data {
namespace {

using support::AnimationBody;
using support::ChannelWords;
using support::f32_bits;

using support::f;

// Bit offsets of the channels' three-bit modes, so neighbouring channels are 3 apart. Extra n sits
// at EXTRA0 + 3 * n, which is why the tests below write EXTRA0 + 3, + 6 and + 9.
constexpr unsigned POSITION = 0, ROTATION = 3, COLOUR = 6, INTENSITY = 9, EXTRA0 = 12;

std::vector<std::uint8_t> payload_of(const AnimationBody& body) {
    // The body holds one sub-record; its payload follows the kind and count words.
    std::vector<std::uint8_t> out;
    // Bytes go out lowest first: the word 0x000000FF becomes FF 00 00 00.
    for (std::size_t i = 2; i < body.words().size(); ++i)
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(body.words()[i] >> (8 * b)));
    return out;
}

// The kind is passed twice because payload_of drops it: once to build the sub-record and once to
// tell the decoder which channels to expect. The closing 4 is the bound on object numbers, so
// object 1 passes and object 4 is refused. With the default of 20 frames, a colour curve's spans
// add up to 20 * 256 = 5120.
std::expected<LightChannel, AssetError> decode_test_light(std::uint16_t kind, const std::vector<std::pair<unsigned, ChannelWords>>& channels,
                                               std::uint32_t frames = 20, std::uint32_t object = 1) {
    const auto payload = payload_of(AnimationBody{}.light(kind, object, channels));
    return decode_light_channel(kind, payload, frames, 4);
}

TEST(LightColour, WorkedValues) {
    // In an RGB word red is the lowest byte and blue the third. The HSV words have bit 24 set and
    // hold hue, saturation and value in the same three bytes, so 0x01FF0000 is hue 0, saturation
    // 0, value 255: white. A scale of 255 makes scale / 255 equal to 1, which leaves the byte
    // values unscaled. "red scaled" builds its expected value with the native operations in the
    // order divide, then multiply, because a literal 2.0 might differ in the last bit.
    const struct {
        const char* name;
        std::uint32_t word;
        NativeFloat scale;
        NativeVec3 want;
    } cases[] = {
        {"red", 0x000000FF, f(1.0f), {f(1.0f), f(0.0f), f(0.0f)}},
        {"red scaled", 0x000000FF, f(2.0f), {native_mul(f(255), native_div(f(2.0f), f(255))), f(0.0f), f(0.0f)}},
        {"grey of a zero scale", 0x00808080, f(0.0f), {f(0.0f), f(0.0f), f(0.0f)}},
        {"HSV white", 0x01FF0000, f(255.0f), {f(255), f(255), f(255)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(light_colour(c.word, c.scale), c.want);
    }
    // HSV sectors: a full saturation, full value hue of 128 (sector 3, f = 0) gives (p, q, V) = (0, 1, 1) scaled.
    const NativeVec3 cyan = light_colour(0xFFFFFF80u | 0x01000000u, f(255.0f));
    EXPECT_EQ(cyan[2], f(255));
    // The mask drops the sign bit, so either zero is accepted for p.
    EXPECT_EQ(cyan[0].bits & 0x7FFFFFFFu, 0u);
    EXPECT_EQ(rgb_word_to_colour(0x00FF00FF), (NativeVec3{f(1.0f), f(0.0f), f(1.0f)}));
}

// Each kind fixes which channels are read and the light type: 0x0603 gives type 1 and 0x0609 gives
// type 4.
TEST(LightChannel, KindsReadTheirChannels) {
    // 0x0603 stores no position: its first channel is the rotation, from mode bits 3 to 5.
    const auto directional = decode_test_light(0x0603, {{ROTATION, support::constant_vec3(0, 0, 90)}, {COLOUR, {1, {0x00FFFFFF}}},
                                             {INTENSITY, support::constant_scalar(2.0f)}});
    ASSERT_TRUE(directional.has_value()) << directional.error().text();
    EXPECT_EQ(directional->light_type, 1u);
    EXPECT_EQ(directional->position.kind, CurveKind::Absent);
    EXPECT_EQ(directional->rotation.kind, RotationKind::Constant);
    const LightSample d = sample_light_channel(*directional, 0);
    EXPECT_EQ(d.intensity, f(2.0f));
    EXPECT_EQ(d.colour, (NativeVec3{f(1.0f), f(1.0f), f(1.0f)}));
    // With no position channel, row 3 keeps the identity's translation of zero.
    EXPECT_EQ(d.matrix[3], (NativeVec4{f(0), f(0), f(0), f(1)}));

    // 0x0609: position, colour, intensity and two extras; identity rotation with the position in row 3.
    const auto point = decode_test_light(0x0609, {{POSITION, support::constant_vec3(1, 2, 3)}, {COLOUR, {1, {0xFF}}}, {INTENSITY, {}},
                                       {EXTRA0, support::constant_scalar(5)}, {EXTRA0 + 3, support::constant_scalar(6)}});
    ASSERT_TRUE(point.has_value()) << point.error().text();
    // Every stored channel here is constant, so the time of 100 has no effect on the result.
    const LightSample p = sample_light_channel(*point, 100);
    EXPECT_EQ(p.light_type, 4u);
    NativeMat4 want = native_identity_matrix();
    want[3] = {f(1), f(2), f(3), f(1)};
    EXPECT_EQ(p.matrix, want);
    EXPECT_EQ(p.intensity, f(1.0f));
    // The kind stores two extras; the remaining two slots read as zero.
    EXPECT_EQ(p.extras, (std::array<NativeFloat, 4>{f(5), f(6), f(0), f(0)}));

    // 0x0607: extras 2 and 3 become half their angle in radians.
    const auto spot = decode_test_light(0x0607, {{POSITION, {}}, {ROTATION, {}}, {COLOUR, {1, {0}}}, {INTENSITY, {}},
                                      {EXTRA0, support::constant_scalar(90)}, {EXTRA0 + 3, support::constant_scalar(90)},
                                      {EXTRA0 + 6, support::constant_scalar(90)}, {EXTRA0 + 9, support::constant_scalar(0)}});
    ASSERT_TRUE(spot.has_value()) << spot.error().text();
    const LightSample s = sample_light_channel(*spot, 0);
    const NativeFloat right = native_degrees_to_radians3({f(90), f(0), f(0)})[0];
    EXPECT_EQ(s.extras[0], f(90));
    // Taking 0x00800000 from the word lowers the exponent by one, which halves a normal float
    // exactly. This gives the expected bits without another native operation that could round.
    // Extra 0 was also stored as 90 and stays in degrees.
    EXPECT_EQ(s.extras[2].bits, right.bits - 0x00800000u);  // about π/4
    EXPECT_EQ(s.extras[3], f(0.0f));
}

TEST(LightChannel, ColourSpans) {
    // Keys at frames 0 and 10 of 20 give two spans of 10 * 256 = 2560: the blend from red to
    // green, then a hold of the last colour to the end.
    const auto light = decode_test_light(0x0603, {{COLOUR, support::keyed_words({{0, 0x000000FF}, {10, 0x0000FF00}})}});
    ASSERT_TRUE(light.has_value()) << light.error().text();
    EXPECT_EQ(light->colour_spans, (std::vector<ColourSpan>{{2560, 0xFF, 0xFF00}, {2560, 0xFF00, 0xFF00}}));
    // At time 1280 the first span is half done, so red and green each weigh 0.5. The expected
    // value is the same byte * (scale / 255) that light_colour gives, and not a plain 0.5, so that
    // the bits match.
    const NativeFloat half_of_255 = native_mul(f(255), native_div(f(0.5f), f(255)));
    EXPECT_EQ(sample_light_channel(*light, 1280).colour, (NativeVec3{half_of_255, half_of_255, f(0)}));
    // At exactly a span's length that span is used with s = 1.0.
    EXPECT_EQ(sample_light_channel(*light, 2560).colour, (NativeVec3{f(0), f(1), f(0)}));

    const auto late = decode_test_light(0x0603, {{COLOUR, support::keyed_words({{4, 0x10}, {6, 0x20}})}});
    ASSERT_TRUE(late.has_value());
    // A first key after frame 0 adds an opening hold: 4 * 256 = 1024 at 0x10, then 2 * 256 = 512
    // for the blend, then (20 - 6) * 256 = 3584 at 0x20. The three sum to 5120.
    EXPECT_EQ(late->colour_spans, (std::vector<ColourSpan>{{1024, 0x10, 0x10}, {512, 0x10, 0x20}, {3584, 0x20, 0x20}}));
}

TEST(LightChannel, RefusesDamagedSubRecords) {
    // Takes raw bytes, so payloads can be cut at points the builder would not produce.
    const auto text = [](std::uint16_t kind, std::vector<std::uint8_t> payload) {
        const auto out = decode_light_channel(kind, payload, 20, 4);
        return out.has_value() ? std::string{"ok"} : out.error().text();
    };
    EXPECT_EQ(text(0x0603, {1, 0}), "format: Lathrim animation source: truncated record payload");
    // Object 4 equals the bound and is refused. The next case has the same length with a valid
    // object and reports truncation instead, so the object is checked before anything after it is
    // read.
    EXPECT_EQ(text(0x0603, {4, 0, 0, 0}), "format: Lathrim animation source: object outside source directory");
    EXPECT_EQ(text(0x0603, {1, 0, 0, 0}), "format: Lathrim animation source: truncated record payload");
    const auto no_colour = decode_test_light(0x0603, {});
    ASSERT_FALSE(no_colour.has_value());
    EXPECT_EQ(no_colour.error().text(),
              "format: Lathrim scene lighting: colour requires caller scratch; no implicit colour fallback");
    // Starts from a payload that would decode and adds one word, so the leftover is the sole
    // reason for the refusal.
    auto extra_word = payload_of(AnimationBody{}.light(0x0603, 1, {{COLOUR, {1, {0}}}}));
    extra_word.insert(extra_word.end(), {0, 0, 0, 0});
    EXPECT_EQ(text(0x0603, extra_word), "format: Lathrim animation source: unconsumed record words");
}

TEST(SceneLighting, ReadsLightsAndTheLastAmbientColour) {
    const auto lighting = [](const AnimationBody& body) {
        const auto index = parse_wbx_index(support::animation_scene(body, 20).shared()).value();
        // The animation record is the last in the member, so its start is the member's end less
        // the payload and 8 bytes of record header. Adding a record after it in the scene builder
        // would break this sum.
        const std::uint64_t start = index.member().size() - support::animation_payload(1, 20, body).size() - 8;
        return decode_lighting_animation(index, start);
    };
    // The two 0x0601 words are red and then blue; the later one wins, so ambient is (0, 0, 1). The
    // 0x0602 sub-record between them is passed over without an error.
    AnimationBody body;
    body.sub(0x0601, {0x000000FF})
        .light(0x0605, 2, {{COLOUR, {1, {0xFF00}}}})
        .sub(0x0602, {1, 2, 3})
        .sub(0x0601, {0x00FF0000});
    const auto rig = lighting(body);
    ASSERT_TRUE(rig.has_value()) << rig.error().text();
    ASSERT_EQ(rig->lights.size(), 1u);
    EXPECT_EQ(rig->lights[0].light_type, 2u);
    EXPECT_EQ(rig->ambient, (NativeVec3{f(0), f(0), f(1)}));

    // Without lighting sub-records the decode still succeeds, and ambient stays empty instead of
    // turning into black.
    const auto plain = lighting(AnimationBody{}.pose(2, {}, {}, {}, 1).end());
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->lights.empty());
    EXPECT_FALSE(plain->ambient.has_value());

    // An ambient sub-record holds exactly one word; a second is an error and is not ignored.
    const auto two_words = lighting(AnimationBody{}.sub(0x0601, {1, 2}));
    ASSERT_FALSE(two_words.has_value());
    EXPECT_EQ(two_words.error().text(), "format: Lathrim animation source: unconsumed record words");
    // One light that fails to decode fails the whole rig, with the light's own message.
    const auto bad_light = lighting(AnimationBody{}.light(0x0609, 1, {}));
    ASSERT_FALSE(bad_light.has_value());
    EXPECT_EQ(bad_light.error().text(),
              "format: Lathrim scene lighting: colour requires caller scratch; no implicit colour fallback");
    const auto index = parse_wbx_index(support::animation_scene(AnimationBody{}.end(), 20).shared()).value();
    EXPECT_EQ(decode_lighting_animation(index, 0).error().text(), "format: Lathrim scene lighting: expected animation record");
    EXPECT_EQ(decode_lighting_animation(index, index.member().size() + 4).error().text(),
              "format: Lathrim scene lighting: animation outside asset");
}

TEST(LightChannels, SamplesFourChannels) {
    const std::vector<ScalarKey> keys{{0, f(0.0f)}, {2, f(1.0f)}};
    // The absent curve is given a constant of 7 and real keys, so the expected 0 shows that the
    // kind alone decides and leftover data is not read.
    const ScalarCurve absent{CurveKind::Absent, f(7.0f), build_scalar_curve(keys, 2)};
    const ScalarCurve constant{CurveKind::Constant, f(3.0f), {}};
    const ScalarCurve keyed{CurveKind::Keyed, {}, build_scalar_curve(keys, 2)};
    // Time 256 is frame 1 of a ramp from 0 to 1 over two frames, hence 0.5 for the keyed channel.
    EXPECT_EQ(sample_light_channels(absent, constant, keyed, absent, 256),
              (std::array<NativeFloat, 4>{f(0), f(3), f(0.5f), f(0)}));
}

TEST(ProjectRect, CornersThroughTheMatrix) {
    // The rectangle is x, y, width, height, and fractions are cut: 10.5 becomes 10 and 20.9
    // becomes 20. Corners come in the order left top, left bottom, right top, right bottom, so
    // index 2 below is the right top one.
    const auto corners = native_project_rect({f(10.5f), f(20.9f), f(100.0f), f(50.0f)}, native_identity_matrix());
    EXPECT_EQ(corners, (std::array<ProjectedCorner, 4>{ProjectedCorner{10, 20}, ProjectedCorner{10, 70},
                                                        ProjectedCorner{110, 20}, ProjectedCorner{110, 70}}));
    const auto left = native_project_rect({f(10.0f), f(0.0f), f(-30.0f), f(0.0f)}, native_identity_matrix());
    EXPECT_EQ(left[2].x, -20);
    // The width's product saturates before the integer sum, which then wraps.
    const auto wide = native_project_rect({f(1.0f), f(0.0f), f(3e9f), f(0.0f)}, native_identity_matrix());
    // 3e9 saturates to 2147483647, and adding the left edge of 1 wraps to the lowest 32-bit value.
    EXPECT_EQ(wide[2].x, std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace ostwend::data
