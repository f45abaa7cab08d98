/*
 * Checks the decoder for server outcomes, records that begin with a tag byte which selects the
 * layout of the rest. Random outcomes of each tag are encoded, decoded and compared, then cut at
 * each shorter length. A table of handmade records covers the limits, the kind each outcome
 * reports and the checks made before a record is complete.
 */
#include "protocol/admission/server_outcome.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::protocol {
namespace {

std::string server_outcome_test_result(const std::vector<std::uint8_t>& bytes) {
    BodyReader reader(bytes, 0);
    const auto got = decode_server_outcome(reader);
    return got ? std::string("ok") : std::string(message_error_name(got.error()));
}

TEST(ServerOutcome, RandomOutcomesOfEveryTagRoundTrip) {
    for (std::uint8_t tag = 0; tag < SERVER_OUTCOME_TAG_LIMIT; ++tag) {
        for (std::uint32_t seed = 0; seed < 30; ++seed) {
            SCOPED_TRACE(testing::Message() << "tag " << int{tag} << " seed " << seed);
            const ServerOutcome outcome = support::random_server_outcome(seed, tag);
            auto bytes = support::encode_server_outcome_record(outcome);
            ASSERT_EQ(bytes.front(), tag);
            // The extra byte stands for whatever follows the record. The decoder must leave it
            // unread, which the remaining count of 1 confirms.
            bytes.push_back(0xEE);
            BodyReader reader(bytes, 0);
            const auto back = decode_server_outcome(reader);
            ASSERT_TRUE(back.has_value()) << message_error_name(back.error());
            EXPECT_EQ(*back, outcome);
            EXPECT_EQ(reader.remaining(), 1u);
            // The bound leaves out the full record. With 9 record bytes and the extra one, size is
            // 10 and cut runs from 0 to 8, each of which must be Truncated.
            for (std::size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
                const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
                EXPECT_EQ(server_outcome_test_result(part), "Truncated") << "cut at " << cut;
            }
        }
    }
}

TEST(ServerOutcome, TagsKindsAndRules) {
    using support::FieldEventBytes;
    // Starts a record with its tag; the rows chain the remaining fields onto it.
    const auto wire = [](std::uint8_t tag) {
        FieldEventBytes b;
        b.u8(tag);
        return b;
    };
    // Rows that stop right after a bad value show that it is tested as it is read: tag 12 with
    // value 0 and tag 9 with code 155 give InvalidValue, not Truncated. The same field can have
    // different rules by tag, since a zero value passes for 14 and 15 but not for 9, 11, 12 or 19.
    // Kind is compared only for rows that decode, so failing rows just carry 0.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* result;
        std::uint16_t kind;
    } cases[] = {
        {"tag 0", wire(0).out, "ok", SERVER_OUTCOME_NONE},
        {"tag 26", wire(26).u8(14).u16(9).out, "ok", 17},
        {"tag 27", wire(27).out, "InvalidValue", 0},
        {"tag 12 bare", wire(12).u64(1).u8(0).u8(0).u8(0).u8(0).out, "ok", 0},
        {"tag 12 with an item", wire(12).u64(1).u8(0).u8(1).u8(0).u8(1).u8(3).u16(4).out, "ok", 1},
        {"tag 12 with blob and item",
         [&] {
             // Storing the builder by value keeps it alive after the temporary from wire is gone.
             auto b = wire(12).u64(1).u8(1).u8(1).u8(1);
             // Appends the 16 blob bytes announced by the preceding tag of 1.
             b.out.resize(b.out.size() + 16, 7);
             return b.u8(1).u8(3).u16(4).out;
         }(),
         "ok", 1},
        {"tag 12 flag_b 2", wire(12).u64(1).u8(0).u8(2).out, "InvalidValue", 0},
        {"tag 12 value 0 before the flags", wire(12).u64(0).out, "InvalidValue", 0},
        {"tag 12 blob tag 2", wire(12).u64(1).u8(0).u8(0).u8(2).out, "InvalidValue", 0},
        {"tag 9 code 155", wire(9).u64(5).u16(155).u8(0).u8(0).out, "InvalidValue", 0},
        {"tag 9 code 155 tested as read", wire(9).u64(5).u16(155).out, "InvalidValue", 0},
        {"tag 9 code 162", wire(9).u64(5).u16(162).u8(1).u8(0).u16(1).u8(0).out, "ok", 23},
        {"tag 9 value 0", wire(9).u64(0).u16(1).u8(0).u8(0).out, "InvalidValue", 0},
        {"tag 19 without a code", wire(19).u64(5).u8(0).out, "ok", 19},
        {"tag 19 with code 1", wire(19).u64(5).u8(1).u16(1).out, "ok", 19},
        {"tag 24 with code 2", wire(24).u64(5).u8(1).u16(2).out, "InvalidValue", 0},
        {"tag 19 value 0", wire(19).u64(0).u8(0).out, "InvalidValue", 0},
        {"tag 18 route 4", wire(18).u8(0).u16(1).u8(4).out, "ok", 18},
        {"tag 18 route 5", wire(18).u8(0).u16(1).u8(5).out, "InvalidValue", 0},
        {"tag 18 category 15", wire(18).u8(15).u16(1).u8(0).out, "InvalidValue", 0},
        {"tag 14 value 0", wire(14).u64(0).out, "ok", 5},
        {"tag 15 value 0", wire(15).u64(0).out, "ok", 6},
        {"tag 11 value 0", wire(11).u64(0).out, "InvalidValue", 0},
        {"tag 11 third item category 15", wire(11).u64(1).u8(0).u16(0).u8(0).u16(0).u8(15).u16(0).out, "InvalidValue",
         0},
        {"tag 25 short blob", wire(25).u64(0).out, "Truncated", 0},
        {"empty", {}, "Truncated", 0},
    };
    for (const auto& c : cases) {
        BodyReader reader(c.bytes, 0);
        const auto got = decode_server_outcome(reader);
        EXPECT_EQ(got ? std::string("ok") : std::string(message_error_name(got.error())), c.result) << c.what;
        if (got) {
            EXPECT_EQ(got->kind, c.kind) << c.what;
            // A handmade record must be used up completely, otherwise the row's bytes do not match
            // the layout.
            EXPECT_TRUE(reader.at_end()) << c.what;
        }
    }
    // Kind 22 is not the kind of any tag. Kind 23, seen above for tag 9 with code 162, shows that
    // a kind can also depend on the record's content.
    for (std::uint8_t tag = 0; tag < SERVER_OUTCOME_TAG_LIMIT; ++tag) EXPECT_NE(server_outcome_kind(tag), 22);
}

}  // namespace
}  // namespace ostwend::protocol
