/*
 * Measures the host sine and cosine against long double references, in units of the last place of
 * a float.
 */
#include "data/native/host_trig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ostwend::data {
namespace {

// Distance in units of the last place of the single nearest the reference.
double host_trig_ulps(float got, long double reference) {
    const float nearest = static_cast<float>(reference);
    const double ulp = std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - reference)) / ulp;
}

TEST(HostTrig, WithinOneUlpOfALongDoubleReference) {
    std::mt19937 random(7);
    // Near pi the sine is about -8.7e-8, where one unit is 2^-47, so even a small slip in reducing
    // the angle shows.
    std::vector<float> angles{0.0f, -0.0f, 1e-30f, 0.5f, 1.5707964f, 3.1415927f, -3.1415927f, 6.2831855f, 100.0f, 1e5f};
    std::uniform_real_distribution<float> turn(-20.0f, 20.0f);
    for (int i = 0; i < 20000; ++i) angles.push_back(turn(random));
    for (const float a : angles) {
        SCOPED_TRACE(a);
        EXPECT_LE(host_trig_ulps(host_sinf(a), std::sin(static_cast<long double>(a))), 1.0);
        EXPECT_LE(host_trig_ulps(host_cosf(a), std::cos(static_cast<long double>(a))), 1.0);
    }
    EXPECT_TRUE(std::isnan(host_sinf(NAN)));
    // The distance check sees -0.0 and 0.0 as equal, so the sign needs its own test.
    EXPECT_TRUE(std::signbit(host_sinf(-0.0f)));
}

}  // namespace
}  // namespace ostwend::data
