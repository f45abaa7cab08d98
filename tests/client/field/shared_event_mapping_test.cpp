/*
 * Checks how a decoded field event becomes a SharedFieldEvent, without applying it to a field. The
 * tests before the last fill wire bodies by hand, or by kind number through mapping_body, send
 * them through mapping_of and compare the resulting members. Cinematic kinds are judged by the
 * record inside the event, handler kinds by its flat members. The last test calls the batch
 * mapper, where dropping and logging show.
 */
#include "client/field/shared_event_mapping.hpp"

#include "client/field/field_ui_bridge.hpp"
#include "client/field/shared_field_events.hpp"
#include "protocol/admission/field_events.hpp"

#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using client::SharedFieldEvent;
namespace fe = protocol::field_events;
namespace ce = data::cinematic_event;

constexpr protocol::Placement MAPPING_AT{10.0f, 20.0f, 30.0f, 1.0f};
constexpr protocol::Placement MAPPING_SECOND{-4.0f, 5.0f, 6.0f, 2.0f};

// Copies the bit pattern of each float and does no numeric conversion, so 5.0 becomes the word
// 0x40A00000 and comparisons through this helper are exact.
data::NativeVec4 mapping_native(const protocol::Placement& p) {
    return {data::NativeFloat{std::bit_cast<std::uint32_t>(p.x)}, data::NativeFloat{std::bit_cast<std::uint32_t>(p.y)},
            data::NativeFloat{std::bit_cast<std::uint32_t>(p.z)}, data::NativeFloat{std::bit_cast<std::uint32_t>(p.w)}};
}

// Maps one body under a fixed frame. EXPECT_TRUE doesn't stop the test, so a body without a
// mapping yields a default event and later comparisons read that instead of an empty optional.
SharedFieldEvent mapping_of(protocol::FieldEventBody body, std::uint64_t id = 77) {
    const auto mapped = client::map_shared_event(protocol::FieldEvent{.id = id, .frame = 3, .body = std::move(body)});
    EXPECT_TRUE(mapped.has_value());
    return mapped.value_or(SharedFieldEvent{});
}

// Turns a kind number known at run time into the variant alternative with that KIND. The fold
// visits each index and emplaces a default-built body where the number matches. Without a match
// the body stays at the variant's first alternative and the expectation below reports the number.
protocol::FieldEventBody mapping_body(std::uint8_t kind) {
    protocol::FieldEventBody body;
    bool found = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::variant_alternative_t<I, protocol::FieldEventBody>::KIND == kind
              ? (void)(body.emplace<I>(), found = true)
              : void()),
         ...);
    }(std::make_index_sequence<std::variant_size_v<protocol::FieldEventBody>>{});
    EXPECT_TRUE(found) << int(kind);
    return body;
}

// The cinematic wire kinds carry the record of the cinematic kind the handler numbers them by, so that the handler
// hands them on and the queue reads them under the same kind; the bridge files them for their frame.
TEST(SharedEventMapping, CinematicKindsCarryTheQueuesRecordOfTheirKind) {
    // Each pair is a wire kind and its shared kind. The record inside is numbered 7 lower than the
    // shared kind: wire 29 gives shared 57 and record kind 50, wire 24 gives 70 and 63.
    const struct { std::uint8_t wire; std::uint8_t shared; } cases[] = {
        {39, 53}, {40, 54}, {22, 55}, {23, 56}, {29, 57}, {30, 58}, {31, 59}, {32, 60}, {35, 61}, {36, 62},
        {33, 63}, {34, 64}, {27, 65}, {28, 66}, {37, 67}, {38, 68}, {24, 70}, {25, 71},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.wire));
        protocol::FieldEventBody body = mapping_body(c.wire);
        if (auto* animation = std::get_if<fe::Kind37>(&body)) animation->skill = 251;
        const SharedFieldEvent event = mapping_of(body);
        EXPECT_EQ(event.kind, c.shared);
        EXPECT_TRUE(client::is_shared_cinematic_kind(event.kind));
        EXPECT_FALSE(client::is_shared_field_event_kind(event.kind));
        EXPECT_EQ(data::server_cinematic_kind(event.cinematic), c.shared - 7);
        EXPECT_TRUE(data::queued_cinematic_kind(data::server_cinematic_kind(event.cinematic)));
        EXPECT_TRUE(data::server_cinematic_event_valid(event.cinematic));
    }
    // The ground element event is numbered among them but is applied by the handler itself.
    EXPECT_EQ(mapping_of(fe::Kind26{}).kind, 69);
    // 69 lies between the cinematic kinds 68 and 70, so a plain range test from 53 to 71 would
    // wrongly claim it.
    EXPECT_FALSE(client::is_shared_cinematic_kind(69));
}

