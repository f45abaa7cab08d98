#include "client/field/running_dust.hpp"

#include "client/effects/combat/effect_slot_records.hpp"
#include "client/field/field_event_effects.hpp"
#include "client/field/field_services.hpp"

#include "data/native/native_angle.hpp"
#include "world/effect/ground_queries.hpp"

#include "support/ground_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using client::RunningFeet;
using data::NativeFloat;
using data::NativeVec4;
using support::f;

// Gives the same feet for any frame, or none while the optional is empty. The recorded frames show
// whether the feet were asked for at all, which the particles alone cannot tell.
class DustTestBody final : public client::RunningDustBody {
public:
    std::optional<RunningFeet> feet;
    std::vector<std::uint32_t> frames;
    std::optional<RunningFeet> running_foot_positions(std::uint32_t motion_frame) override {
        frames.push_back(motion_frame);
        return feet;
    }
};

struct DustTestParticle {
    NativeVec4 foot{};
    NativeFloat z{};
    NativeFloat height{};
    std::uint32_t attribute = 0;
    std::uint64_t stream_state = 0;
    friend bool operator==(const DustTestParticle&, const DustTestParticle&) = default;
};

// Draws once per particle, as the real spawner does, so that the stream's sharing is visible.
class DustTestSink final : public client::GroundDustSink {
public:
    std::vector<DustTestParticle> particles;
    void spawn_ground_dust(const NativeVec4& foot, NativeFloat z, NativeFloat dust_height, std::uint32_t attribute,
                           data::LcgStream& stream) override {
        // The state is saved before the draw, so the first particle holds the starting state and
        // the second the state after one draw.
        particles.push_back({foot, z, dust_height, attribute, stream.state});
        data::lcg_next(stream);
    }
};

