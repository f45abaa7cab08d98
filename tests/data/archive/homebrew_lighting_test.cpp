/*
 * Feeds small JSON texts to decode_homebrew_lighting and checks either the decoded numbers or the
 * exact error message. lighting_object gives a valid document as a builder; a case edits fields on
 * its own copy, and text() then renders the string to decode, so a failure points at the edited
 * field. The nesting test starts from the same base and hangs a deep value on a key the decoder
 * skips, which keeps the depth limit apart from the lighting fields.
 */
#include "data/archive/homebrew_lighting.hpp"

#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostwend::data {
namespace {

using support::JsonObjectText;

JsonObjectText lighting_object() {
    JsonObjectText doc;
    // set on a name already present replaces its value, which lets cases start from this document.
    // The two points describe one light twice, as an object and as an array in the order position,
    // colour, radius.
    doc.set("ambient", "[0.23, 0.27, 0.34]")
        .set("sun_direction", "[-0.45, -0.3, 0.84]")
        .set("sun_colour", "[0.19, 0.23, 0.29]")
        .set("points", "[{\"position\":[0.0,2708.0,640.0],\"colour\":[0.1,0.4,0.7],\"radius\":1839.9999999999998},"
                       "[[0.0,2708.0,640.0],[0.1,0.4,0.7],1840]]")
        .set("orbs", "[[-244.6196,-3176.0191999999997,1561.6428]]");
    return doc;
}

TEST(HomebrewLightingDocument, DecodesNumbersToNearestSingles) {
    // The unknown key `name` holds a nested value, which must be skipped whole without upsetting
    // the fields around it.
    const auto lighting = decode_homebrew_lighting(lighting_object().set("name", "{\"skip\":[1]}").text());
    ASSERT_TRUE(lighting.has_value()) << lighting.error().message;
    EXPECT_EQ(lighting->ambient, (Triple{0.23f, 0.27f, 0.34f}));
    EXPECT_EQ(lighting->sun_direction, (Triple{-0.45f, -0.3f, 0.84f}));
    ASSERT_EQ(lighting->points.size(), 2u);
    // 1839.9999999999998 narrows to the single 1840, the value the integer 1840 gives.
    EXPECT_EQ(lighting->points[0].radius, 1840.0f);
    EXPECT_EQ(lighting->points[0], lighting->points[1]);
    EXPECT_EQ(lighting->orbs, (std::vector<Triple>{{-244.6196f, -3176.0192f, 1561.6428f}}));

    // This integer literal is beyond 64 bits (about 1.8e19 at most), so it has to be read as a
    // floating value instead of failing as an overflow.
    const auto wide = decode_homebrew_lighting(
        lighting_object().set("points", "[{\"position\":[0,0,0],\"colour\":[1,1,1],\"radius\":100000000000000000000}]").text());
    ASSERT_TRUE(wide.has_value()) << wide.error().message;
    EXPECT_EQ(wide->points[0].radius, 1e20f);

    // Empty lists are valid; leaving the field out is an error, as the next test shows for `orbs`.
    const auto empty = decode_homebrew_lighting(lighting_object().set("points", "[]").set("orbs", "[]").text());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->points.empty() && empty->orbs.empty());
}

// With two fields missing, the one reported does not follow the order of erasing: `points` goes
// first, yet `ambient` is named. An array may stand for a light but not for the whole document.
TEST(HomebrewLightingDocument, RefusesBadShapes) {
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"orbs missing", lighting_object().erase("orbs").text(), "missing field `orbs`"},
        {"ambient and points missing", lighting_object().erase("points").erase("ambient").text(),
         "missing field `ambient`"},
        {"two colour parts", lighting_object().set("sun_colour", "[0.1,0.2]").text(),
         "invalid length 2, expected an array of length 3"},
        {"four colour parts", lighting_object().set("sun_colour", "[0.1,0.2,0.3,0.4]").text(), "trailing characters"},
        {"colour part as text", lighting_object().set("sun_colour", "[\"0.5\",0.2,0.3]").text(),
         "invalid type: string \"0.5\", expected f32"},
        {"light of two", lighting_object().set("points", "[[[0,0,0],[1,1,1]]]").text(),
         "invalid length 2, expected struct PointLight with 3 elements"},
        {"light as null", lighting_object().set("points", "[null]").text(),
         "invalid type: null, expected struct PointLight"},
        {"document in array form",
         "[[0.23,0.27,0.34],[-0.45,-0.3,0.84],[0.19,0.23,0.29],[],[]]",
         "invalid type: sequence, expected struct HomebrewLighting"},
        {"repeated radius", lighting_object().set("points", "[{\"position\":[0,0,0],\"colour\":[1,1,1],\"radius\":1,\"radius\":1}]").text(),
         "duplicate field `radius`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lighting = decode_homebrew_lighting(c.text);
        ASSERT_FALSE(lighting.has_value());
        EXPECT_EQ(lighting.error().message, c.message);
    }
}

// Nesting counts arrays and objects alike, skipped values included; an empty innermost container is a level too.
TEST(JsonDocumentNesting, AllowsOneHundredTwentyEightLevels) {
    // A skipped value of `levels` containers inside the document object: levels + 1 in all.
    const auto nested = [](std::size_t levels, std::string_view inner) {
        // levels must be at least 1, since levels - 1 would wrap for 0. For levels 3 and inner [1]
        // the result is [{"k":[1]}]: two containers opened here and one from inner.
        std::string deep;
        for (std::size_t i = 1; i < levels; ++i) deep += (i % 2 == 0) ? "{\"k\":" : "[";
        deep += inner;
        // Closing runs backwards with the same parity test, so each bracket meets its own kind.
        for (std::size_t i = levels - 1; i >= 1; --i) deep += (i % 2 == 0) ? "}" : "]";
        return lighting_object().set("skipped", deep).text();
    };
    for (const std::string_view inner : {"[1]", "[]", "{}"}) {
        SCOPED_TRACE(std::string(inner));
        // 127 skipped levels plus the document object make 128, the deepest accepted; one more
        // makes 129 and fails.
        EXPECT_TRUE(decode_homebrew_lighting(nested(127, inner)).has_value());
        const auto deep = decode_homebrew_lighting(nested(128, inner));
        ASSERT_FALSE(deep.has_value());
        EXPECT_EQ(deep.error().message, "recursion limit exceeded");
    }
}

}  // namespace
}  // namespace ostwend::data
