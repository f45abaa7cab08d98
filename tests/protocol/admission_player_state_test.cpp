/*
 * Tests the player state codec from both sides: the encoder is compared with a second encoder in
 * the test support code, and the reader is fed bytes from that second one, so a mistake shared by
 * encoder and reader still shows. Most tests start from one valid base record, edit a fresh copy
 * of it or of its bytes, and name the expected outcome. Together they pin down value ranges, which
 * error is reported when several apply, how empty slots are packed, and the larger block that
 * carries an optional item and an optional record.
 */
#include "protocol/admission/player_state.hpp"

#include "support/account_records.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ostwend::protocol {
namespace {

// Folds success and failure into one string, so a table can hold either "ok" or an error name and
// a mismatch prints both outcomes.
std::string player_state_test_result(const std::expected<PlayerStateRecord, MessageError>& r) {
    return r ? std::string("ok") : std::string(message_error_name(r.error()));
}

// The byte edits further down rely on this shape: two entries, the first with tag 6 and small
// value 9, the largest accepted since 10 is refused. Dropping the final byte of the encoded form
// cuts into the second entry.
PlayerStateRecord player_state_test_base() {
    PlayerStateRecord r;
    r.sequence = 9;
    r.revision = 3;
    r.player = 77;
    r.entries[0] = PlayerStateEntry6{9, 500};
    r.entries[1] = PlayerStateEntry2{{{1, 2, 3, 4}}};
    return r;
}

TEST(PlayerState, RandomValidRecordsRoundTrip) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const PlayerStateRecord record = support::random_player_state(seed);
        const auto bytes = support::encode_player_state_record(record);
        std::vector<std::uint8_t> encoded;
        ASSERT_TRUE(encode_player_state(record, encoded).has_value()) << "seed " << seed;
        EXPECT_EQ(encoded, bytes) << "seed " << seed;
        BodyReader reader(bytes, 0);
        const auto back = read_player_state(reader);
        ASSERT_TRUE(back.has_value()) << "seed " << seed;
        // Equality needs records whose filled slots have no gap between them, because a gap is not
        // kept in the bytes.
        EXPECT_EQ(*back, record) << "seed " << seed;
        EXPECT_TRUE(reader.at_end());
    }
}

TEST(PlayerState, RangeRulesHoldInTheEncoderAndTheReader) {
    struct Case {
        const char* what;
        std::function<void(PlayerStateRecord&)> edit;
        bool ok;
    };
    // Limits come in pairs, the last accepted value and the first refused one, such as small_a 11
    // and 12 or flags 7 and 8. The tag 6 case in slot 7 leaves slots 2 to 6 empty, so a check that
    // stopped at the first empty slot would miss it.
    const Case cases[] = {
        {"base", [](auto&) {}, true},
        {"no entries", [](auto& r) { r.entries = {}; }, true},
        {"player 0", [](auto& r) { r.player = 0; }, false},
        {"small_a 11", [](auto& r) { r.small_a = 11; }, true},
        {"small_a 12", [](auto& r) { r.small_a = 12; }, false},
        {"small_b 7", [](auto& r) { r.small_b = 7; }, true},
        {"small_b 8", [](auto& r) { r.small_b = 8; }, false},
        {"small_c 17", [](auto& r) { r.small_c = 17; }, true},
        {"small_c 18", [](auto& r) { r.small_c = 18; }, false},
        {"choice 29", [](auto& r) { r.choice = 29; }, true},
        {"choice 30", [](auto& r) { r.choice = 30; }, false},
        {"flags 7", [](auto& r) { r.flags = 7; }, true},
        {"flags 8", [](auto& r) { r.flags = 8; }, false},
        {"tag 6 small 10", [](auto& r) { r.entries[0] = PlayerStateEntry6{10, 0}; }, false},
        {"tag 6 small 10 in the last slot", [](auto& r) { r.entries[7] = PlayerStateEntry6{10, 0}; }, false},
        {"tag 0 and 5 any byte",
         [](auto& r) { r.entries[0] = PlayerStateEntry0{255}, r.entries[1] = PlayerStateEntry5{255}; }, true},
        {"eight entries", [](auto& r) { r.entries.fill(PlayerStateEntry1{0xFFFF, 0}); }, true},
    };
    for (const Case& c : cases) {
        PlayerStateRecord r = player_state_test_base();
        c.edit(r);
        std::vector<std::uint8_t> out;
        EXPECT_EQ(encode_player_state(r, out).has_value(), c.ok) << c.what;
        // The encoder under test refuses the invalid records, so the reader's input has to come
        // from the support encoder, which writes out-of-range values as they are.
        const auto bytes = support::encode_player_state_record(r);
        BodyReader reader(bytes, 0);
        EXPECT_EQ(player_state_test_result(read_player_state(reader)), c.ok ? "ok" : "InvalidValue") << c.what;
    }
}

