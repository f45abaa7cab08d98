/*
 * Builds synthetic effect containers in memory: a four-colour sheet with its palettes, sprite
 * records, and textured squares that stand in for the models of clumps and clips. Each builder
 * works in two passes. It first names its objects, noting the ids they get, and then writes
 * records that refer to those ids, so the order of naming decides the numbering. Some functions
 * only describe a container, as an EffScene or EffectMember, and leave the bytes to `effect_scene`
 * or `effect_member`. Names can be left out and records withheld, so that tests can load
 * incomplete containers.
 */
#include "support/effect_scene.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/wbx_index.hpp"
#include "support/animation_builder.hpp"
#include "support/wbx_builder.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace ostwend::support {
namespace {

constexpr std::uint32_t EFFECT_SCENE_VERSION = 0x100;
// The sheet is 1 << 4 = 16 texels on a side.
constexpr std::uint8_t EFFECT_SCENE_SHEET_LOG2 = 4;

// Top left, top right, bottom left, bottom right.
constexpr std::uint32_t EFFECT_SCENE_COLOURS[] = {0xE02010u, 0x20D040u, 0x3040F0u, 0xF0E0E0u};
constexpr std::uint32_t EFFECT_SCENE_ALT_COLOURS[] = {0x10F0F0u, 0xF010F0u, 0xF0F010u, 0x101010u};

// Only entries 0 to 3 are filled, which are the ones the sheet uses; the other 252 stay 0, alpha
// included. Alpha goes in the top byte: 0xE02010 at alpha 0x40 becomes 0x40E02010.
std::vector<std::uint32_t> effect_scene_palette(const std::uint32_t (&colours)[4], std::uint8_t alpha) {
    std::vector<std::uint32_t> entries(256, 0);
    for (std::size_t i = 0; i < 4; ++i) entries[i] = colours[i] | std::uint32_t{alpha} << 24;
    return entries;
}

// The sheet's two palettes, its own colours and the other set, at one GS alpha.
void effect_scene_sheet_palettes(WbxBuilder& b, std::uint8_t alpha) {
    // Both palettes go to fixed ids. This is why each builder here names the sheet and its two
    // palettes as the first three objects of the container.
    b.record(data::WBX_KIND_PALETTE,
             palette_payload(EFFECT_SCENE_VERSION, EFFECT_SCENE_PALETTE, effect_scene_palette(EFFECT_SCENE_COLOURS, alpha)));
    b.record(data::WBX_KIND_PALETTE, palette_payload(EFFECT_SCENE_VERSION, EFFECT_SCENE_ALT_PALETTE,
                                                      effect_scene_palette(EFFECT_SCENE_ALT_COLOURS, alpha)));
}

// The sheet texture: one level whose quadrants hold palette entries 0 to 3.
TextureLayout effect_scene_sheet(std::uint32_t palette = EFFECT_SCENE_PALETTE, std::uint8_t flags = 0,
                                 std::uint8_t alpha = 0x40) {
    const std::size_t side = std::size_t{1} << EFFECT_SCENE_SHEET_LOG2;
    std::vector<std::uint8_t> indices(side * side);
    // The right half adds 1 and the lower half adds 2. With a side of 16, texel (12, 3) gets index
    // 1, (3, 12) gets 2 and (12, 12) gets 3.
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x)
            indices[y * side + x] = static_cast<std::uint8_t>((x >= side / 2 ? 1 : 0) + (y >= side / 2 ? 2 : 0));
    TextureLayout sheet{.object = EFFECT_SCENE_SHEET,
                        .palette = palette,
                        .flags = flags,
                        .alpha = alpha,
                        .width_log2 = EFFECT_SCENE_SHEET_LOG2,
                        .height_log2 = EFFECT_SCENE_SHEET_LOG2};
    sheet.levels.push_back(std::move(indices));
    return sheet;
}

// The third word is the float 1.0 and the scroll bases are 0, so the texture stands still. A
// texture of 0 means object 0, which in these containers is the sheet, the first name added.
std::vector<std::uint8_t> effect_scene_material(std::uint32_t material, std::uint32_t texture) {
    return LeWriter{}.u32(material).u32(texture).u32(0x3F800000u).u32(0).take();
}

// A square's node and model objects, "OBJ_" and "MDL_" before the tail.
struct EffectSceneSquare {
    std::uint32_t node = 0, model = 0;
};

// The ids are read from the object count just before each name is added, so nothing may be named
// in between. Only the names are made here: the caller still has to write the object and model
// records.
EffectSceneSquare effect_scene_square(WbxBuilder& b, const std::string& tail) {
    EffectSceneSquare out{.node = b.object_count()};
    b.object("OBJ_" + tail);
    out.model = b.object_count();
    b.object("MDL_" + tail);
    return out;
}

// The model of a textured square `2 h` units wide in the x-y plane, centred.
void effect_scene_square_model(WbxBuilder& b, std::uint32_t model, std::int16_t h, std::uint32_t material,
                         std::uint16_t flags) {
    // The uv word packs u in the low half and v in the high half, each running from 0 to 256
    // across the square. The casts are needed because -h is promoted to int, and a braced
    // initialiser refuses to narrow it back.
    const std::vector<RigidVertex> vertices{
        {.x = static_cast<std::int16_t>(-h), .y = static_cast<std::int16_t>(-h), .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 0},
        {.x = h, .y = static_cast<std::int16_t>(-h), .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 256},
        {.x = static_cast<std::int16_t>(-h), .y = h, .nz = 64, .colour = 0x80808080u, .uv = 256u << 16},
        {.x = h, .y = h, .nz = 64, .colour = 0x80808080u, .uv = 256u | 256u << 16},
    };
    LeWriter mesh;
    write_rigid_mesh(mesh, 0, 0, material, vertices);
    // 0x45800000 is the float 4096, at which one position step is one unit, so h is given directly
    // in units.
    b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(model, 0x45800000u, flags, 1, mesh.take()));
}

}  // namespace