// Three wire kinds share the ce::Part record but fill different members of it. For kind 29 the two
// scalars are packed as bits, scalar_a low and scalar_b high: 0.25 is 0x3E800000 and -3.0 is
// 0xC0400000, giving 0xC04000003E800000.
TEST(SharedEventMapping, PartsCarryOwnerEffectIndexAnchorOriginAndTheTwoDrawnValues) {
    fe::Kind29 part;
    part.entity = protocol::EntityId{0x1234};
    part.skill = 207;
    part.variant = 47;
    part.placement = MAPPING_AT;
    part.second_placement = MAPPING_SECOND;
    part.scalar_a = 0.25f;
    part.scalar_b = -3.0f;
    const SharedFieldEvent event = mapping_of(part);
    const auto* record = std::get_if<ce::Part>(&event.cinematic);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(*record, (ce::Part{.kind = 50, .owner = 0x1234, .effect = 207, .part_index = 47,
                                 .anchor = mapping_native(MAPPING_AT), .origin = mapping_native(MAPPING_SECOND),
                                 .value = 0xC04000003E800000ull}));
    EXPECT_EQ(event.id, 0x1234u);

    // Kind 54's group words are its third point, where one is sent.
    fe::Kind35 ring;
    ring.entity = protocol::EntityId{9};
    ring.skill = 255;
    ring.third_placement = MAPPING_SECOND;
    const SharedFieldEvent ring_event = mapping_of(ring);
    const auto* grouped = std::get_if<ce::Part>(&ring_event.cinematic);
    ASSERT_NE(grouped, nullptr);
    EXPECT_EQ(grouped->group_words, (std::vector<std::uint32_t>{0xC0800000u, 0x40A00000u, 0x40C00000u, 0x40000000u}));
    // Without the third placement the record must carry an empty list, not four zero words.
    ring.third_placement.reset();
    EXPECT_TRUE(std::get<ce::Part>(mapping_of(ring).cinematic).group_words.empty());

    // Kind 63: the part word in the low half, the part's own position.
    fe::Kind24 geometry;
    geometry.skill = 223;
    geometry.variant = 14;
    geometry.subvariant = 3;
    geometry.placements = {MAPPING_AT, MAPPING_SECOND, MAPPING_SECOND, MAPPING_AT, MAPPING_AT};
    const ce::Part g = std::get<ce::Part>(mapping_of(geometry).cinematic);
    EXPECT_EQ(g.value, 3u);
    EXPECT_EQ(g.part_index, 14);
    EXPECT_EQ(g.part_position, std::optional(mapping_native(MAPPING_SECOND)));
}

