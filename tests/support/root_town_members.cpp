#include "support/root_town_members.hpp"

#include "data/scene/wbx_types.hpp"
#include "support/animation_builder.hpp"
#include "support/avatar_archive.hpp"
#include "support/effect_scene.hpp"
#include "support/town_disc.hpp"
#include "support/town_scene.hpp"
#include "support/ui_disc.hpp"
#include "support/wbx_builder.hpp"

#include <array>
#include <stdexcept>

namespace ostwend::support {

namespace {

// The first town's scene with the placement tables' names, a floor under the arrival (x -2000..2000,
// y 3600..7600 at height 600) and the map sheet: 16 x 16 texels of four colours in quarters, so that the minimap
// shows which way it is drawn.
std::vector<std::uint8_t> root_town_scene() {
    TownSceneSpec spec{.name = "town01", .first_town = true};
    spec.extra_objects = synthetic_town(0).container_objects;
    const std::uint32_t sheet = town_scene_extra_object(spec) + static_cast<std::uint32_t>(spec.extra_objects.size());
    spec.extra_objects.push_back("TEX_sr1map1");
    spec.extra_objects.push_back("PAL_sr1map1");

    const auto corner = [](float x, float y) {
        return std::array<std::uint32_t, 3>{f32_bits(x), f32_bits(y), f32_bits(600.0f)};
    };
    const HitGroup near{.attribute = 1, .vertices = {corner(-2000, 3600), corner(2000, 3600), corner(-2000, 7600)}};
    const HitGroup far{.attribute = 1, .vertices = {corner(2000, 3600), corner(2000, 7600), corner(-2000, 7600)}};
    spec.extra_records.emplace_back(data::WBX_KIND_HIT_MESH, hit_mesh_payload(TOWN_ROOT, 0x200, {near, far}));

    std::vector<std::uint8_t> texels(16 * 16 / 2);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; x += 2) {
            const auto index = static_cast<std::uint8_t>((y / 8) * 2 + x / 8);
            texels[(y * 16 + x) / 2] = static_cast<std::uint8_t>(index | index << 4);
        }
    const std::uint32_t version = WbxBuilder{}.current_version();
    spec.extra_records.emplace_back(
        data::WBX_KIND_TEXTURE, texture_payload(version, TextureLayout{.object = sheet, .palette = sheet + 1, .format = 0x14,
                                                                      .width_log2 = 4, .height_log2 = 4, .levels = {texels}}));
    std::vector<std::uint32_t> colours(16, 0x80808080u);
    colours[0] = 0x80204060u, colours[1] = 0x80608020u, colours[2] = 0x80206080u, colours[3] = 0x80802040u;
    spec.extra_records.emplace_back(data::WBX_KIND_PALETTE, palette_payload(version, sheet + 1, colours));
    return town_scene(spec).build();
}

// The player's body and clips, named as the town and the field name them for the look.
AvatarMembers root_town_player() {
    const auto model = protocol::appearance_model_name(ROOT_TOWN_PLAYER_LOOK);
    if (!model) throw std::logic_error("the town launch look has no body");
    std::string base = model->substr(0, model->find('_'));
    base.pop_back();  // the body's trailing 'b'
    AvatarMembers player{.model = *model, .clips = {}, .weapon = "cwdhsw02"};
    // The town's clips, then the rest of the field's clip slots.
    for (const char* suffix : {"nut2", "run0", "wal0", "dmg0", "dmg1", "dwn0", "atc0", "atc1", "nut0", "nut1", "nut3",
                               "nut4", "mag0", "mag1", "ski2", "ski3", "ski4"})
        player.clips.push_back("ANM_" + base + suffix);
    return player;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> root_town_members() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    members.emplace_back("town01", root_town_scene());
    members.emplace_back("chgate", gate_scene().build());
    members.emplace_back("wat1", delta_water_scene().build());
    members.emplace_back("ctr1",
                         body_scene({.name = "ctr1", .model_name = "CMP_trall", .clip_name = "ANM_ctr1nut0"}).build());
    members.emplace_back("xallow0", named_texture_container("TEX_xallow0"));
    // The effects a field load reads, the town's warp model among them.
    members.emplace_back("particle", effect_member(field_particle_member()));
    for (auto& member : effect_state_members([](EffectMember& m) {
             if (m.name == "particle") m.name.clear();
         }))
        members.push_back(std::move(member));
    // An admitted character carries the release catalog's first weapon, "wpn01", beside the launch look's own.
    AvatarMembers admitted = root_town_player();
    admitted.weapon = "wpn01";
    for (auto& member : avatar_members({root_town_player(), admitted})) members.push_back(std::move(member));
    return members;
}

}  // namespace ostwend::support
