/*
 * Covers the small text and appearance formats: member codes, recovery codes, NUL-padded chat and
 * shortcut texts, card descriptions and model names. Each parser takes raw text or bytes and gives
 * a value or a failure, and the tests then turn the value back into text or bytes to show that
 * nothing was lost. Fixed-size inputs are padded by small local helpers, so a row states just the
 * part that matters.
 */
#include "protocol/admission/appearance.hpp"
#include "protocol/chat.hpp"
#include "protocol/identity/member_code.hpp"
#include "protocol/recovery.hpp"
#include "protocol/shortcut.hpp"
#include "protocol/social.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostwend::protocol {
namespace {

using account_test::Bytes;

std::string texts_member_code_result(std::string_view text) {
    const auto code = parse_member_code(text);
    if (code) return format_member_code(*code);
    // Indexed by the error's integer value, so the order here must follow the enumerators, and a
    // new error needs an entry in the matching place.
    constexpr const char* names[] = {"Length", "Separator", "Symbol", "Check", "Lowercase"};
    return names[static_cast<int>(code.error())];
}

TEST(MemberCode, ParsesAndFailsInRuleOrder) {
    // Rows with more than one possible complaint fix the order of the rules. "1234-567-C" is ten
    // characters with its second hyphen out of place and gives Length, not Separator.
    // "1234-5678-c" would be valid in capitals and gives Lowercase, not Symbol.
    const struct {
        std::string_view text;
        std::string_view result;
    } cases[] = {
        {"1234-5678-C", "1234-5678-C"},
        {"0000-0000-0", "0000-0000-0"},
        {"ABCD-EFGH-G", "ABCD-EFGH-G"},
        {"1234-5678-D", "Check"},
        {"1234-5678-c", "Lowercase"},
        {"abcd-efgh-g", "Lowercase"},
        {"1234_5678-C", "Separator"},
        {"1234-5678-CC", "Length"},
        {"1234-567-C", "Length"},
        {"O234-5678-C", "Symbol"},
        {"1234-5678-\xC3", "Symbol"},
        {"", "Length"},
    };
    for (const auto& c : cases) EXPECT_EQ(texts_member_code_result(c.text), c.result) << c.text;
    const auto code = parse_member_code("1234-5678-C");
    ASSERT_TRUE(code);
    // The digits 1 to 8 keep their own value and C stands for 12. The check symbol is stored as
    // the ninth value.
    EXPECT_EQ(code->values(), (std::array<std::uint8_t, 9>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
}

TEST(RecoveryCode, AcceptsOnlyItsAlphabetAndGroupsByFour) {
    // Reads exactly sixteen characters, so each text passed in must be at least that long.
    const auto wire = [](std::string_view s) {
        std::array<std::uint8_t, 16> b{};
        for (std::size_t i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(s[i]);
        return b;
    };
    const auto code = recovery_code_from_wire(wire("ABCDEFGHJKLMN234"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->display(), "ABCD-EFGH-JKLM-N234");
    for (const std::string_view bad : {"ABCDEFGHJKLMN230", "ABCDEFGHJKLMN231", "IBCDEFGHJKLMN234",
                                       "ABCDEFGHJKLMNO34", "abcdefghjklmn234"})
        EXPECT_FALSE(recovery_code_from_wire(wire(bad))) << bad;

    // Nine letters in groups of four give 4, 4 and 1, so the last group may be short. A group size
    // of 0 gives no groups, since a step of zero could never reach the end.
    EXPECT_EQ(recovery_code_groups("ABCDEFGHJ", 4), (std::vector<std::string_view>{"ABCD", "EFGH", "J"}));
    EXPECT_TRUE(recovery_code_groups("", 4).empty());
    EXPECT_TRUE(recovery_code_groups("ABCD", 0).empty());
}

TEST(PaddedTexts, ChatAndShortcutKeepOnlyPrintableTextWithNulPadding) {
    // The text must fit in size, because the copy has no bound of its own.
    const auto padded = [](std::string_view text, std::size_t size) {
        Bytes b(size, 0);
        std::copy(text.begin(), text.end(), b.begin());
        return b;
    };
    // A text ends at its first NUL, or at the field's end when all 40 bytes are used, so a full
    // line needs no terminator. After a NUL the rest must be zero: "hi" with an x at index 3 is
    // refused, not cut to "hi".
    const struct {
        const char* name;
        Bytes wire;
        bool valid;
        std::string_view text;
    } cases[] = {
        {"full line", Bytes(40, 'x'), true, std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")},
        {"short line", padded("hi", 40), true, "hi"},
        {"empty", Bytes(40, 0), true, ""},
        {"byte after the NUL", [&] { auto b = padded("hi", 40); b[3] = 'x'; return b; }(), false, ""},
        {"tab", padded("a\tb", 40), false, ""},
        {"accented byte", padded("a\xC3\xA9", 40), false, ""},
        {"delete", padded("a\x7F", 40), false, ""},
    };
    for (const auto& c : cases) {
        const auto text = chat_text_from_wire(std::span<const std::uint8_t, 40>(c.wire.data(), 40));
        ASSERT_EQ(text.has_value(), c.valid) << c.name;
        if (text) {
            EXPECT_EQ(chat_text_as_str(*text), c.text) << c.name;
        }
    }
    const Bytes label(20, 'L');
    const auto shortcut = shortcut_text_from_wire(std::span<const std::uint8_t, 20>(label.data(), 20));
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut_text_as_str(*shortcut), std::string(20, 'L'));
    auto bad_label = padded("ok", 20);
    // The stray byte is in the last of the 20 places, so the padding has to be checked to its very
    // end.
    bad_label[19] = '!';
    EXPECT_FALSE(shortcut_text_from_wire(std::span<const std::uint8_t, 20>(bad_label.data(), 20)));
}

TEST(CardDescription, ReadsLengthAndSixtyBytes) {
    // Lays out one length byte and a 60-byte text field. bad_at counts from the start of the text,
    // so 10 puts the stray byte at index 11 of the buffer; the default of 99 lies outside the
    // field and adds none.
    const auto card = [](std::uint8_t length, std::string_view text, std::size_t bad_at = 99) {
        Bytes b(61, 0);
        b[0] = length;
        std::copy(text.begin(), text.end(), b.begin() + 1);
        if (bad_at < 60) b[1 + bad_at] = 'z';
        return b;
    };
    // The text field is read whole whatever the length says. The last row declares length 0 but
    // has 59 text bytes, and is still Truncated.
    const struct {
        const char* name;
        Bytes wire;
        std::optional<MessageError> error;
        std::string_view text;
    } cases[] = {
        {"empty", card(0, ""), std::nullopt, ""},
        {"three letters", card(3, "abc"), std::nullopt, "abc"},
        {"length 61", card(61, ""), MessageError::InvalidText, ""},
        {"byte past the text", card(3, "abc", 10), MessageError::InvalidText, ""},
        {"control byte", card(2, "a\n"), MessageError::InvalidText, ""},
        {"short", Bytes(60, 0), MessageError::Truncated, ""},
    };
    for (const auto& c : cases) {
        BodyReader reader(c.wire, 0);
        const auto description = read_card_description(reader);
        if (c.error) {
            ASSERT_FALSE(description) << c.name;
            EXPECT_EQ(description.error(), *c.error) << c.name;
        } else {
            ASSERT_TRUE(description) << c.name;
            EXPECT_EQ(card_description_as_str(*description), c.text) << c.name;
            // A three-letter description must use up all 61 bytes, or the next field in a message
            // would be read from the padding.
            EXPECT_TRUE(reader.at_end()) << c.name;
        }
    }
}

TEST(AppearanceNaming, NamesModelsAndPortraits) {
    // Takes its arguments in wire order, class, model, variant, colour, and assigns them by field
    // name because the struct is ordered differently.
    const auto look = [](std::uint8_t c, std::uint8_t m, std::uint8_t v, std::uint8_t col) {
        return Appearance{.character_class = c, .colour = col, .variant = v, .model = m};
    };
    // A name is 'c', a class letter, the model plus one, a variant letter, 'b' and a colour
    // suffix. Class 1, model 9, variant 2, colour 5 gives "cbacb_pp": b for the class, a for ten,
    // c for the third variant, pp for the colour. The highest model depends on the class: 9 is
    // fine for class 1 but has no name for class 0.
    const struct {
        Appearance appearance;
        std::optional<std::string> model;
    } cases[] = {
        {look(0, 0, 0, 0), "ct1ab_rd"},
        {look(1, 9, 2, 5), "cbacb_pp"},
        {look(5, 5, 8, 5), "cw6ib_pp"},
        {look(3, 4, 0, 3), "ca5ab_gr"},
        {look(3, 5, 0, 0), std::nullopt},
        {look(0, 9, 0, 0), std::nullopt},
        {look(6, 0, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(appearance_model_name(c.appearance), c.model) << c.model.value_or("none");

    // The second argument becomes the second letter. Model 4 appears as 5 and variant 8 as i,
    // giving "xpa5i_yl", and the pair's second member is the same name with TEX_ in front.
    const auto portrait = appearance_texture_name(look(3, 4, 8, 2), 'p');
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->first, "xpa5i_yl");
    EXPECT_EQ(portrait->second, "TEX_xpa5i_yl");
    const auto face = appearance_texture_name(look(3, 4, 8, 2), 'f');
    ASSERT_TRUE(face);
    EXPECT_EQ(face->first, "xfa5i_yl");
    EXPECT_FALSE(appearance_texture_name(look(3, 5, 8, 2), 'p'));
}

TEST(AppearanceNaming, WireReaderChecksInWireOrder) {
    // The class is judged as soon as it is read, so a lone 6 is Invalid and not Truncated. The
    // highest variant is 8 and the highest colour 5, so the 9 and the 6 are each one too many.
    const struct {
        Bytes wire;
        std::optional<AppearanceFault> fault;
    } cases[] = {
        {{1, 9, 2, 5}, std::nullopt},
        {{6, 0, 0, 0}, AppearanceFault::Invalid},
        {{3, 5, 0, 0}, AppearanceFault::Invalid},
        {{0, 0, 9, 0}, AppearanceFault::Invalid},
        {{0, 0, 0, 6}, AppearanceFault::Invalid},
        {{0, 9}, AppearanceFault::Truncated},  // missing byte wins over the bad model
        {{6}, AppearanceFault::Invalid},
        {{}, AppearanceFault::Truncated},
    };
    for (const auto& c : cases) {
        const auto a = read_wire_appearance(c.wire);
        ASSERT_EQ(a.has_value(), !c.fault.has_value());
        if (c.fault) {
            EXPECT_EQ(a.error(), *c.fault);
        }
    }
    const auto a = read_wire_appearance(Bytes{1, 9, 2, 5});
    EXPECT_EQ(*a, (Appearance{.character_class = 1, .colour = 5, .variant = 2, .model = 9}));
    // Writing the value back gives the original four bytes, so reader and writer agree on the
    // order although the struct stores the fields differently.
    EXPECT_EQ(appearance_wire_bytes(*a), (std::array<std::uint8_t, 4>{1, 9, 2, 5}));
}

}  // namespace
}  // namespace ostwend::protocol