// A missing point or value must show as missing in the record, not as zeros: kind 40 leaves steer
// empty without a placement, and kind 38 reports a lacking value through value_present.
TEST(SharedEventMapping, SteeringCarriesItsOptionalPointsAndSpawnValue) {
    fe::Kind40 absent;
    absent.entity = protocol::EntityId{5};
    EXPECT_EQ(std::get<ce::Steer47>(mapping_of(absent).cinematic), (ce::Steer47{.owner = 5}));
    fe::Kind40 present = absent;
    present.placement = MAPPING_AT;
    present.flag_a = true;
    present.flag_b = true;
    EXPECT_EQ(std::get<ce::Steer47>(mapping_of(present).cinematic),
              (ce::Steer47{.owner = 5, .steer = ce::SteerPoint{mapping_native(MAPPING_AT), 1}}));

    fe::Kind38 spawn;
    spawn.entity = protocol::EntityId{6};
    spawn.placement = MAPPING_AT;
    spawn.flag = true;
    spawn.value = 0xDEADu;
    EXPECT_EQ(std::get<ce::SteerSpawn>(mapping_of(spawn).cinematic),
              (ce::SteerSpawn{.value_present = 1, .value = 0xDEAD, .owner = 6, .target = mapping_native(MAPPING_AT),
                              .steer = 1}));
    spawn.value.reset();
    EXPECT_EQ(std::get<ce::SteerSpawn>(mapping_of(spawn).cinematic).value_present, 0u);

    fe::Kind36 pair;
    pair.entity = protocol::EntityId{8};
    pair.placement = MAPPING_AT;
    pair.second_placement = MAPPING_SECOND;
    EXPECT_EQ(std::get<ce::SteerPair>(mapping_of(pair).cinematic),
              (ce::SteerPair{.owner = 8, .target = mapping_native(MAPPING_AT),
                             .second = mapping_native(MAPPING_SECOND)}));
}

