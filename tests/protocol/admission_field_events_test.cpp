/*
 * Tests the decoder for batches of field events, which are a count byte followed by events with an
 * id, a frame, a kind and a body that depends on the kind. Random events check that reading and
 * writing agree, and hand-written bodies check that values land in the right fields. Tables of
 * small batches then probe the count and header, float rules, actor references and the limits of
 * single kinds. Two further themes are which error wins when a batch is both wrong and short, and
 * how far the reader has moved afterwards.
 */
#include "protocol/admission/field_events.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::protocol {
namespace {

using support::FieldEventBytes;

// Reduces a decode to "ok" or the name of its error so that the tables can hold plain strings.
// Bytes left over after the last event are not looked at, so "ok" does not prove that the batch
// was used up.
std::string field_events_test_result(const std::vector<std::uint8_t>& batch) {
    BodyReader reader(batch, 0);
    const auto events = decode_field_events(reader);
    return events ? std::string("ok") : std::string(message_error_name(events.error()));
}

// A batch of one event with id 5, frame 9 and the given kind; the body follows.
FieldEventBytes field_events_test_one(std::uint8_t kind) {
    FieldEventBytes w;
    w.u8(1).header(5, 9, kind);
    return w;
}

TEST(FieldEvents, RandomValidEventsOfEveryKindReadBackWhole) {
    for (const std::uint8_t kind : support::FIELD_EVENT_WIRE_KINDS) {
        for (std::uint32_t seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "kind " << int{kind} << " seed " << seed);
            // Holds the header as well as the body, so one count byte in front of it makes a
            // complete batch.
            const auto event = support::random_field_event(seed, kind);
            FieldEventBytes batch;
            batch.u8(1).raw(event).u8(0xEE);  // a byte of the next part of the response
            BodyReader reader(batch.out, 0);
            const auto events = decode_field_events(reader);
            ASSERT_TRUE(events.has_value()) << message_error_name(events.error());
            ASSERT_EQ(events->size(), 1u);
            // The kind is worked out from the decoded body, so this fails if the reader picked the
            // wrong variant for the header's kind.
            EXPECT_EQ(field_event_kind(events->front()), kind);
            EXPECT_TRUE(is_valid_field_event(events->front()));
            // Compares bytes rather than fields, so a field that is read but lost or altered shows
            // up even if its new value is valid.
            EXPECT_EQ(support::encode_decoded_field_event(events->front()), event);
            // One byte short of the end: the decoder has to stop after the last event and leave
            // 0xEE for whoever reads the next part.
            EXPECT_EQ(reader.position(), batch.out.size() - 1);
        }
    }
}