// The record starts with the id, the texture (the shared sheet unless the sprite names another)
// and the blend. After the pattern count come the two corners of a centred quad, so a half size of
// 16 spans -16 to 16, and then eight bytes for each pattern.
std::vector<std::uint8_t> eff_object_payload(const EffSceneSprite& sprite, std::uint32_t id) {
    const std::uint32_t lo = std::bit_cast<std::uint32_t>(-sprite.half_size);
    const std::uint32_t hi = std::bit_cast<std::uint32_t>(sprite.half_size);
    LeWriter out;
    out.u32(id).u32(sprite.texture.value_or(EFFECT_SCENE_SHEET)).u16(sprite.blend).zeros(4);
    // A count set by the sprite replaces the real number of patterns but does not change how many
    // are written, so a test can make a record whose count and contents disagree.
    out.u16(sprite.count.value_or(static_cast<std::uint16_t>(sprite.patterns.size())));
    out.u32(lo).u32(lo).u32(hi).u32(hi).u16(2048).u16(2048);
    for (const data::EffPattern& p : sprite.patterns) out.u16(p.u).u16(p.v).u16(p.level).u16(0);
    return out.take();
}

// Ids are computed here rather than noted: sprites start at EFFECT_SCENE_FIRST_SPRITE and the
// scene's own palettes follow the last sprite. The order of the three naming steps below has to
// agree with that arithmetic.
std::vector<std::uint8_t> effect_scene(const EffScene& scene) {
    WbxBuilder b;
    b.version(EFFECT_SCENE_VERSION).name(scene.name);
    b.object(scene.sheet_name).object("CLT_particle00").object("CLT_particle01");
    // Sprites without a record are named too. Skipping them would move the ids of the later
    // sprites and of the palettes.
    for (const EffSceneSprite& s : scene.sprites) b.object(s.name);
    for (const std::string& p : scene.palettes) b.object(p);

    effect_scene_sheet_palettes(b, scene.quadrant_alpha);
    // With two sprites, the first of these palettes has the id EFFECT_SCENE_FIRST_SPRITE + 2. They
    // all hold the sheet's main colours.
    for (std::size_t i = 0; i < scene.palettes.size(); ++i)
        b.record(data::WBX_KIND_PALETTE,
                 palette_payload(EFFECT_SCENE_VERSION,
                                 EFFECT_SCENE_FIRST_SPRITE + static_cast<std::uint32_t>(scene.sprites.size() + i),
                                 effect_scene_palette(EFFECT_SCENE_COLOURS, scene.quadrant_alpha)));
    // Two alphas are in play: `quadrant_alpha` is stored in the palette entries above, while
    // `alpha_reference` goes into the texture record itself.
    b.record(data::WBX_KIND_TEXTURE,
             texture_payload(EFFECT_SCENE_VERSION,
                             effect_scene_sheet(scene.sheet_palette, scene.sheet_flags, scene.alpha_reference)));

    // A sprite whose `record` is false keeps its name and id but has nothing behind them.
    for (std::size_t i = 0; i < scene.sprites.size(); ++i)
        if (scene.sprites[i].record)
            b.record(data::WBX_KIND_0E00,
                     eff_object_payload(scene.sprites[i], EFFECT_SCENE_FIRST_SPRITE + static_cast<std::uint32_t>(i)));
    return b.build();
}

EffScene cast_mark_scene(const std::string& left_out) {
    EffScene scene;
    // The list is rebuilt from nothing, so that sprites a default scene may start with do not mix
    // with the marks.
    scene.sprites.clear();
    for (const char* name : {"EFF_x003", "EFF_x047", "EFF_x035", "EFF_x061", "EFF_x055", "EFF_x056", "EFF_x057",
                             "EFF_x058", "EFF_x059"})
        if (name != left_out) scene.sprites.push_back({.name = name});
    std::vector<std::string> palettes{"CLT_x061"};
    // CLT_x061 has variants 1 to 5 only, the other two bases 1 to 6. With the plain CLT_x061 that
    // makes 1 + 6 + 6 + 5 = 18 palettes.
    for (int c = 1; c <= 6; ++c) {
        palettes.push_back("CLT_x003c" + std::to_string(c));
        palettes.push_back("CLT_x031c" + std::to_string(c));
        if (c <= 5) palettes.push_back("CLT_x061c" + std::to_string(c));
    }
    for (const std::string& p : palettes)
        if (p != left_out) scene.palettes.push_back(p);
    return scene;
}

