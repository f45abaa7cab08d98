/*
 * Resolves the wave's clumps and palettes against a scene, then turns wave records into clump
 * draws. The loader stops at the first name it can't find and returns the message, so assets that
 * reach a caller have the three clumps and all palette keys filled in. Drawing places the record,
 * fades it by distance, builds its world matrix and passes the clump on with at most one palette
 * swap. The special ring shares the placement function.
 */
#include "client/effects/spells/physical_wave.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

// Indexed by clump number less 79: 79 is "CMP_x030", 80 is "CMP_x042" and 81 is "CMP_x041", so the
// order must not change.
constexpr std::array<const char*, 3> WAVE_CLUMP_NAMES{"CMP_x030", "CMP_x042", "CMP_x041"};

struct WaveTextureGroup {
    const char* name;
    std::uint16_t first_key;
    std::uint32_t count;
};
// The groups cover keys 161 to 167, 210 to 215 and 217 to 222. Key 216 belongs to none of them, so
// a record that names it fails in draw_physical_wave.
constexpr std::array<WaveTextureGroup, 3> WAVE_TEXTURE_GROUPS{{{"CLT_x030", 161, 7}, {"CLT_x041", 210, 6}, {"CLT_x030", 217, 6}}};

constexpr std::array<std::uint32_t, 3> WAVE_TURN_AXES{0, 1, 2};

}  // namespace

NativeVec4 spell_family_placement(const data::CoordinateSpace& space, const NativeVec4& position) {
    const NativeVec4 unwrapped = data::unwrap_near_origin(space, position);
    return {unwrapped[0], unwrapped[1], position[2], position[3]};
}

std::expected<PhysicalWaveAssets, std::string> load_physical_wave_assets(std::shared_ptr<const data::SceneResource> scene) {
    PhysicalWaveAssets assets;
    for (std::size_t i = 0; i < WAVE_CLUMP_NAMES.size(); ++i) {
        auto objects = load_spell_clump(*scene, WAVE_CLUMP_NAMES[i], SpellClumpCheck::EveryDrawable,
                                        {"missing Lathrim {}", "missing physical wave clump", "unresolved physical wave model"});
        if (!objects) return std::unexpected(std::move(objects.error()));
        assets.clumps[i] = std::move(*objects);
    }
    for (const WaveTextureGroup& group : WAVE_TEXTURE_GROUPS)
        for (std::uint32_t m = 0; m < group.count; ++m) {
            // Suffixes count from 0 here: key 212 is 210 + 2 and maps to "CLT_x041" with suffix 2.
            const std::string name = spell_suffixed_name(group.name, m);
            const std::optional<std::uint32_t> index = spell_name_index(*scene, name);
            if (!index) return std::unexpected(fmt::format("missing Lathrim {}", name));
            assets.texture_keys[static_cast<std::uint16_t>(group.first_key + m)] = *index;
        }
    // Moved last because the loops above still read through the pointer.
    assets.scene = std::move(scene);
    return assets;
}

void draw_physical_wave(const PhysicalWaveAssets& assets, const PhysicalWaveDraw& record, const SpellFamilyFrame& frame) {
    const NativeVec4 placed = spell_family_placement(frame.space, record.position);
    std::uint8_t fade_flags = data::EFFECT_DISTANCE_FADE | data::EFFECT_VISIBLE;
    const data::DistanceFade fade =
        data::effect_distance_fade(fade_flags, {.p = frame.eye, .q = {placed[0], placed[1], placed[2]}, .visible = 1});
    if (!fade.visible) return;
    const NativeFloat alpha = data::native_mul(record.alpha, fade.alpha);

    const data::NativeMat4 world =
        spell_native_world({record.scale[0], record.scale[1], record.scale[2]},
                           {record.rotation[0], record.rotation[1], record.rotation[2]},
                           {placed[0], placed[1], placed[2]}, WAVE_TURN_AXES);
    // The range must hold before clump - 79 is used as an index below.
    if (record.clump < 79 || record.clump > 81) data::invariant_failure("physical wave clump outside 79..81");
    std::vector<draw::WordPair> overrides;
    if (record.override_present & 1) {
        const auto replaced = assets.texture_keys.find(record.replaced_key);
        const auto replacement = assets.texture_keys.find(record.replacement_key);
        if (replaced == assets.texture_keys.end() || replacement == assets.texture_keys.end())
            data::invariant_failure("physical wave texture key outside its table");
        // The pair holds scene name indices, not keys: first the palette to be replaced, then the
        // one that takes its place.
        overrides.push_back({replaced->second, replacement->second});
    }
    draw_family_clump(frame.sink, *assets.scene, assets.clumps[record.clump - 79u],
                      spell_host_matrix(world), data::host_single(alpha), overrides, MissingSpellModel::Invariant,
                      "validated physical wave");
}

}  // namespace ostwend::client
