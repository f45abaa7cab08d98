#include "support/spell_scene.hpp"

#include <algorithm>
#include <stdexcept>

namespace ostwend::support {

namespace {

bool spell_scene_listed(const std::vector<std::string>& list, const std::string& name) {
    return std::ranges::find(list, name) != list.end();
}

std::vector<std::string> spell_scene_suffixed(const std::string& group, std::uint32_t count) {
    std::vector<std::string> out;
    for (std::uint32_t m = 0; m < count; ++m) out.push_back(m == 0 ? group : group + "c" + std::to_string(m));
    return out;
}

void spell_scene_append(std::vector<std::string>& to, const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (!spell_scene_listed(to, n)) to.push_back(n);
}

}  // namespace

std::vector<std::string> wave_scene_names() {
    std::vector<std::string> names{"CMP_x030", "CMP_x042", "CMP_x041"};
    spell_scene_append(names, spell_scene_suffixed("CLT_x030", 7));
    spell_scene_append(names, spell_scene_suffixed("CLT_x041", 6));
    return names;
}

std::vector<std::string> burst_scene_names() {
    return {"CMP_x101a", "CMP_x101b", "CMP_x101c", "CMP_x101d",   "CMP_x201a",   "CMP_x201b",   "CMP_x201c",
            "CMP_x201d", "CMP_x401a_1", "CMP_x401b_1", "CMP_x401c_1", "CMP_x401d_1", "CMP_x601"};
}

std::vector<std::string> falling_scene_names() {
    std::vector<std::string> names{"CMP_x102d", "CMP_x300", "CMP_x100", "CMP_x604", "CMP_x037"};
    spell_scene_append(names, spell_scene_suffixed("CLT_x037", 7));
    return names;
}

std::vector<std::string> ring_scene_names() {
    std::vector<std::string> names{"CMP_x037", "CMP_x707"};
    spell_scene_append(names, spell_scene_suffixed("CLT_x037", 7));
    return names;
}

EffScene ring_sprite_scene(std::uint16_t first_count, std::uint16_t second_count) {
    EffScene scene;
    const auto sprite = [](const char* name, std::uint16_t count) {
        EffSceneSprite s{.name = name};
        s.patterns.assign(count, data::EffPattern{0, 0, 4096});
        return s;
    };
    scene.sprites = {sprite("EFF_x701", first_count), sprite("EFF_x702", second_count)};
    return scene;
}

data::SceneResource spell_scene(const SpellSceneOptions& options) {
    data::SceneResource scene;
    scene.member_name = "spell";
    if (options.sprites) scene.index = effect_scene_index(*options.sprites);
    std::vector<std::string> names = wave_scene_names();
    spell_scene_append(names, burst_scene_names());
    spell_scene_append(names, falling_scene_names());
    spell_scene_append(names, ring_scene_names());
    std::vector<std::string> clumps;
    for (const std::string& n : names)
        if (!spell_scene_listed(options.missing, n)) {
            scene.index.objects.push_back({.name = n});
            if (n.starts_with("CMP_")) clumps.push_back(n);
        }
    for (const std::string& clump : clumps) {
        const auto name_index = static_cast<std::uint32_t>(
            std::ranges::find(scene.index.objects, clump, &data::WbxObjectEntry::name) - scene.index.objects.begin());
        std::vector<std::uint32_t> objects;
        const std::uint32_t count = spell_scene_listed(options.empty, clump) ? 0 : options.objects_per_clump;
        for (std::uint32_t k = 0; k < count; ++k) {
            const auto id = static_cast<std::uint32_t>(scene.index.objects.size());
            scene.index.objects.push_back({.name = "OBJ_" + clump.substr(4) + "_" + std::to_string(k)});
            scene.metadata.models[id] = SPELL_SCENE_MODEL_BASE + id;
            data::ModelLink& link = scene.model_links[SPELL_SCENE_MODEL_BASE + id];
            link.materials.resize(1);
            link.flags = options.model_flags;
            if (k == 0 && spell_scene_listed(options.undrawable, clump)) link.flags |= 0x0008u;
            objects.push_back(id);
        }
        if (!spell_scene_listed(options.no_record, clump)) scene.metadata.clumps.emplace_back(name_index, objects);
    }
    return scene;
}

std::uint32_t spell_scene_index(const data::SceneResource& scene, const std::string& name) {
    const auto it = std::ranges::find(scene.index.objects, name, &data::WbxObjectEntry::name);
    if (it == scene.index.objects.end()) throw std::runtime_error("no " + name + " in the spell scene");
    return static_cast<std::uint32_t>(it - scene.index.objects.begin());
}

}  // namespace ostwend::support