NativeVec4 dust_point(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

// A floor without an eligible material up to x = 256; beyond it the flat terrain's fallback of field type 0.
constexpr std::uint32_t DUST_FALLBACK = 0x200020F0u | 0x20000F0Fu;

TEST(RunningDust, RaisesDustUnderTheLowerFootOnlyWhileRunning) {
    world::CollisionWorld world = support::ground_world({{support::ground_floor(0, 0, 256, 256, 0, 0x20E000E0u)}});
    const data::LathrimFieldPlacement terrain = support::flat_terrain(0);
    const world::GroundScene ground{&world, &terrain};
    // The z of 35 differs from every foot height, so the particle's z can be seen to come from the
    // body and not from the foot.
    const NativeVec4 position = dust_point(600, 64, 35);
    const NativeFloat height = f(12.5f);
    const NativeVec4 left = dust_point(600, 60, 4);
    const NativeVec4 right = dust_point(610, 60, 2);
    // Each contact raises one particle, so two contacts give two at the same foot. The left foot
    // is taken only when strictly lower. Bits 1 and 2 show this: compared as they stand the left
    // would be lower, but both count as zero, so they tie and the right foot wins. At x = 64 the
    // foot is over the ineligible floor, which does not give way to the terrain's fallback.
    const struct {
        const char* name;
        std::int16_t motion;
        std::uint32_t count;
        RunningFeet feet;
        std::vector<NativeVec4> dust_at;
    } cases[] = {
        {"running, right foot lower", 5, 2, {left, right}, {right, right}},
        {"running, left foot lower", 5, 1, {right, left}, {right}},
        {"a tie takes the right foot", 5, 1, {left, dust_point(605, 60, 4)}, {dust_point(605, 60, 4)}},
        {"denormal heights compare as zero: a tie", 5, 1,
         {NativeVec4{f(600), f(60), data::NativeFloat{0x00000001u}, f(1)},
          NativeVec4{f(610), f(60), data::NativeFloat{0x00000002u}, f(1)}},
         {NativeVec4{f(610), f(60), data::NativeFloat{0x00000002u}, f(1)}}},
        {"-0 and +0 tie", 5, 1,
         {NativeVec4{f(600), f(60), f(0.0f), f(1)}, NativeVec4{f(610), f(60), f(-0.0f), f(1)}},
         {NativeVec4{f(610), f(60), f(-0.0f), f(1)}}},
        {"walking raises nothing", 4, 3, {left, right}, {}},
        {"no ground contact", 5, 0, {left, right}, {}},
        {"no eligible ground under the foot", 5, 1, {left, dust_point(64, 60, 0)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DustTestBody body;
        body.feet = c.feet;
        DustTestSink sink;
        client::RunningDustLatch latch;
        data::LcgStream stream{.state = 99};
        client::update_running_dust(body, latch, c.motion, 17, position, height, c.count, ground, sink, stream);
        std::vector<DustTestParticle> expected;
        // Replays the stream from the same seed with one draw per expected particle. Where no dust
        // is expected, this also proves that the stream was not touched.
        data::LcgStream replay{.state = 99};
        for (const auto& at : c.dust_at) {
            expected.push_back({at, position[2], height, DUST_FALLBACK, replay.state});
            data::lcg_next(replay);
        }
        EXPECT_EQ(sink.particles, expected);
        EXPECT_EQ(stream, replay);
        // The feet are asked for once however many contacts there are, and not at all when the
        // body walks or has no contact. The case with no eligible ground still asks, because the
        // foot is needed to look for the ground.
        if (c.motion == 5 && c.count > 0) EXPECT_EQ(body.frames, std::vector<std::uint32_t>{17});
        else EXPECT_TRUE(body.frames.empty());
    }
}

TEST(RunningDust, ReportsABodyWithoutFeetOnce) {
    const data::LathrimFieldPlacement terrain = support::flat_terrain(0);
    // There is no collision world here, only the terrain. The result does not depend on it, since
    // neither body has feet to place.
    const world::GroundScene ground{nullptr, &terrain};
    DustTestBody broken;
    DustTestBody other;
    // The latch belongs to one body. Three steps with this one print a single line, and the other
    // body, having its own latch, prints the second.
    client::RunningDustLatch broken_latch;
    client::RunningDustLatch other_latch;
    DustTestSink sink;
    data::LcgStream stream{.state = 5};
    testing::internal::CaptureStderr();
    for (int step = 0; step < 3; ++step)
        client::update_running_dust(broken, broken_latch, 5, 0, dust_point(0, 0, 0), f(1), 1, ground, sink, stream);
    client::update_running_dust(other, other_latch, 5, 0, dust_point(0, 0, 0), f(1), 1, ground, sink, stream);
    const std::string line = "Lathrim player running dust: unresolved foot objects\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
    EXPECT_TRUE(sink.particles.empty());
    // A body without feet must not draw from the stream, or later users of it would get different
    // numbers.
    EXPECT_EQ(stream.state, 5u);
}

TEST(ElementBurstRequest, MapsTheEightSkillsToTheirElements) {
    const std::array<std::uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::array<NativeFloat, 3> base{f(100), f(-50), f(999)};
    const std::array<NativeFloat, 3> offset{f(0.5f), f(25), f(-7)};
    // Two neighbouring skills share each mask. The skills without a mask lie right next to those
    // pairs, such as 192 and 195 around 193 and 194, to catch a range that is one too wide.
    const struct {
        std::uint16_t skill;
        std::optional<std::uint32_t> mask;
    } cases[] = {
        {193, 4}, {194, 4}, {225, 16}, {226, 16}, {257, 64}, {258, 64}, {273, 128}, {274, 128},
        {192, std::nullopt}, {195, std::nullopt}, {227, std::nullopt}, {259, std::nullopt}, {275, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skill);
        // 0x4000 is a quarter turn, 0x8000 reads as -pi, 0xC000 as -pi/2; the bits above 47 are ignored.
        const auto request = client::element_burst_request(c.skill, key, base, offset, 0xDEADBEEF,
                                                           0xFFFF'C000'8000'4000ull);
        if (!c.mask) {
            EXPECT_FALSE(request.has_value());
            continue;
        }
        ASSERT_TRUE(request.has_value());
        // In the position x and y are base plus offset, 100 + 0.5 and -50 + 25. The angles are
        // taken from the packed word in 16-bit parts, lowest first. All the sums are exact in a
        // float, so the whole request can be compared for equality.
        const client::ElementBurstRequest expected{
            .key = key,
            .element_mask = *c.mask,
            .offset = offset,
            .position = {f(100.5f), f(-25), f(-7)},  // z is the offset's, whatever the base's
            .value = 0xDEADBEEF,
            .angles = {data::angle16_to_radians(0x4000), data::angle16_to_radians(0x8000),
                       data::angle16_to_radians(0xC000)},
            .height = f(-20.0f),
            .base = base,
            .flags = 0x10000,
        };
        EXPECT_EQ(*request, expected);
    }
}

// A burst request becomes a falling strike piece anchored to the event's target, field for field.
TEST(ElementBurstRequest, BecomesAFallingStrikeAnchoredToTheTarget) {
    const std::array<NativeFloat, 3> base{f(100), f(-50), f(160)};
    const std::array<NativeFloat, 3> offset{f(0.5f), f(25), f(300)};
    // The value is carried as the raw bits of a float: 0x41200000 is 10.0f and comes back as the
    // piece's floor.
    const auto request = client::element_burst_request(226, {}, base, offset, 0x41200000u, 0x4000);
    ASSERT_TRUE(request.has_value());
    // The piece takes its height from the offset's z of 300, its fall speed from the request's
    // height of -20 and its actor height from the base's z of 160. These all differ, so a mix-up
    // would show.
    data::AnchoredPiece expected;
    expected.kind = 16;
    expected.offset_x = f(0.5f);
    expected.offset_y = f(25);
    expected.height = f(300);
    expected.position = {f(100.5f), f(-25), f(300)};
    expected.floor = f(10);
    // Only the first of the request's three angles is used, the low 16 bits of the packed word.
    expected.phase = data::angle16_to_radians(0x4000);
    expected.fall_speed = f(-20);
    expected.anchor = {f(100), f(-50)};
    expected.actor_height = f(160);
    expected.falling = true;
    EXPECT_EQ(client::element_burst_piece(*request), expected);

    // The spell request the handler queues for it turns back into that strike, on the target's key; another
    // skill's request has no strike.
    client::SpellEffectRequest spell{.kind = 15, .target = {.tag = 1, .id = 0x77}, .element = 16, .value = 0x41200000u,
                                     .half = 0x4000, .skill = 226, .origin = 5};
    // The first point is the base and the second the offset; their fourth words, 1 and 0, have no
    // place in the piece.
    spell.points[0] = {100.0f, -50.0f, 160.0f, 1.0f};
    spell.points[1] = {0.5f, 25.0f, 300.0f, 0.0f};
    const auto event = client::spell_request_hit_event(spell);
    ASSERT_TRUE(event.has_value());
    // get_if returns null when the event holds another kind of body, so the check must stop the
    // test before the pointer is read.
    const auto* strike = std::get_if<client::StrikeStartEvent>(&event->body);
    ASSERT_NE(strike, nullptr);
    EXPECT_EQ(strike->anchor, data::ActorKey::wide(0x77));
    EXPECT_EQ(strike->piece, expected);
    // Everything else in the request stays valid, so the skill alone decides that no event is
    // made.
    spell.skill = 195;
    EXPECT_FALSE(client::spell_request_hit_event(spell).has_value());
}

TEST(GroupedParticleIndex, HoldsTheFixedGroupOnly) {
    std::vector<std::uint16_t> grouped;
    // The counter is wider than the index on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (std::uint32_t i = 0; i <= 0xFFFF; ++i)
        if (client::is_grouped_particle_index(static_cast<std::uint16_t>(i))) grouped.push_back(static_cast<std::uint16_t>(i));
    // The group has gaps, 90, 92 and 189, so it cannot be replaced by two plain ranges.
    const std::vector<std::uint16_t> expected{85, 86, 87, 88, 89, 91, 93, 185, 186, 187, 188, 190, 191};
    EXPECT_EQ(grouped, expected);
}

}  // namespace
