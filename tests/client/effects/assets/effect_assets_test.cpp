/*
 * Checks four lookups that effects make by asset name: a clump's single drawable object, a clip's
 * starting cursor, a ground-spell object's index and a private copy out of a prepared list. The
 * first three run against a small scene built in code, where an object's id is its position in the
 * name list, so the order of the calls in asset_scene fixes the ids. Names match exactly, case
 * included. A miss in the scene comes back as an error text, while a miss in the prepared list
 * ends the process.
 */
#include "client/effects/assets/effect_assets.hpp"

#include "data/scene/scene_resource.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>

namespace ostwend::client {
namespace {

constexpr std::uint32_t ASSET_MODEL_BASE = 500;

// A resource built in code: each clump name followed by its objects, each object a top-level scene object
// drawing model id + 500 with one mesh; a few plain names and two clips.
struct AssetScene {
    data::SceneResource scene;

    // Returns the position of the name just appended, which is the key used for that object in the
    // metadata maps, so entries may only be added at the end.
    std::uint32_t name(std::string n) {
        scene.index.objects.push_back({.name = std::move(n)});
        return static_cast<std::uint32_t>(scene.index.objects.size() - 1);
    }
    // With record false the name and its objects are still added and only the clump entry is left
    // out; CMP_bare uses this to get past the name lookup and fail on the record.
    std::vector<std::uint32_t> clump(std::string n, std::size_t objects, bool record = true) {
        const std::uint32_t index = name(n);
        std::vector<std::uint32_t> ids;
        for (std::size_t k = 0; k < objects; ++k) {
            const std::uint32_t id = name(n + "_obj" + std::to_string(k));
            scene.metadata.parents[id] = 0;
            scene.metadata.models[id] = ASSET_MODEL_BASE + id;
            // One material stands for one mesh, and the flags are left unset; the spoiled cases
            // further down take away one such condition at a time.
            scene.model_links[ASSET_MODEL_BASE + id].materials.resize(1);
            ids.push_back(id);
        }
        if (record) scene.metadata.clumps.emplace_back(index, ids);
        return ids;
    }
};

std::vector<std::string> asset_names(const data::SceneResource& scene) {
    std::vector<std::string> names;
    for (const auto& o : scene.index.objects) names.push_back(o.name);
    return names;
}

AssetScene asset_scene() {
    AssetScene s;
    s.name("ROOT");
    s.clump("CMP_x037", 1);
    s.clump("CMP_x707", 2);
    s.clump("CMP_bare", 1, false);
    s.clump("CMP_none", 0);
    s.name("EFF_x1c1");
    s.name("EFF_x1c6");
    s.name("EFF_X1c2");
    // Begins with the whole of EFF_x1c1, so numbers 1 and 12 are told apart only when the complete
    // name is compared.
    s.name("EFF_x1c12");
    s.scene.clip_by_name = {{"ANM_x502", 0}, {"ANM_spin", 3}};
    return s;
}

TEST(SpecialRingModelIds, OneTopLevelObjectWithAPlainDrawableModel) {
    AssetScene s = asset_scene();
    const auto ids = special_ring_model_ids(s.scene, "CMP_x037");
    ASSERT_TRUE(ids.has_value()) << ids.error();
    ASSERT_EQ(ids->size(), 1u);
    EXPECT_EQ(s.scene.index.objects[ids->front()].name, "CMP_x037_obj0");

    // A null spoil leaves the scene alone, and the failure then comes from the name asked for. The
    // texts tell how far the lookup got: no such name, a name without a clump record, or a clump
    // that does not come down to exactly one drawable object.
    const struct {
        const char* name;
        void (*spoil)(data::SceneResource&, std::uint32_t id);
        std::string_view model;
        std::string text;
    } cases[] = {
        {"absent", nullptr, "CMP_x999", "missing Lathrim CMP_x999"},
        {"names compare with case", nullptr, "cmp_x037", "missing Lathrim cmp_x037"},
        {"no clump record", nullptr, "CMP_bare", "missing Lathrim CMP_bare clump"},
        {"two objects, both drawable", nullptr, "CMP_x707", "unresolved Lathrim CMP_x707 models"},
        {"no objects", nullptr, "CMP_none", "unresolved Lathrim CMP_none models"},
        {"a child object", [](data::SceneResource& r, std::uint32_t id) { r.metadata.parents[id] = 1; }, "CMP_x037",
         "unresolved Lathrim CMP_x037 models"},
        {"not a scene object", [](data::SceneResource& r, std::uint32_t id) { r.metadata.parents.erase(id); },
         "CMP_x037", "unresolved Lathrim CMP_x037 models"},
        {"no model", [](data::SceneResource& r, std::uint32_t id) { r.metadata.models.erase(id); }, "CMP_x037",
         "unresolved Lathrim CMP_x037 models"},
        {"a lit model", [](data::SceneResource& r, std::uint32_t id) { r.model_links[ASSET_MODEL_BASE + id].flags = 1; },
         "CMP_x037", "unresolved Lathrim CMP_x037 models"},
        {"a model without meshes",
         [](data::SceneResource& r, std::uint32_t id) { r.model_links[ASSET_MODEL_BASE + id].materials.clear(); },
         "CMP_x037", "unresolved Lathrim CMP_x037 models"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssetScene broken = asset_scene();
        // The id was found in another scene but fits this one, because asset_scene hands out the
        // same ids on each call: ROOT is 0, CMP_x037 is 1 and its object is 2, drawing model 502.
        if (c.spoil != nullptr) c.spoil(broken.scene, ids->front());
        // Copied after the spoiling, so the comparisons below show only what the failing call
        // itself did to the scene.
        const data::SceneResource before = broken.scene;
        const auto got = special_ring_model_ids(broken.scene, c.model);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), c.text);
        EXPECT_EQ(asset_names(broken.scene), asset_names(before));
        EXPECT_EQ(broken.scene.metadata, before.metadata);
    }
}

TEST(AnimationCursorByName, FrameZeroOneFrameATickOrMissing) {
    const AssetScene s = asset_scene();
    EXPECT_EQ(animation_cursor_by_name(s.scene, "ANM_spin"), (world::ClipCursor{.clip = 3, .frame = 0, .step = 256}));
    // Position 0 is a valid clip and must not be taken for a missing one.
    EXPECT_EQ(animation_cursor_by_name(s.scene, "ANM_x502")->clip, 0u);
    for (const std::string_view missing : {"anm_spin", "ANM_SPIN", "ANM_spi", "ANM_spin "}) {
        SCOPED_TRACE(missing);
        const auto got = animation_cursor_by_name(s.scene, missing);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), fmt::format("missing Lathrim {}", missing));
    }
}

