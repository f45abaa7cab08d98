#include "client/effects/numbers/field_numbers.hpp"

#include "client/field/field_event_types.hpp"
#include "support/numeric_member.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using client::NumberRequest;
using client::NumberTarget;
using client::SharedFieldEvent;

constexpr std::uint32_t NUMBERS_TEST_ME = 7;
constexpr std::uint32_t NUMBERS_TEST_OTHER = 8;
constexpr std::uint64_t NUMBERS_TEST_ENEMY = 0x1234'5678'9ABCull;

SharedFieldEvent numbers_event(std::uint8_t variant, std::uint8_t tag, std::uint16_t amount = 0) {
    SharedFieldEvent e;
    e.kind = static_cast<std::uint8_t>(variant + 7);
    e.target = {.tag = tag, .character = tag == 0 ? NUMBERS_TEST_ME : 0u, .id = tag == 1 ? NUMBERS_TEST_ENEMY : 0u};
    e.amount = amount;
    return e;
}

template <typename Change>
SharedFieldEvent numbers_with(SharedFieldEvent e, Change change) {
    change(e);
    return e;
}

NumberTarget numbers_me() { return {.kind = 0, .player = NUMBERS_TEST_ME}; }
NumberTarget numbers_other() { return {.kind = 0, .player = NUMBERS_TEST_OTHER}; }
NumberTarget numbers_enemy() { return {.kind = 1, .object = NUMBERS_TEST_ENEMY}; }

const auto numbers_to_other = [](SharedFieldEvent& e) { e.target.character = NUMBERS_TEST_OTHER; };

TEST(FieldNumbers, QueuesTheRequestsOfEachVariant) {
    const struct {
        const char* name;
        SharedFieldEvent event;
        std::optional<NumberRequest> expected;
    } cases[] = {
        {"9 plain amount, mine", numbers_event(9, 0, 40), NumberRequest{numbers_me(), 18, 40}},
        {"9 plain amount, other", numbers_with(numbers_event(9, 0, 40), numbers_to_other),
         NumberRequest{numbers_other(), 10, 40}},
        {"9 first flag only", numbers_with(numbers_event(9, 0, 40), [](auto& e) { e.flags = {1, 0}; }), std::nullopt},
        {"9 both flags", numbers_with(numbers_event(9, 0, 40), [](auto& e) { e.flags = {1, 1}; }),
         NumberRequest{numbers_me(), 18, -1}},
        {"13 object keeps its kind byte", numbers_with(numbers_event(13, 1, 0xFFFB), [](auto& e) { e.code = 20; }),
         NumberRequest{numbers_enemy(), 20, -5}},
        {"13 mine keeps its kind byte", numbers_with(numbers_event(13, 0, 3), [](auto& e) { e.code = 19; }),
         NumberRequest{numbers_me(), 19, 3}},
        {"13 another player, 8 lower",
         numbers_with(numbers_event(13, 0, 3), [](auto& e) { e.code = 21; e.target.character = NUMBERS_TEST_OTHER; }),
         NumberRequest{numbers_other(), 13, 3}},
        {"21 amount", numbers_event(21, 0, 12), NumberRequest{numbers_me(), 18, 12}},
        {"21 absent amount", numbers_with(numbers_event(21, 0, 12), [](auto& e) { e.amount_absent = true; }),
         NumberRequest{numbers_me(), 18, -1}},
        {"23 object", numbers_event(23, 1, 9), NumberRequest{numbers_enemy(), 18, 9}},
        {"24 experience, suffixed",
         numbers_with(numbers_event(24, 0), [](auto& e) { e.value = 70000; e.target.character = NUMBERS_TEST_OTHER; }),
         NumberRequest{numbers_other(), 19, 70000, true}},
        {"28 object", numbers_event(28, 1, 5), NumberRequest{numbers_enemy(), 18, 5}},
        {"28 other player", numbers_with(numbers_event(28, 0, 5), numbers_to_other),
         NumberRequest{numbers_other(), 10, 5}},
        {"29 without skip", numbers_event(29, 1, 5), NumberRequest{numbers_enemy(), 18, -1}},
        {"29 skipped", numbers_with(numbers_event(29, 1, 5), [](auto& e) { e.flags[0] = 1; }), std::nullopt},
        {"30 mine", numbers_event(30, 0, 1), NumberRequest{numbers_me(), 18, 1}},
        {"31 other", numbers_with(numbers_event(31, 0, 1), numbers_to_other), NumberRequest{numbers_other(), 11, 1}},
        {"33 mine", numbers_event(33, 0, 2), NumberRequest{numbers_me(), 20, 2}},
        {"34 other", numbers_with(numbers_event(34, 0, 2), numbers_to_other), NumberRequest{numbers_other(), 13, 2}},
        {"37 kind 3", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 3; }),
         NumberRequest{numbers_enemy(), 18, 4}},
        {"37 kind 4", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 4; }),
         NumberRequest{numbers_enemy(), 19, 4}},
        {"37 kind 10", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 10; }),
         NumberRequest{numbers_enemy(), 21, 4}},
        {"37 another kind", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 5; }), std::nullopt},
        {"38 capped", numbers_with(numbers_event(38, 1), [](auto& e) { e.value = 0xFFFFFFFFu; }),
         NumberRequest{numbers_enemy(), 20, 2147483647}},
        {"38 other player", numbers_with(numbers_event(38, 0), [](auto& e) { e.value = 300; e.target.character = 8; }),
         NumberRequest{numbers_other(), 12, 300}},
        {"a variant without numbers", numbers_event(10, 0, 40), std::nullopt},
        {"a pond state", numbers_with(numbers_event(0, 0, 40), [](auto& e) { e.kind = 2; }), std::nullopt},
        {"a kind past the variants", numbers_with(numbers_event(0, 0, 40), [](auto& e) { e.kind = 100; }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::FieldNumbers numbers;
        client::queue_event_numbers(numbers, c.event, NUMBERS_TEST_ME);
        std::vector<NumberRequest> expected;
        if (c.expected) expected.push_back(*c.expected);
        EXPECT_EQ(numbers.requests, expected);
    }
}

TEST(FieldNumbers, KeepsTheRequestsOfABatchInOrder) {
    client::FieldNumbers numbers;
    client::queue_event_numbers(numbers, numbers_event(30, 0, 1), NUMBERS_TEST_ME);
    client::queue_event_numbers(numbers, numbers_event(10, 0, 2), NUMBERS_TEST_ME);
    client::queue_event_numbers(numbers, numbers_event(23, 1, 3), NUMBERS_TEST_ME);
    const std::vector<NumberRequest> expected{{numbers_me(), 18, 1}, {numbers_enemy(), 18, 3}};
    EXPECT_EQ(numbers.requests, expected);
}

TEST(FieldNumbers, BuildsOverTheNumericTextureOnly) {
    const auto numbers = client::build_event_numbers(support::numeric_member());
    ASSERT_TRUE(numbers.has_value()) << numbers.error();
    EXPECT_EQ(numbers->font.source, "xasc00");
    EXPECT_EQ(numbers->font.texture, 2u);
    EXPECT_TRUE(numbers->slots.empty());
    EXPECT_TRUE(numbers->requests.empty());

    support::NumericMemberSpec missing;
    missing.names[2] = "TEX_xasc01";
    const auto refused = client::build_event_numbers(support::numeric_member(missing));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "missing Lathrim numeric texture");
}

}  // namespace