TEST(SharedEventMapping, HandlerKindsTakeTheFieldsTheirStepsRead) {
    fe::Kind51 condition;
    condition.entity = protocol::EntityId{0x51};
    condition.player = protocol::PlayerId{7};
    condition.placement = MAPPING_AT;
    // result_kind decides where value goes: 1 files 162 as a skill, 0 files 40 as an amount and
    // leaves the skill 0.
    condition.result_kind = 1;
    condition.value = 162;
    condition.flag = true;
    const SharedFieldEvent chest = mapping_of(condition);
    EXPECT_EQ(chest.kind, 16);
    EXPECT_EQ(chest.id, 0x51u);
    EXPECT_EQ(chest.target.character, 7u);
    EXPECT_EQ(chest.flags, (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(chest.skill, 162);
    fe::Kind51 damage = condition;
    damage.result_kind = 0;
    damage.value = 40;
    damage.flag = false;
    const SharedFieldEvent hurt = mapping_of(damage);
    EXPECT_EQ(hurt.flags, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(hurt.amount, 40);
    EXPECT_EQ(hurt.skill, 0);

    fe::Kind59 place;
    place.flag = true;
    // The fourth component is the facing, not a w: 0.5 moves to facing and the point gets 1.0 in
    // its place.
    place.point = {1.0f, 2.0f, 3.0f, 0.5f};
    const SharedFieldEvent placed = mapping_of(place);
    EXPECT_EQ(placed.kind, 11);
    EXPECT_EQ(placed.points[0], (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(placed.facing, 0.5f);
    EXPECT_EQ(placed.flags[0], 1);

    fe::Kind55 ground;
    ground.entity = protocol::EntityId{3};
    ground.player = protocol::PlayerId{7};
    ground.skill = 40;
    // Mode and skill share the action word: 0x8002 goes to the high half and skill 40, or 0x28, to
    // the low half, giving 0x80020028.
    ground.mode = 0x8002;
    const SharedFieldEvent landing = mapping_of(ground);
    EXPECT_EQ(landing.kind, 25);
    EXPECT_EQ(landing.action, 0x80020028u);
    EXPECT_EQ(landing.origin, 3u);

    fe::Kind11 animation;
    animation.entity = protocol::EntityId{0xE1};
    animation.selector = 4;
    animation.value = 300;
    // The id of the field event becomes the serial, while the mapped id is the entity. The handler
    // compares serials to skip animations that aren't newer, so the two must not be swapped.
    const SharedFieldEvent animated = mapping_of(animation, 901);
    EXPECT_EQ(animated.kind, 42);
    EXPECT_EQ(animated.id, 0xE1u);
    EXPECT_EQ(animated.serial, 901u);
    EXPECT_EQ(animated.code, 4);
    EXPECT_EQ(animated.amount, 300);

    fe::Kind61 buff;
    buff.entity = protocol::EntityId{0xB0};
    buff.other_entity = protocol::EntityId{0xB1};
    buff.player = protocol::PlayerId{9};
    buff.skill = 190;
    const SharedFieldEvent buffed = mapping_of(buff);
    EXPECT_EQ(buffed.kind, 9);
    EXPECT_EQ(buffed.origin, 0xB0u);
    EXPECT_EQ(buffed.target.character, 9u);
    EXPECT_EQ(buffed.skill, 190);

    fe::Kind13 experience;
    experience.source = 0xE0;
    experience.actor = protocol::PlayerId{7};
    experience.value = 1200;
    const SharedFieldEvent earned = mapping_of(experience);
    EXPECT_EQ(earned.kind, 31);
    EXPECT_EQ(earned.id, 0xE0u);
    EXPECT_EQ(earned.value, 1200u);
    EXPECT_EQ(earned.target, (client::EventTarget{.tag = client::EVENT_TARGET_CHARACTER, .character = 7}));

    // The burst skills' event: its two positions, its value's bits and its three angles packed low first.
    fe::Kind16 burst;
    burst.entity = protocol::EntityId{0x16};
    burst.actor = protocol::PlayerId{7};
    burst.other_actor = protocol::EntityId{0x99};
    burst.placement = MAPPING_AT;
    burst.skill = 225;
    // The triples have three components and the points four; the fourth is filled with 0, unlike
    // the 1 given to a placed player's point.
    burst.triple_a = {1.0f, 2.0f, 3.0f};
    burst.triple_b = {4.0f, 5.0f, 6.0f};
    burst.scalar = 1.5f;
    // 0x2222 is shifted by 16 and 0x3333 by 32, which leaves the top 16 bits of the word zero.
    burst.values = {0x1111, 0x2222, 0x3333};
    const SharedFieldEvent burst_event = mapping_of(burst);
    EXPECT_EQ(burst_event.kind, 50);
    EXPECT_EQ(burst_event.origin, 0x16u);
    EXPECT_EQ(burst_event.skill, 225);
    EXPECT_EQ(burst_event.points[1], (std::array<float, 4>{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_EQ(burst_event.points[2], (std::array<float, 4>{4.0f, 5.0f, 6.0f, 0.0f}));
    EXPECT_EQ(burst_event.value, 0x3FC00000u);
    EXPECT_EQ(burst_event.word, 0x3333'2222'1111ull);
    EXPECT_EQ(burst_event.second_target, (client::EventTarget{.tag = client::EVENT_TARGET_OBJECT, .id = 0x99}));
}

// Of the five events wire kind 53 alone maps, to shared kind 14. Kinds 2 and 3 come twice each, so
// that a line per event would be counted as two.
TEST(SharedEventMapping, KindsTheHandlerHasNoUseForAreDroppedWithOneLinePerKind) {
    support::LogCapture log("ostwend_client::lathrim_field");
    std::vector<protocol::FieldEvent> events;
    for (const std::uint8_t kind : {3, 2, 3, 53, 2})
        events.push_back({.id = 1, .frame = 1, .body = mapping_body(kind)});
    std::vector<SharedFieldEvent> out;
    client::map_shared_events(events, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, 14);
    int lines_for_3 = 0, lines_for_2 = 0;
    for (const std::string& line : log.lines()) {
        lines_for_3 += line.find("field event of kind 3:") != std::string::npos;
        lines_for_2 += line.find("field event of kind 2:") != std::string::npos;
    }
    // Zero is accepted too, since the line for a kind may have been written before this capture
    // began.
    EXPECT_LE(lines_for_3, 1);
    EXPECT_LE(lines_for_2, 1);
    EXPECT_FALSE(client::shared_kind_of_wire(250).has_value());
}

}  // namespace
