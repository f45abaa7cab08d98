#include "data/view/gs_draw_items.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

constexpr NativeFloat f(std::uint32_t bits) { return NativeFloat{bits}; }

TEST(GsRectToScreen, GivesWholeGsPixelBounds) {
    const struct {
        const char* name;
        NativeFloat x, y, w, h;
        ScreenRect expected;
    } cases[] = {
        {"whole desktop", f(0), f(0), f(0x44000000u), f(0x43C00000u),
         {f(0x44E00000u), f(0x44E40000u), f(0x45100000u), f(0x450E0000u)}},  // 1792, 1824, 2304, 2272
        {"left of -1792.5 gives 0", f(0xC4FA0000u) /* -2000 */, f(0), f(0x42C80000u), f(0x42C80000u),
         {f(0), f(0x44E40000u), f(0), f(0x44F2A000u)}},  // top 1824, bottom 1941
        {"huge edges saturate at 2^63", f(0x7F000000u), f(0), f(0), f(0),
         {f(0x5F000000u), f(0x44E40000u), f(0x5F000000u), f(0x44E40000u)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gs_rect_to_screen(c.x, c.y, c.w, c.h), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::data
