/*
 * Covers the food objects, room environment values and ground anchor of the field props. A
 * generated scene goes through a source function into a resource cache, and a row plus that cache
 * goes into the object builder, which returns either a filled object or an error text. The drawing
 * test builds its object the same way and then looks at which layers the draw call left behind.
 * The remaining tests call plain functions and compare whole results for equality, so their inputs
 * are mostly values that floats hold exactly.
 */
#include "client/effects/combat/field_props.hpp"

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/scene_cache.hpp"

#include "support/animation_builder.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ostwend::client {
namespace {

using support::f;

// Serves "xgfood<k>" as the body scene with its model as "CMP_trall" and its clip under `clip`.
world::SceneSource props_food_source(std::string member, std::string clip) {
    // The bytes are built once and the returned function holds its own copies of the handle and
    // the name, so it stays usable after this call ends. One member is served; another name gives
    // a not-found error that carries the requested name.
    support::BodyScene body{.name = member, .model_name = "CMP_trall"};
    body.clip_name = clip;
    body.loops = true;
    const data::SharedBytes bytes = support::body_scene(body).shared();
    return [bytes, member](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (name != member) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, bytes, profile);
    };
}

// Apart from the kind, every row is the same, so a test can compare an object with the row of
// another kind. The four words differ from each other, which would show a swapped order.
FoodRow props_row(std::uint8_t kind) {
    return {.position = {f(100), f(200), f(30), f(1)}, .words = {1, 2, 3, 4}, .rotation = {f(0), f(0), f(1), f(0)},
            .identity = 0x42, .kind = kind};
}

