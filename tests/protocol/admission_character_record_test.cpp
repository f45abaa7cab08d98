/*
 * Exercises the character record decoder through bytes produced by the support encoder. Seeded
 * records must come back equal and lose validity when cut short. One known good record is then
 * changed a field at a time to find both sides of the value limits. A further test cuts the
 * encoded form right after a changed byte, which shows whether a rule is applied as soon as its
 * byte is read or after more has arrived. The last test calls the activity check directly, without
 * any bytes.
 */
#include "protocol/admission/character_record.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace ostwend::protocol {
namespace {

using CharacterBytes = std::vector<std::uint8_t>;

// Treats the buffer as holding one record and nothing else. A decoder error is passed on
// unchanged; a good record followed by unread bytes becomes TrailingData, so an encoder and
// decoder that disagree on length cannot pass as a success.
std::expected<CharacterRecord, MessageError> character_test_decode(const CharacterBytes& bytes) {
    BodyReader reader(bytes, 0);
    auto r = decode_character_record(reader);
    if (r && !reader.at_end()) return std::unexpected(MessageError::TrailingData);
    return r;
}

// The valid starting point for the boundary cases. A new field rule has to accept these values, or
// cases expecting success break and cases expecting InvalidValue pass for the wrong reason.
CharacterRecord character_test_base() {
    CharacterRecord r;
    r.location = {Dungeon{2, 9, 14}, 7};
    r.player = 42;
    r.appearance = {1, 2, 3, 4};
    // The category has to agree with the class in appearance, here 1 and 1. Changing it to 2 alone
    // makes the record invalid.
    r.weapon = {1, 300};
    r.pose = {10.0f, 20.0f, 30.0f, 1.0f, 512, PoseMode::Walk};
    r.hp = 5;
    r.hp_max = 10;
    r.sp = 3;
    r.sp_max = 3;
    // Present from the start, because the cases write through r.activity-> without testing it
    // first.
    r.activity = Activity{};
    // The point 100, 100 is within the limits of the dungeon, surface and holy ground scenes, so a
    // case can switch the scene and move one coordinate without the other one failing.
    r.activity->point_x = 100.0f;
    r.activity->point_y = 100.0f;
    return r;
}

TEST(CharacterRecord, SeededRecordsRoundTripAndEveryPrefixIsTruncated) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        auto record = support::random_character_record(seed);
        const auto bytes = support::encode_character_record_bytes(record);
        const auto decoded = character_test_decode(bytes);
        ASSERT_TRUE(decoded) << "seed " << seed << ": " << message_error_name(decoded.error());
        EXPECT_EQ(*decoded, record) << "seed " << seed;
        // Seeds 0, 20, 40 and so on up to 180 go on to the prefix loop, which decodes once per
        // byte of the record; the other seeds stop after the round trip.
        if (seed % 20 != 0) continue;
        // The full length is left out because it decodes. Since the bytes before the cut belong to
        // a valid record, no value rule may fire early and hide Truncated.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const auto prefix = character_test_decode(CharacterBytes(bytes.begin(), bytes.begin() + n));
            ASSERT_FALSE(prefix);
            EXPECT_EQ(prefix.error(), MessageError::Truncated) << "seed " << seed << " prefix " << n;
        }
    }
}

