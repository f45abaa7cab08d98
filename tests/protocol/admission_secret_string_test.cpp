/*
 * Checks that SecretString holds typed text in one fixed buffer, wipes what it drops and cannot be
 * printed, converted or copied by accident. The compile-time checks cover the last part. The tests
 * keep a raw pointer to the buffer across calls, which shows both that it does not move and that
 * discarded bytes become zero. Taking or moving the text out leaves an empty string that accepts
 * new input.
 */
#include "protocol/admission/secret_string.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ostwend::protocol {
namespace {

// The text can reach a log or a string only by someone spelling out its bytes.
static_assert(!fmt::is_formattable<SecretString>::value);
// An implicit conversion would let the text slip into any function that takes a string.
static_assert(!std::is_convertible_v<SecretString, std::string_view>);
static_assert(!std::is_convertible_v<SecretString, std::string>);
// A copy would be a second buffer to wipe; typed can still return by value because moving is
// allowed.
static_assert(!std::is_copy_constructible_v<SecretString>);

// Appends one byte at a time, so text longer than CAPACITY fails the expectation here.
SecretString typed(std::string_view text) {
    SecretString out;
    for (const char c : text) EXPECT_TRUE(out.push_back(static_cast<std::uint8_t>(c)));
    return out;
}

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(SecretString, FillsToItsBufferAndRefusesMoreWithoutGrowing) {
    SecretString s = typed(std::string(SecretString::CAPACITY - 1, 'a'));
    const std::uint8_t* buffer = s.bytes().data();
    EXPECT_TRUE(s.push_back('z'));
    EXPECT_TRUE(s.full());
    EXPECT_FALSE(s.push_back('!'));
    EXPECT_EQ(s.size(), SecretString::CAPACITY);
    EXPECT_EQ(s.bytes().back(), 'z');
    // The same address means that the text was never copied to a larger buffer, and the refused
    // '!' changed neither the size nor the last byte.
    EXPECT_EQ(s.bytes().data(), buffer);
}

TEST(SecretString, EveryDiscardZeroesTheBytesItLeaves) {
    struct Case {
        const char* name;
        void (*discard)(SecretString&);
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"pop", [](SecretString& s) { s.pop_back(); }, "hunter"},
        {"pop twice", [](SecretString& s) { s.pop_back(); s.pop_back(); }, "hunte"},
        {"clear", [](SecretString& s) { s.clear(); }, ""},
        {"take", [](SecretString& s) { (void)s.take(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretString s = typed("hunter2");
        // The buffer stays owned after each of these, so its old bytes can be read back.
        const std::uint8_t* buffer = s.bytes().data();
        c.discard(s);
        EXPECT_EQ(text_of(s.bytes()), c.kept);
        // After one pop the kept text has 6 characters, so only index 6 must be zero; after clear
        // or take all 7 must be.
        for (std::size_t i = c.kept.size(); i < 7; ++i) EXPECT_EQ(buffer[i], 0) << i;
        EXPECT_EQ(std::string(buffer, buffer + c.kept.size()), c.kept);
    }
}

// A pop on an empty string must not take the size below zero; the append afterwards shows that the
// state is still sound.
TEST(SecretString, PopOnEmptyAndClearOnEmptyChangeNothing) {
    SecretString s;
    s.pop_back();
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.push_back('x'));
    EXPECT_EQ(text_of(s.bytes()), "x");
}

TEST(SecretString, TakeHandsOverTheTextAndLeavesTheBufferReusable) {
    SecretString s = typed("p@ss word~");
    const SecretBytes out = s.take();
    EXPECT_EQ(out, SecretBytes(std::string_view("p@ss word~")));
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.push_back('q'));
    EXPECT_EQ(text_of(s.bytes()), "q");
    // Taking from a string that never had input gives empty bytes.
    EXPECT_TRUE(SecretString().take().empty());
}

TEST(SecretString, MovesCarryTheTextAndLeaveTheSourceEmptyButUsable) {
    SecretString a = typed("first");
    SecretString b(std::move(a));
    EXPECT_EQ(text_of(b.bytes()), "first");
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from secret is specified empty

    SecretString c = typed("second");
    // The target already holds text, so this covers replacing "second" as well as receiving
    // "first".
    c = std::move(b);
    EXPECT_EQ(text_of(c.bytes()), "first");
    EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)

    // The moved-from string reserves a new buffer on its next append.
    EXPECT_TRUE(a.push_back('n'));
    EXPECT_EQ(text_of(a.bytes()), "n");
}

}  // namespace
}  // namespace ostwend::protocol