TEST(FoodObject, KindsNameTheirMembers) {
    // The accepted kinds are 22 to 37, and the member suffix is the kind less 22 as two lowercase
    // hex digits: 32 - 22 = 10 gives "0a". The kinds just outside both ends, 21 and 38, have no
    // name.
    const struct {
        std::uint8_t kind;
        std::optional<std::string> member;
    } cases[] = {{21, std::nullopt}, {22, "xgfood00"}, {31, "xgfood09"}, {32, "xgfood0a"}, {37, "xgfood0f"},
                 {38, std::nullopt}, {255, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(food_member_name(c.kind), c.member) << int(c.kind);
}

TEST(FoodObject, BuildsTheRowsObjectOrSaysWhyNot) {
    // The cache holds "xgfood0f" alone, which is the member of kind 37. Kind 36 is a valid row but
    // asks for "xgfood0e", so the cache's own error comes through unchanged; kinds 21 and 38 get
    // the row error instead.
    const struct {
        const char* name;
        std::uint8_t kind;
        std::string clip;
        std::optional<std::string> error;
    } cases[] = {
        {"kind 37", 37, "ANM_xgfood0f", std::nullopt},
        {"kind 21", 21, "ANM_xgfood0f", "invalid Lathrim food row"},
        {"kind 38", 38, "ANM_xgfood0f", "invalid Lathrim food row"},
        {"no clip", 37, "ANM_other", "Lathrim food animation ANM_xgfood0f missing"},
        {"no member", 36, "ANM_xgfood0e", "not found: xgfood0e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world::SceneResourceCache cache(props_food_source("xgfood0f", c.clip));
        const auto object = build_food_object(cache, props_row(c.kind));
        if (c.error) {
            ASSERT_FALSE(object);
            EXPECT_EQ(object.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(object) << object.error();
        EXPECT_EQ(object->position, props_row(37).position);
        EXPECT_EQ(object->home, object->position);
        EXPECT_EQ(object->row_words, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
        // The row's identity 0x42 comes back with the top bit set.
        EXPECT_EQ(object->identity, 0x80000042u);
        EXPECT_EQ(object->label, -1);
        EXPECT_EQ(object->phase, 1u);
        EXPECT_EQ(object->size, (std::array<data::NativeFloat, 2>{f(60), f(30)}));
        EXPECT_EQ(object->alpha, f(1));
        // A new object starts switched off, so a caller has to enable it before it draws.
        EXPECT_FALSE(object->enabled);
        ASSERT_TRUE(object->model);
        EXPECT_EQ(object->clip.clip, object->scene->clip_by_name.at("ANM_xgfood0f"));
        EXPECT_EQ(object->clip.step, 256u);
    }
}

TEST(FoodObject, OnlyAnEnabledObjectIsDrawn) {
    world::SceneResourceCache cache(props_food_source("xgfood0f", "ANM_xgfood0f"));
    auto object = build_food_object(cache, props_row(37));
    ASSERT_TRUE(object) << object.error();
    const world::LightRig rig;
    const data::CoordinateSpace plain{.kind = data::COORDINATE_PLAIN};
    desktop::Layers disabled;
    draw_breakable_object(*object, disabled, world::IDENTITY_MATRIX, plain, rig);
    EXPECT_EQ(disabled.layers.size(), 0u);

    object->enabled = true;
    desktop::Layers drawn;
    // Set to zero beforehand so that the check after the draw can tell a restored value from one
    // left changed.
    drawn.presentations_enabled = 0;
    draw_breakable_object(*object, drawn, world::IDENTITY_MATRIX, plain, rig);
    EXPECT_NE(drawn.layers.find(world::BODY_LAYER), nullptr);
    EXPECT_EQ(drawn.presentations_enabled, 0);  // the deferral is set for the call only
}

TEST(FoodObject, AKeptTurnIsTheTurnOfItsWords) {
    // Runs of equal words and single changes, each word of the three, ±0 apart, edge words and seeded angles.
    std::mt19937 engine{8821};
    const std::uint32_t edges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x3FC90FDBu, 0xC0490FDBu,
                                   0x7F7FFFFFu, 0xFF800000u, 0x4B000000u, 0x3F800000u};
    // About one angle in three is an edge word. The others are a signed 32-bit integer times
    // 2^-29, which spans -4 to 4 and so passes half a turn in both directions.
    const auto angle = [&] {
        return engine() % 3 == 0 ? NativeFloat{edges[engine() % std::size(edges)]}
                                 : data::native_word(static_cast<float>(static_cast<std::int32_t>(engine())) * 0x1p-29f);
    };
    NativeVec4 rotation{};
    for (int i = 0; i < 3000; ++i) {
        switch (engine() % 4) {
        case 0: break;  // the same words again
        case 1: rotation[engine() % 3] = angle(); break;
        // Flipping the sign bit turns +0 into -0: equal as floats, different as words. A kept
        // result looked up by float comparison would not notice this step.
        case 2: rotation[engine() % 3].bits ^= 0x80000000u; break;
        // The fourth word changes here as well, though the expected matrix is made from the first
        // three.
        default: rotation = {angle(), angle(), angle(), angle()}; break;
        }
        // The reference is computed afresh at each step, about axis 2, then 1, then 0. Rotations
        // do not commute, so this order is part of what is checked.
        data::NativeMat4 m = data::native_identity_matrix();
        m = data::vu_rotate_matrix(m, 2, rotation[2]);
        m = data::vu_rotate_matrix(m, 1, rotation[1]);
        m = data::vu_rotate_matrix(m, 0, rotation[0]);
        ASSERT_EQ(prop_turn(rotation), m) << "step " << i;
    }
}

TEST(RoomEnvironment, DoorMasksTakeOneBitPerDoor) {
    // Each door sets the lowest bit of its own byte, starting from the lowest byte. Four doors
    // fill the word, and nine give the same mask as four.
    const struct {
        std::uint32_t doors, mask;
    } cases[] = {{0, 0}, {1, 0x00000001}, {2, 0x00000101}, {3, 0x00010101}, {4, 0x01010101}, {9, 0x01010101}};
    for (const auto& c : cases) EXPECT_EQ(room_door_mask(c.doors), c.mask) << c.doors;
}

TEST(RoomEnvironment, APhasePastOneLosesOneOnce) {
    // The limit is strict: 0.5 + 0.5 stays at 1.0, while 0.75 + 0.5 = 1.25 becomes 0.25. One is
    // taken off a single time, so 0.5 + 2.0 = 2.5 ends at 1.5, still above one.
    const struct {
        float phase, rate, next;
    } cases[] = {{0.25f, 0.5f, 0.75f}, {0.5f, 0.5f, 1.0f}, {0.75f, 0.5f, 0.25f}, {0.5f, 2.0f, 1.5f}};
    for (const auto& c : cases)
        EXPECT_EQ(advance_room_phase(f(c.phase), f(c.rate)), f(c.next)) << c.phase << " + " << c.rate;
}

TEST(GroundAnchor, RaisesByTwoHundredFiftyAndCopiesNextToTheReference) {
    // With a ground height the anchor stands at 12 + 250 = 262, and without one at the point's own
    // 5 + 250 = 255. The copy moves by 48000 per axis towards the reference: 47990 becomes -10,
    // near 10, and -100 becomes 47900, since 23990 is 24090 away from -100 but 23910 from 47900.
    // Without a height nothing is folded, and both points are equal.
    const data::NativeVec4 point{f(47990), f(-100), f(5), f(1)};
    const auto field = ground_anchor(f(12), point, {f(10), f(23990), f(0), f(1)});
    EXPECT_EQ(field.anchor, (data::NativeVec4{f(47990), f(-100), f(262), f(1)}));
    EXPECT_EQ(field.near_reference, (data::NativeVec4{f(-10), f(47900), f(262), f(1)}));
    const auto plain = ground_anchor(std::nullopt, point, {f(10), f(20), f(0), f(1)});
    EXPECT_EQ(plain.anchor, (data::NativeVec4{f(47990), f(-100), f(255), f(1)}));
    EXPECT_EQ(plain.near_reference, plain.anchor);
}

}  // namespace
}  // namespace ostwend::client