// One container for the cast effects: the member's sprites and palettes joined with those of
// `cast_mark_scene`, squares for the cast and particle clumps, and a clip over four more squares.
// `left_out` removes one name wherever it would occur, and the objects after it move up, so ids
// are taken from the builder and never assumed.
std::vector<std::uint8_t> cast_effect_member(const CastMember& member) {
    constexpr std::uint32_t v = EFFECT_SCENE_VERSION;
    const auto kept = [&](const std::string& name) { return name != member.left_out; };
    const EffScene marks = cast_mark_scene(member.left_out);
    std::vector<std::string> sprites;
    for (const std::string& s : member.sprites) if (kept(s)) sprites.push_back(s);
    for (const EffSceneSprite& s : marks.sprites) sprites.push_back(s.name);
    std::vector<std::string> plain_palettes{"CLT_x037", "CLT_x003"};  // the models' own, then the others
    for (const std::string& p : member.palettes) if (kept(p)) plain_palettes.push_back(p);
    for (const std::string& p : marks.palettes) plain_palettes.push_back(p);
    // Three bases with six variants each, 18 names. Some of them are also in the marks' list,
    // which is why naming has to cope with repeats.
    std::vector<std::string> variant_palettes;
    for (const char* base : {"CLT_x003", "CLT_x033", "CLT_x030"})
        for (int c = 1; c <= 6; ++c) variant_palettes.push_back(std::string{base} + "c" + std::to_string(c));
    plain_palettes.push_back("CLT_x033");
    plain_palettes.push_back("CLT_x030");

    WbxBuilder b;
    b.version(v).name("particle");
    b.object("TEX_particle00").object("CLT_particle00").object("CLT_particle01");
    std::vector<std::uint32_t> sprite_ids;
    for (const std::string& s : sprites) {
        sprite_ids.push_back(b.object_count());
        b.object(s);
    }
    std::vector<std::pair<std::uint32_t, bool>> palette_ids;  // (object, reversed)
    std::map<std::string, std::uint32_t> named;
    // The first call for a name fixes its id and its colour order; later calls for it do nothing.
    // CLT_x003c1, for example, arrives through the marks' palettes and is skipped when the variant
    // list reaches it, so the first pass must already know that it is reversed.
    const auto palette = [&](const std::string& name, bool reversed) {
        if (!kept(name) || named.contains(name)) return;
        named.emplace(name, b.object_count());
        palette_ids.emplace_back(b.object_count(), reversed);
        b.object(name);
    };
    // A cast variant keeps its reversed colours when the preload names it too.
    const auto variant = [&](const std::string& name) { return std::ranges::find(variant_palettes, name) != variant_palettes.end(); };
    for (const std::string& p : plain_palettes) palette(p, variant(p));
    for (const std::string& p : variant_palettes) palette(p, true);
    const std::uint32_t material = b.object_count();
    b.object("MAT_square");
    // The element casts' squares show the sheet under their own base palette, so that a variant shows.
    struct CastTexture {
        std::uint32_t texture = 0, material = 0, palette = 0;
    };
    std::map<std::string, CastTexture> cast_textures;
    // The texture and the material take two consecutive ids, so they must be named in that order
    // and straight away. Adding 4 skips the "CMP_" prefix: CMP_x038 gives TEX_x038 and MAT_x038.
    for (const auto& [clump, base] : {std::pair{"CMP_x038", "CLT_x003"}, {"CMP_x033", "CLT_x033"}, {"CMP_x030", "CLT_x030"}}) {
        const auto found = named.find(base);
        // If the base palette was left out, the clump gets no texture of its own and its square
        // falls back to the shared material.
        if (found == named.end()) continue;
        CastTexture t{.texture = b.object_count(), .material = b.object_count() + 1, .palette = found->second};
        b.object(std::string{"TEX_"} + (clump + 4)).object(std::string{"MAT_"} + (clump + 4));
        cast_textures.emplace(clump, t);
    }

    struct Square {
        std::string clump;
        std::uint32_t clump_id = 0, node = 0, model = 0;
        std::uint16_t flags = 0;
    };
    std::vector<Square> squares;
    // Names the clump, its node and its model in that order and keeps their ids for the record
    // pass. A clump that is left out uses up no ids.
    const auto square = [&](const std::string& clump, std::uint16_t flags) {
        if (!kept(clump)) return;
        Square q{.clump = clump, .flags = flags};
        q.clump_id = b.object_count();
        b.object(clump);
        const EffectSceneSquare objects = effect_scene_square(b, clump.substr(4));
        q.node = objects.node;
        q.model = objects.model;
        squares.push_back(q);
    };
    for (const char* m : {"CMP_x037", "CMP_x038", "CMP_x202c"}) square(m, 0);
    // These seven have the model flag 1, the value `effect_member` gives to its linked clumps.
    for (const char* m : {"CMP_x101a", "CMP_x101b", "CMP_x101c", "CMP_x101d", "CMP_x102a", "CMP_x102b", "CMP_x102c"})
        square(m, 1);
    for (const char* m : {"CMP_x033", "CMP_x030", "CMP_x060"}) square(m, 0);
    std::vector<Square> clip_squares;
    std::optional<std::uint32_t> clip_name;
    // The clip's squares belong to no clump, so their `clump` text stays empty. The optional id
    // also tells the record pass whether the clip is to be written.
    if (kept("ANM_x305")) {
        clip_name = b.object_count();
        b.object("ANM_x305");
        for (int i = 0; i < 4; ++i) {
            const EffectSceneSquare objects = effect_scene_square(b, "x305_" + std::to_string(i));
            clip_squares.push_back({.node = objects.node, .model = objects.model});
        }
    }

    for (const auto& [id, reversed] : palette_ids) {
        // A reversed palette swaps the quadrants end to end: entry 0 gets the fourth colour and
        // becomes 0x80F0E0E0, where a plain palette has 0x80E02010. A test can thus see from one
        // corner whether a variant was applied.
        std::vector<std::uint32_t> entries(256, 0);
        for (std::size_t i = 0; i < 4; ++i)
            entries[i] = EFFECT_SCENE_COLOURS[reversed ? 3 - i : i] | std::uint32_t{0x80} << 24;
        b.record(data::WBX_KIND_PALETTE, palette_payload(v, id, entries));
    }
    // The sheet's own palettes come after the named ones, so that every name above has its palette record.
    effect_scene_sheet_palettes(b, 0x80);
    const TextureLayout sheet = effect_scene_sheet();
    b.record(data::WBX_KIND_TEXTURE, texture_payload(v, sheet));
    // These are copies of the sheet with only the id and the palette replaced, so the picture is
    // the same and a difference on screen comes from the palette.
    for (const auto& [clump, t] : cast_textures) {
        TextureLayout own = sheet;
        own.object = t.texture;
        own.palette = t.palette;
        b.record(data::WBX_KIND_TEXTURE, texture_payload(v, own));
    }
    for (std::size_t i = 0; i < sprites.size(); ++i)
        b.record(data::WBX_KIND_0E00, eff_object_payload(EffSceneSprite{.name = sprites[i]}, sprite_ids[i]));

    // The shared material points at object 0, the sheet.
    b.record(data::WBX_KIND_MATERIAL, effect_scene_material(material, 0));
    for (const auto& [clump, t] : cast_textures)
        b.record(data::WBX_KIND_MATERIAL, effect_scene_material(t.material, t.texture));
    // The square is 2h wide, so an odd side loses one unit: 65 gives 32 and a width of 64.
    const auto h = static_cast<std::int16_t>(member.side / 2);
    const auto write_square = [&](const Square& q) {
        // A shadow node's object record points at model 0, though its model is still written. The
        // test for an empty name keeps the clip's squares shown when no shadow node is set, since
        // both texts are then empty and would compare equal.
        const bool shown = q.clump.empty() || q.clump != member.shadow_node;
        b.record(data::WBX_KIND_OBJECT, object_payload(v, q.node, 0, shown ? q.model : 0, 0));
        const auto own = cast_textures.find(q.clump);
        effect_scene_square_model(b, q.model, h, own == cast_textures.end() ? material : own->second.material, q.flags);
    };
    for (const Square& q : squares) write_square(q);
    for (const Square& q : clip_squares) write_square(q);
    for (const Square& q : squares) {
        LeWriter c;
        const bool empty = q.clump == member.empty_clump;
        // The count has to match the ids after it, so an empty clump writes 0 and lists no node.
        // Its node and model records exist all the same.
        c.u32(q.clump_id).u16(empty ? 0 : 1).u16(0);
        if (!empty) c.u32(q.node);
        b.record(data::WBX_KIND_CLUMP, c.take());
    }
    if (clip_name) {
        AnimationBody body;
        // Square i stands still at (i, 0, 0) with a scalar of 1, so the four tracks can be told
        // apart by their x of 0 to 3.
        for (std::size_t i = 0; i < clip_squares.size(); ++i)
            body.track(clip_squares[i].node, constant_vec3(float(i), 0, 0), no_channel(), no_channel(), constant_scalar(1.0f));
        body.frame(0xFFFFFFFEu);  // looping
        b.record(data::WBX_KIND_ANIMATION, animation_payload(*clip_name, 12, body));
    }
    return b.build();
}