TEST(CharacterRecord, FieldRulesAtTheirBoundaries) {
    // The next float above the accepted limit, so the facing case misses by the smallest possible
    // step.
    const float above_pi = std::nextafter(3.1415927f, 4.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // A std::function rather than a plain function pointer, because some of the lambdas
        // capture above_pi or nan.
        std::function<void(CharacterRecord&)> change;
        bool ok;
    };
    // A refused case should break one rule and no other. Class 3 with model 5 therefore also moves
    // the weapon to category 3; otherwise the class mismatch would refuse it whatever the model.
    // Limits may also depend on another field: model 5 is fine for class 1. The dungeon x limit
    // excludes 60000 but takes the float just below, 59999.996, while the surface limit includes
    // 48000 and refuses the next float up, 48000.004.
    const Case cases[] = {
        {"base", [](CharacterRecord&) {}, true},
        {"class 3 model 4", [](CharacterRecord& r) { r.appearance = {3, 0, 0, 4}, r.weapon.category = 3; }, true},
        {"class 3 model 5", [](CharacterRecord& r) { r.appearance = {3, 0, 0, 5}, r.weapon.category = 3; }, false},
        {"class 1 model 5", [](CharacterRecord& r) { r.appearance.model = 5; }, true},
        {"class 6", [](CharacterRecord& r) { r.appearance = {6, 0, 0, 0}, r.weapon.category = 6; }, false},
        {"variant 9", [](CharacterRecord& r) { r.appearance.variant = 9; }, false},
        {"colour 6", [](CharacterRecord& r) { r.appearance.colour = 6; }, false},
        {"weapon of another class", [](CharacterRecord& r) { r.weapon.category = 2; }, false},
        {"weapon category 15", [](CharacterRecord& r) { r.weapon.category = 15; }, false},
        {"player 0", [](CharacterRecord& r) { r.player = 0; }, false},
        {"hp 0 of 1", [](CharacterRecord& r) { r.hp = 0, r.hp_max = 1; }, true},
        {"hp_max 0", [](CharacterRecord& r) { r.hp = 0, r.hp_max = 0; }, false},
        {"hp -1", [](CharacterRecord& r) { r.hp = -1; }, false},
        {"hp over max", [](CharacterRecord& r) { r.hp = 11; }, false},
        {"sp over max", [](CharacterRecord& r) { r.sp = 4; }, false},
        {"sp_max negative", [](CharacterRecord& r) { r.sp = 0, r.sp_max = -3; }, false},
        {"conditions 2^35-1", [](CharacterRecord& r) { r.condition_bits = (1ull << 35) - 1; }, true},
        {"conditions 2^35", [](CharacterRecord& r) { r.condition_bits = 1ull << 35; }, false},
        {"code 18", [](CharacterRecord& r) { r.code = 18; }, true},
        {"code 19", [](CharacterRecord& r) { r.code = 19; }, false},
        {"code 20", [](CharacterRecord& r) { r.code = 20; }, true},
        {"code 34", [](CharacterRecord& r) { r.code = 34; }, true},
        {"code 35", [](CharacterRecord& r) { r.code = 35; }, false},
        {"code 254", [](CharacterRecord& r) { r.code = 254; }, false},
        {"code 255", [](CharacterRecord& r) { r.code = 255; }, true},
        {"option_c 121", [](CharacterRecord& r) { r.option_c = 121; }, true},
        {"option_c 122", [](CharacterRecord& r) { r.option_c = 122; }, false},
        {"options a, b free", [](CharacterRecord& r) { r.option_a = 0xFFFF, r.option_b = 0xFFFF; }, true},
        {"facing pi", [](CharacterRecord& r) { r.pose.facing = -3.1415927f; }, true},
        {"facing above pi", [above_pi](CharacterRecord& r) { r.pose.facing = above_pi; }, false},
        {"pose x 100000.5", [](CharacterRecord& r) { r.pose.x = 100000.5f; }, false},
        {"pose z NaN", [nan](CharacterRecord& r) { r.pose.z = nan; }, false},
        {"link index 0", [](CharacterRecord& r) { r.link = CharacterLink{1, 0, 2}; }, true},
        {"link index negative", [](CharacterRecord& r) { r.link = CharacterLink{1, INT32_MIN, 2}; }, false},
        {"activity phase 1", [](CharacterRecord& r) { r.activity->phase = 1.0f; }, true},
        {"activity phase NaN", [nan](CharacterRecord& r) { r.activity->phase = nan; }, false},
        {"activity phase negative", [](CharacterRecord& r) { r.activity->phase = -0.5f; }, false},
        {"activity mode 1", [](CharacterRecord& r) { r.activity->mode = 1; }, false},
        {"activity mode 5", [](CharacterRecord& r) { r.activity->mode = 5; }, true},
        {"activity mode 6", [](CharacterRecord& r) { r.activity->mode = 6; }, false},
        {"activity value_a -1", [](CharacterRecord& r) { r.activity->value_a = -1; }, false},
        {"activity kind 21", [](CharacterRecord& r) { r.activity->kind = 21; }, true},
        {"activity kind 22", [](CharacterRecord& r) { r.activity->kind = 22; }, false},
        {"activity kind 25", [](CharacterRecord& r) { r.activity->kind = 25; }, true},
        {"activity kind 26", [](CharacterRecord& r) { r.activity->kind = 26; }, false},
        {"activity word_a 0xFFFFFF", [](CharacterRecord& r) { r.activity->word_a = 0xFFFFFF; }, true},
        {"activity word_a 0x1000000", [](CharacterRecord& r) { r.activity->word_a = 0x1000000; }, false},
        {"dungeon x 60000", [](CharacterRecord& r) { r.activity->point_x = 60000.0f; }, false},
        {"dungeon x 59999.996", [](CharacterRecord& r) { r.activity->point_x = 59999.996f; }, true},
        {"dungeon y -1", [](CharacterRecord& r) { r.activity->point_y = -1.0f; }, false},
        {"surface 48000, 0",
         [](CharacterRecord& r) { r.location.scene = Surface{}, r.activity->point_x = 48000.0f, r.activity->point_y = 0.0f; },
         true},
        {"surface y above 48000",
         [](CharacterRecord& r) { r.location.scene = Surface{}, r.activity->point_y = 48000.004f; }, false},
        {"holy ground far point",
         [](CharacterRecord& r) { r.location.scene = HolyGround{1}, r.activity->point_x = -99999.0f; }, true},
        {"holy ground point past the bound",
         [](CharacterRecord& r) { r.location.scene = HolyGround{1}, r.activity->point_x = 100000.5f; }, false},
        {"no activity", [](CharacterRecord& r) { r.activity.reset(); }, true},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so a change cannot leak into the next one.
        CharacterRecord record = character_test_base();
        c.change(record);
        const auto decoded = character_test_decode(support::encode_character_record_bytes(record));
        if (c.ok) {
            ASSERT_TRUE(decoded) << c.what << ": " << message_error_name(decoded.error());
            EXPECT_EQ(*decoded, record) << c.what;
        } else {
            ASSERT_FALSE(decoded) << c.what;
            // The encoder writes the broken record at full length, so the error has to come from a
            // value rule and not from Truncated or TrailingData.
            EXPECT_EQ(decoded.error(), MessageError::InvalidValue) << c.what;
        }
    }
}

