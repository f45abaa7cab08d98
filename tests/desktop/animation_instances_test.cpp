/*
 * Tests the chain that turns a clip's instances into model draws, using small scenes put together
 * by AnmSceneBuilder. A test makes one InstanceState per entry of the clip's InstanceSet, edits
 * it, and has compute_instance_poses resolve world matrices and opacities. collect_drawables then
 * picks the visible models, and push_anm_model splits one model's materials between a layer's
 * ordered groups and its depth-sorted list. States, poses and set entries share one index, the
 * position in the clip's object list, while overrides and results name the object id. Opacity
 * resolution writes back into the states, so the order of calls matters.
 */
#include "desktop/animation_instances.hpp"

#include "data/scene/animation_instances.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"

#include "support/anm_scene.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::desktop {
namespace {

using support::anm_f;
using support::anm_v3;

// Row 3 holds the translation, as for row vectors, so multiplying pure translations adds their
// offsets and expected worlds can be written as plain sums.
NativeMat4 translation(float x, float y, float z) {
    NativeMat4 m = data::native_identity_matrix();
    m[3] = {anm_f(x), anm_f(y), anm_f(z), anm_f(1)};
    return m;
}

// Copies the bit patterns row by row, element i coming from row i / 4 and column i % 4. No value
// is converted, so exact comparisons stay meaningful.
draw::Matrix4 host_matrix(const NativeMat4& m) {
    draw::Matrix4 out{};
    for (std::size_t i = 0; i < 16; ++i) out[i] = std::bit_cast<float>(m[i / 4][i % 4].bits);
    return out;
}

// The reverse of host_matrix with the same row order, so a round trip returns the same bits.
NativeMat4 native_matrix(const draw::Matrix4& m) {
    NativeMat4 out{};
    for (std::size_t i = 0; i < 16; ++i) out[i / 4][i % 4] = NativeFloat{std::bit_cast<std::uint32_t>(m[i])};
    return out;
}

// Starts an instance visible only if it has a drawable; the other fields keep their defaults. The
// result has one state per entry, in entry order.
std::vector<InstanceState> fresh_states(const data::InstanceSet& set) {
    std::vector<InstanceState> states(set.entries.size());
    for (std::size_t i = 0; i < states.size(); ++i) states[i].visible = set.entries[i].drawable.has_value();
    return states;
}

// Changes an instance's own opacity. An inheriting entry is only marked stale and keeps its old
// effective value until a pose or opacity call resolves its chain; any other entry takes the new
// value at once, since no parent affects it.
void set_own(const data::InstanceSet& set, std::vector<InstanceState>& states, std::uint32_t i, float opacity) {
    states[i].own_opacity = anm_f(opacity);
    if (set.entries[i].inherits_opacity)
        states[i].opacity_stale = true;
    else
        states[i].effective_opacity = anm_f(opacity);
}

// Checks that a parent's matrix is applied before its child's whatever the listing order, and that
// an instance without a transform cuts its children off from both its own parent and the player's
// root.
TEST(AnimationInstances, WorldMatricesFollowParentsAndTheRoot) {
    support::AnmSceneBuilder b;
    const std::uint32_t name = b.object("ANM_a");
    const std::uint32_t root = b.object("root"), child = b.object("child"), bare = b.object("bare"),
                        orphan = b.object("orphan");
    // Listed child first: the order still places the root before it.
    b.instance(child, {.parent = root}).instance(root, {}).instance(bare, {.kind = 0, .parent = root});
    b.instance(orphan, {.parent = bare});
    // The list order fixes the indices used below: child 0, root 1, bare 2, orphan 3.
    b.clip(name, 2, false, {child, root, bare, orphan});
    const auto scene = b.build();
    const data::InstanceSet& set = scene->clip_hierarchies[0];
    auto states = fresh_states(set);
    states[0].local = translation(1, 2, 3);
    states[1].local = translation(10, 20, 30);
    // This offset must not show up anywhere: bare is of kind 0, so its local matrix is ignored and
    // its pose stays the identity.
    states[2].local = translation(100, 0, 0);
    states[3].local = translation(0, 0, 5);
    const auto poses = compute_instance_poses(set, states, translation(1000, 0, 0), anm_f(1));
    ASSERT_EQ(poses.size(), 4u);
    EXPECT_EQ(poses[1].world, translation(1010, 20, 30));
    // Child, root and player offsets add up: 1 + 10 + 1000 = 1011, 2 + 20 = 22, 3 + 30 = 33.
    EXPECT_EQ(poses[0].world, translation(1011, 22, 33));
    EXPECT_EQ(poses[2].world, data::native_identity_matrix());  // no transform
    EXPECT_EQ(poses[3].world, translation(0, 0, 5));            // its parent has none: neither parent nor root
    // Of the four poses, bare's is left out for having no transform. The rest keep the clip's
    // listing order, so child comes first although root was computed before it.
    EXPECT_EQ(collect_transform_poses(set, poses).size(), 3u);
    EXPECT_EQ(collect_transform_poses(set, poses)[0].identity, child);
}

// Checks that effective opacity is the product along the inheriting chain times the player's
// opacity, and that the push applies its own opacity on top.
TEST(AnimationInstances, OpacityMultipliesDownInheritingChains) {
    support::AnmSceneBuilder b;
    const std::uint32_t name = b.object("ANM_a");
    const std::uint32_t root = b.object("root"), child = b.object("child"), grand = b.object("grand");
    b.instance(root, {.inherits = true}).instance(child, {.parent = root, .inherits = true});
    b.instance(grand, {.model = 7, .parent = child, .inherits = true});
    b.model(7, {{.opacity = 1.0f}});
    b.clip(name, 2, false, {root, child, grand});
    const auto scene = b.build();
    const data::InstanceSet& set = scene->clip_hierarchies[0];
    auto states = fresh_states(set);
    // All three entries inherit, so this only marks them stale; the pose computation below does
    // the multiplying.
    for (std::uint32_t i = 0; i < 3; ++i) set_own(set, states, i, 0.5f);
    // The player's 0.5 enters once, at the root: root 0.25, child 0.125, grand 0.0625.
    const auto poses = compute_instance_poses(set, states, data::native_identity_matrix(), anm_f(0.5f));
    EXPECT_EQ(poses[2].opacity, anm_f(0.0625f));  // 0.5 × 0.5 × 0.5 × the player's 0.5
    EXPECT_EQ(poses[1].opacity, anm_f(0.125f));
    for (const InstanceState& s : states) EXPECT_FALSE(s.opacity_stale);

    // The push multiplies by the player's opacity once more.
    Layers layers;
    // Only grand has a model, so a single item comes back. The empty braces mean no visibility
    // overrides.
    const auto items = collect_drawables(set, states, {}, poses);
    ASSERT_EQ(items.size(), 1u);
    ModelPushParams params;
    params.opacity = anm_f(0.5f);
    push_anm_model(params, layers, *scene, items[0]);
    const draw::DrawList list = finish_layers(std::move(layers));
    ASSERT_EQ(list.cmds.size(), 1u);
    const auto& model = *std::get<draw::Box<draw::ModelDraw>>(list.cmds[0]);
    // 0.0625 from the pose times 0.5 from the params, with a material opacity of 1.0, gives
    // 0.03125.
    EXPECT_EQ(model.parts[0].alpha, 0.03125f);
}

// Covers the two ways a stale leaf resolves under a parent without a transform: alone it keeps its
// stored value, but with a stale entry further up the whole chain is recomputed.
TEST(AnimationInstances, AStaleEntryAboveAParentWithoutTransformIsCarriedThroughIt) {
    support::AnmSceneBuilder b;
    const std::uint32_t name = b.object("ANM_a");
    const std::uint32_t top = b.object("top"), bare = b.object("bare"), leaf = b.object("leaf");
    b.instance(top, {.inherits = true}).instance(bare, {.kind = 0, .parent = top, .inherits = true});
    b.instance(leaf, {.parent = bare, .inherits = true});
    b.clip(name, 2, false, {leaf, bare, top});
    const auto scene = b.build();
    const data::InstanceSet& set = scene->clip_hierarchies[0];
    // A chain runs from the entry itself up to its topmost ancestor: leaf 0, bare 1, top 2.
    ASSERT_EQ(set.opacity_chains.at(0), (std::vector<std::uint32_t>{0, 1, 2}));
    auto states = fresh_states(set);

    // Only the leaf changed: under a parent without a transform it keeps its stored value.
    set_own(set, states, 0, 0.5f);
    // The leaf's own 0.5 is not multiplied in. The stored default of 1 is returned, yet the stale
    // flag is still cleared.
    EXPECT_EQ(effective_opacity(set, 0, states, anm_f(1)), anm_f(1));
    EXPECT_FALSE(states[0].opacity_stale);

    // A stale top is recomputed down through the parent (own 1.0) to the leaf.
    set_own(set, states, 2, 0.5f);
    // The call above cleared the leaf's flag, so it has to be marked stale again.
    set_own(set, states, 0, 0.5f);
    // Top becomes 0.5 × the player's 0.5 = 0.25, bare passes on 0.25 × 1.0, and the leaf ends at
    // 0.25 × 0.5 = 0.125. The intermediate results are stored too, as the next checks show.
    EXPECT_EQ(effective_opacity(set, 0, states, anm_f(0.5f)), anm_f(0.125f));
    EXPECT_EQ(states[2].effective_opacity, anm_f(0.25f));
    EXPECT_EQ(states[1].effective_opacity, anm_f(0.25f));
    for (const InstanceState& s : states) EXPECT_FALSE(s.opacity_stale);
}

// An override, keyed by object id, wins over the state's visible flag in both directions, but it
// cannot make an instance without a drawable appear.
TEST(AnimationInstances, DrawablesFollowOverridesAndVisibility) {
    support::AnmSceneBuilder b;
    const std::uint32_t name = b.object("ANM_a");
    const std::uint32_t a = b.object("a"), c = b.object("c"), d = b.object("d");
    b.instance(a, {.model = 1}).instance(c, {.model = 2}).instance(d, {});
    b.clip(name, 2, false, {a, c, d});
    const auto scene = b.build();
    const data::InstanceSet& set = scene->clip_hierarchies[0];
    auto states = fresh_states(set);
    states[1].visible = false;
    const auto poses = compute_instance_poses(set, states, translation(1, 0, 0), anm_f(1));
    auto items = collect_drawables(set, states, {}, poses);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], (AnmDrawItem{.world = translation(1, 0, 0), .object = a, .drawable = 1, .opacity = anm_f(1)}));
    // Each override opposes the state: a is hidden, c is shown, and d stays absent because it has
    // no model. Only c's model 2 remains.
    items = collect_drawables(set, states, {{a, false}, {c, true}, {d, true}}, poses);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].drawable, 2u);
}

