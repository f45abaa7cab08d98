/*
 * Checks which scene member is admitted as the numeric texture and which message refuses the
 * others. A NumericMemberSpec describes a member that is valid by default; a test alters it,
 * numeric_member builds the member, and client::admit_numeric_texture returns a TextureReference
 * or an error text.
 */
#include "client/records/numeric_texture.hpp"

#include "data/scene/texture.hpp"
#include "support/numeric_member.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using client::TextureReference;

using support::numeric_member;
using support::NumericMemberSpec;

// The default spec already has the wanted name at index 2. The duplicate appended here comes
// later, so the reference must still give texture 2.
TEST(NumericTexture, AdmitsTheOneExpectedTexture) {
    NumericMemberSpec spec;
    spec.names.push_back("TEX_xasc00");  // only the first name counts
    const auto reference = client::admit_numeric_texture(numeric_member(spec));
    ASSERT_TRUE(reference.has_value()) << reference.error();
    const TextureReference expected{.frames = {},
                                    .source = "xasc00",
                                    .texture = 2,
                                    .palette = 1,
                                    .colour = {128, 128, 128, 128},
                                    .count = 1,
                                    .count_scale = 1.0f,
                                    .step = 1};
    EXPECT_EQ(*reference, expected);
}

// The messages tell how far the lookup got: no such name, no texture record for the name's index,
// or a record whose setup differs from the expected one.
TEST(NumericTexture, RefusesEveryOtherMember) {
    constexpr const char* MISSING = "missing Lathrim numeric texture";
    constexpr const char* MISSING_DATA = "missing Lathrim numeric texture data";
    constexpr const char* UNRECOVERED = "unrecovered Lathrim numeric texture configuration";
    // Applies one change to a fresh default spec, so a case shows just what it breaks.
    const auto with = [](auto change) {
        NumericMemberSpec spec;
        change(spec);
        return spec;
    };
    // Names must match whole, so one extra letter is a miss. Sizes are powers of two: width_log2 7
    // is 128 and height_log2 9 is 512. A palette of 17 entries is refused by the decoder, whose
    // own text is passed on.
    const struct {
        const char* name;
        NumericMemberSpec spec;
        std::string text;
    } cases[] = {
        // A palette the decoder refuses shows that the name is looked for before anything is decoded.
        {"name absent",
         with([](auto& s) {
             s.names[2] = "TEX_xasc01";
             s.palettes = {{1, 17}};
         }),
         MISSING},
        {"name one letter longer", with([](auto& s) { s.names[2] = "TEX_xasc000"; }), MISSING},
        {"name at index 3, texture at 3",
         with([](auto& s) {
             // Name and texture record agree on index 3, so the lookup succeeds, but the expected
             // setup does not allow that index.
             s.names = {"A", "B", "C", "TEX_xasc00"};
             s.textures[0].object = 3;
         }),
         UNRECOVERED},
        {"name at index 3, texture at 2", with([](auto& s) { s.names = {"A", "B", "C", "TEX_xasc00"}; }), MISSING_DATA},
        {"no texture records", with([](auto& s) { s.textures.clear(); }), MISSING_DATA},
        {"member of another name", with([](auto& s) { s.member = "xasc01"; }), UNRECOVERED},
        {"8-bit texture", with([](auto& s) { s.textures[0].format = data::PIXEL_FORMAT_PSMT8; }), UNRECOVERED},
        {"4-bit, 128 wide", with([](auto& s) { s.textures[0].width_log2 = 7; }), UNRECOVERED},
        {"4-bit, 512 high", with([](auto& s) { s.textures[0].height_log2 = 9; }), UNRECOVERED},
        {"an extra mip level", with([](auto& s) { s.textures[0].levels = 2; }), UNRECOVERED},
        {"palette 3",
         with([](auto& s) {
             // Palette 3 is supplied with 16 entries, so the refusal is about its number and not
             // about a missing record.
             s.textures[0].palette = 3;
             s.palettes = {{1, 16}, {3, 16}};
         }),
         UNRECOVERED},
        {"palette record missing", with([](auto& s) { s.palettes = {{0, 16}}; }), UNRECOVERED},
        {"decoder refuses a palette", with([](auto& s) { s.palettes = {{1, 17}}; }),
         "format: Lathrim indexed image: unsupported palette entry count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reference = client::admit_numeric_texture(numeric_member(c.spec));
        ASSERT_FALSE(reference.has_value());
        EXPECT_EQ(reference.error(), c.text);
    }
}

}  // namespace
