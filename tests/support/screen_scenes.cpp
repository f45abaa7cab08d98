#include "support/screen_scenes.hpp"

#include "support/animation_builder.hpp"
#include "support/minimap_sheets.hpp"

namespace ostwend::support {
namespace {

constexpr std::uint32_t SCREEN_SCENE_VERSION = 0x100;
constexpr std::uint32_t SCREEN_SCALE_ONE = 0x45800000u;  // 4096: one position unit is one model unit
constexpr float SCREEN_DEPTH = -618.0f;                  // one frame pixel per unit in front of the default camera

std::vector<std::uint32_t> screen_palette(std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> colours) {
    std::vector<std::uint32_t> entries(256, 0x80808080u);
    for (const auto& [index, colour] : colours) entries[index] = colour;
    return entries;
}

}  // namespace

ScreenSceneBuilder::ScreenSceneBuilder(std::string member) {
    b_.version(SCREEN_SCENE_VERSION).name(std::move(member));
    object("ROOT");  // object 0, the parent the object records name
}

std::uint32_t ScreenSceneBuilder::object(const std::string& name) {
    if (const auto found = ids_.find(name); found != ids_.end()) return found->second;
    b_.object(name);
    ids_[name] = count_;
    return count_++;
}

std::uint32_t ScreenSceneBuilder::drawable(const std::string& suffix, const ScreenQuad& quad,
                                           std::optional<std::string> model_name) {
    const std::uint32_t obj = object("OBJ_" + suffix);
    const std::uint32_t mdl = object(model_name.value_or("MDL_" + suffix));
    std::uint32_t material = object("MAT_plain");
    if (quad.texture) {
        material = object("MAT_" + *quad.texture);
        if (quad.material_record) {
            const std::uint32_t texture = object(*quad.texture);
            b_.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(material).u32(texture).u32(f32_bits(1.0f)).u32(0).take());
        }
    }
    b_.record(data::WBX_KIND_OBJECT, object_payload(SCREEN_SCENE_VERSION, obj, 0, mdl));
    LeWriter mesh;
    const std::uint32_t uv = quad.uv_max;
    std::vector<RigidVertex> vertices;
    if (quad.has_quads)
        vertices = {{.x = quad.x0, .y = quad.y0, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = uv << 16},
                    {.x = quad.x1, .y = quad.y0, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = uv | uv << 16},
                    {.x = quad.x0, .y = quad.y1, .nz = 64, .colour = 0x80808080u, .uv = 0},
                    {.x = quad.x1, .y = quad.y1, .nz = 64, .colour = 0x80808080u, .uv = uv}};
    write_rigid_mesh(mesh, 0, 0, material, vertices);
    b_.record_with_words(data::WBX_KIND_MODEL, 0,
                         model_payload(mdl, SCREEN_SCALE_ONE, quad.model_flags, 1, mesh.take()));
    return obj;
}

ScreenSceneBuilder& ScreenSceneBuilder::clip(const std::string& name, std::uint32_t frames, bool loops,
                                             const std::vector<ScreenPlacement>& placements) {
    const std::uint32_t id = object(name);
    AnimationBody body;
    for (const ScreenPlacement& p : placements)
        body.track(p.object, constant_vec3(p.position[0], p.position[1], p.position[2]), no_channel(), no_channel(),
                   no_channel());
    body.frame(loops ? 0xFFFFFFFEu : 0xFFFFFFFFu);
    b_.record(data::WBX_KIND_ANIMATION, animation_payload(id, frames, body));
    return *this;
}

ScreenSceneBuilder& ScreenSceneBuilder::texture(const std::string& name, std::uint8_t width_log2,
                                                std::uint8_t height_log2, const std::vector<std::uint8_t>& indices,
                                                const std::vector<std::uint32_t>& palette) {
    const std::uint32_t texture = object(name);
    const std::uint32_t clut = object("CLT_" + name);
    b_.record(data::WBX_KIND_PALETTE, palette_payload(SCREEN_SCENE_VERSION, clut, palette));
    TextureLayout layout{.object = texture, .palette = clut, .width_log2 = width_log2, .height_log2 = height_log2};
    layout.levels.push_back(indices);
    b_.record(data::WBX_KIND_TEXTURE, texture_payload(SCREEN_SCENE_VERSION, layout));
    return *this;
}

ScreenSceneBuilder& ScreenSceneBuilder::texture_without_palette(const std::string& name, std::uint8_t width_log2,
                                                                std::uint8_t height_log2) {
    const std::uint32_t texture = object(name);
    TextureLayout layout{.object = texture, .palette = 0xFFFF, .width_log2 = width_log2, .height_log2 = height_log2};
    layout.levels.push_back(std::vector<std::uint8_t>(std::size_t{1} << (width_log2 + height_log2), 0));
    b_.record(data::WBX_KIND_TEXTURE, texture_payload(SCREEN_SCENE_VERSION, layout));
    return *this;
}

