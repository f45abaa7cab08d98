/*
 * Loads symbol bodies from a small container built in memory and checks what each kind of row
 * gives: assets, collider, phase and halo slots. symbol_source makes the scene source behind a
 * fresh cache, symbol_row makes the row, and load_symbol_body joins them with a random stream.
 * That stream is shared state, so tests compare it with a copy or a replay to pin how much of it a
 * call uses.
 */
#include "client/effects/actors/symbol_body.hpp"

#include "data/core/load_profile.hpp"
#include "data/effect/random_streams.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_types.hpp"
#include "world/model/scene_cache.hpp"

#include "support/animation_builder.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace ostwend::client {
namespace {

using support::f;

constexpr std::uint32_t SYMBOL_TEST_TEXTURE = 9;  // the body scene's "TEX_skin"

// The "xgsymbol" container: the body scene's model as "CMP_xgsymbo0", its clip under `clip_name`, and the halo
// sprite "EFF_x008" cut from the body's texture.
world::SceneSource symbol_source(std::optional<std::string> clip_name, bool sprite = true) {
    support::BodyScene body{.name = "xgsymbol", .model_name = "CMP_xgsymbo0"};
    // Without a clip name the scene still gets a clip, but as "ANM_other", so what the load misses
    // is the name it looks for.
    body.clip_name = clip_name.value_or("ANM_other");
    support::EffSceneSprite halo{.texture = SYMBOL_TEST_TEXTURE};
    const std::uint32_t sprite_object = 13;
    if (sprite) body.extra_records.emplace_back(data::WBX_KIND_0E00, support::eff_object_payload(halo, sprite_object));
    support::WbxBuilder b = support::body_scene(body);
    b.object(sprite ? "EFF_x008" : "EFF_none");
    const data::SharedBytes bytes = b.shared();
    // The lambda holds its own copy of the shared bytes, so the source stays usable after this
    // function returns and can build the scene again.
    return [bytes](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (name != "xgsymbol") return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, bytes, profile);
    };
}

SymbolRow symbol_row(std::uint8_t kind, std::uint64_t claimed = 0) {
    return {.claimed = claimed, .identity = 0x1234'0000'0042ull, .position = {f(100), f(200), f(300), f(1)}, .h = 7,
            .kind = kind};
}

std::size_t symbol_running_slots(const SymbolBody& body) {
    return static_cast<std::size_t>(std::ranges::count_if(body.halo.slots.slots, [](const auto& s) { return s.state != 0; }));
}

TEST(SymbolBody, PlainRowHasNoAssetsAndNoCollider) {
    world::SceneResourceCache cache(symbol_source("ANM_xgsymbol"));
    data::Mt19937 random = data::mt19937_seed(5);
    const data::Mt19937 before = random;
    const auto body = load_symbol_body(cache, symbol_row(SYMBOL_KIND_PLAIN), random);
    ASSERT_TRUE(body) << body.error();
    // The halo base of a plain row sits 60 above the row's z: 300 + 60 = 360. A model row sits 160
    // above, which gives the 460 in the next test.
    EXPECT_EQ(body->halo.base, (data::NativeVec4{f(100), f(200), f(360), f(1)}));
    EXPECT_EQ(symbol_running_slots(*body), 0u);
    EXPECT_FALSE(body->sprite);
    EXPECT_FALSE(body->model);
    EXPECT_FALSE(body->animated);
    EXPECT_EQ(body->no_assets, 1);
    // The collider takes x and y from the row but has 0 for z and w. Its owner, 0x80000042, is the
    // low word 0x00000042 of the row's identity with the top bit set.
    EXPECT_EQ(body->collider, (SymbolCollider{.kind = 2, .position = {f(100), f(200), f(0), f(0)}, .size = {f(1), f(0)},
                                              .flags = 0, .owner = 0x80000042u}));
    EXPECT_EQ(random, before);
}