TEST(PlayerState, ReadingFailsBeforeTheRules) {
    using account_test::Bytes;
    const Bytes good = support::encode_player_state_record(player_state_test_base());
    // The count byte comes right after the fixed part. For the base record the bytes from here on
    // begin 2, 6, 9: the count, the first entry's tag and its small value.
    constexpr std::size_t count_at = PLAYER_STATE_FIXED_BYTES;
    PlayerStateRecord zero_player = player_state_test_base();
    zero_player.player = 0;
    const Bytes bad_player = support::encode_player_state_record(zero_player);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
    };
    // Takes the bytes by value, so each case cuts its own copy and the source stays whole for the
    // next one.
    const auto edit = [](Bytes b, std::function<void(Bytes&)> f) {
        f(b);
        return b;
    };
    // A bad count or tag is refused at once, even with nothing after it, because the reader can't
    // tell how to go on. Range rules wait for the bytes they belong to: player 0 with a cut last
    // entry is Truncated, and so is small value 10 when the entry's value is missing.
    const Case cases[] = {
        {"cut in the fixed part", edit(good, [](auto& b) { b.resize(60); }), "Truncated"},
        {"cut before the count", edit(good, [](auto& b) { b.resize(count_at); }), "Truncated"},
        {"cut in the last entry", edit(good, [](auto& b) { b.pop_back(); }), "Truncated"},
        {"player 0 and cut in the last entry", edit(bad_player, [](auto& b) { b.pop_back(); }), "Truncated"},
        {"count 9 with nothing after", edit(good, [](auto& b) { b.resize(count_at + 1), b[count_at] = 9; }),
         "InvalidValue"},
        {"tag 7 with nothing after", edit(good, [](auto& b) { b.resize(count_at + 2), b[count_at + 1] = 7; }),
         "InvalidValue"},
        {"tag 6 small 10 and its value cut",
         edit(good, [](auto& b) { b.resize(count_at + 3), b[count_at] = 1, b[count_at + 2] = 10; }), "Truncated"},
    };
    for (const Case& c : cases) {
        BodyReader reader(c.bytes, 0);
        EXPECT_EQ(player_state_test_result(read_player_state(reader)), c.expected) << c.what;
    }
}

TEST(PlayerState, EmptySlotsAreSkippedAndReadBackPacked) {
    PlayerStateRecord r = player_state_test_base();
    r.entries = {};
    r.entries[0] = PlayerStateEntry5{4};
    // Slot 1 stays empty, which makes the gap that packing has to close.
    r.entries[2] = PlayerStateEntry1{0x0102, 0x0304};
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(encode_player_state(r, out).has_value());
    const std::vector<std::uint8_t> tail(out.begin() + PLAYER_STATE_FIXED_BYTES, out.end());
    // Count 2, then tag 5 with value 4, then tag 1 with two 16-bit values, high byte first. Slot 1
    // leaves no trace, so the entry from slot 2 comes back in slot 1.
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{2, 5, 4, 1, 0x01, 0x02, 0x03, 0x04}));
    BodyReader reader(out, 0);
    const auto back = read_player_state(reader);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->entries[0], PlayerStateEntry{PlayerStateEntry5{4}});
    EXPECT_EQ(back->entries[1], PlayerStateEntry{(PlayerStateEntry1{0x0102, 0x0304})});
    EXPECT_FALSE(back->entries[2].has_value());
}

TEST(PlayerStateBlockRead, FlagsItemAndOptionalRecord) {
    using account_test::Bytes;
    using account_test::WireBytes;
    const Bytes state = support::encode_player_state_record(player_state_test_base());
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
        bool has_item = false;
        bool has_state = false;
    };
    // Sixteen bytes go before the item: 4 + 8 + 4 single bytes. The state flag is the last of
    // these, so it announces a record that only starts after the item.
    const auto block = [](std::uint8_t flag_c, std::uint8_t state_flag, Bytes item, const Bytes& tail) {
        WireBytes w;
        w.u32(5).u64(6).u8(1).u8(0).u8(flag_c).u8(state_flag).raw(item).raw(tail);
        return w.bytes;
    };
    // An item is a 0 byte, or 1 followed by a category and a two-byte entry. Category 15 is
    // refused only once the entry has been read, so cutting the entry gives Truncated instead.
    const Case cases[] = {
        {"no item, no state", block(1, 0, {0}, {}), "ok"},
        {"item, no state", block(1, 0, {1, 14, 0xAB, 0xCD}, {}), "ok", true},
        {"item and state", block(0, 1, {1, 3, 0, 1}, state), "ok", true, true},
        {"state flag 2", block(0, 2, {0}, state), "InvalidValue"},
        {"flag_c 2", block(2, 0, {0}, {}), "InvalidValue"},
        {"item tag 2", block(0, 0, {2}, {}), "InvalidValue"},
        {"item category 15", block(0, 0, {1, 15, 0, 0}, {}), "InvalidValue"},
        {"item category 15 and its entry cut", block(0, 0, {1, 15, 0}, {}), "Truncated"},
        {"state announced but missing", block(0, 1, {0}, {}), "Truncated"},
    };
    for (const Case& c : cases) {
        BodyReader reader(c.bytes, 0);
        const auto got = read_player_state_block(reader);
        EXPECT_EQ(got ? std::string("ok") : std::string(message_error_name(got.error())), c.expected) << c.what;
        if (!got) continue;
        EXPECT_TRUE(reader.at_end()) << c.what;
        EXPECT_EQ(got->value, 5u);
        EXPECT_EQ(got->number, 6u);
        EXPECT_EQ(got->item.has_value(), c.has_item) << c.what;
        EXPECT_EQ(got->state.has_value(), c.has_state) << c.what;
        if (got->state) { EXPECT_EQ(*got->state, player_state_test_base()); }
        // Only the case without a state carries item bytes 14, AB, CD; the case with both uses
        // another item, hence the double condition.
        if (c.has_item && !c.has_state) { EXPECT_EQ(*got->item, (ItemRef{14, 0xABCD})); }
    }
}

}  // namespace
}  // namespace ostwend::protocol
