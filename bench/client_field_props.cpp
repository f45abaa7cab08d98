// The field props of a busy step: 16 symbol bodies with all 40 halo slots running stepped and their sprites and
// models drawn, 64 food breakables drawn, and the weapon ribbon's two hands sampled and built, into a builder and
// list kept warm between steps.

#include <benchmark/benchmark.h>

#include "client/effects/actors/symbol_step.hpp"
#include "client/effects/combat/field_props.hpp"
#include "client/effects/overlays/ribbon_binding.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/core/load_profile.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/wbx_types.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "world/character/avatar.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/scene_cache.hpp"

#include "allocation_counter.hpp"
#include "support/animation_builder.hpp"
#include "support/catalog_builder.hpp"
#include "support/effect_scene.hpp"
#include "support/particle_fx_fixture.hpp"


#include <fmt/format.h>

#include <map>
#include <stdexcept>

namespace ostwend::client {
namespace {

data::NativeFloat props_bench_word(float v) { return data::native_word(v); }

std::vector<std::string> props_bench_clips() {
    std::vector<std::string> names;
    for (int i = 0; i < 26; ++i) names.push_back(fmt::format("ANM_m{:02}", i));
    return names;
}

world::SceneSource props_bench_source() {
    auto members = std::make_shared<std::map<std::string, data::SharedBytes>>();
    for (const char* name : {"body", "xgfood0f"}) {
        support::BodyScene body{.name = name, .model_name = "CMP_trall"};
        body.clip_name = name == std::string{"body"} ? "ANM_walk" : "ANM_xgfood0f";
        body.loops = true;
        body.motion_clip_names = props_bench_clips();
        body.motion_clips = 26;
        body.motion_loop_mask = (1u << 26) - 1;
        members->emplace(name, support::body_scene(body).shared());
    }
    support::WbxBuilder w;
    w.version(0x100).name("wpn");
    for (const char* name : {"ROOT", "MDL_wpnr", "MDL_wpnl", "MDL_wpn", "DMY_xdummy_w01", "DMY_xdummy_w02",
                             "DMY_xdummy_w03", "DMY_xdummy_w04"})
        w.object(name);
    for (std::uint32_t n = 0; n < 4; ++n)
        w.record(data::WBX_KIND_DUMMY,
                 support::LeWriter{}.u32(4 + n).u32(support::f32_bits(10.0f * n)).u32(0).u32(0).take());
    w.record(0x0005, {});
    members->emplace("wpn", w.shared());
    return [members](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        const auto it = members->find(std::string{name});
        if (it == members->end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, it->second, profile);
    };
}

struct PropsBenchField {
    world::SceneResourceCache cache{props_bench_source()};
    std::vector<SymbolBody> symbols;
    std::vector<BreakableObject> food;
    world::Avatar avatar;
    PlayerRibbon ribbon;
    ParticleFx particles = support::every_sprite_particle_fx();
    data::ViewFrame reference{.space = {.kind = data::COORDINATE_PLAIN},
                              .eye = {props_bench_word(0), props_bench_word(-2000), props_bench_word(0), data::NATIVE_ONE},
                              .look_at = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}};
    std::vector<data::NativeVec4> points{{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}};
    std::uint64_t serials = 0;
    world::LightRig rig;

    PropsBenchField() {
        auto scene = world::cached_scene_resource(cache, "body");
        auto sprite = load_eff_resource(support::effect_scene_index(), "EFF_x008");
        if (!scene || !sprite) throw std::runtime_error("props bench assets");
        const auto shared_sprite = std::make_shared<const EffSprite>(std::move(*sprite));
        for (int i = 0; i < 16; ++i) {
            SymbolBody body;
            body.row.position = {props_bench_word(60.0f * i - 480.0f), data::NATIVE_ZERO, data::NATIVE_ZERO,
                                 data::NATIVE_ONE};
            body.halo.base = body.row.position;
            body.animated = true;
            body.cursor = {.clip = (*scene)->clip_by_name.at("ANM_walk"), .step = 256};
            body.model = std::make_shared<world::ModelInstance>(world::new_model_instance(*scene, "CMP_trall").value());
            body.sprite = shared_sprite;
            for (int s = 0; s < 40; ++s) start_halo_slot(body.halo, particles.random);
            for (data::EffectSlot& slot : body.halo.slots.slots) slot.state = 2;  // static: they stay running
            symbols.push_back(std::move(body));
        }
        for (int i = 0; i < 64; ++i) {
            auto object = build_food_object(
                cache, {.position = {props_bench_word(30.0f * (i % 8)), props_bench_word(30.0f * (i / 8)),
                                     data::NATIVE_ZERO, data::NATIVE_ONE},
                        .kind = 37});
            if (!object) throw std::runtime_error(object.error());
            object->enabled = true;
            food.push_back(std::move(*object));
        }
        avatar = world::build_avatar(cache, "body", props_bench_clips(), "wpn", 0).value();
        const data::Catalog catalog =
            data::build_catalog(support::catalog_document({support::equipment_row(3, 7).set("aura", "2").text()}).text())
                .value();
        ribbon = bind_player_ribbon(avatar.body, 0, catalog, 3, 7).value();
    }
};

void BM_FieldPropsStep(benchmark::State& state) {
    PropsBenchField field;
    const world::Matrix4 view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 256, 224, 1000, 1};
    data::NativeMat4 projection = data::native_identity_matrix();
    projection[3] = {props_bench_word(2048), props_bench_word(2016), data::NATIVE_ONE, data::NATIVE_ONE};
    RibbonPlayer player{.motion = 2, .flags = {1, 1, 1, 1}};
    std::uint32_t step = 0;
    // One builder and one list kept warm from step to step, as the field frame keeps them.
    desktop::Layers layers;
    draw::DrawList list;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        desktop::renew_layers(layers, {0.0f, 0.0f, -1.0f, 0.0f}, desktop::ShadowView{});
        for (SymbolBody& body : field.symbols) {
            const auto cues = step_symbol_body(body, field.reference, field.points, field.particles, field.serials);
            benchmark::DoNotOptimize(cues.data());
            draw_symbol_sprites(body, layers, support::effect_scene_camera(), support::effect_scene_view());
            draw_symbol_model(body, layers, view, field.rig);
        }
        for (const BreakableObject& object : field.food)
            draw_breakable_object(object, layers, view, field.reference.space, field.rig);
        player.position = {static_cast<float>(step++ % 64), 0.0f, 0.0f};
        update_player_ribbon(field.ribbon, field.avatar, player, projection, {.no_wrap = 1});
        draw_player_ribbon(field.ribbon, layers);
        desktop::finish_layers_into(layers, list);
        benchmark::DoNotOptimize(list);
        benchmark::ClobberMemory();
        allocations += allocation_count() - before;
    }
    state.SetItemsProcessed(state.iterations() * (16 + 64 + 1));
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FieldPropsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