TEST(SymbolBody, ModelRowStartsAStaggeredHalo) {
    world::SceneResourceCache cache(symbol_source("ANM_xgsymbol"));
    data::Mt19937 random = data::mt19937_seed(5);
    const auto body = load_symbol_body(cache, symbol_row(SYMBOL_KIND_MODEL), random);
    ASSERT_TRUE(body) << body.error();
    EXPECT_TRUE(body->animated);
    EXPECT_EQ(body->cursor.step, 256u);
    EXPECT_EQ(body->halo.base[2], f(460));
    EXPECT_EQ(body->halo_duration, 3);
    EXPECT_EQ(body->collider.kind, 1u);
    EXPECT_EQ(body->collider.size, (std::array{f(40), f(110)}));
    EXPECT_EQ(body->collider.flags, 0x80000u);
    EXPECT_EQ(body->phase, 0u);
    // Each start draws three values, then the whole set advances once without draw entries.
    data::Mt19937 replay = data::mt19937_seed(5);
    SymbolHalo halo{.base = body->halo.base};
    for (int i = 0; i < 20; ++i) {
        // Start and advance must alternate in this order. The first slot then has 20 advances
        // behind it and the last only one, which is the stagger; starting all 20 first would give
        // them equal ages.
        start_halo_slot(halo, replay);
        data::advance_effect_slots(halo.slots, false);
    }
    EXPECT_EQ(body->halo.slots, halo.slots);
    EXPECT_EQ(random, replay);
    EXPECT_TRUE(body->halo.slots.entries.empty());
    // None of the 20 slots ended during the stagger, and each start found a free one.
    EXPECT_EQ(symbol_running_slots(*body), 20u);
}

TEST(SymbolBody, ClaimedRowEndsWithoutHalo) {
    world::SceneResourceCache cache(symbol_source("ANM_xgsymbol"));
    data::Mt19937 random = data::mt19937_seed(5);
    const auto body = load_symbol_body(cache, symbol_row(SYMBOL_KIND_MODEL, 1), random);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(symbol_running_slots(*body), 0u);
    // A nonzero claimed value puts the body straight into phase 2 and skips the halo start, even
    // though the row is of the model kind.
    EXPECT_EQ(body->phase, 2u);
}

TEST(SymbolBody, LoadFailuresInOrder) {
    // Each case spoils one thing and leaves the rest valid, so the message shows which check
    // stopped the load.
    const struct {
        const char* name;
        world::SceneSource source;
        std::uint8_t kind;
        std::string text;
    } cases[] = {
        {"no scene", [](std::string_view n) -> std::expected<data::SceneResource, data::AssetError> {
             return std::unexpected(data::AssetError::not_found(std::string{n}));
         }, SYMBOL_KIND_MODEL, "not found: xgsymbol"},
        {"no sprite", symbol_source("ANM_xgsymbol", false), SYMBOL_KIND_MODEL, "missing Lathrim EFF_x008"},
        {"no animation", symbol_source(std::nullopt), SYMBOL_KIND_MODEL, "missing Lathrim Symbol animation"},
        {"kind 16", symbol_source("ANM_xgsymbol"), 16, "invalid Symbol row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world::SceneResourceCache cache(c.source);
        data::Mt19937 random = data::mt19937_seed(1);
        const auto body = load_symbol_body(cache, symbol_row(c.kind), random);
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error(), c.text);
    }
}

TEST(SymbolHalo, FullSetDrawsNothingAndSpherePointsSitTenOut) {
    SymbolHalo halo{.base = {f(10), f(20), f(30), f(1)}};
    // With no slot free, a start must return before it draws its three values; otherwise a full
    // halo would shift later random results.
    for (data::EffectSlot& s : halo.slots.slots) s.state = 1;
    const SymbolHalo full = halo;
    data::Mt19937 random = data::mt19937_seed(9);
    const data::Mt19937 before = random;
    start_halo_slot(halo, random);
    EXPECT_EQ(halo.slots, full.slots);
    EXPECT_EQ(random, before);

    for (int i = 0; i < 8; ++i) {
        const SpherePoint p = halo_sphere_point(halo, f(2), random);
        const auto h = [](data::NativeFloat x) { return static_cast<double>(std::bit_cast<float>(x.bits)); };
        const double dx = h(p.point[0]) - 10, dy = h(p.point[1]) - 20, dz = h(p.point[2]) - 30;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 10.0, 1e-3);
        EXPECT_EQ(p.point[3], f(1));
        // The argument 2 is added to the direction's z, so taking it off again must leave a unit
        // vector.
        const double ux = h(p.direction[0]), uy = h(p.direction[1]), uz = h(p.direction[2]) - 2;
        EXPECT_NEAR(std::sqrt(ux * ux + uy * uy + uz * uz), 1.0, 1e-4);
    }
}

}  // namespace
}  // namespace ostwend::client
