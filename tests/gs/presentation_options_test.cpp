#include "gs/presentation_options.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostwend::gs;

TEST(PresentationOptions, WordsIgnoreAsciiCaseOnly) {
    EXPECT_EQ(parse_aspect_mode("4X3"), AspectMode::Original);
    EXPECT_EQ(parse_aspect_mode("Auto"), AspectMode::Widescreen);
    EXPECT_EQ(parse_aspect_mode("16:9"), AspectMode::Widescreen);
    EXPECT_EQ(parse_aspect_mode("STRETCHED"), AspectMode::Stretch);
    EXPECT_EQ(parse_graphics_mode("Enhanced"), GraphicsMode::Enhanced);
    EXPECT_EQ(parse_presentation_filter("LINEAR"), PresentationFilter::Linear);
    for (const char* refused : {"", " original", "original ", "16/9", "\xC3\x9F"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(parse_aspect_mode(refused).has_value());
        EXPECT_FALSE(parse_graphics_mode(refused).has_value());
        EXPECT_FALSE(parse_presentation_filter(refused).has_value());
    }
}

}  // namespace