TEST(GroundSpellAssetIndex, PrefixLetterCAndNumber) {
    const AssetScene s = asset_scene();
    const auto index_of = [&](std::string_view n) {
        for (std::size_t i = 0; i < s.scene.index.objects.size(); ++i)
            if (s.scene.index.objects[i].name == n) return static_cast<std::uint32_t>(i);
        // No object here has this index, so a mistyped expected name makes the comparison fail.
        return ~0u;
    };
    EXPECT_EQ(ground_spell_asset_index(s.scene, "EFF_x1", 1), index_of("EFF_x1c1"));
    EXPECT_EQ(ground_spell_asset_index(s.scene, "EFF_x1", 6), index_of("EFF_x1c6"));
    EXPECT_EQ(ground_spell_asset_index(s.scene, "EFF_x1", 12), index_of("EFF_x1c12"));
    const struct {
        std::string_view prefix;
        std::uint32_t number;
        std::string text;
    } cases[] = {
        {"EFF_x1", 2, "missing Lathrim ground-spell asset EFF_x1c2"},  // only "EFF_X1c2" is stored
        {"EFF_x1", 3, "missing Lathrim ground-spell asset EFF_x1c3"},
        {"eff_x1", 6, "missing Lathrim ground-spell asset eff_x1c6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = ground_spell_asset_index(s.scene, c.prefix, c.number);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), c.text);
    }
}

TEST(SharedAssetByName, AFreshCopyOwnedAlone) {
    const std::array<std::string, 3> prepared{"ring", "spin", "burst"};
    const PreparedAssetPositions positions{{"CMP_x037", 0}, {"ANM_x502", 2}};
    // The name maps to position 2, which selects "burst" from the prepared list.
    const auto copy = shared_asset_by_name<std::string>(positions, prepared, "ANM_x502");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, "burst");
    EXPECT_EQ(copy.use_count(), 1);
    *copy = "changed";
    EXPECT_EQ(prepared[2], "burst");
}

TEST(SharedAssetByNameDeathTest, ANameOffTheFamilysListIsOurDefect) {
    const std::array<std::string, 1> prepared{"ring"};
    // Each entry serves one way to fail: the first is asked for in the wrong case and is not
    // found, the second is found but its position 4 lies past a list of one.
    const PreparedAssetPositions positions{{"CMP_x037", 0}, {"CMP_far", 4}};
    EXPECT_DEATH((void)shared_asset_by_name<std::string>(positions, prepared, "cmp_x037"), "no entry found for key");
    EXPECT_DEATH((void)shared_asset_by_name<std::string>(positions, prepared, "CMP_far"),
                 "prepared asset position past its list");
}

}  // namespace
}  // namespace ostwend::client
