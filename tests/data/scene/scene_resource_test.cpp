/*
 * Loads whole scenes and checks the links made between clips, models, materials, bounds and
 * shadows. load_scene_resource finds a member in an archive and decodes it, while
 * build_scene_resource starts from bytes already in hand. The helpers scene_animation_index,
 * material_texture and scene_object_model then answer questions from the finished resource.
 * Further tests cover replaced models, group lookup, errors passed up from earlier stages, and the
 * timing report, which runs in a child process because it depends on an environment variable.
 */
#include "data/scene/scene_resource.hpp"

#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"

#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/wbx_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostwend::data {
namespace {

using support::f32_bits;

using support::f;
NativeVec3 v3(float x, float y, float z) { return {f(x), f(y), f(z)}; }

// The second member is three bytes that cannot be a container, which gives the error tests
// something that is found but fails to decode. value() throws if the archive itself does not open.
std::shared_ptr<const Archive> archive_of(const char* dir, const std::vector<std::uint8_t>& member) {
    const auto bytes = support::ArchiveBuilder{}.add("xanim.wbx", member, 7).add("other.wbx", {1, 2, 3}, 8).bytes();
    return open_scanned_archive(support::source_over_bytes(dir, bytes), 0, bytes.size()).value();
}

TEST(SceneResource, LoadsClipsLinksBoundsAndCentres) {
    const auto archive = archive_of("scene-resource", support::animated_scene().build());
    // The upper-case name without an extension finds xanim.wbx, and member_name keeps the spelling
    // of the request.
    const auto resource = load_scene_resource(*archive, "XANIM");
    ASSERT_TRUE(resource.has_value()) << resource.error().text();
    EXPECT_EQ(resource->member_name, "XANIM");
    ASSERT_EQ(resource->clips.size(), 3u);
    // Immediates and hierarchies run parallel to clips, so one clip index serves all of them.
    EXPECT_EQ(resource->clip_immediates.size(), 3u);
    EXPECT_EQ(resource->clip_hierarchies.size(), 3u);
    EXPECT_EQ(resource->clips[1].frame_count, 5u);
    EXPECT_EQ(resource->clip_immediates[1].poses.size(), 1u);
    EXPECT_EQ(resource->clip_immediates[1].word_records.size(), 1u);
    // Two clips of the name "ANM_walk": the later one is found.
    EXPECT_EQ(resource->clip_by_name.size(), 2u);
    EXPECT_EQ(scene_animation_index(*resource, "ANM_walk"), 2u);
    EXPECT_EQ(scene_animation_index(*resource, "ANM_idle"), 1u);
    // Clip names are matched with their case, unlike member names.
    EXPECT_EQ(scene_animation_index(*resource, "anm_idle"), std::nullopt);
    EXPECT_EQ(resource->model_by_owner, (std::unordered_map<std::uint32_t, std::uint32_t>{{4, 5}, {9, 10}, {12, 11}}));
    // Disc containers hold no camera events, scroll bases or aliases.
    EXPECT_EQ(resource->clip_camera_events, std::vector<std::vector<AnimationCameraEvent>>(3));
    EXPECT_TRUE(resource->texture_scroll_bases.empty());
    EXPECT_TRUE(resource->identity_aliases.empty());
    EXPECT_TRUE(resource->id_groups.empty());

    const ModelLink& body = resource->model_links.at(5);
    EXPECT_EQ(body.materials, (std::vector<MeshMaterial>{{1, 6, f(0.5f), f(2.0f), 0x40, 0x02}}));
    // A rigid mesh gets one box for the whole mesh. The shift rounds down, so the z range 0 to 9
    // has its centre at 4.
    EXPECT_EQ(body.bounds, (std::vector<MeshBounds>{{MESH_BOUNDS_WHOLE, 0, v3(-10, -8, 0), v3(30, 4, 9)}}));
    EXPECT_EQ(body.centre, v3(10, -2, 4));  // (min + max) >> 1 per axis: −4 >> 1 is −2
    EXPECT_EQ(body.spare_low_bits, 3u);
    // The texture is reached through the material record. Binding 0 gives none even with a known
    // material, and so does an id without a record.
    EXPECT_EQ(material_texture(*resource, body.materials[0]), 7u);
    EXPECT_EQ(material_texture(*resource, MeshMaterial{.binding = 0, .material = 6}), std::nullopt);
    EXPECT_EQ(material_texture(*resource, MeshMaterial{.binding = 1, .material = 99}), std::nullopt);

    const ModelLink& arm = resource->model_links.at(10);
    EXPECT_FALSE(arm.centre.has_value());  // weighted models have no centre
    // A weighted mesh has a separate box for each bound id, here 2 and 7, instead of one for the
    // whole mesh.
    EXPECT_EQ(arm.bounds, (std::vector<MeshBounds>{{MESH_BOUNDS_BOUND, 2, v3(1, 1, 2), v3(3, 1, 2)},
                                                    {MESH_BOUNDS_BOUND, 7, v3(0, 1, 2), v3(2, 1, 2)}}));
    EXPECT_EQ(arm.materials, (std::vector<MeshMaterial>{{1, 0, f(1.0f), f(0.0f), 0, 0}}));

    ASSERT_EQ(resource->shadow_models.count(11), 1u);
    EXPECT_EQ(resource->shadow_models.at(11).scale.bits, 0x45800000u);
    EXPECT_TRUE(resource->shadow_models.at(11).volume.has_value());
    // The shadow model is listed among the model links as well as the shadow models.
    EXPECT_EQ(resource->model_links.count(11), 1u);

    const auto body_model = scene_object_model(*resource, 4);
    EXPECT_EQ(body_model.id, 5u);
    // The link points into the resource's own map and is not a copy, so it must not be used after
    // the resource is gone.
    EXPECT_EQ(body_model.link, &body);
    const auto shadow_model = scene_object_model(*resource, 12);
    EXPECT_EQ(shadow_model.id, 11u);
    // The link is null even though model_links has an entry for 11, so a caller cannot take a null
    // link to mean that the object has no model.
    EXPECT_EQ(shadow_model.link, nullptr);
    const auto no_model = scene_object_model(*resource, 7);
    // An object without a model gives back its own id, again with a null link.
    EXPECT_EQ(no_model.id, 7u);
    EXPECT_EQ(no_model.link, nullptr);
}

TEST(SceneResource, LaterModelRecordsReplaceEarlierOnes) {
    support::WbxBuilder b;
    for (const char* name : {"ROOT", "OBJ_a", "MDL_a"}) b.object(name);
    b.record(WBX_KIND_OBJECT, support::object_payload(b.current_version(), 1, 0, 2));
    // Both records define model 2. The second spans x from 0 to 50, so its centre is 25; had the
    // first stayed, 5 >> 1 would give 2.
    for (std::int16_t x : {5, 50}) {
        support::LeWriter mesh;
        support::write_rigid_mesh(mesh, 0, 0, 0, {{.x = x, .strip = 1}, {.x = 0, .strip = 1}, {.x = 1}});
        b.record_with_words(WBX_KIND_MODEL, 0, support::model_payload(2, 0x45800000u, 0, 1, mesh.take()));
    }
    LoadProfile off("scene-resource", "x", false);
    const auto resource = build_scene_resource("x", b.shared(), off);
    ASSERT_TRUE(resource.has_value()) << resource.error().text();
    ASSERT_EQ(resource->model_links.size(), 1u);
    EXPECT_EQ(resource->model_links.at(2).centre, v3(25, 0, 0));
    // A mesh naming a material without a record keeps its binding but the default opacity.
    EXPECT_EQ(resource->model_links.at(2).materials.at(0), (MeshMaterial{1, 0, f(1.0f), f(0.0f), 0, 0}));
}

TEST(SceneResource, FindGroupContainingTakesTheFirstGroupHoldingTheId) {
    // Id 9 is in groups 0 and 2, and 11 is in 2 and 3, so the order of the groups decides. The
    // empty group must be stepped over without ending the search.
    const GroupList groups{{4, 7, 9}, {}, {2, 9, 11}, {11}};
    const struct {
        std::uint32_t id;
        std::optional<std::size_t> group;
    } cases[] = {{7, 0}, {9, 0}, {2, 2}, {11, 2}, {5, std::nullopt}, {0, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<std::uint32_t>* found = find_group_containing(groups, c.id);
        if (!c.group) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // Comparing addresses shows that the result points into the caller's list, which must
        // therefore outlive it.
        EXPECT_EQ(found, &groups[*c.group]);
    }
    EXPECT_EQ(find_group_containing(GroupList{}, 7), nullptr);
}

TEST(SceneResource, PassesEachStagesErrorOn) {
    // The failures come from successive stages: finding the member, reading its index, and
    // building a clip's hierarchy.
    const auto archive = archive_of("scene-resource-errors", support::animated_scene().build());
    const auto missing = load_scene_resource(*archive, "nothing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), AssetError::not_found("nothing"));
    const auto not_wbx = load_scene_resource(*archive, "other");
    ASSERT_FALSE(not_wbx.has_value());
    // A result of 0 from rfind means the message starts with this prefix; the detail after it is
    // left open.
    EXPECT_EQ(not_wbx.error().message.rfind("Lathrim asset index: ", 0), 0u) << not_wbx.error().text();

    // A clip whose instances are their own coordinate parents fails the load with the hierarchy's message.
    support::WbxBuilder cyclic = support::animation_scene(
        support::AnimationBody{}.pose(2, {}, {}, {}, 1).pose(3, {}, {}, {}, 1).end(), 4);
    cyclic.record(WBX_KIND_OBJECT, support::object_payload(cyclic.current_version(), 2, 3, 0));
    LoadProfile off("scene-resource", "c", false);
    const auto refused = build_scene_resource("c", cyclic.shared(), off);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "format: Lathrim animation contains cyclic coordinate parents");
}

TEST(SceneResourceDeathTest, ProfileReportsItsStagesInOrder) {
    // The threadsafe style runs the test binary again for each child instead of continuing from a
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each run re-executes this test alone, so the switch is read fresh from the environment.
    const auto load = [](const char* name) {
        // The variable has to be set before the load reads it. The lambda ends in exit, so the
        // child never returns into the test, and code 3 marks a failed load apart from a success.
        setenv("OSTWEND_PROFILE_LOAD", "1", 1);
        const auto archive = archive_of("scene-resource-profile", support::animated_scene().build());
        const bool ok = load_scene_resource(*archive, name).has_value();
        std::exit(ok ? 0 : 3);
    };
    // Timings differ on every run, so the pattern accepts any number, exponent form included, and
    // only the stage names and their order are fixed.
    const char* number = "[0-9.e+-]+";
    const std::string done = std::string{R"(OSTWEND_LOAD \{"owner":"scene-resource","resource":"xanim","stages_ms":\[\["archive",)"} +
                             number + R"(\],\["container",)" + number + R"(\],\["scene",)" + number + R"(\],\["animations",)" +
                             number + R"(\],\["textures-and-links",)" + number + R"(\],\["remaining",)" + number + R"(\]\],"total_ms":)" +
                             number + R"(\})";
    EXPECT_EXIT(load("xanim"), testing::ExitedWithCode(0), done);
    // This member fails while its container is read, so archive is the only named stage finished
    // and the time after it is counted as remaining.
    const std::string failed = std::string{R"(OSTWEND_LOAD \{"owner":"scene-resource","resource":"other","stages_ms":\[\["archive",)"} +
                               number + R"(\],\["remaining",)" + number + R"(\]\],"total_ms":)" + number + R"(\})";
    EXPECT_EXIT(load("other"), testing::ExitedWithCode(3), failed);
}

}  // namespace
}  // namespace ostwend::data