// Shows which error wins when a byte is bad and the body also ends there. InvalidValue means the
// rule ran as soon as the byte was read; Truncated means the decoder wanted more bytes first.
TEST(CharacterRecord, TagsAndAsReadRulesWinOverAShortBody) {
    // The offsets in the table hold for this record, whose link and extra parts are absent and
    // take one tag byte apiece. Giving the base record a link would shift everything after byte 8.
    const auto full = support::encode_character_record_bytes(character_test_base());
    struct Case {
        const char* what;
        std::size_t offset;  // the byte to change; the body is cut right after it
        std::uint8_t value;
        MessageError error;
    };
    // location 8, link tag at 8, extra tag at 9, identity 10..25, player 26..29, appearance 30..33, weapon 34..36,
    // pose 37..57 (mode at 53)
    const Case cases[] = {
        {"room 15 tested with the four scene bytes, before the epoch", 3, 15, MessageError::InvalidValue},
        {"link tag 2", 8, 2, MessageError::InvalidValue},
        {"extra tag 2", 9, 2, MessageError::InvalidValue},
        {"class 6 before the model", 30, 6, MessageError::InvalidValue},
        {"model 9 is tested after the colour", 31, 9, MessageError::Truncated},
        {"pose mode 3 before the word", 53, 3, MessageError::InvalidValue},
        {"pose facing out of bounds waits for the word", 49, 0x7F, MessageError::Truncated},
    };
    for (const Case& c : cases) {
        // Keeps the changed byte as the last one. Offset 30 leaves 31 bytes, 0 to 30, so class 6
        // is refused although the model byte at 31 is gone.
        CharacterBytes bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.offset) + 1);
        bytes[c.offset] = c.value;
        const auto decoded = character_test_decode(bytes);
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error(), c.error) << c.what;
    }
}

// The same default activity is used throughout, so the scene alone decides the result. Dungeon 2,
// 9, 14 holds the highest accepted numbers, and raising one of them to 3, 10 or 15 is enough to
// fail; holy ground passes with 1 and fails with 2.
TEST(CharacterRecord, ActivityExtentTestsTheSceneBoundsAgain) {
    const Activity a{};
    EXPECT_TRUE(is_valid_activity(a, Dungeon{2, 9, 14}));
    EXPECT_FALSE(is_valid_activity(a, Dungeon{3, 0, 0}));
    EXPECT_FALSE(is_valid_activity(a, Dungeon{0, 10, 0}));
    EXPECT_FALSE(is_valid_activity(a, Dungeon{0, 0, 15}));
    EXPECT_TRUE(is_valid_activity(a, HolyGround{1}));
    EXPECT_FALSE(is_valid_activity(a, HolyGround{2}));
}

}  // namespace
}  // namespace ostwend::protocol
