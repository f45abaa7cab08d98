// The field props' draw lists, recorded once: the benchmark's busy step and seeded variations of it (turned,
// scaled, faded, lit and phased models), three steps each into a kept builder and list, every field of the
// finished list and of its blends folded into a digest. A change to how the step is built must leave them.

#include "support/field_props_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

TEST(FieldPropsLists, StepsDrawTheRecordedListsAndBlends) {
    const struct {
        std::uint32_t seed;
        std::array<std::uint64_t, 3> digests;
    } cases[] = {
        {0, {0x12ECB705C308CAF5ull, 0xB980B8EC573438F3ull, 0x4166CC3C7401D17Aull}},
        {7, {0x10A8549F43E31364ull, 0x7FFA12745EE479F5ull, 0xA00B78DC00EDD08Full}},
        {1234, {0x1E9B2967B5A81F6Aull, 0x6D2AD627E86BECDBull, 0xE257D8A6691DD97Cull}},
        {99991, {0xA6B445F008FB0DB8ull, 0x2CAAF794362AE855ull, 0xCD8009E8202844EBull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        props_scene::Field field(c.seed);
        desktop::Layers layers;
        draw::DrawList list;
        for (std::uint32_t n = 0; n < 3; ++n) {
            field.step(layers, list, n);
            ASSERT_FALSE(list.cmds.empty());
            EXPECT_EQ(props_scene::list_and_blends_digest(list), c.digests[n]) << "step " << n;
        }
    }
}

}  // namespace
}  // namespace ostwend::client