// The order here is the order in which `homing_effect_member` names the clumps, and so sets their
// ids.
std::vector<std::string> homing_clump_names() {
    return {"CMP_x012",    "CMP_x101a",   "CMP_x101b",   "CMP_x101c",   "CMP_x101d",  "CMP_x102a", "CMP_x102b",
            "CMP_x102c",   "CMP_x102d",   "CMP_x604",    "CMP_x100",    "CMP_x203a",  "CMP_x202a", "CMP_x202b",
            "CMP_x202c",   "CMP_x202d",   "CMP_x401a_1", "CMP_x401b_1", "CMP_x401c_1", "CMP_x401d_1", "CMP_x407_1",
            "CMP_x406a",   "CMP_x406b",   "CMP_x406c",   "CMP_x406e",   "CMP_x030",   "CMP_x031",  "CMP_x037",
            "CMP_x038"};
}

// The order matters beyond the ids: `homing_effect_member` gives each clip it writes one frame
// more than the one before.
std::vector<std::string> homing_clip_names() {
    return {"ANM_x300", "ANM_x502", "ANM_x603", "ANM_x305", "ANM_x605", "ANM_x403"};
}

// The container for the homing effects, in which each clump and each clip has a single square.
// Three settings break it in different ways: `left_out` removes a name, `no_clump_record` keeps
// the name without its record, and `modelless` keeps the records but detaches the model.
std::vector<std::uint8_t> homing_effect_member(const HomingMember& member) {
    constexpr std::uint32_t v = EFFECT_SCENE_VERSION;
    const auto kept = [&](const std::string& name) { return name != member.left_out; };
    std::vector<std::string> palettes{"CLT_x000c7", "CLT_x003", "CLT_x003c3", "CLT_x003c5"};
    for (const char* base : {"CLT_x005", "CLT_x030", "CLT_x031", "CLT_x037"}) {
        palettes.emplace_back(base);
        for (int c = 1; c <= 6; ++c) palettes.push_back(std::string{base} + "c" + std::to_string(c));
    }
    // Gives CLT_x048 to CLT_x051, each with five variants. The prefix already holds the leading 0,
    // so this works for two-digit numbers only.
    for (int n = 48; n <= 51; ++n) {
        const std::string base = "CLT_x0" + std::to_string(n);
        palettes.push_back(base);
        for (int c = 1; c <= 5; ++c) palettes.push_back(base + "c" + std::to_string(c));
    }

    WbxBuilder b;
    b.version(v).name("particle");
    b.object("TEX_particle00").object("CLT_particle00").object("CLT_particle01");
    std::vector<std::pair<std::string, std::uint32_t>> sprites;
    for (const char* name : {"EFF_x005", "EFF_x000", "EFF_x006"}) {
        if (!kept(name)) continue;
        sprites.emplace_back(name, b.object_count());
        b.object(name);
    }
    std::vector<std::pair<std::uint32_t, bool>> palette_ids;  // (object, variant)
    for (const std::string& p : palettes) {
        if (!kept(p)) continue;
        // A variant is recognised by its length: "CLT_x003" has 8 characters and "CLT_x003c3" has
        // 10. A longer base name would be taken for a variant and get reversed colours.
        palette_ids.emplace_back(b.object_count(), p.size() > 8);
        b.object(p);
    }
    const std::uint32_t material = b.object_count();
    b.object("MAT_square");

    struct Square {
        std::string text;
        std::uint32_t name = 0, node = 0, model = 0;
        bool shown = true;
        bool clump = false;
    };
    std::vector<Square> squares;
    // Serves clumps and clips alike. Both prefixes are four characters long, so substr(4) leaves
    // the tail that names the node and the model.
    const auto square = [&](const std::string& name, bool clump, bool shown) {
        Square q{.text = name, .name = b.object_count(), .shown = shown, .clump = clump};
        b.object(name);
        const EffectSceneSquare objects = effect_scene_square(b, name.substr(4));
        q.node = objects.node;
        q.model = objects.model;
        squares.push_back(q);
    };
    // Only a clump can have `clump` set, and the one named by `no_clump_record` has it false,
    // which makes it look like a clip to any test of that flag alone.
    for (const std::string& c : homing_clump_names())
        if (kept(c)) square(c, c != member.no_clump_record, c != member.modelless);
    for (const std::string& c : homing_clip_names())
        if (kept(c)) square(c, false, c != member.modelless);

    for (const auto& [id, variant] : palette_ids) {
        // As in the cast member, variants take the four colours backwards, so base and variant
        // differ in each quadrant.
        std::vector<std::uint32_t> entries(256, 0);
        for (std::size_t i = 0; i < 4; ++i)
            entries[i] = EFFECT_SCENE_COLOURS[variant ? 3 - i : i] | std::uint32_t{0x80} << 24;
        b.record(data::WBX_KIND_PALETTE, palette_payload(v, id, entries));
    }
    effect_scene_sheet_palettes(b, 0x80);
    const TextureLayout sheet = effect_scene_sheet();
    b.record(data::WBX_KIND_TEXTURE, texture_payload(v, sheet));
    // EFF_x000 is drawn 50 times its size: a small quad keeps it on the screen.
    for (const auto& [name, id] : sprites)
        b.record(data::WBX_KIND_0E00,
                 eff_object_payload(EffSceneSprite{.name = name, .half_size = name == "EFF_x000" ? 0.5f : 16.0f}, id));
    b.record(data::WBX_KIND_MATERIAL, effect_scene_material(material, 0));

    const auto h = static_cast<std::int16_t>(member.side / 2);
    for (const Square& q : squares) {
        // Without a model the node points at 0; the model record below is written regardless and
        // stays unused by it.
        b.record(data::WBX_KIND_OBJECT, object_payload(v, q.node, 0, q.shown ? q.model : 0, 0));
        effect_scene_square_model(b, q.model, h, material, 0);
    }
    for (const Square& q : squares) {
        if (!q.clump) continue;
        LeWriter c;
        c.u32(q.name).u16(1).u16(0).u32(q.node);
        b.record(data::WBX_KIND_CLUMP, c.take());
    }
    // The frame count grows by one with each clip written, so length identifies a clip: with none
    // left out, ANM_x300 has 12 frames, ANM_x502 has 13 and ANM_x403 has 17. Leaving one out
    // shortens those after it.
    std::uint32_t frames = 12;
    for (const Square& q : squares) {
        // The name decides here, not the `clump` flag, because a clump without its record has that
        // flag cleared too and must not become an animation.
        if (!q.text.starts_with("ANM_")) continue;
        AnimationBody body;
        body.track(q.node, constant_vec3(0, 0, 0), no_channel(), no_channel(), constant_scalar(1.0f));
        body.frame(0xFFFFFFFEu);  // looping
        b.record(data::WBX_KIND_ANIMATION, animation_payload(q.name, frames++, body));
    }
    return b.build();
}


