/*
 * Checks the encoder that turns UTF-8 text into code page 932 bytes, and the table that maps
 * characters to codes. Literal cases fix the bytes for known characters and malformed input, and a
 * pass over the whole table decodes its nonzero codes with iconv and compares each result with its
 * index. A last case checks the output length.
 */
#include "data/tables/native_text.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>

namespace ostwend::data {
namespace {

// Takes ints because a value such as 0x82 would be a narrowing error in a braced list of signed
// chars. Zero bytes are kept, which the raw zero code case needs.
std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(NativeText, EncodesEachKindOfCharacter) {
    const struct {
        const char* name;
        std::string text;
        std::string native;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "A~\x7f", "A~\x7f"},
        {"hiragana", "\u3042", bytes_of({0x82, 0xA0})},
        {"katakana", "\u30A2", bytes_of({0x83, 0x41})},
        {"kanji", "\u4E00", bytes_of({0x88, 0xEA})},
        {"ideographic space", "\u3000", bytes_of({0x81, 0x40})},
        {"half-width katakana", "\uFF71", bytes_of({0xB1})},
        {"duplicate takes the lower code", "\u2252", bytes_of({0x81, 0xE0})},
        {"extension kanji", "\u7005", bytes_of({0xFB, 0x4E})},
        {"small Roman numeral", "\u2170", bytes_of({0xEE, 0xEF})},
        {"yen sign has no code", "\u00A5", "?"},
        {"euro sign has no code", "\u20AC", "?"},
        {"wave dash has no code", "\u301C", "?"},
        {"full-width tilde", "\uFF5E", bytes_of({0x81, 0x60})},
        {"outside the table", "\U0001F600", "?"},
        {"raw code", "\U000F8140", bytes_of({0x81, 0x40})},
        {"raw zero code", "\U00100000", bytes_of({0x00, 0x00})},
        {"mixed", "A\u3042\uFF71?\u00A5", bytes_of({0x41, 0x82, 0xA0, 0xB1, 0x3F, 0x3F})},
        {"stray continuation byte", "\x80" "A", "?A"},
        {"truncated sequence", "\xE3\x81", "??"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_native_text(c.text), c.native);
    }
}

// Every code the table gives decodes back to its character through the system's own code page 932 converter.
TEST(NativeText, TableIsTheInverseOfTheCodePage) {
    const iconv_t cd = iconv_open("UTF-32LE", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::size_t entries = 0;
    for (std::uint32_t c = 0; c < NATIVE_CODE_TABLE_SIZE; ++c) {
        const std::uint16_t code = NATIVE_CODE_TABLE[c];
        // Zero marks a character without a code, so it is neither decoded nor counted.
        if (code == 0) continue;
        ++entries;
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        // A code below 0x100 is sent as one byte: 0xB1 as B1 alone, but 0x82A0 as 82 A0.
        char* in_at = code < 0x100 ? in + 1 : in;
        std::size_t in_left = code < 0x100 ? 1 : 2;
        char out[8] = {};
        char* out_at = out;
        std::size_t out_left = sizeof out;
        ASSERT_NE(iconv(cd, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1)) << std::hex << code;
        // One UTF-32 character fills 4 of the 8 bytes; a second would leave 0.
        ASSERT_EQ(out_left, 4u) << std::hex << code;
        // The casts to unsigned char stop bytes from 0x80 up from being sign-extended. The fourth
        // byte is zero for every Unicode character.
        const auto decoded = static_cast<std::uint32_t>(static_cast<unsigned char>(out[0])) |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(out[1])) << 8 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(out[2])) << 16;
        EXPECT_EQ(decoded, c) << std::hex << code;
    }
    iconv_close(cd);
    EXPECT_EQ(entries, 7090u);
    EXPECT_TRUE(std::all_of(NATIVE_CODE_TABLE.begin(), NATIVE_CODE_TABLE.begin() + 0x80, [](auto e) { return e == 0; }));
}

TEST(NativeText, OutputLengthCountsTwoByteCharacters) {
    const std::string text = "Ab\u3042\uFF71\u00A5\u4E00\U0001F600";
    // A, b, the half-width kana and two unknowns are one byte each; the hiragana and the kanji two.
    EXPECT_EQ(encode_native_text(text).size(), 5u + 2u * 2u);
}

}  // namespace
}  // namespace ostwend::data
