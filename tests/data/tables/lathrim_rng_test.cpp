/*
 * Checks single steps of the generator, which computes seed * 109 + 1021 in 32 bits and then folds
 * the two highest results back to 0 and 1.
 */
#include "data/tables/lathrim_rng.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(LathrimRng, StepsAndSkipsTheTwoTopValues) {
    const struct {
        const char* name;
        std::uint32_t seed;
        std::uint32_t next;
    } cases[] = {
        {"from zero", 0, 1021},
        {"from one", 1, 1130},
        {"wrapping product", 0x80000000u, 0x800003FDu},
        {"a sum of 0xFFFFFFFD is kept", 0x4FDA6C00u, 0xFFFFFFFDu},
        {"a sum of 0xFFFFFFFE wraps to 0", 0x2A467565u, 0},
        {"a sum of 0xFFFFFFFF wraps to 1", 0x04B27ECAu, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result becomes the next seed, and the count rises by one from any starting value.
        LathrimRng rng{c.seed, 41};
        EXPECT_EQ(lathrim_rng_next(rng), c.next);
        EXPECT_EQ(rng, (LathrimRng{c.next, 42}));
    }
}

}  // namespace
}  // namespace ostwend::data