// Turns a description into a container. The lists of ids built while naming run parallel to the
// member's own lists, and the record pass pairs them by position, so entries must not be skipped
// or reordered in one without the other.
std::vector<std::uint8_t> effect_member(const EffectMember& member) {
    constexpr std::uint32_t v = EFFECT_SCENE_VERSION;
    WbxBuilder b;
    b.version(v).name(member.name);
    b.object("TEX_particle00").object("CLT_particle00").object("CLT_particle01");
    std::vector<std::uint32_t> sprite_ids;
    for (const EffSceneSprite& sprite : member.sprites) {
        sprite_ids.push_back(b.object_count());
        b.object(sprite.name);
    }
    std::vector<std::uint32_t> palette_ids;
    for (const std::string& palette : member.palettes) {
        palette_ids.push_back(b.object_count());
        b.object(palette);
    }
    const std::uint32_t material = b.object_count();
    b.object("MAT_square");
    struct OwnTexture {
        std::uint32_t texture = 0, material = 0, palette = 0;
    };
    std::map<std::string, OwnTexture> own_textures;
    // A clump with a palette of its own needs its own texture and material, because the palette is
    // chosen by the texture record. A palette that is not among the member's is an error in the
    // test's setup and throws std::logic_error.
    for (const auto& [clump, palette] : member.own_palettes) {
        const auto named = std::ranges::find(member.palettes, palette);
        if (named == member.palettes.end()) throw std::logic_error("an own palette the member does not hold: " + palette);
        // The palette's position in the member's list selects its id. The texture and material ids
        // are the next two, so both names must follow at once and in this order.
        const OwnTexture t{.texture = b.object_count(), .material = b.object_count() + 1,
                           .palette = palette_ids[static_cast<std::size_t>(named - member.palettes.begin())]};
        b.object("TEX_" + clump.substr(4)).object("MAT_" + clump.substr(4));
        own_textures.emplace(clump, t);
    }
    // A `clump` of 0 marks an object of a clip. No real clump can have that id, since object 0 is
    // the sheet.
    struct Square {
        std::uint32_t clump = 0, node = 0, model = 0;
        std::uint32_t material = 0;
        bool empty = false;
        bool linked = false;
    };
    std::vector<Square> squares;
    for (const std::string& clump : member.clumps) {
        const auto own = own_textures.find(clump);
        Square q{.clump = b.object_count(), .material = own == own_textures.end() ? material : own->second.material,
                 .empty = clump == member.empty_clump,
                 .linked = std::ranges::find(member.linked_clumps, clump) != member.linked_clumps.end()};
        b.object(clump);
        const EffectSceneSquare objects = effect_scene_square(b, clump.substr(4));
        q.node = objects.node;
        q.model = objects.model;
        squares.push_back(q);
    }
    struct Clip {
        std::uint32_t name = 0;
        std::vector<Square> objects;
    };
    std::vector<Clip> clips;
    for (const EffectMemberClip& c : member.clips) {
        Clip clip{.name = b.object_count()};
        b.object(c.name);
        // The bare objects come last: with 6 objects and 1 bare, indices 0 to 5 have models and
        // index 6 does not. A bare one still gets both names, which keeps the numbering uniform.
        for (std::uint32_t i = 0; i < c.objects + c.bare; ++i) {
            const EffectSceneSquare objects = effect_scene_square(b, c.name.substr(4) + "_" + std::to_string(i));
            clip.objects.push_back(
                {.node = objects.node, .model = objects.model, .material = material, .empty = i >= c.objects});
        }
        clips.push_back(std::move(clip));
    }

    // Without colours of its own, palette i starts the four shared colours at position i: the
    // second palette holds colours 1, 2, 3, 0, and palettes four places apart look the same.
    // Inserting a palette therefore changes the colours of those after it.
    for (std::size_t i = 0; i < palette_ids.size(); ++i) {
        const auto own = member.palette_colours.find(member.palettes[i]);
        std::vector<std::uint32_t> entries(256, 0);
        for (std::size_t c = 0; c < 4; ++c)
            entries[c] = (own == member.palette_colours.end() ? EFFECT_SCENE_COLOURS[(c + i) % 4] : own->second[c]) |
                         std::uint32_t{0x80} << 24;
        b.record(data::WBX_KIND_PALETTE, palette_payload(v, palette_ids[i], entries));
    }
    effect_scene_sheet_palettes(b, 0x80);
    const TextureLayout sheet = effect_scene_sheet();
    b.record(data::WBX_KIND_TEXTURE, texture_payload(v, sheet));
    // Same picture as the sheet, under the clump's own palette.
    for (const auto& [clump, t] : own_textures) {
        TextureLayout own = sheet;
        own.object = t.texture;
        own.palette = t.palette;
        b.record(data::WBX_KIND_TEXTURE, texture_payload(v, own));
    }
    for (std::size_t i = 0; i < member.sprites.size(); ++i)
        b.record(data::WBX_KIND_0E00, eff_object_payload(member.sprites[i], sprite_ids[i]));
    b.record(data::WBX_KIND_MATERIAL, effect_scene_material(material, 0));
    for (const auto& [clump, t] : own_textures)
        b.record(data::WBX_KIND_MATERIAL, effect_scene_material(t.material, t.texture));

    const auto h = static_cast<std::int16_t>(member.side / 2);
    const auto write_square = [&](const Square& q) {
        // `empty` has two meanings. For a clip object it means no model at all. For a clump it
        // only empties the clump's list further down, while the node and model are still written
        // here.
        const bool bare = q.empty && q.clump == 0;  // a clip object without a model
        b.record(data::WBX_KIND_OBJECT, object_payload(v, q.node, 0, bare ? 0 : q.model, 0));
        if (bare) return;
        // A linked clump differs from a plain one only by the model flag 1.
        effect_scene_square_model(b, q.model, h, q.material, q.linked ? 1 : 0);
    };
    for (const Square& q : squares) write_square(q);
    for (const Clip& c : clips)
        for (const Square& q : c.objects) write_square(q);
    for (std::size_t i = 0; i < squares.size(); ++i) {
        const Square& q = squares[i];
        // Indexing `clumps` by i is valid because each clump added exactly one square above. The
        // skipped clump keeps its name, node and model.
        if (member.clumps[i] == member.unrecorded_clump) continue;
        LeWriter c;
        c.u32(q.clump).u16(q.empty ? 0 : 1).u16(0);
        if (!q.empty) c.u32(q.node);
        b.record(data::WBX_KIND_CLUMP, c.take());
    }
    for (std::size_t k = 0; k < clips.size(); ++k) {
        AnimationBody body;
        // Bare objects get a track like the rest, so the clip poses a node that has nothing to
        // draw.
        for (std::size_t i = 0; i < clips[k].objects.size(); ++i)
            body.track(clips[k].objects[i].node, constant_vec3(float(i), 0, 0), no_channel(), no_channel(),
                       constant_scalar(1.0f));
        body.frame(member.clips[k].loops ? 0xFFFFFFFEu : 0xFFFFFFFFu);
        b.record(data::WBX_KIND_ANIMATION, animation_payload(clips[k].name, member.clips[k].frames, body));
    }
    return b.build();
}

