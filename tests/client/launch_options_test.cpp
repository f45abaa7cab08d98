/*
 * Checks that the launch option parsers accept the listed spellings of a resolution or backend and
 * return an empty optional for the others.
 */
#include "client/launch_options.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostwend::client;

TEST(LaunchOptions, ResolutionTakesTwoPlainNumbersInRange) {
    EXPECT_EQ(parse_resolution("960x720"), (Resolution{960, 720}));
    EXPECT_EQ(parse_resolution("+640X+480"), (Resolution{640, 480}));
    EXPECT_EQ(parse_resolution("7680x4320"), (Resolution{7680, 4320}));
    // Both limits are inclusive: 640x480 and 7680x4320 pass, while 639, 479, 7681 and 4321 each
    // miss by one. 4294967296 is 2 to the 32nd, one more than 32 bits hold.
    for (const char* refused : {"", "x720", "960x", "960", "639x480", "640x479", "7681x480", "640x4321",
                                "960 x720", "960x720 ", "-960x720", "960x0x720", "4294967296x480", "0x10x480"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(parse_resolution(refused).has_value());
    }
}

TEST(LaunchOptions, BackendWordsIgnoreAsciiCase) {
    EXPECT_EQ(parse_backend("AUTO"), Backend::Auto);
    EXPECT_EQ(parse_backend("D3D12"), Backend::Direct3D12);
    EXPECT_EQ(parse_backend("dx12"), Backend::Direct3D12);
    EXPECT_EQ(parse_backend("Vk"), Backend::Vulkan);
    EXPECT_EQ(parse_backend("vulkan"), Backend::Vulkan);
    for (const char* refused : {"", "metal", " auto", "gl"}) EXPECT_FALSE(parse_backend(refused).has_value());
}

}  // namespace