// Bodies written by hand in wire order, each field a value of its own, read back field by field: a reader that takes
// two fields of one type in the other order still reads back whole through its own writer, but not these.
TEST(FieldEvents, HandWrittenBodiesGiveEachFieldItsOwnValue) {
    // Gives an empty result on an error, on a count other than one and on unread bytes. A body
    // written by hand therefore has to match the wire length exactly, not merely decode.
    const auto decode_one = [](const FieldEventBytes& batch) -> std::optional<FieldEventBody> {
        BodyReader reader(batch.out, 0);
        const auto events = decode_field_events(reader);
        if (!events || events->size() != 1 || !reader.at_end()) return std::nullopt;
        return events->front().body;
    };
    using namespace field_events;
    {
        FieldEventBytes w = field_events_test_one(0);
        w.u32(3).u64(4);
        const auto body = decode_one(w);
        // The type is tested before std::get, which would throw on another alternative; the ASSERT
        // ends the test with a plain failure instead.
        ASSERT_TRUE(body && std::holds_alternative<Kind0>(*body));
        EXPECT_EQ(std::get<Kind0>(*body).player, PlayerId{3});
        EXPECT_EQ(std::get<Kind0>(*body).entity, EntityId{4});
    }
    {
        FieldEventBytes w = field_events_test_one(2);
        // Two fields of the same width sit side by side, so 7 and 8 are what tell player from
        // other_player. The eight different bytes of the long value would likewise expose a wrong
        // byte order.
        w.u32(7).u32(8).u64(0x1122334455667788).quad(1.0f, 2.0f, 3.0f, 4.0f);
        const auto body = decode_one(w);
        ASSERT_TRUE(body && std::holds_alternative<Kind2>(*body));
        const auto& e = std::get<Kind2>(*body);
        EXPECT_EQ(e.player, PlayerId{7});
        EXPECT_EQ(e.other_player, PlayerId{8});
        EXPECT_EQ(e.value, 0x1122334455667788u);
        EXPECT_EQ(e.quad, (Finite4{1.0f, 2.0f, 3.0f, 4.0f}));
    }
    {
        FieldEventBytes w = field_events_test_one(5);
        // The values 21 and 23 separate the two entities, and 300 does not fit in one byte, so
        // both bytes of the last word have to be read.
        w.u64(21).u32(22).u8(3).u64(23).u16(300);
        const auto body = decode_one(w);
        ASSERT_TRUE(body && std::holds_alternative<Kind5>(*body));
        const auto& e = std::get<Kind5>(*body);
        EXPECT_EQ(e.entity, EntityId{21});
        EXPECT_EQ(e.player, PlayerId{22});
        EXPECT_EQ(e.selector, 3);
        EXPECT_EQ(e.other_entity, EntityId{23});
        EXPECT_EQ(e.value, 300);
    }
    {
        FieldEventBytes w = field_events_test_one(11);
        // Three entity ids of equal width are told apart by 31, 32 and 33 alone. The selector byte
        // stands between the second and third, so a reader that takes the ids in one run goes
        // wrong here.
        w.u64(31).u64(32).u8(4).u64(33).u16(700);
        const auto body = decode_one(w);
        ASSERT_TRUE(body && std::holds_alternative<Kind11>(*body));
        const auto& e = std::get<Kind11>(*body);
        EXPECT_EQ(e.entity, EntityId{31});
        EXPECT_EQ(e.other_entity, EntityId{32});
        EXPECT_EQ(e.selector, 4);
        EXPECT_EQ(e.third_entity, EntityId{33});
        EXPECT_EQ(e.value, 700);
    }
    {
        FieldEventBytes w = field_events_test_one(19);
        // The placement is written without a fourth number, and the writer supplies the 1.0
        // expected below. The tail call likewise supplies the two flags, which read back as true.
        w.u32(41).u32(42).placement(5.0f, 6.0f, 7.0f).tail(std::uint16_t{3});
        const auto body = decode_one(w);
        ASSERT_TRUE(body && std::holds_alternative<Kind19>(*body));
        const auto& e = std::get<Kind19>(*body);
        EXPECT_EQ(e.player, PlayerId{41});
        EXPECT_EQ(e.other_player, PlayerId{42});
        EXPECT_EQ(e.placement, (Placement{5.0f, 6.0f, 7.0f, 1.0f}));
        // An ASSERT, because the lines after it dereference the tail.
        ASSERT_TRUE(e.tail.has_value());
        EXPECT_EQ(e.tail->value, 3);
        EXPECT_TRUE(e.tail->flag_a);
        EXPECT_TRUE(e.tail->flag_b);
    }
}