// Describes the main particle container without building it. Callers can still change the result
// before passing it to `effect_member`, as `field_particle_member` does.
EffectMember effect_state_particle(const std::string& left_out) {
    EffectMember m;
    // Drops the left-out name and repeats, so the lists below may overlap without giving a
    // container two objects of one name.
    const auto add = [&](std::vector<std::string>& to, const std::string& name) {
        if (name != left_out && std::ranges::find(to, name) == to.end()) to.push_back(name);
    };
    for (const char* prefix : {"CMP_x102", "CMP_x202"})
        for (const char* s : {"a", "b", "c", "d"}) add(m.clumps, std::string{prefix} + s);
    for (const char* prefix : {"CMP_x036", "CMP_xgbegg2", "CMP_xgbpot2", "CMP_xgbske2"})
        for (const char* s : {"b", "c", "d"}) add(m.clumps, std::string{prefix} + s);
    for (const char* s : {"a", "b", "c"}) add(m.clumps, std::string{"CMP_x013"} + s);
    for (const char* name : {"CMP_x012", "CMP_x403", "CMP_x604", "CMP_x300", "CMP_x100", "CMP_x037", "CMP_x707",
                             "CMP_x101a", "CMP_x101b", "CMP_x101c", "CMP_x101d", "CMP_x201a", "CMP_x201b",
                             "CMP_x201c", "CMP_x201d", "CMP_x401a_1", "CMP_x401b_1", "CMP_x401c_1", "CMP_x401d_1",
                             "CMP_x601", "CMP_x030", "CMP_x042", "CMP_x041", "CMP_x033"})
        add(m.clumps, name);
    for (const char* base : {"CLT_x037", "CLT_x030", "CLT_x041", "CLT_x033"}) {
        add(m.palettes, base);
        for (int c = 1; c <= 6; ++c) add(m.palettes, std::string{base} + "c" + std::to_string(c));
    }
    for (const char* name : {"CLT_x002c1", "CLT_x002c2", "CLT_x002c3", "CLT_x009c1", "CLT_x009c3", "CLT_x010c1",
                             "CLT_x007c2"})
        add(m.palettes, name);
    // The number beside each sprite is how many patterns its record gets.
    const std::pair<const char*, std::uint16_t> sprites[] = {
        {"EFF_x008", 29}, {"EFF_x402", 4}, {"EFF_x002", 22}, {"EFF_x009", 17}, {"EFF_x010", 29}, {"EFF_x011", 17},
        {"EFF_x029", 4},  {"EFF_x018", 46}, {"EFF_x007", 19}, {"EFF_x701", 11}, {"EFF_x702", 8}};
    for (const auto& [name, count] : sprites) {
        if (name == left_out) continue;
        EffSceneSprite sprite{.name = name};
        sprite.patterns.clear();
        // The patterns step through four corners and repeat: (0, 0), (2048, 0), (0, 2048), (2048,
        // 2048), then (0, 0) again for i = 4. Neighbouring patterns thus never show the same part
        // of the sheet.
        for (std::uint16_t i = 0; i < count; ++i)
            sprite.patterns.push_back({static_cast<std::uint16_t>((i % 2) * 2048), static_cast<std::uint16_t>((i / 2 % 2) * 2048), 4096});
        m.sprites.push_back(std::move(sprite));
    }
    // The first clip keeps the default length and looping; the second has 20 frames and plays
    // once.
    for (const EffectMemberClip& clip : {EffectMemberClip{.name = "ANM_x502", .objects = 2},
                                         EffectMemberClip{.name = "ANM_x071", .objects = 3, .frames = 20, .loops = false}})
        if (clip.name != left_out) m.clips.push_back(clip);
    return m;
}

