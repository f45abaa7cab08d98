/*
 * Builds one sample scene in three container versions and runs each through the whole chain of
 * readers. The parsed index feeds the record section, model, metadata and texture readers in turn,
 * and one decoded mesh goes on to the shadow volume builder. Fixed counts catch a reader that
 * succeeds but drops records.
 */
#include "data/scene/scene_metadata.hpp"
#include "data/scene/shadow.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

// The shared sample scene, read end to end by every reader, keeps the benchmark and fuzz seeds honest.
TEST(SampleScene, EveryReaderDecodesIt) {
    for (const std::uint32_t version : {0x90u, 0x96u, 0x100u}) {
        SCOPED_TRACE(version);
        const auto index = parse_wbx_index(support::share(support::sample_scene({.version = version})));
        ASSERT_TRUE(index.has_value()) << index.error().text();
        // The section has to reach exactly the end of the member, so leftover bytes fail here.
        EXPECT_TRUE(is_complete_section(parse_record_section(*index), index->member().size()));

        const auto models = traverse_scene_records(*index);
        ASSERT_TRUE(models.has_value()) << models.error().text();
        ASSERT_EQ(models->size(), 4u);
        EXPECT_EQ((*models)[0].meshes[0].triangles.size(), 10u);
        EXPECT_EQ((*models)[2].meshes[0].kind, MeshKind::Weighted);
        EXPECT_EQ((*models)[2].meshes[0].influence_groups.size(), 3u);
        EXPECT_TRUE(build_shadow_volume((*models)[3].meshes[0]).has_value());

        const auto metadata = parse_scene_metadata(*index);
        ASSERT_TRUE(metadata.has_value()) << metadata.error().text();
        EXPECT_EQ(metadata->models.size(), 3u);
        // Object records carry a shadow id only from version 0x96, so 0x90 has no shadow link
        // although its fourth model is still decoded.
        EXPECT_EQ(metadata->shadows.size(), version >= 0x96 ? 1u : 0u);
        EXPECT_EQ(metadata->clumps.size(), 1u);

        const auto set = decode_texture_set(*index);
        ASSERT_TRUE(set.has_value()) << set.error().text();
        ASSERT_EQ(set->textures.size(), 2u);
        // Every mip level is decoded with the palette its texture names; a missing palette makes
        // at() throw, which fails the test.
        for (const TextureRecord& texture : set->textures)
            for (std::uint32_t level = 0; level < texture.levels.size(); ++level)
                EXPECT_TRUE(decode_texture_rgba(texture, set->palettes.at(texture.palette).entries, level).has_value());
    }
}

}  // namespace
}  // namespace ostwend::data
