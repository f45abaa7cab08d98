/*
 * Checks a transfer effect from loading its model nodes, through its frame-by-frame life, to the
 * models it puts on a layer. Starting an owner creates a marker; seeding turns markers into
 * sparkles at set ages using a random stream, and ageing advances and expires both. Markers,
 * sparkles and timers of all owners live together in one TransferEffect, so many tests run two
 * owners side by side to show that one does not disturb the other. Frame counts assume that
 * seeding comes before ageing in each frame. Placement depends on a sparkle's age, start angle and
 * owner position, which lets it be tested without running frames.
 */
#include "client/effects/transfer/transfer_effect.hpp"

#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "world/model/model_types.hpp"

#include "support/layer_models.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::client {
namespace {

constexpr TransferOwner TRANSFER_LOCAL = transfer_local();
constexpr TransferOwner TRANSFER_ALICE = transfer_remote(7);
constexpr TransferOwner TRANSFER_BOB = transfer_remote(9);

// Sparkles of different owners share one vector, so per-owner checks count through the owner
// projection.
std::size_t transfer_sparkles_of(const TransferEffect& e, TransferOwner owner) {
    return static_cast<std::size_t>(std::ranges::count(e.sparkles, owner, &TransferSparkle::owner));
}
std::size_t transfer_markers_of(const TransferEffect& e, TransferOwner owner) {
    return static_cast<std::size_t>(std::ranges::count(e.markers, owner, &TransferMarker::owner));
}

// Seeding must come first: a marker started at age 0 then yields its first sparkle in that same
// frame. Ageing first would move the marker past age 0 before it was ever looked at. A new sparkle
// is therefore already one step old when the frame ends.
void transfer_frame(TransferEffect& e, data::LcgStream& random) {
    seed_transfer_sparkles(e, random);
    age_transfer_sparkles(e);
}

TEST(TransferOwner, LocalOwnersAreEqualWhateverTheirId) {
    // The id is ignored once remote is false, so 5 makes no difference here.
    EXPECT_EQ(TRANSFER_LOCAL, (TransferOwner{.remote = false, .id = 5}));
    EXPECT_NE(TRANSFER_LOCAL, transfer_remote(0));
    EXPECT_NE(TRANSFER_ALICE, TRANSFER_BOB);
    EXPECT_EQ(TRANSFER_ALICE, transfer_remote(7));
}

// Sparkles appear in frames 0, 3 and 6, and each lasts 41 ageing steps. They are gone after frames
// 40, 43 and 46, which gives the 47 frames in the name.
TEST(TransferEffect, OneArrivalSeedsThreeSparklesFromTheStreamAndEndsAfter47Frames) {
    // The stream's first three states (state x 0x5851F42D4C957F2D + 1 from 1) give k = 13312, 3072 and 13824.
    const double k[] = {13312, 3072, 13824};
    TransferEffect e;
    data::LcgStream random{1};
    start_transfer_marker(e, TRANSFER_LOCAL, false);
    std::vector<std::size_t> counts;
    for (int frame = 0; frame < 48; ++frame) {
        transfer_frame(e, random);
        counts.push_back(e.sparkles.size());
        // All three sparkles exist for the first time here. The older two have already aged, so
        // this also shows that start_angle stays as drawn: k = 13312 gives 13312 / 32768 of pi,
        // about 1.276.
        if (frame == 6) {
            ASSERT_EQ(e.sparkles.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(e.sparkles[i].start_angle, k[i] * 3.14159265358979 / 32768.0, 1e-6) << i;
        }
        // The marker has been aged 12 times by the end of this frame, the last age at which it is
        // kept.
        if (frame == 11) EXPECT_EQ(e.markers.size(), 1u);
        if (frame == 12) EXPECT_TRUE(e.markers.empty());  // dropped once older than 12
    }
    EXPECT_EQ(random.state, 0xcbb5f646404a560cull);  // three draws, no more
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[3], 2u);
    EXPECT_EQ(counts[39], 3u);
    EXPECT_EQ(counts[40], 2u);  // the first sparkle lived 41 frames
    EXPECT_EQ(counts[45], 1u);
    EXPECT_EQ(counts[46], 0u);  // the last sparkle of an arrival ends 47 frames after the start
    // The timer counts on after the last sparkle is gone, one step for each of the 48 frames.
    EXPECT_EQ(e.timers.at(TRANSFER_LOCAL), 48);
}

TEST(TransferEffect, RestartsAndSuppressedStartsClearTheOwnersEffect) {
    TransferEffect e;
    data::LcgStream random{1};
    start_transfer_marker(e, TRANSFER_LOCAL, false);
    start_transfer_marker(e, TRANSFER_ALICE, false);
    // Four frames cover marker ages 0 to 3, so each owner has seeded its first two sparkles and
    // stands at timer 4.
    for (int f = 0; f < 4; ++f) transfer_frame(e, random);
    ASSERT_EQ(transfer_sparkles_of(e, TRANSFER_LOCAL), 2u);
    start_transfer_marker(e, TRANSFER_LOCAL, false);  // again within five frames
    EXPECT_EQ(transfer_markers_of(e, TRANSFER_LOCAL), 1u);
    // The restarted marker sits at the back of the vector, behind the one for TRANSFER_ALICE.
    EXPECT_EQ(e.markers.back().age, 0);
    EXPECT_EQ(transfer_sparkles_of(e, TRANSFER_LOCAL), 0u);
    EXPECT_EQ(transfer_sparkles_of(e, TRANSFER_ALICE), 2u);  // others keep theirs, in order
    EXPECT_EQ(e.timers.at(TRANSFER_LOCAL), 0);

    // A suppressed start still leaves a marker for the owner, but one that expires early and seeds
    // nothing.
    start_transfer_marker(e, TRANSFER_ALICE, true);
    EXPECT_EQ(transfer_sparkles_of(e, TRANSFER_ALICE), 0u);
    EXPECT_EQ(e.timers.at(TRANSFER_ALICE), 4);  // a suppressed start leaves the timer alone
    const std::uint64_t before = random.state;
    for (int f = 0; f < 2; ++f) {
        // The restart above left this owner with a marker at age 0, which would draw from the
        // stream in the next frame and spoil the comparison with before.
        start_transfer_marker(e, TRANSFER_LOCAL, true);  // keep TRANSFER_LOCAL from seeding
        transfer_frame(e, random);
        EXPECT_EQ(transfer_markers_of(e, TRANSFER_ALICE), 1u);
    }
    transfer_frame(e, random);
    EXPECT_EQ(transfer_markers_of(e, TRANSFER_ALICE), 0u);  // gone after three ageing steps
    EXPECT_EQ(transfer_sparkles_of(e, TRANSFER_ALICE), 0u);
    EXPECT_EQ(random.state, before);  // nothing was seeded from the suppressed markers
}

// Catching up one owner must give the same sparkles, marker count and stream state as running that
// many ordinary frames with the owner alone. The timer starts at 0 here, so the target equals the
// number of frames to replay, up to the cap.
TEST(TransferEffect, CatchUpReplaysTheOwnersFramesUpToFrame53) {
    const struct {
        const char* name;
        std::uint16_t target;
        std::uint16_t stored;
        std::size_t replayed;  // frames run by hand to compare with
    } cases[] = {
        {"nothing to replay", 0, 0, 0},
        {"one frame", 1, 1, 1},
        {"between the second and third sparkle", 5, 5, 5},
        {"mid-life", 20, 20, 20},
        {"capped at 53, the target stored", 100, 100, 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferEffect caught;
        data::LcgStream a{77};
        start_transfer_marker(caught, TRANSFER_ALICE, false);
        // A second owner at age 0 would seed at once if the replay touched it, changing both its
        // timer and the stream.
        start_transfer_marker(caught, TRANSFER_BOB, false);
        catch_up_transfer_owner(caught, TRANSFER_ALICE, c.target, a);

        TransferEffect by_hand;
        data::LcgStream b{77};
        start_transfer_marker(by_hand, TRANSFER_ALICE, false);
        for (std::size_t f = 0; f < c.replayed; ++f) transfer_frame(by_hand, b);

        EXPECT_EQ(caught.timers.at(TRANSFER_ALICE), c.stored);
        EXPECT_EQ(caught.timers.at(TRANSFER_BOB), 0);  // other owners do not move
        EXPECT_EQ(transfer_markers_of(caught, TRANSFER_BOB), 1u);
        // Equal states mean equal numbers of draws. At target 5 that is two, for marker ages 0 and
        // 3; from 20 on it is three.
        EXPECT_EQ(a.state, b.state);
        std::vector<TransferSparkle> alice;
        // Filtering keeps the vector order, so the comparison below also checks the order in which
        // the sparkles were seeded.
        std::ranges::copy_if(caught.sparkles, std::back_inserter(alice), [](const auto& s) { return s.owner == TRANSFER_ALICE; });
        EXPECT_EQ(alice, by_hand.sparkles);
        EXPECT_EQ(transfer_markers_of(caught, TRANSFER_ALICE), transfer_markers_of(by_hand, TRANSFER_ALICE));
    }

    TransferEffect fresh;
    data::LcgStream random{1};
    catch_up_transfer_owner(fresh, TRANSFER_ALICE, 30, random);  // no timers: nothing happens
    EXPECT_TRUE(fresh.timers.empty());
    EXPECT_EQ(random.state, 1u);

    start_transfer_marker(fresh, TRANSFER_ALICE, false);
    // The 53 replayed frames outlast the 47 that an arrival needs, so neither marker nor sparkles
    // remain although the timer jumps to 100.
    catch_up_transfer_owner(fresh, TRANSFER_ALICE, 100, random);
    EXPECT_EQ(transfer_markers_of(fresh, TRANSFER_ALICE), 0u);
    EXPECT_EQ(transfer_sparkles_of(fresh, TRANSFER_ALICE), 0u);
    catch_up_transfer_owner(fresh, TRANSFER_ALICE, 40, random);  // a lower target keeps the stored value
    EXPECT_EQ(fresh.timers.at(TRANSFER_ALICE), 100);
}

// Up to age 10 the scale grows from 0.1 by 0.09 a frame and the opacity by 0.1. The height then
// falls from 180 by 6.4 a frame until it reaches 20 at age 35, since 25 x 6.4 = 160. After that
// the opacity drops by 0.2 a frame, so age 38 gives 0.4 and age 40 gives 0.
TEST(TransferEffect, PlacementFollowsTheAge) {
    const struct {
        std::uint16_t age;
        float scale, opacity, height;
    } cases[] = {
        {0, 0.1f, 0.0f, 180.0f},   {9, 0.91f, 0.9f, 180.0f}, {10, 1.0f, 1.0f, 180.0f}, {11, 1.0f, 1.0f, 173.6f},
        {34, 1.0f, 1.0f, 26.4f},   {35, 1.0f, 1.0f, 20.0f},  {38, 1.0f, 0.4f, 20.0f},  {40, 1.0f, 0.0f, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        const TransferPlacement p = transfer_sparkle_placement({.owner = TRANSFER_LOCAL, .age = c.age}, {100.0f, 200.0f, 5.0f});
        // The length of the first matrix row is the scale whatever the spin angle, so the check
        // needs no angle.
        EXPECT_NEAR(std::hypot(p.matrix[0], p.matrix[1]), c.scale, 1e-6);
        EXPECT_FLOAT_EQ(p.matrix[10], c.scale);
        EXPECT_NEAR(p.opacity, c.opacity, 1e-6);
        EXPECT_EQ(p.matrix[12], 100.0f);
        EXPECT_EQ(p.matrix[13], 200.0f);
        EXPECT_NEAR(p.matrix[14], 5.0f + c.height, 1e-4);
    }
    // The spin advances pi/16 a frame from the start angle: one turn every 32 frames.
    for (std::uint16_t age : {10, 17, 26}) {
        const TransferPlacement now = transfer_sparkle_placement({.start_angle = 0.25f, .age = age}, {});
        // Eight frames later is 8 x pi/16, a quarter turn.
        const TransferPlacement turned =
            transfer_sparkle_placement({.start_angle = 0.25f, .age = static_cast<std::uint16_t>(age + 8)}, {});
        const double two_pi = 2 * 3.14159265358979;
        const double a = std::atan2(now.matrix[1], now.matrix[0]);
        // atan2 wraps, so differences are folded by whole turns before comparing. At age 26 the
        // expected angle is about 5.355 while atan2 gives about -0.928, exactly one turn apart.
        EXPECT_NEAR(std::remainder(a - (0.25 + age * 3.14159265358979 / 16), two_pi), 0.0, 1e-5);
        EXPECT_NEAR(std::remainder(std::atan2(turned.matrix[1], turned.matrix[0]) - a - two_pi / 4, two_pi), 0.0, 1e-5);
    }
}

TEST(TransferEffect, SparklesWithoutAPositionStillAgeAndExpire) {
    TransferEffect e;
    data::LcgStream random{1};
    start_transfer_marker(e, TRANSFER_ALICE, false);
    desktop::Layers layers;
    const OwnerPositions nobody;
    // These 46 frames end just before the last sparkle expires, with a draw call placed between
    // seeding and ageing in each one.
    for (int f = 0; f < 46; ++f) {
        seed_transfer_sparkles(e, random);
        draw_transfer_effect(e, layers, world::IDENTITY_MATRIX, nobody, world::LightRig{});
        age_transfer_sparkles(e);
    }
    EXPECT_EQ(e.sparkles.size(), 1u);
    // One more ageing step, without seeding, brings the third sparkle to its 41st and removes it.
    age_transfer_sparkles(e);
    EXPECT_TRUE(e.sparkles.empty());
    EXPECT_TRUE(support::layer_models(layers).empty());
}

// A "particle" container built in code: CMP_x032 over the given objects' model flags.
data::SceneResource transfer_test_scene(const std::vector<std::uint16_t>& flags, bool name = true, bool clump = true) {
    data::SceneResource scene;
    scene.member_name = "particle";
    scene.index.objects.push_back({.name = "EFF_x008"});
    if (name) scene.index.objects.push_back({.name = "CMP_x032"});
    std::vector<std::uint32_t> objects;
    for (const std::uint16_t f : flags) {
        // The id is the index the next push_back will fill, so it has to be read before the object
        // is added.
        const auto id = static_cast<std::uint32_t>(scene.index.objects.size());
        scene.index.objects.push_back({.name = "OBJ_x032_" + std::to_string(id)});
        // The model number is 500 plus the object id and keys the link below, so object 2 leads to
        // model 502.
        scene.metadata.models[id] = 500 + id;
        data::ModelLink& link = scene.model_links[500 + id];
        link.materials.resize(1);
        link.flags = f;
        objects.push_back(id);
    }
    // The 1 is the container's own index. Without the name, index 1 would belong to the first
    // model object, so no clump is added then.
    if (name && clump) scene.metadata.clumps.emplace_back(1, objects);
    return scene;
}

// The lambda owns a copy of the scene and returns another on each call, so the source can be
// reused after the argument is gone. It answers to one member name only, which also checks what
// the loader asks for.
world::SceneSource transfer_source_of(data::SceneResource scene) {
    return [scene](std::string_view member) -> std::expected<data::SceneResource, data::AssetError> {
        if (member != "particle") return std::unexpected(data::AssetError::not_found(std::string(member)));
        return scene;
    };
}

// Each failure must come back as readable text. An error from the source keeps its own text behind
// a prefix, while the other two name the object that was looked for.
TEST(TransferEffect, LoadRefusesABrokenParticleMember) {
    const world::SceneSource failing = [](std::string_view) -> std::expected<data::SceneResource, data::AssetError> {
        return std::unexpected(data::AssetError::format("truncated member"));
    };
    const struct {
        const char* name;
        world::SceneSource source;
        std::string text;
    } cases[] = {
        {"the member does not load", failing,
         "Lathrim transfer effect: " + data::AssetError::format("truncated member").text()},
        {"no such name", transfer_source_of(transfer_test_scene({0}, false)), "Lathrim transfer effect is missing CMP_x032"},
        {"no clump list", transfer_source_of(transfer_test_scene({0}, true, false)),
         "Lathrim transfer effect CMP_x032 has no clump nodes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = load_transfer_effect(c.source);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), c.text);
    }
    const auto loaded = load_transfer_effect(transfer_source_of(transfer_test_scene({0, 1})));
    ASSERT_TRUE(loaded.has_value());
    // The nodes are the object ids in clump order, not the 500-based model numbers.
    EXPECT_EQ(loaded->nodes, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_TRUE(loaded->markers.empty() && loaded->sparkles.empty() && loaded->timers.empty());
}

TEST(TransferEffect, DrawsEveryDrawableNodeAtTheOwnersLiftedPosition) {
    // Node 2 lit, node 3 plain, node 4 has nothing to draw.
    auto loaded = load_transfer_effect(transfer_source_of(transfer_test_scene({0x1, 0x0, 0x8})));
    ASSERT_TRUE(loaded.has_value());
    TransferEffect& e = *loaded;
    data::LcgStream random{1};
    start_transfer_marker(e, TRANSFER_ALICE, false);
    start_transfer_marker(e, TRANSFER_LOCAL, false);
    // The three sparkles seeded in frames 0, 3 and 6 are now at ages 20, 17 and 14, inside the
    // fully opaque and full-size range from 10 to 35.
    for (int f = 0; f < 20; ++f) transfer_frame(e, random);  // every sparkle visible, TRANSFER_ALICE's first at age 20
    const OwnerPositions positions{{TRANSFER_ALICE, {1000.0f, 2000.0f, 50.0f}}};
    desktop::Layers layers;
    draw_transfer_effect(e, layers, world::IDENTITY_MATRIX, positions, world::LightRig{});
    const auto models = support::layer_models(layers);
    ASSERT_EQ(models.size(), 6u);  // TRANSFER_ALICE's three sparkles, two nodes each; TRANSFER_LOCAL has no position
    // The fall starts at age 10, so ages 20, 17 and 14 have dropped for 10, 7 and 4 frames, giving
    // 116, 135.2 and 154.4.
    const float heights[] = {180.0f - 6.4f * 10, 180.0f - 6.4f * 7, 180.0f - 6.4f * 4};
    // Models come out sparkle by sparkle with the nodes inside, so i / 2 selects the sparkle and i
    // % 2 the node. The first one is expected at z 50 + 116 = 166.
    for (std::size_t i = 0; i < models.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(models[i].layer, TRANSFER_LAYER);
        EXPECT_EQ(models[i].clump, i % 2 == 0 ? 502u : 503u);
        EXPECT_EQ(models[i].lit, i % 2 == 0);
        EXPECT_EQ(models[i].at[0], 1000.0f);
        EXPECT_NEAR(models[i].at[2], 50.0f + heights[i / 2], 1e-3);
    }
}

}  // namespace
}  // namespace ostwend::client