std::vector<std::uint8_t> title_screen_member(bool outro, std::uint32_t outro_frames) {
    ScreenSceneBuilder b("titleo");
    const auto at = [](float x, float y) { return std::array<float, 3>{x, y, SCREEN_DEPTH}; };
    b.clip("ANM_xdt_ne41", 40, true, {{b.drawable("xdt_ne41", {.model_flags = 1}), at(-100, 50)}});
    b.clip("ANM_xdt_ne40", 40, true, {{b.drawable("xdt_ne40"), at(100, 50)}});
    if (outro) b.clip("ANM_xdt_ou00", outro_frames, false, {{b.drawable("xdt_ou00"), at(0, 0)}});
    const std::array<std::array<const char*, 6>, 3> rows{{
        {"xdt_ne02", "xdt_ch00", "xdt_de00", "xdt_dn00", "dam_ico_00_", "xdt_ic00"},
        {"xdt_ne03", "xdt_ch01", "xdt_de01", "xdt_dn01", "dam_ico_10_", "xdt_ic01"},
        {"xdt_ne42", "xdt_ch05", "xdt_de15", "xdt_dn14", "dam_ico_50_", "xdt_ic15"},
    }};
    for (std::size_t r = 0; r < 3; ++r) {
        const float y = -40.0f * static_cast<float>(r);
        for (std::size_t k = 0; k < 3; ++k)
            b.clip(std::string{"ANM_"} + rows[r][k], 40, k != 2, {{b.drawable(rows[r][k]), at(0, y)}});
        // The position source shows a decoy first, then the icon object.
        b.clip(std::string{"ANM_"} + rows[r][3], 2, false,
               {{b.drawable(std::string{rows[r][3]} + "_decoy"), at(1, 1)},
                {b.drawable(rows[r][4]),
                 std::array<float, 3>{10.0f * static_cast<float>(r) + 5.0f, 20.0f, SCREEN_DEPTH}}});
        b.clip(std::string{"ANM_"} + rows[r][5], 8, true, {{b.drawable(rows[r][5]), at(0, 0)}});
    }
    b.clip("ANM_xdtcam00", 1, false, {});
    return b.build();
}

std::vector<std::uint8_t> desktop_screen_member(std::uint32_t opening_frames) {
    ScreenSceneBuilder b("xddesk01");
    const std::array<float, 3> at{0, 0, SCREEN_DEPTH};
    b.clip("ANM_xddesk01", opening_frames, false, {{b.drawable("xddesk01"), at}});
    b.clip("ANM_xddcamer", 1, false, {});
    b.clip("ANM_xddback0", 2, false, {{b.drawable("xddback0"), at}});
    b.clip("ANM_xddtunne", 3, false, {{b.drawable("xddtunne"), at}});
    b.clip("ANM_xddwave0", 4, true, {{b.drawable("xddwave0"), at}});
    for (const char* kind : {"roll", "sele", "logo"})
        for (int i = 1; i <= 3; ++i) {
            const std::string suffix = std::string{"xdd"} + kind + std::to_string(i);
            b.clip("ANM_" + suffix, 4, false, {{b.drawable(suffix), at}});
        }
    return b.build();
}

std::vector<std::uint8_t> wall_screen_member() {
    ScreenSceneBuilder b("xddwal00");
    b.clip("ANM_xddwal00_a", 2, false, {{b.drawable("xddwal00"), {0, 0, SCREEN_DEPTH}}});
    return b.build();
}