// Copies of the draws found in one layer: those in ordered groups, and those in the sorted list
// together with their sort keys.
struct PushedModels {
    std::vector<draw::ModelDraw> groups;
    std::vector<std::pair<NativeFloat, draw::ModelDraw>> sorted;
};

// Returns empty lists when the layer was never created, so a test can check that nothing was
// pushed without a separate lookup.
PushedModels pushed(Layers& layers, std::int16_t key) {
    PushedModels out;
    Layer* layer = layers.layers.find(key);
    if (layer == nullptr) return out;
    for (std::size_t g = 0; g < layer->groups.group_count(); ++g)
        for (const LayerEntry& e : layer->groups.group(g))
            out.groups.push_back(*std::get<draw::Box<draw::ModelDraw>>(e.cmd));
    for (const SortedEntry& e : layer->sorted)
        out.sorted.emplace_back(e.key, *std::get<draw::Box<draw::ModelDraw>>(e.entry.cmd));
    return out;
}

// Pushes one model with five materials to see which land in the opaque draw, which in the sorted
// translucent draw and which vanish, then checks the render state both draws share.
TEST(AnimationInstances, PushSplitsMaterialsByOpacityAndBlend) {
    support::AnmSceneBuilder b{"xpush"};
    const std::uint32_t texture = b.object("TEX_a");
    b.model(1,
            {{.opacity = 1.0f, .alpha_byte = 0x40, .flags = 0x10, .texture = texture},  // opaque
             {.opacity = 0.996f, .alpha_byte = 0x80},                                   // opaque: at least 127/128
             {.opacity = 1.0f, .alpha_byte = 0x80, .flags = 0x08},                      // never opaque
             {.opacity = 0.5f, .alpha_byte = 0x80},                                     // translucent
             {.opacity = 0.005f}},                                                      // below 1/128
            0, anm_v3(0, 0, 100));
    b.model(2, {{.opacity = 1.0f, .alpha_byte = 0x80}, {.opacity = 1.0f}}, 1);
    b.model(3, {{.opacity = 0.015625f, .alpha_byte = 0x80}});
    const auto scene = b.build();

    ModelPushParams params;
    params.view = default_scene_view();
    params.layer = 5;
    // The offset's low byte 0x34 and high byte 0x12 reach only the part whose material uses this
    // texture.
    const std::vector<TextureScroll> scroll{{texture, 0x1234}};
    params.scroll = scroll;
    const AnmDrawItem item{.world = translation(0, 0, 100), .object = 9, .drawable = 1, .opacity = anm_f(1)};

    Layers layers;
    push_anm_model(params, layers, *scene, item);
    auto models = pushed(layers, 5);
    ASSERT_EQ(models.groups.size(), 1u);
    ASSERT_EQ(models.sorted.size(), 1u);
    const draw::ModelDraw& opaque = models.groups[0];
    // Parts run from the last material to the first. Material 1 is at least 127/128 = 0.9921875,
    // so its 0.996 is raised to a full 1.0 and its alpha byte stays 0x80.
    EXPECT_EQ(opaque.parts,
              (std::vector<draw::DrawPart>{{.part_index = 1, .alpha = 1.0f, .part_flag = 0, .alpha_byte = 0x80},
                                           {.part_index = 0,
                                            .alpha = 1.0f,
                                            .part_flag = 0x10,
                                            .override_low = 0x34,
                                            .override_high = 0x12,
                                            .alpha_byte = 0x40}}));
    const draw::ModelDraw& translucent = models.sorted[0].second;
    // The alpha byte is scaled by opacity: 0x80 × 0.5 = 0x40 for material 3. Material 2 is fully
    // opaque, but its flag 0x08 still sends it here. Material 4 is dropped.
    EXPECT_EQ(translucent.parts, (std::vector<draw::DrawPart>{{.part_index = 3, .alpha = 0.5f, .alpha_byte = 0x40},
                                                              {.part_index = 2, .alpha = 1.0f, .alpha_byte = 0x80}}));
    // The host product world × view-projection; the sort key is the sort point's z / w through it.
    const draw::Matrix4 host = mul_matrix4(host_matrix(params.view.view_projection), host_matrix(item.world));
    // The key is compared exactly, so it has to come from the same float product, carried back bit
    // for bit by native_matrix.
    EXPECT_EQ(models.sorted[0].first, projected_depth(native_matrix(host), anm_v3(0, 0, 100)));

    for (const draw::ModelDraw* d : {&opaque, &translucent}) {
        EXPECT_EQ(d->source, "xpush");
        EXPECT_EQ(d->clump_id, 1u);
        EXPECT_EQ(d->callback, std::nullopt);
        EXPECT_EQ(d->far, 1000.0f);
        EXPECT_EQ(d->lights, std::nullopt);
        EXPECT_EQ(d->state.texture, std::nullopt);
        EXPECT_EQ(d->state.scissor, draw::FULL_FRAME_SCISSOR);
        EXPECT_EQ(d->state.depth, (draw::Depth{true, 2}));
        EXPECT_EQ(d->state.blend, (draw::Blend{0, 1, 0, 1, 0}));
        EXPECT_EQ(d->state.alpha_test, (draw::AlphaTest{1, 5, 0}));
        EXPECT_TRUE(d->object_view.empty());
        // Drawing-area positions become frame pixels: GS (1792, 1824) is the frame's origin.
        for (std::size_t r = 0; r < 4; ++r) {
            // The origin is subtracted as a multiple of w because the division by w comes later;
            // after it, x has moved by exactly 1792 and y by 1824.
            EXPECT_EQ(d->model_view[4 * r], host[4 * r] - 1792.0f * host[4 * r + 3]);
            EXPECT_EQ(d->model_view[4 * r + 1], host[4 * r + 1] - 1824.0f * host[4 * r + 3]);
            EXPECT_EQ(d->model_view[4 * r + 2], host[4 * r + 2]);
            EXPECT_EQ(d->model_view[4 * r + 3], host[4 * r + 3]);
        }
    }

    // Blend code 1: translucent only, alpha byte 0, alpha test NEVER; no depth test when asked.
    Layers blended;
    params.depth_test = false;
    params.light_flag = 1;
    params.lights.ambient = {0.5f, 0.5f, 0.5f};
    push_anm_model(params, blended, *scene,
                   {.world = translation(0, 0, 0), .object = 9, .drawable = 2, .opacity = anm_f(1)});
    models = pushed(blended, 5);
    // Both materials of model 2 have opacity 1.0, yet the blend code alone keeps them out of the
    // opaque groups.
    ASSERT_TRUE(models.groups.empty());
    ASSERT_EQ(models.sorted.size(), 1u);
    const draw::ModelDraw& code1 = models.sorted[0].second;
    EXPECT_EQ(code1.parts,
              (std::vector<draw::DrawPart>{{.part_index = 1, .alpha = 1.0f}, {.part_index = 0, .alpha = 1.0f}}));
    EXPECT_EQ(code1.state.blend, (draw::Blend{0, 2, 0, 1, 0}));
    EXPECT_EQ(code1.state.alpha_test, (draw::AlphaTest{1, 0, 0}));
    // Turning depth_test off leaves the first depth value true and changes only the second, from 2
    // to 1.
    EXPECT_EQ(code1.state.depth, (draw::Depth{true, 1}));
    // With light_flag set the draw carries the params' lights; the earlier push without it carried
    // none.
    EXPECT_EQ(code1.lights, params.lights);
}

TEST(AnimationInstances, AlphaThresholdsOfInstanceAndMaterial) {
    support::AnmSceneBuilder b;
    b.model(3, {{.opacity = 0.015625f, .alpha_byte = 0x80}});
    const auto scene = b.build();
    const struct {
        const char* name;
        std::uint32_t drawable;
        float opacity;
        std::size_t pushed;
    } cases[] = {
        {"instance at exactly 1/128", 3, 0.0078125f, 0},
        {"material at exactly 1/128", 3, 0.5f, 1},
        {"material below 1/128", 3, 0.4f, 0},
        {"no model", 4, 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layers layers;
        // Default params target layer 0, which is the layer read back on the next line.
        push_anm_model({}, layers, *scene, {.object = 0, .drawable = c.drawable, .opacity = anm_f(c.opacity)});
        const auto models = pushed(layers, 0);
        EXPECT_EQ(models.groups.size() + models.sorted.size(), c.pushed);
        if (c.pushed == 1) {
            // 0x80 is 128, and 128 × 1/128 leaves an alpha byte of 1.
            EXPECT_EQ(models.sorted[0].second.parts[0].alpha_byte, 1u);
        }
    }
}

}  // namespace
}  // namespace ostwend::desktop
