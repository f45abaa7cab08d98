/*
 * Checks the UTF-8 helpers: the validator with its error messages, the decoder for one character
 * at a byte offset, and two functions that shorten text without splitting a character. One table
 * of byte sequences serves two tests, first against the expected messages and then against the
 * verdict of the iconv program, so a new row must hold for both. The two shortening functions
 * differ on bad bytes: one passes them through, the other replaces them.
 */
#include "data/core/utf8.hpp"

#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

struct Utf8Case {
    std::vector<std::uint8_t> bytes;
    std::string message;  // empty: valid
};

// Valid, overlong, surrogate and truncated sequences, where the standard and iconv agree.
const std::vector<Utf8Case> UTF8_CASES = {
    {{'a', 'b'}, ""},
    {{0xC3, 0xA9}, ""},
    {{0xE2, 0x82, 0xAC}, ""},
    {{0xE0, 0xA0, 0x80}, ""},
    {{0xEE, 0x80, 0x80}, ""},
    {{0xF0, 0x90, 0x80, 0x80}, ""},
    {{0xF4, 0x8F, 0xBF, 0xBF}, ""},
    {{'x', 0xC0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 1"},
    {{0xC1, 0xBF}, "invalid utf-8 sequence of 1 bytes from index 0"},
    {{0xE0, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
    {{0xF0, 0x80, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
    {{'a', 0xED, 0xA0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 1"},
    {{0xED, 0xBF, 0xBF}, "invalid utf-8 sequence of 1 bytes from index 0"},
    {{0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
    {{0xFF, 'a'}, "invalid utf-8 sequence of 1 bytes from index 0"},
    {{0xE2, 0x82, 'a'}, "invalid utf-8 sequence of 2 bytes from index 0"},
    {{0xC3, 0xA9, 0xF0, 0x9F, 0x98, 'a'}, "invalid utf-8 sequence of 3 bytes from index 2"},
    {{'a', 0xC3}, "incomplete utf-8 byte sequence from index 1"},
    {{0xE2, 0x82}, "incomplete utf-8 byte sequence from index 0"},
    {{0xF0, 0x9F, 0x98}, "incomplete utf-8 byte sequence from index 0"},
};

// Names a case by its bytes in hex, since many of them cannot be printed: C3 A9 becomes "c3a9".
std::string utf8_case_name(const std::vector<std::uint8_t>& bytes) {
    std::string name;
    for (std::uint8_t b : bytes) name += fmt::format("{:02x}", b);
    return name;
}

// The byte count in a message is the length of the good prefix before the byte that broke the
// sequence. E2 82 'a' gives 2, because 82 may follow E2, while E0 80 80 gives 1, because 80 may
// not follow E0. Input that ends inside a so far good sequence is called incomplete instead.
TEST(Utf8, VerdictsAndMessages) {
    for (const Utf8Case& c : UTF8_CASES) {
        SCOPED_TRACE(utf8_case_name(c.bytes));
        const auto checked = check_utf8(c.bytes);
        // Success is folded into an empty string, so one comparison covers both valid and invalid
        // rows.
        EXPECT_EQ(checked ? std::string() : checked.error().message, c.message);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.message.empty());
    }
    // Above U+10FFFF: refused here although iconv passes them.
    for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{0xF4, 0x90, 0x80, 0x80},
                                                   std::vector<std::uint8_t>{0xF5, 0x80, 0x80, 0x80}})
        EXPECT_EQ(check_utf8(bytes).error().message, "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(Utf8, VerdictsAgreeWithIconv) {
    if (!support::have_program("iconv")) GTEST_SKIP() << "iconv is not installed";
    const auto dir = support::scratch_dir("utf8_iconv");
    for (const Utf8Case& c : UTF8_CASES) {
        SCOPED_TRACE(utf8_case_name(c.bytes));
        const std::string path = (dir / "case.txt").string();
        support::write_file(path, c.bytes);
        // Converting UTF-8 to UTF-8 turns iconv into a validator: its exit status is the verdict,
        // and its output is ignored.
        const auto result = support::run_capture(fmt::format("iconv -f UTF-8 -t UTF-8 '{}' 2>/dev/null", path));
        EXPECT_EQ(result.status == 0, c.message.empty());
    }
}

TEST(Utf8, CharactersAt) {
    // The characters start at bytes 0, 1 and 3 and the text is 6 bytes long, so offset 2 lies
    // inside the second character and offset 6 is just past the end.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    EXPECT_EQ(utf8_char_at(text, 1)->code_point, 0xE9u);
    EXPECT_EQ(utf8_char_at(text, 3)->code_point, 0x20ACu);
    EXPECT_EQ(utf8_char_at(text, 3)->length, 3u);
    EXPECT_FALSE(utf8_char_at(text, 2).has_value());  // a continuation byte
    EXPECT_FALSE(utf8_char_at(text, 6).has_value());
}

}  // namespace
}  // namespace ostwend::data

namespace ostwend::data {
namespace {

TEST(TruncateChars, KeepsWholeCharactersOnly) {
    struct Case {
        const char* name;
        std::string text;
        // Counts characters, not bytes.
        std::size_t n;
        std::string kept;
    };
    // In the last row E2 82 lacks its third byte, so E2 and 82 count separately: two characters
    // keep 'a' and E2, and the result is itself not valid UTF-8. The literal before "b" is split
    // because a hex escape would otherwise swallow the b as another digit.
    const std::vector<Case> cases = {
        {"shorter text stays whole", "abc", 5, "abc"},
        {"ascii cut", "abcdef", 4, "abcd"},
        {"zero keeps nothing", "abc", 0, ""},
        {"two-byte characters count once", "\xC3\xA9\xC3\xA9x", 2, "\xC3\xA9\xC3\xA9"},
        {"four-byte character never split", "a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80"},
        {"a stray byte counts as one", "\xFF\xFEz", 2, "\xFF\xFE"},
        {"a cut-off sequence counts byte by byte", "a\xE2\x82", 2, "a\xE2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(truncate_chars(c.text, c.n), c.kept);
    }
}

TEST(FitTextColumns, CutsWholeCharactersAndReplacesBadBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t columns;
        std::string fitted;
    };
    // EF BF BD is the replacement character U+FFFD. Each bad byte takes one column, so "ab" with a
    // cut-off E2 98 fills four columns with two replacements.
    const std::vector<Case> cases = {
        {"short text kept", "Sword", 18, "Sword"},
        {"ascii cut at the limit", "Long Sword of the North Wind", 18, "Long Sword of the "},
        {"two-byte characters count one column each", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
        {"a cut never splits a three-byte character", "ab\xE2\x98\x85" "cd", 3, "ab\xE2\x98\x85"},
        {"a stray byte becomes one replacement column", "a\x9A" "b", 2, "a\xEF\xBF\xBD"},
        {"a truncated sequence at the end is replaced", "ab\xE2\x98", 4, "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"zero columns", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fitted = fit_text_columns(c.text, c.columns);
        EXPECT_EQ(fitted, c.fitted);
        // Holds for the rows with bad input too, which truncate_chars would pass on unchanged.
        EXPECT_TRUE(is_valid_utf8(fitted));
    }
}

}  // namespace
}  // namespace ostwend::data
