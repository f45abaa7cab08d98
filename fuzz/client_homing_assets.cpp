// Loads arbitrary bytes, parsed as the "particle" scene member, as the homing cinematic assets; when they load,
// draws every loaded clump and clip once, so that what the loader checked is what the drawing relies on.
#include "client/effects/cinematic/homing_draw.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/model_types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Builds one scene from the input, loads the homing assets from it and, if that succeeds, draws
// each clump and clip into a sink that discards everything. The drawing code still does its own
// lookups and posing before it reaches the sink, so data the loader accepted wrongly shows up
// there.
struct HomingFuzzSink final : ostwend::client::SpellDrawSink {
    void push_spell_clump(const ostwend::data::SceneResource&, const ostwend::client::SpellClumpRequest&) override {}
    void push_spell_sprite(const ostwend::client::EffSprite&, const ostwend::client::SpellSpriteRequest&) override {}
    void push_posed_clump(const ostwend::data::SceneResource&, const ostwend::client::SpellPosedClumpRequest&) override {}
    void set_shadow_params(float, std::uint8_t) override {}
    void push_shadow(const ostwend::data::SceneResource&, std::uint32_t, const ostwend::draw::Matrix4&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    data::LoadProfile off("fuzz", "particle", false);
    auto scene = data::build_scene_resource("particle", bytes, off);
    if (!scene) return 0;
    // The requested name is ignored: whatever member the loader asks for, it gets this same scene.
    // The lambda holds scene by reference, so scene must outlive it.
    const world::SceneSource source = [&](std::string_view) -> std::expected<data::SceneResource, data::AssetError> {
        return *scene;
    };
    auto fx = client::load_homing_cinematic_assets(source);
    if (!fx) return 0;
    HomingFuzzSink sink;
    for (const auto& [name, objects] : fx->clumps)
        client::draw_homing_clump(sink, *fx, name, world::IDENTITY_MATRIX, 1.0f, {});
    // Palette 16 is looked up with at(), so a loader that succeeds without providing it ends the
    // run with an exception instead of a bad read.
    for (const auto& [name, cursor] : fx->clips)
        client::draw_homing_clip(sink, *fx, cursor, world::IDENTITY_MATRIX, data::NATIVE_ONE, fx->element_palettes.at(16));
    return 0;
}