// Each set holds one colour in four shades at about 100, 85, 70 and 55 percent: the red of orange
// runs 255, 217, 178, 140. Red is the lowest byte and there is no alpha, which `effect_member`
// adds. The map is built on the first call, and later calls return the same object.
const std::map<std::string, std::array<std::uint32_t, 4>>& element_pair_palettes() {
    static const std::map<std::string, std::array<std::uint32_t, 4>> palettes{
        {"CLT_x037", {0xDCD23Cu, 0xBBB233u, 0x9A932Au, 0x797421u}},    // aqua
        {"CLT_x037c1", {0x1478FFu, 0x1166D9u, 0x0E54B2u, 0x0B428Cu}},  // orange
        {"CLT_x037c2", {0x46F0FAu, 0x3CCCD4u, 0x31A8AFu, 0x26848Au}},  // yellow
        {"CLT_x037c3", {0x3CE696u, 0x33C480u, 0x2AA169u, 0x217F52u}},  // lime
        {"CLT_x037c4", {0xE64696u, 0xC43C80u, 0xA13169u, 0x7F2652u}},  // violet
        {"CLT_x037c6", {0x328CC8u, 0x2A77AAu, 0x23628Cu, 0x1C4D6Eu}},  // ochre
        {"CLT_x002c1", {0x289678u, 0x228066u, 0x1C6954u, 0x165242u}},  // olive
        {"CLT_x002c2", {0xAA64FAu, 0x9055D4u, 0x7746AFu, 0x5E378Au}},  // pink
        {"CLT_x002c3", {0x78BEE6u, 0x66A2C4u, 0x5485A1u, 0x42697Fu}},  // sand
        {"CLT_x002c4", {0xA03C5Au, 0x88334Cu, 0x702A3Fu, 0x582132u}},  // indigo
    };
    return palettes;
}