TEST(FieldEvents, BatchLimitsAndHeaders) {
    // A batch of 64 is the largest accepted; the table below refuses a count of 65.
    const auto full = support::random_field_event_batch(7, 64);
    {
        BodyReader reader(full, 0);
        const auto events = decode_field_events(reader);
        ASSERT_TRUE(events.has_value());
        EXPECT_EQ(events->size(), 64u);
        EXPECT_TRUE(reader.at_end());
    }
    {
        // A count of zero is a valid, empty batch. The reader moves past the count byte and leaves
        // the 0xEE alone.
        const std::vector<std::uint8_t> empty{0, 0xEE};
        BodyReader reader(empty, 0);
        const auto events = decode_field_events(reader);
        ASSERT_TRUE(events.has_value());
        EXPECT_TRUE(events->empty());
        EXPECT_EQ(reader.position(), 1u);
    }
    // Writes the body of kind 0 under whatever kind is asked for. An unknown kind is then followed
    // by real bytes, so its InvalidValue comes from the kind and not from a short body.
    const auto body0 = [](std::uint64_t id, std::uint64_t frame, std::uint8_t kind) {
        FieldEventBytes w;
        w.u8(1).header(id, frame, kind).u32(3).u64(4);
        return w.out;
    };
    // A batch of the single byte 65 yields InvalidValue rather than Truncated, so the count is
    // tested before any event is read. An id of 0 is refused, while the frame may be 0 or the
    // highest 64-bit value.
    const struct {
        const char* what;
        std::vector<std::uint8_t> batch;
        const char* result;
    } cases[] = {
        {"count 65 before any event", {65}, "InvalidValue"},
        {"no count", {}, "Truncated"},
        {"id 0 with a valid body", body0(0, 9, 0), "InvalidValue"},
        {"frame 0", body0(5, 0, 0), "ok"},
        {"frame at its maximum", body0(5, ~0ull, 0), "ok"},
        {"kind 21", body0(5, 9, 21), "InvalidValue"},
        {"kind 65", body0(5, 9, 65), "InvalidValue"},
        {"kind 249", body0(5, 9, 249), "InvalidValue"},
        {"kind 251", body0(5, 9, 251), "InvalidValue"},
        {"count says two, one follows",
         [] {
             FieldEventBytes w;
             // The count promises two events, but the bytes end after the first, so reading the
             // second header runs out.
             w.u8(2).header(5, 9, 0).u32(3).u64(4);
             return w.out;
         }(),
         "Truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_events_test_result(c.batch), c.result) << c.what;
}

// Cuts a valid batch at each position, from no bytes to one byte short. The cut may fall in the
// count, a header or a body, or exactly between two events, where the count still tells the
// decoder that more should follow.
TEST(FieldEvents, EveryShortBatchIsTruncated) {
    const auto batch = support::random_field_event_batch(11, 12);
    for (std::size_t cut = 0; cut < batch.size(); ++cut) {
        const std::vector<std::uint8_t> part(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(field_events_test_result(part), "Truncated") << "cut at " << cut;
    }
}

TEST(FieldEvents, FieldDefinitionsCompareBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float subnormal = std::numeric_limits<float>::denorm_min();
    // Kind 49 carries a placement; kind 46 a rotation and a scale; kind 47 two directions; kind 59 a bounded point.
    const auto placement = [](float x, float w) {
        // The fourth number is restricted as well: 1.0 and 2.0 pass, whereas 1.5 and -1.0 do not.
        // The other three have to be finite.
        return field_events_test_one(49).u32(3).placement(x, 2.0f, 3.0f, w).out;
    };
    // The first two scale numbers share s1, so s1 = 2 with s3 = 1 gives the uneven scale (2, 2,
    // 1), which is refused. Equal parts are not enough either, as 1.5 fails where 2.0 and 3.5
    // pass.
    const auto turned = [](float rx, float rz, float s1, float s3, float sw) {
        auto b = field_events_test_one(46);
        b.u64(1).actor_player(2).actor_entity(3).placement();
        b.quad(rx, 0.0f, rz, 0.0f).quad(s1, s1, s3, sw).placement();
        return b.out;
    };
    // With dz = 5 the first direction is (1, 0, 5, 0), which is accepted, so a direction does not
    // need length 1.
    const auto pointed = [](float dz, float dw) {
        return field_events_test_one(47)
            .actor_player(2)
            .actor_player(3)
            .placement()
            .quad(1.0f, 0.0f, dz, 0.0f)
            .quad(0.0f, 1.0f, 0.0f, dw)
            .out;
    };
    // The second number stays at -100000 in all the cases, so the accepted ones also show that the
    // lower limit is inclusive. The fourth number may lie anywhere as long as it is finite.
    const auto bounded = [](float z, float w) {
        return field_events_test_one(59).u8(1).quad(0.0f, -100000.0f, z, w).out;
    };
    // The -0.0 rows are the reason for comparing bits. As floats -0.0 and 0.0 are equal, but their
    // patterns are 0x80000000 and 0, and a fixed zero accepts just the second. For the bounded
    // point, 100000.01f is stored as 100000.0078125, the first float past the limit.
    const struct {
        const char* what;
        std::vector<std::uint8_t> batch;
        const char* result;
    } cases[] = {
        {"placement w 1.0", placement(1.0f, 1.0f), "ok"},
        {"placement w 2.0", placement(1.0f, 2.0f), "ok"},
        {"placement w 1.5", placement(1.0f, 1.5f), "InvalidValue"},
        {"placement w -1.0", placement(1.0f, -1.0f), "InvalidValue"},
        {"placement x infinite", placement(inf, 1.0f), "InvalidValue"},
        {"placement x NaN", placement(nan, 1.0f), "InvalidValue"},
        {"rotation and scale 2.0", turned(0.0f, 3.0f, 2.0f, 2.0f, 0.0f), "ok"},
        {"scale 3.5", turned(0.0f, 3.0f, 3.5f, 3.5f, 0.0f), "ok"},
        {"rotation x -0.0", turned(-0.0f, 3.0f, 2.0f, 2.0f, 0.0f), "InvalidValue"},
        {"rotation z infinite", turned(0.0f, inf, 2.0f, 2.0f, 0.0f), "InvalidValue"},
        {"scale (2, 2, 1)", turned(0.0f, 3.0f, 2.0f, 1.0f, 0.0f), "InvalidValue"},
        {"scale 1.5", turned(0.0f, 3.0f, 1.5f, 1.5f, 0.0f), "InvalidValue"},
        {"scale w -0.0", turned(0.0f, 3.0f, 1.0f, 1.0f, -0.0f), "InvalidValue"},
        {"direction", pointed(5.0f, 0.0f), "ok"},
        {"direction w -0.0", pointed(5.0f, -0.0f), "InvalidValue"},
        {"direction z NaN", pointed(nan, 0.0f), "InvalidValue"},
        {"bounded point at 100000", bounded(100000.0f, 7.0f), "ok"},
        {"bounded point past 100000", bounded(100000.01f, 7.0f), "InvalidValue"},
        {"bounded point w infinite", bounded(0.0f, -inf), "InvalidValue"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_events_test_result(c.batch), c.result) << c.what;

    // x >= 0 takes both zeros (kind 14's first scalar); x > 0 takes neither and does take the smallest subnormal.
    const auto at_least_zero = [](float scalar) {
        // Everything but the first scalar is fixed at accepted values, including a negative second
        // scalar, so the result depends on the argument alone.
        auto b = field_events_test_one(14);
        b.u64(1).actor_entity(2).f32(scalar).placement().f32(-4.0f).placement().u16(205);
        return field_events_test_result(b.out);
    };
    const auto above_zero = [](float scalar) {
        auto b = field_events_test_one(44);
        b.u32(1).u16(6).u8(0).f32(scalar).placement();
        return field_events_test_result(b.out);
    };
    EXPECT_EQ(at_least_zero(0.0f), "ok");
    EXPECT_EQ(at_least_zero(-0.0f), "ok");
    // The negative number closest to zero must still fail, which a test with a tolerance would let
    // through.
    EXPECT_EQ(at_least_zero(-subnormal), "InvalidValue");
    // NaN has to be refused here too; a test written as "refuse if below zero" would accept it,
    // since comparisons with NaN are false.
    EXPECT_EQ(at_least_zero(nan), "InvalidValue");
    // Passes as long as the smallest subnormal is not flushed to zero on the way.
    EXPECT_EQ(above_zero(subnormal), "ok");
    EXPECT_EQ(above_zero(0.0f), "InvalidValue");
    EXPECT_EQ(above_zero(-0.0f), "InvalidValue");
    // Infinity is greater than zero, so the rule must ask for a finite value as well.
    EXPECT_EQ(above_zero(inf), "InvalidValue");
    EXPECT_EQ(above_zero(nan), "InvalidValue");
}

TEST(FieldEvents, ActorReferencesAndIds) {
    // A tag byte of 0 is followed by a four-byte player id and a tag of 1 by an eight-byte entity
    // id, which gives the end positions 5 and 9. A zero id passes at this level; the events that
    // hold the reference refuse it.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* result;
        std::size_t position;
    } refs[] = {
        {"player", {0, 0, 0, 0, 7, 0xEE}, "ok", 5},
        {"entity", {1, 0, 0, 0, 0, 0, 0, 0, 7, 0xEE}, "ok", 9},
        {"zero id is the callers' test", {0, 0, 0, 0, 0}, "ok", 5},
        {"tag 2", {2, 0, 0, 0, 7}, "InvalidValue", 0},
        {"entity id short", {1, 0, 0, 0, 7}, "Truncated", 0},
        {"no tag", {}, "Truncated", 0},
    };
    for (const auto& c : refs) {
        BodyReader reader(c.bytes, 0);
        const auto ref = read_actor_ref(reader);
        EXPECT_EQ(ref ? std::string("ok") : std::string(message_error_name(ref.error())), c.result) << c.what;
        // The position is compared after a success only, so the 0 in the failing rows is a filler
        // and says nothing about where the reader stopped.
        if (ref) {
            EXPECT_EQ(reader.position(), c.position) << c.what;
        }
    }
    // Every player, entity and actor field is tested for zero, other_player and third_entity included.
    const auto kind9 = [](auto actor) {
        // The argument writes the acting reference between the fixed id and the fixed target. The
        // two rows for 289 thus differ in nothing but the actor: a player is accepted and an
        // entity is refused.
        auto b = field_events_test_one(9);
        b.u64(1);
        actor(b);
        b.actor_entity(3).placement().u16(289);
        return b.out;
    };
    // Some rules tie two fields together. For kind 13 the source and the skill are zero together
    // or nonzero together: 0 with 0 and 7 with 295 pass, but 0 with 150 and 7 with 0 fail. Kind 19
    // refuses the same player in both places, although 4 is a good id by itself.
    const struct {
        const char* what;
        std::vector<std::uint8_t> batch;
        const char* result;
    } cases[] = {
        {"289 with a player", kind9([](FieldEventBytes& b) { b.actor_player(2); }), "ok"},
        {"289 with an entity", kind9([](FieldEventBytes& b) { b.actor_entity(2); }), "InvalidValue"},
        {"actor player 0", kind9([](FieldEventBytes& b) { b.actor_player(0); }), "InvalidValue"},
        {"actor tag 2 fails at once", field_events_test_one(9).u64(1).u8(2).out, "InvalidValue"},
        {"kind 0 entity 0", field_events_test_one(0).u32(1).u64(0).out, "InvalidValue"},
        {"kind 2 other player 0", field_events_test_one(2).u32(1).u32(0).u64(0).quad(0, 0, 0, 0).out, "InvalidValue"},
        {"kind 2 value 0 is free", field_events_test_one(2).u32(1).u32(2).u64(0).quad(0, 0, 0, 0).out, "ok"},
        {"kind 11 third entity 0", field_events_test_one(11).u64(1).u64(2).u8(5).u64(0).u16(768).out, "InvalidValue"},
        {"kind 11 at its bounds", field_events_test_one(11).u64(1).u64(2).u8(5).u64(3).u16(256).out, "ok"},
        {"kind 19 the same player twice", field_events_test_one(19).u32(4).u32(4).placement().tail(std::nullopt).out,
         "InvalidValue"},
        {"kind 13 source 0 and skill 0", field_events_test_one(13).u64(0).actor_player(1).placement().u32(1).u16(0).out,
         "ok"},
        {"kind 13 source 0 and skill 150",
         field_events_test_one(13).u64(0).actor_player(1).placement().u32(1).u16(150).out, "InvalidValue"},
        {"kind 13 source 7 and skill 0", field_events_test_one(13).u64(7).actor_player(1).placement().u32(1).u16(0).out,
         "InvalidValue"},
        {"kind 13 source 7 and skill 295",
         field_events_test_one(13).u64(7).actor_player(1).placement().u32(1).u16(295).out, "ok"},
        {"kind 13 value 0", field_events_test_one(13).u64(7).actor_player(1).placement().u32(0).u16(295).out,
         "InvalidValue"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_events_test_result(c.batch), c.result) << c.what;
}

TEST(FieldEvents, KindRulesAtTheirBoundaries) {
    // The byte that announces the third placement and the placement itself are written together,
    // so the body keeps its proper length either way. Skill 271 is then refused for having the
    // extra placement and not for a short body. Variant limits follow the skill: 255 stops at 7,
    // while 256 takes 95.
    const auto k35 = [](std::uint16_t skill, std::uint8_t variant, bool third) {
        auto b = field_events_test_one(35);
        b.u64(1).u16(skill).u8(variant).placement().placement().u8(third ? 1 : 0);
        if (third) b.placement();
        b.f32(0.0f).bits(0x7FC00000);  // scalars are free, NaN included
        return b.out;
    };
    // The result kind decides how the value is judged. Under 0 it is an amount from 1 to 9999;
    // under 1 it has to be a known condition, so 162 passes and 157 does not. Result kind 2 fails
    // even with 162.
    const auto k51 = [](std::uint8_t result_kind, std::uint16_t value) {
        return field_events_test_one(51).u64(1).u32(2).placement().u8(result_kind).u16(value).u8(1).out;
    };
    // The value is signed but travels as an unsigned word, so -1 is sent as 0xFFFF and -2 as
    // 0xFFFE. The first is accepted and the second is not, so the reader has to restore the sign
    // before testing.
    const auto k64 = [](std::uint8_t selector, std::int16_t value) {
        return field_events_test_one(64)
            .actor_player(1)
            .u8(selector)
            .u16(static_cast<std::uint16_t>(value))
            .placement()
            .out;
    };
    // The revision is signed as well: -5 goes out as 0xFFFB, which read as unsigned would be 65531
    // and would pass a plain lower limit of 2. The zero and 0xFFFF fillers around it are accepted
    // as they are.
    const auto k250 = [](std::int16_t revision) {
        auto b = field_events_test_one(250);
        b.u32(1).u16(static_cast<std::uint16_t>(revision)).u64(0).u32(0).u64(0);
        for (int i = 0; i < 16; ++i) b.u16(0xFFFF);
        b.quad(0, 0, 0, 0);
        return b.out;
    };
    // The skill sets the limits for both small fields. Skill 195 takes subvariant 3 where 227
    // refuses 1, and skill 223 takes variant 14 where 196 refuses 15.
    const auto k24 = [](std::uint16_t skill, std::uint8_t variant, std::uint8_t subvariant) {
        auto b = field_events_test_one(24);
        b.u64(1).u16(skill).u8(variant).u8(subvariant);
        // The body has five placements whatever the skill, so a refusal comes from the three
        // arguments.
        for (int i = 0; i < 5; ++i) b.placement();
        return b.out;
    };
    // Even and odd skills have different variant limits: 236 accepts 23, but 235 refuses 8. The
    // word 0xFFFFFFFF is a NaN when taken as a float and is still accepted, so that field has no
    // float rule.
    const auto k22 = [](std::uint16_t skill, std::uint8_t variant, std::uint8_t subvariant) {
        return field_events_test_one(22)
            .u64(1)
            .u16(skill)
            .u8(variant)
            .u8(subvariant)
            .placement()
            .bits(0xFFFFFFFF)
            .f32(0)
            .f32(0)
            .out;
    };
    // The variant takes two bytes here, unlike in kinds 22 and 24, and a one-byte write would
    // shift the rest of the body. The count 0x80000000 is refused because its top bit is the sign
    // bit, which makes it negative as a signed number.
    const auto k17 = [](std::uint16_t skill, std::uint16_t variant, std::uint32_t count_b) {
        return field_events_test_one(17)
            .u64(1)
            .u16(skill)
            .u16(variant)
            .f32(0)
            .f32(0)
            .f32(0)
            .f32(0)
            .f32(0)
            .f32(0)
            .u32(0)
            .u32(count_b)
            .out;
    };
    // The two flags are tested as a pair: either may be off, but both on is refused even for skill
    // 160. The skill limit is seen at 174, which passes with flag_b set, and 175, which fails with
    // both flags off.
    const auto k6 = [](std::uint16_t skill, bool flag_b, bool flag_c) {
        return field_events_test_one(6)
            .u64(1)
            .actor_player(2)
            .actor_entity(3)
            .u8(1)
            .placement()
            .u16(skill)
            .u8(flag_b)
            .u8(flag_c)
            .out;
    };
    // The skill is fixed at 284, for which the variant has to be 0 and both the last rotation
    // number and the scale exactly 1.0. The value 2.0 fails in either place, although other kinds
    // accept it as a scale.
    const auto k26 = [](std::uint8_t variant, float rotation_w, float scale) {
        return field_events_test_one(26)
            .u64(1)
            .u16(284)
            .u8(variant)
            .u8(0)
            .placement()
            .quad(0.0f, 0.0f, 0.0f, rotation_w)
            .f32(scale)
            .out;
    };
    // The mode sets the limit for the value: mode 2 takes up to 12 and refuses 13, while 0x8002,
    // the same number with the top bit set, takes 0 and refuses 1. Skills 149 and 6 are accepted,
    // so the row for 150 fails on the skill.
    const auto k55 = [](std::uint16_t skill, std::uint16_t mode, std::uint32_t value) {
        return field_events_test_one(55).u64(1).u32(2).u16(skill).u16(mode).u32(value).placement().out;
    };
    // Neighbouring skills differ in their variants: 208 takes 95, 207 refuses 48, and 209 is not
    // accepted at all.
    const auto k29 = [](std::uint16_t skill, std::uint8_t variant) {
        return field_events_test_one(29).u64(1).u16(skill).u8(variant).placement().placement().f32(0).f32(0).out;
    };
    // The last word is written whatever the tag says. With tag 2 there are therefore bytes enough,
    // and the error has to come from the tag itself.
    const auto k38 = [](std::uint8_t tag) {
        return field_events_test_one(38).u64(1).placement().u8(0).u8(tag).u32(77).out;
    };
    // The bodies are complete, so a refused row points at a value rule. When a limit changes,
    // change the rows on both sides of it; a lone accepted or refused row does not pin the limit
    // down.
    const struct {
        const char* what;
        std::vector<std::uint8_t> batch;
        const char* result;
    } cases[] = {
        {"35 skill 271, third placement", k35(271, 0, true), "InvalidValue"},
        {"35 skill 255, third placement", k35(255, 7, true), "ok"},
        {"35 skill 255 variant 8", k35(255, 8, false), "InvalidValue"},
        {"35 skill 256 variant 95", k35(256, 95, true), "ok"},
        {"35 skill 288 variant 17", k35(288, 17, false), "ok"},
        {"35 skill 289", k35(289, 0, false), "InvalidValue"},
        {"51 damage 9999", k51(0, 9999), "ok"},
        {"51 damage 10000", k51(0, 10000), "InvalidValue"},
        {"51 damage 0", k51(0, 0), "InvalidValue"},
        {"51 condition 162", k51(1, 162), "ok"},
        {"51 condition 157", k51(1, 157), "InvalidValue"},
        {"51 result kind 2", k51(2, 162), "InvalidValue"},
        {"64 value -1", k64(19, -1), "ok"},
        {"64 value -2", k64(21, -2), "InvalidValue"},
        {"64 selector 22", k64(22, 0), "InvalidValue"},
        {"250 revision 2", k250(2), "ok"},
        {"250 revision 1", k250(1), "InvalidValue"},
        {"250 revision negative", k250(-5), "InvalidValue"},
        {"24 skill 195 subvariant 3", k24(195, 7, 3), "ok"},
        {"24 skill 227 subvariant 1", k24(227, 0, 1), "InvalidValue"},
        {"24 skill 196 variant 15", k24(196, 15, 0), "InvalidValue"},
        {"24 skill 223 variant 14 subvariant 3", k24(223, 14, 3), "ok"},
        {"24 skill 259 variant 3", k24(259, 3, 0), "InvalidValue"},
        {"24 skill 260 variant 7", k24(260, 7, 0), "ok"},
        {"24 skill 197", k24(197, 0, 0), "InvalidValue"},
        {"22 even skill variant 23", k22(236, 23, 0), "ok"},
        {"22 odd skill variant 8", k22(235, 8, 0), "InvalidValue"},
        {"22 skill 248 subvariant 3", k22(248, 0, 3), "ok"},
        {"22 skill 268 subvariant 1", k22(268, 0, 1), "InvalidValue"},
        {"17 even skill variant 15", k17(214, 15, 0), "ok"},
        {"17 odd skill variant 8", k17(213, 8, 0), "InvalidValue"},
        {"17 count with its sign bit set", k17(214, 0, 0x80000000u), "InvalidValue"},
        {"6 skill 174 with flag_b", k6(174, true, false), "ok"},
        {"6 flag_b and flag_c", k6(160, true, true), "InvalidValue"},
        {"6 skill 175", k6(175, false, false), "InvalidValue"},
        {"26 exact rotation and scale", k26(0, 1.0f, 1.0f), "ok"},
        {"26 variant 1", k26(1, 1.0f, 1.0f), "InvalidValue"},
        {"26 rotation w 2.0", k26(0, 2.0f, 1.0f), "InvalidValue"},
        {"26 scale 2.0", k26(0, 1.0f, 2.0f), "InvalidValue"},
        {"55 mode 2 value 12", k55(149, 2, 12), "ok"},
        {"55 mode 2 value 13", k55(6, 2, 13), "InvalidValue"},
        {"55 mode 0x8002 value 0", k55(6, 0x8002, 0), "ok"},
        {"55 mode 0x8002 value 1", k55(6, 0x8002, 1), "InvalidValue"},
        {"55 skill 150", k55(150, 2, 0), "InvalidValue"},
        {"29 skill 208 variant 95", k29(208, 95), "ok"},
        {"29 skill 207 variant 48", k29(207, 48), "InvalidValue"},
        {"29 skill 209", k29(209, 0), "InvalidValue"},
        {"38 value present", k38(1), "ok"},
        {"38 optional tag 2", k38(2), "InvalidValue"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_events_test_result(c.batch), c.result) << c.what;
}

TEST(FieldEvents, ReadingErrorsComeBeforeRules) {
    // A rule fails but the body runs short: Truncated. A tag fails before the body runs short: InvalidValue.
    const struct {
        const char* what;
        std::vector<std::uint8_t> batch;
        const char* result;
    } cases[] = {
        {"selector 6, tail missing", field_events_test_one(4).u64(1).actor_player(2).placement().u8(6).out,
         "Truncated"},
        {"bad placement, tail missing", field_events_test_one(1).u32(1).u64(2).placement(1, 2, 3, 3).out, "Truncated"},
        {"entity 0, last byte missing",
         [] {
             // The body is built whole and then loses its last byte. Entity 0 would be refused in
             // a complete body, but the decoder reports the missing byte first, so the rule on ids
             // runs after the body has been read.
             auto b = field_events_test_one(53);
             b.u64(0).placement();
             b.out.pop_back();
             return b.out;
         }(),
         "Truncated"},
        {"tail tag 2, nothing after", field_events_test_one(1).u32(1).u64(2).placement().u8(2).out, "InvalidValue"},
        {"tail flag 2, body complete", field_events_test_one(19).u32(1).u32(2).placement().u8(1).u16(3).u8(0).u8(2).out,
         "InvalidValue"},
        {"flag 2 before a short placement",
         field_events_test_one(12).u64(1).actor_player(2).actor_player(3).u8(2).u32(0).out, "InvalidValue"},
        {"item category 15", field_events_test_one(3).u32(1).u8(15).u16(0).out, "InvalidValue"},
        {"item category 14", field_events_test_one(3).u32(1).u8(14).u16(0xFFFF).out, "ok"},
        {"player state rule",
         [] {
             // Starts from a valid random state and breaks one field, so the refusal shows that
             // the player state rules also apply inside an event.
             auto state = support::random_player_state(3);
             state.small_a = 12;
             return field_events_test_one(57).raw(support::encode_player_state_record(state)).out;
         }(),
         "InvalidValue"},
        {"a bad event after a good one",
         [] {
             // The first event is good, and the second is complete but has 0 as the fourth
             // placement number. The batch fails as a whole; the good event is not handed back.
             FieldEventBytes b;
             b.u8(2).raw(support::random_field_event(1, 53)).header(6, 9, 53).u64(1).placement(1, 2, 3, 0);
             return b.out;
         }(),
         "InvalidValue"},
    };
    for (const auto& c : cases) EXPECT_EQ(field_events_test_result(c.batch), c.result) << c.what;
}

// The words are stored high byte first, so the bytes 0, 1 read as 1. The pair takes four bytes and
// the group of six takes the other twelve, which ends exactly at the sixteenth.
TEST(FieldEvents, WordGroupReadersTestTheirLengthFirst) {
    const std::vector<std::uint8_t> bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
    BodyReader reader(bytes, 0);
    const auto pair = read_u16_pair(reader);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(*pair, (std::array<std::uint16_t, 2>{1, 2}));
    const auto six = read_u16x6(reader);
    ASSERT_TRUE(six.has_value());
    // Index 5 is the last word of the group and the eighth of the buffer, so 8 here shows that the
    // group began right after the pair.
    EXPECT_EQ((*six)[5], 8);
    EXPECT_TRUE(reader.at_end());
    // One byte short of the sixteen that eight words need.
    const std::span<const std::uint8_t> fifteen = std::span<const std::uint8_t>(bytes).first(15);
    BodyReader short_reader(fifteen, 0);
    EXPECT_EQ(read_u16x8(short_reader).error(), MessageError::Truncated);
    // Seven whole words were there to read, but none was taken: a refused group leaves the reader
    // where it was.
    EXPECT_EQ(short_reader.position(), 0u);
}

}  // namespace
}  // namespace ostwend::protocol