std::vector<std::uint8_t> top_page_member(const TopPageSceneSpec& spec) {
    ScreenSceneBuilder b("xdttopen0");
    const auto at = [](float x, float y) { return std::array<float, 3>{x, y, SCREEN_DEPTH}; };
    const std::uint32_t logo = b.drawable("xdttitl0");
    const std::uint32_t logo_plus = b.drawable("xdttitl_plus");
    const std::uint32_t star = b.drawable("xdtstar");
    b.clip("ANM_xdttops2", spec.intro_frames, false,
           {{logo, at(0, 120)}, {logo_plus, at(30, 120)}, {star, at(-150, -150)}});

    const ScreenQuad panel{.x0 = -200, .y0 = -100, .x1 = 200, .y1 = 100, .has_quads = spec.panel_quads};
    const std::uint32_t back0 =
        b.drawable("xdtback0", {.x0 = -200, .y0 = -100, .x1 = 200, .y1 = 100},
                   spec.panel_object ? std::nullopt : std::optional<std::string>{"MDL_xdtbackz"});
    const std::uint32_t back1 = b.drawable("xdtback1", panel);
    const std::uint32_t scr1 = b.drawable("xdtscr1");
    std::vector<ScreenPlacement> menu{{back0, at(0, 0)}, {back1, at(0, 0)}, {scr1, at(0, 0)}, {logo, at(0, 120)}};
    if (spec.screen_model) {
        const ScreenQuad screen{.x0 = static_cast<std::int16_t>(-spec.screen_half_width),
                                .y0 = -100,
                                .x1 = spec.screen_half_width,
                                .y1 = 100,
                                .texture = "TEX_xdttown",
                                .material_record = spec.material_record};
        menu.push_back({b.drawable("xdtscr4", screen), at(0, 0)});
    }
    b.clip("ANM_xdttop4a", 10, true, menu);
    const std::array<const char*, 5> rows{"xdtlob1a", "xdtgui1b", "xdtbbs1b", "xdtrun1b", "xdtqui1b"};
    for (std::size_t r = 0; r < rows.size(); ++r)
        b.clip(std::string{"ANM_"} + rows[r], 6, false, {{b.drawable(rows[r]), at(0, -150)}});
    b.clip("ANM_xdtcame0", 1, false, {});
    if (spec.rankings) {
        b.clip("ANM_xdtbak0a", 6, true, {{b.drawable("xdtbak0a"), at(0, 0)}});
        b.clip("ANM_xdtstra0", 3, false, {{b.drawable("xdtstra0"), at(0, 100)}});
        b.clip("ANM_xdtstra1", 4, true, {{b.drawable("xdtstra1"), at(0, 100)}});
    }

    const auto parchment = [&](const std::string& name, std::uint8_t height_log2, std::uint32_t colour) {
        b.texture(name, 9, height_log2, std::vector<std::uint8_t>(std::size_t{512} << height_log2, 1),
                  screen_palette({{1, colour}}));
    };
    if (spec.parchments) {
        parchment("TEX_xdtback0", 8, 0x808CB4C8u);
        parchment("TEX_xdtback1", spec.second_parchment_height_log2, 0x808CB4C8u);
        parchment("TEX_xdtback20", 8, 0x80465A64u);
        parchment("TEX_xdtback21", 6, 0x80465A64u);
    }
    if (spec.creation) creation_clips(b, spec.creation_entry_frames, spec.missing_creation_clip);
    std::vector<std::uint8_t> town(16);
    for (std::size_t i = 0; i < town.size(); ++i) town[i] = i % 4 < 2 ? 1 : 2;
    b.texture("TEX_xdttown", 2, 2, town, screen_palette({{1, spec.town_left}, {2, spec.town_right}}));
    return b.build();
}

}  // namespace ostwend::support

namespace ostwend::support {

void creation_clips(ScreenSceneBuilder& b, std::uint32_t entry_frames, const std::string& missing) {
    const auto at = [](float x, float y) { return std::array<float, 3>{x, y, SCREEN_DEPTH}; };
    const auto add = [&](const std::string& name, std::uint32_t frames, bool loops, std::vector<ScreenPlacement> shown) {
        if (name != missing) b.clip(name, frames, loops, shown);
    };
    const auto drawn = [&](const std::string& suffix) { return std::vector<ScreenPlacement>{{b.drawable(suffix), at(0, 0)}}; };
    add("ANM_xdtstcl1", 2, true, drawn("xdtstcl1"));
    const char* info[] = {"class_info_00", "class_info_01", "class_info_02", "class_info_04", "class_info_03", "class_info_05"};
    for (int c = 0; c < 6; ++c) {
        std::vector<ScreenPlacement> shown{{b.drawable("xdtcsel" + std::to_string(c)), at(0, 40)}};
        if ("OBJ_" + std::string(info[c]) != missing) shown.push_back({b.drawable(info[c]), at(0, -40)});
        add("ANM_xdtcsel" + std::to_string(c), 4, false, shown);
    }
    for (const char* stage : {"ANM_xdtstce0", "ANM_xdtstce1", "ANM_xdtstcl0"}) add(stage, 2, true, drawn(stage + 4));
    for (const char* group : {"05", "06", "08", "10"}) {
        add(std::string("ANM_xdtced") + group, entry_frames, false, drawn(std::string("xdtced") + group));
        add(std::string("ANM_xdtces") + group, 2, true, drawn(std::string("xdtces") + group));
    }
    for (int c = 0; c < 6; ++c) add("ANM_xdtcls0" + std::to_string(c), 2, true, drawn("xdtcls0" + std::to_string(c)));
    add("ANM_xdtcedst", entry_frames, false, drawn("xdtcedst"));
    add("ANM_xdtceni0", entry_frames, false, drawn("xdtceni0"));
    add("ANM_xdtcens0", 2, true, drawn("xdtcens0"));
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> creation_portrait_members(
    const std::vector<std::pair<std::string, std::string>>& portraits) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    members.emplace_back("xwin_f00", minimap_sheet_member({MinimapSheet{.texture_name = "TEX_xwin_f00"}}));
    for (const auto& [member, texture] : portraits)
        members.emplace_back(member, minimap_sheet_member({MinimapSheet{.texture_name = texture}}));
    return members;
}

}  // namespace ostwend::support
