/*
 * Checks decode_special_delayed, which takes one effect number from the front of a list, loads the
 * matching EFF object and checks its pattern count. Effect 166 goes with EFF_x701 and 11 patterns,
 * 167 with EFF_x702 and 8. An in-memory loader stands in for the asset container and records the
 * names asked for. Since the cursor is passed by reference, successive calls walk the list, and
 * the cases check its position after success and failure alike.
 */
#include "data/effect/special_delayed.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ostwend::data {
namespace {

// Offers just what the decoder and the checks read from a loaded object: a name, a pattern count
// and a last word.
struct SpecialTestSprite {
    std::string name;
    std::uint16_t patterns = 0;
    std::uint32_t tail = 0;
    std::uint16_t pattern_count() const { return patterns; }
    std::uint32_t last_word() const { return tail; }
};

// A container of EFF objects by name; every lookup is recorded.
struct SpecialTestLoader {
    // The transparent comparison std::less<> lets find take a string_view without building a
    // string. An entry may hold an error, which stands for an object that is present but fails to
    // load.
    std::map<std::string, std::expected<SpecialTestSprite, AssetError>, std::less<>> objects;
    std::vector<std::string> asked;

    // The name is recorded before the lookup, so requests for absent objects are kept too.
    std::expected<SpecialTestSprite, AssetError> operator()(std::string_view name) {
        asked.emplace_back(name);
        const auto it = objects.find(name);
        if (it == objects.end()) return std::unexpected(AssetError::not_found(std::string(name)));
        return it->second;
    }
};

// The two last words differ so that a result built from the wrong object is noticed.
SpecialTestLoader special_test_container(std::uint16_t count701, std::uint16_t count702) {
    SpecialTestLoader loader;
    loader.objects.emplace("EFF_x701", SpecialTestSprite{"EFF_x701", count701, 0xAABBCCDDu});
    loader.objects.emplace("EFF_x702", SpecialTestSprite{"EFF_x702", count702, 0x01020304u});
    return loader;
}

TEST(SpecialDelayed, BothEffectsDecodeInListOrder) {
    const std::uint16_t list[] = {166, 167, 999};
    std::span<const std::uint16_t> cursor(list);
    SpecialTestLoader loader = special_test_container(11, 8);

    const auto first = decode_special_delayed(cursor, loader);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    EXPECT_EQ(first->effect.name, "EFF_x701");
    EXPECT_EQ(first->playback_word, 0x003C0100u);
    EXPECT_EQ(first->last_word, 0xAABBCCDDu);
    EXPECT_EQ(cursor.size(), 2u);

    const auto second = decode_special_delayed(cursor, loader);
    ASSERT_TRUE(second.has_value()) << second.error().text();
    EXPECT_EQ(second->effect.name, "EFF_x702");
    EXPECT_EQ(second->effect.pattern_count(), 8u);
    EXPECT_EQ(second->playback_word, 0x003C0100u);
    EXPECT_EQ(second->last_word, 0x01020304u);
    EXPECT_EQ(cursor.size(), 1u);
    // The unknown number 999 stays at the front untouched: a call reads no further than its own
    // effect, so it does not trap here.
    EXPECT_EQ(cursor.front(), 999u);
    EXPECT_EQ(loader.asked, (std::vector<std::string>{"EFF_x701", "EFF_x702"}));
}

// Errors of the loader come back unchanged, while a wrong pattern count gives the decoder's own
// format error. A count that is right for the other effect is still refused, as with 11 patterns
// for 167.
TEST(SpecialDelayed, FailuresOfOneEffect) {
    const AssetError count_error = AssetError::format("unexpected Lathrim special charge pattern count");
    const AssetError broken = AssetError::format("Lathrim EFF has missing or truncated patterns");
    struct Case {
        const char* what;
        std::uint16_t effect;
        SpecialTestLoader loader;
        AssetError error;
    };
    SpecialTestLoader missing_701 = special_test_container(11, 8);
    missing_701.objects.erase("EFF_x701");
    SpecialTestLoader broken_702 = special_test_container(11, 8);
    // The key already exists, so emplace would leave the good sprite in place; insert_or_assign
    // replaces it.
    broken_702.objects.insert_or_assign("EFF_x702", std::unexpected(broken));
    const Case cases[] = {
        {"swapped counts, 166", 166, special_test_container(8, 11), count_error},
        {"swapped counts, 167", 167, special_test_container(8, 11), count_error},
        {"the count of the other effect", 167, special_test_container(11, 11), count_error},
        {"no patterns", 166, special_test_container(0, 8), count_error},
        {"object absent", 166, missing_701, AssetError::not_found("EFF_x701")},
        {"loader format error", 167, broken_702, broken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t list[] = {c.effect};
        std::span<const std::uint16_t> cursor(list);
        // The loader's call operator changes its record, so it needs a copy of the const case.
        SpecialTestLoader loader = c.loader;
        const auto result = decode_special_delayed(cursor, loader);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        // The effect number is consumed even when decoding fails.
        EXPECT_TRUE(cursor.empty());
    }
}

TEST(SpecialDelayedDeathTest, OnlyTheTwoEffectNumbersAreRead) {
    for (std::uint16_t effect : {165, 168, 0}) {
        const std::uint16_t list[] = {effect};
        std::span<const std::uint16_t> cursor(list);
        SpecialTestLoader loader = special_test_container(11, 8);
        // The pattern is a regular expression, so the parentheses and the bar of the message are
        // escaped.
        EXPECT_DEATH((void)decode_special_delayed(cursor, loader), "assertion failed: matches!\\(effect, 166 \\| 167\\)");
    }
    std::span<const std::uint16_t> empty;
    SpecialTestLoader loader = special_test_container(11, 8);
    // An empty list stops with its own message, before there is a number to compare.
    EXPECT_DEATH((void)decode_special_delayed(empty, loader), "special delayed effect list read past its end");
}

}  // namespace
}  // namespace ostwend::data