// Extends `effect_state_particle` into one container that serves the casts, the particle preload,
// the marks, the homing effects and the town. The groups overlap heavily, so additions go through
// helpers that ignore names already held.
EffectMember field_particle_member() {
    EffectMember m = effect_state_particle();
    const auto add = [](std::vector<std::string>& to, const std::string& name) {
        if (std::ranges::find(to, name) == to.end()) to.push_back(name);
    };
    const auto add_sprite = [&](const EffSceneSprite& sprite) {
        // The first sprite under a name wins, whatever else the later one sets. EFF_x008 keeps the
        // 29 patterns it got from `effect_state_particle` when the preload list names it again.
        if (std::ranges::find(m.sprites, sprite.name, &EffSceneSprite::name) == m.sprites.end()) m.sprites.push_back(sprite);
    };
    // The cast models and their palettes, the static particle models (those of x101 and x102 linked).
    for (const char* c : {"CMP_x037", "CMP_x038", "CMP_x202c", "CMP_x033", "CMP_x030", "CMP_x060"}) add(m.clumps, c);
    for (const char* c : {"CMP_x101a", "CMP_x101b", "CMP_x101c", "CMP_x101d", "CMP_x102a", "CMP_x102b", "CMP_x102c"}) {
        add(m.clumps, c);
        // Done even when `add` finds the clump already present: `effect_state_particle` holds
        // these seven but does not link them.
        m.linked_clumps.emplace_back(c);
    }
    for (const char* base : {"CLT_x037", "CLT_x003", "CLT_x033", "CLT_x030"}) {
        add(m.palettes, base);
        for (int c = 1; c <= 6; ++c) add(m.palettes, std::string{base} + "c" + std::to_string(c));
    }
    // The sheets and palettes the particle preload reads.
    for (const char* s : {"EFF_x000", "EFF_x001", "EFF_x002", "EFF_x003", "EFF_x004", "EFF_x005", "EFF_x006", "EFF_x007",
                          "EFF_x008", "EFF_x009", "EFF_x010", "EFF_x011", "EFF_x014", "EFF_x015", "EFF_x016", "EFF_x017",
                          "EFF_x018", "EFF_x019", "EFF_x020", "EFF_x021", "EFF_x023", "EFF_x024", "EFF_x025", "EFF_x026",
                          "EFF_x027", "EFF_x029", "EFF_x034", "EFF_x039", "EFF_x054", "EFF_x402"})
        add_sprite({.name = s});
    // A palette's place in the final list picks its colours unless it has its own, so add new
    // names at the end of the function's palettes if existing colours must stay.
    for (const char* p :
         {"CLT_x000",   "CLT_x000c1", "CLT_x000c2", "CLT_x000c3", "CLT_x000c4", "CLT_x000c5", "CLT_x000c6", "CLT_x001",
          "CLT_x001c1", "CLT_x001c2", "CLT_x001c3", "CLT_x001c4", "CLT_x001c5", "CLT_x001c6", "CLT_x001c7", "CLT_x001c8",
          "CLT_x002",   "CLT_x002c1", "CLT_x002c2", "CLT_x002c3", "CLT_x002c4", "CLT_x002c5", "CLT_x004",   "CLT_x004c1",
          "CLT_x005c1", "CLT_x005c2", "CLT_x005c3", "CLT_x005c4", "CLT_x006",   "CLT_x006c1", "CLT_x007",   "CLT_x007c1",
          "CLT_x007c2", "CLT_x007c4", "CLT_x009c1", "CLT_x009c2", "CLT_x009c3", "CLT_x010c1", "CLT_x011",   "CLT_x011c2",
          "CLT_x039",   "CLT_x039c1", "CLT_x039c2", "CLT_x039c3", "CLT_x039c4", "CLT_x039c5"})
        add(m.palettes, p);
    // The cast flash, weakness and level-up marks.
    const EffScene marks = cast_mark_scene();
    for (const EffSceneSprite& s : marks.sprites) add_sprite(s);
    for (const std::string& p : marks.palettes) add(m.palettes, p);
    // The homing cinematics: its clumps, its sprites (EFF_x000 drawn 50 times its size, so small) and palettes.
    for (const std::string& c : homing_clump_names()) add(m.clumps, c);
    for (const char* s : {"EFF_x005", "EFF_x000", "EFF_x006"}) add_sprite({.name = s, .half_size = std::string_view{s} == "EFF_x000" ? 0.5f : 16.0f});
    for (const char* p : {"CLT_x000c7", "CLT_x003c3", "CLT_x003c5"}) add(m.palettes, p);
    for (const char* base : {"CLT_x005", "CLT_x030", "CLT_x031", "CLT_x037"}) {
        add(m.palettes, base);
        for (int c = 1; c <= 6; ++c) add(m.palettes, std::string{base} + "c" + std::to_string(c));
    }
    for (int n = 48; n <= 51; ++n) {
        const std::string base = "CLT_x0" + std::to_string(n);
        add(m.palettes, base);
        for (int c = 1; c <= 5; ++c) add(m.palettes, base + "c" + std::to_string(c));
    }
    // The animated particle's clip over four plain models; the homing clips not yet held.
    m.clips.push_back({.name = "ANM_x305", .objects = 4});
    // Clips already held keep their form: ANM_x502 stays at two objects and ANM_x305 at the four
    // given just above. The others are added with the default settings.
    for (const std::string& c : homing_clip_names())
        if (std::ranges::find(m.clips, c, &EffectMemberClip::name) == m.clips.end()) m.clips.push_back({.name = c});
    // The town's warp model.
    add(m.clumps, "CMP_x032");
    // The element pair's model under its own palette, so that each element's variant shows in its own colours.
    m.own_palettes.emplace_back("CMP_x037", "CLT_x037");
    // Variants missing from this map, such as CLT_x037c5, fall back to the shared colours.
    m.palette_colours = element_pair_palettes();
    return m;
}

// Builds the whole set of containers, as pairs of name and bytes. `edit` sees each description
// before it is built and may change it; clearing the name drops that container from the result.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> effect_state_members(
    const std::function<void(EffectMember&)>& edit) {
    std::vector<EffectMember> members{effect_state_particle()};
    EffectMember drain{.name = "drain"};
    for (const char* clip : {"ANM_xdhpros0", "ANM_xdhprom0", "ANM_xdhprol0", "ANM_xdhpros1", "ANM_xdhprom1", "ANM_xdhprol1"})
        drain.clips.push_back({.name = clip, .objects = 2, .frames = 40, .loops = false});
    members.push_back(std::move(drain));
    // Each of these clips has seven objects, the last of them without a model.
    members.push_back({.name = "x703",
                       .clips = {{.name = "ANM_x703nut0", .objects = 6, .frames = 31, .bare = 1},
                                 {.name = "ANM_x703atc0", .objects = 6, .frames = 16, .bare = 1}}});
    // Nine small containers, each with one clip named after it that plays once.
    for (const char* name : {"x104", "x204", "x304", "x404", "x504", "x604", "x704", "x706", "x705"})
        members.push_back({.name = name, .clips = {{.name = std::string{"ANM_"} + name, .objects = 2, .frames = 30, .loops = false}}});
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    for (EffectMember& m : members) {
        // An empty function is allowed and leaves the descriptions as they are. The name is tested
        // afterwards, so that an edit can remove a member.
        if (edit) edit(m);
        if (m.name.empty()) continue;
        out.emplace_back(m.name, effect_member(m));
    }
    return out;
}

// The three axes of the identity, so the camera adds no rotation and a sprite's own axes stay
// those of the world.
data::CameraRotation effect_scene_camera() {
    using data::native_word;
    return {data::NativeVec3{native_word(1), native_word(0), native_word(0)},
            data::NativeVec3{native_word(0), native_word(1), native_word(0)},
            data::NativeVec3{native_word(0), native_word(0), native_word(1)}};
}

// With m[3] as the translation row, a point (x, y, z) becomes (8x + 16384, 8y + 16384, z + 4, 8).
// Dividing by w leaves x + 2048 and y + 2048, so one unit stays one unit on the screen. As w does
// not depend on z, distance does not change the size.
data::NativeMat4 effect_scene_view() {
    using data::native_word;
    data::NativeMat4 m{};
    m[0][0] = native_word(8);
    m[1][1] = native_word(8);
    m[2][2] = native_word(1);
    m[3] = {native_word(16384), native_word(16384), native_word(4), native_word(8)};
    return m;
}

// Builds the scene and parses it back in one step. A scene that does not parse throws with the
// parser's text, so a test that breaks its scene on purpose has to call the parser itself to look
// at the error.
data::WbxIndex effect_scene_index(const EffScene& scene) {
    auto index = data::parse_wbx_index(share(effect_scene(scene)));
    if (!index) throw std::runtime_error(index.error().text());
    return std::move(*index);
}

}  // namespace ostwend::support
