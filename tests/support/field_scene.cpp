/*
 * Builds small field, background, effect, chest and enemy archives in memory, each returned as
 * finished bytes. Each archive starts on a fresh WbxBuilder that declares its object names, and
 * the declaration order gives the ids which the later records use as plain numbers. Shared helpers
 * write the vertices, textures and clumps, and build() closes the archive. The chest and the enemy
 * share one layout and differ only in names, sizes, colours and clips. Inserting a name before
 * others shifts the ids after it, so the hand-written numbers must move with it.
 */
#include "support/field_scene.hpp"

#include "support/animation_builder.hpp"
#include "support/wbx_builder.hpp"

#include <fmt/format.h>

#include <array>

namespace ostwend::support {

namespace {

constexpr std::uint32_t FIELD_SCENE_SCALE_ONE = 0x45800000u;  // 4096: one position step is one unit
constexpr std::uint32_t FIELD_SCENE_WHITE = 0x80808080u;

// The chip vertex table's grid offsets: rows along x, columns along y, 600 units apart round the centre.
constexpr std::array<std::array<std::int8_t, 2>, 24> FIELD_SCENE_CHIP_OFFSETS{{
    {0, 1}, {0, 0}, {1, 1}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {1, 1}, {1, 0},
    {0, 2}, {0, 1}, {1, 2}, {1, 1}, {1, 2}, {0, 1}, {1, 2}, {1, 1}, {2, 2}, {2, 1}, {2, 2}, {1, 1},
}};
// With the origin -300 passed for the covers, offset -1 lands at -600 + 300 = -300 and offset 0 at
// 300, so the 600-unit cell is centred on its own origin.
constexpr std::array<std::array<std::int8_t, 2>, 6> FIELD_SCENE_COVER_OFFSETS{{
    {-1, 0}, {-1, -1}, {0, 0}, {0, -1}, {0, 0}, {-1, -1},
}};

// Scales grid offsets to units and then subtracts the origin, which centres the mesh: the chip
// uses origin 600, so offsets 0, 1 and 2 become -600, 0 and 600. N is deduced from the table, so
// both tables go through the same code.
template <std::size_t N>
std::vector<RigidVertex> field_scene_triangles(const std::array<std::array<std::int8_t, 2>, N>& offsets,
                                               std::int16_t origin) {
    std::vector<RigidVertex> out;
    // The strip value repeats 1, 1, 0, one group for each three vertices, so a table's length must
    // be a multiple of three. The texture coordinate depends only on whether the offset is odd: 0
    // and 2 give 0, 1 and -1 give 256. U fills the low 16 bits and V the high 16.
    for (std::size_t i = 0; i < N; ++i)
        out.push_back({.x = static_cast<std::int16_t>(offsets[i][0] * 600 - origin),
                       .y = static_cast<std::int16_t>(offsets[i][1] * 600 - origin),
                       .nz = 64,
                       .strip = static_cast<std::uint8_t>(i % 3 == 2 ? 0 : 1),
                       .colour = FIELD_SCENE_WHITE,
                       .uv = static_cast<std::uint32_t>(offsets[i][0] & 1) * 256u |
                             static_cast<std::uint32_t>(offsets[i][1] & 1) * 256u << 16});
    return out;
}

// Four corners in strip order, with the strip flag set on the first two only. `half` is measured
// from the centre, so 200 makes a square 400 units wide. The corner coordinates reach from 0 to
// 256 in each direction, the last one being 0x01000100.
std::vector<RigidVertex> field_scene_square(std::int16_t half, std::int16_t z, std::uint32_t colour) {
    // Negating a 16-bit value yields an int, so the casts are needed: brace initialisation rejects
    // the narrowing back.
    return {{.x = static_cast<std::int16_t>(-half), .y = static_cast<std::int16_t>(-half), .z = z, .nz = 64, .strip = 1,
             .colour = colour, .uv = 0},
            {.x = half, .y = static_cast<std::int16_t>(-half), .z = z, .nz = 64, .strip = 1, .colour = colour,
             .uv = 256},
            {.x = static_cast<std::int16_t>(-half), .y = half, .z = z, .nz = 64, .colour = colour, .uv = 256u << 16},
            {.x = half, .y = half, .z = z, .nz = 64, .colour = colour, .uv = 256u | 256u << 16}};
}

// A 4 x 4 checkerboard texture of two palette colours.
void field_scene_texture(WbxBuilder& b, std::uint32_t texture, std::uint32_t palette, std::uint32_t light,
                         std::uint32_t dark) {
    // The palette and texture payloads are both made for the builder's version, so version() has
    // to be called on it before this helper.
    const std::uint32_t v = b.current_version();
    // The palette has its full 256 entries, but the texels below index only the first two.
    std::vector<std::uint32_t> entries(256, 0);
    entries[0] = dark;
    entries[1] = light;
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, palette, entries));
    // Sizes are given as powers of two: 2 means 4 texels a side, which is why the level below
    // holds exactly 16 bytes.
    TextureLayout layout{.object = texture, .palette = palette, .alpha = 0x80, .width_log2 = 2, .height_log2 = 2};
    std::vector<std::uint8_t> checker(16);
    // Column plus row, modulo 2, picks the palette entry: texel 1 (column 1, row 0) gives 1, the
    // light colour, and texel 5 (column 1, row 1) gives 0, the dark one.
    for (std::size_t i = 0; i < checker.size(); ++i) checker[i] = static_cast<std::uint8_t>((i % 4 + i / 4) % 2);
    layout.levels.push_back(checker);
    b.record(data::WBX_KIND_TEXTURE, texture_payload(v, layout));
}

// Writes a clump record that ties the clump's id to a single member object. Both are ids from the
// declaration order, so the names must already stand in the intended places.
void field_scene_clump(WbxBuilder& b, std::uint32_t clump, std::uint32_t member) {
    LeWriter w;
    w.u32(clump).u16(1).u16(0).u32(member);
    b.record(data::WBX_KIND_CLUMP, w.take());
}

// The position here decides the id: "CMP_gate" becomes 9 and "CMP_tree" 16. The area tables find
// these by name, so a renamed clump must be renamed there too.
constexpr const char* FIELD_SCENE_CLUMPS[] = {"CMP_gate",  "CMP_pond",  "CMP_key0", "CMP_key1",
                                              "CMP_sub0",  "CMP_base0", "CMP_base1", "CMP_tree"};

}  // namespace

std::vector<std::uint8_t> field_scene_archive(bool entrance_dummies) {
    WbxBuilder b;
    b.version(0x100).name("xfield");
    for (const char* name : {"ROOT", "MDL_ground", "MDL_cover0", "MDL_cover1", "OBJ_rock", "MDL_rock", "MAT_ground",
                             "TEX_ground", "CLT_ground"})
        b.object(name);
    for (const char* name : FIELD_SCENE_CLUMPS) b.object(name);
    b.object("ANM_sub1").object("OBJ_bare");
    // Declared last, so ids 0 to 18 are the same with or without the entrance dummies.
    if (entrance_dummies) b.object("DMY_inpoint0").object("DMY_inpoint1");
    const std::uint32_t v = b.current_version();
    b.record(data::WBX_KIND_OBJECT, object_payload(v, FIELD_SCENE_ROCK, 0, FIELD_SCENE_ROCK_MODEL));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(6).u32(7).u32(f32_bits(1.0f)).u32(0).take());
    // The nine names before the clumps take ids 0 to 8, hence 9 + k. The clumps all hold the same
    // rock, so they differ only by name.
    for (std::uint32_t k = 0; k < std::size(FIELD_SCENE_CLUMPS); ++k) field_scene_clump(b, 9 + k, FIELD_SCENE_ROCK);
    field_scene_texture(b, 7, 8, 0x40A060C0u, 0x80406030u);
    {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 6, field_scene_triangles(FIELD_SCENE_CHIP_OFFSETS, 600));
        b.record_with_words(data::WBX_KIND_MODEL, 0,
                            model_payload(FIELD_SCENE_GROUND, FIELD_SCENE_SCALE_ONE, 0, 1, mesh.take()));
    }
    // Both covers get identical geometry and differ only in their model id.
    for (const std::uint32_t cover : {2u, 3u}) {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 6, field_scene_triangles(FIELD_SCENE_COVER_OFFSETS, -300));
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(cover, FIELD_SCENE_SCALE_ONE, 0, 1, mesh.take()));
    }
    {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 6, field_scene_square(200, 300, 0x80406080u));
        b.record_with_words(data::WBX_KIND_MODEL, 0,
                            model_payload(FIELD_SCENE_ROCK_MODEL, FIELD_SCENE_SCALE_ONE, 0, 1, mesh.take()));
    }
    AnimationBody clip;
    // Keys at frames 0 and 3 span the four frames passed to the payload below, and raise the rock
    // by 300 units.
    clip.track(FIELD_SCENE_ROCK, keyed_vec3({{0, {0, 0, 0}}, {3, {0, 0, 300}}}), no_channel(), no_channel(),
               no_channel())
        .frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(9 + std::size(FIELD_SCENE_CLUMPS), 4, clip));
    if (entrance_dummies) {
        // Nine leading names, eight clumps, then "ANM_sub1" and "OBJ_bare" put the first dummy at
        // 11 + 8 = 19.
        const auto first = static_cast<std::uint32_t>(11 + std::size(FIELD_SCENE_CLUMPS));
        b.record(data::WBX_KIND_DUMMY,
                 LeWriter{}.u32(first).u32(f32_bits(100.0f)).u32(f32_bits(0.0f)).u32(f32_bits(0.0f)).take());
        b.record(data::WBX_KIND_DUMMY,
                 LeWriter{}.u32(first + 1).u32(f32_bits(-100.0f)).u32(f32_bits(50.0f)).u32(f32_bits(0.0f)).take());
    }
    return b.build();
}

std::vector<std::uint8_t> field_scene_background() {
    WbxBuilder b;
    b.version(0x100).name("xsky1");
    for (const char* name : {"ROOT", "ANM_bg", "LGT_sun", "MAT_sky", "TEX_sky", "CLT_sky", "OBJ_sky", "MDL_sky"})
        b.object(name);
    for (int k = 0; k < 5; ++k) b.object("CMP_sky" + std::to_string(k));
    b.object("CMP_aurora0").object("LGT_moon");
    const std::uint32_t v = b.current_version();
    b.record(data::WBX_KIND_OBJECT, object_payload(v, 6, 0, FIELD_SCENE_SKY_MODEL));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(FIELD_SCENE_SKY_MATERIAL).u32(4).u32(f32_bits(1.0f))
                                          .u32(0x00100030u).take());
    // Six clumps, not five: ids 8 to 12 are the sky clumps and 13 is "CMP_aurora0".
    for (std::uint32_t k = 0; k < 6; ++k) field_scene_clump(b, 8 + k, 6);
    field_scene_texture(b, 4, 5, 0x80C08060u, 0x80804020u);
    {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, FIELD_SCENE_SKY_MATERIAL, field_scene_square(4000, -6000, FIELD_SCENE_WHITE));
        b.record_with_words(data::WBX_KIND_MODEL, 0,
                            model_payload(FIELD_SCENE_SKY_MODEL, FIELD_SCENE_SCALE_ONE, 0, 1, mesh.take()));
    }
    AnimationBody light;
    light.sub(0x0601, {0x00404040u})
        .sub(0x0603, {2, 0x48, f32_bits(45.0f), f32_bits(30.0f), f32_bits(0.0f), 0x00C0C0C0u})
        .end();
    b.record(data::WBX_KIND_ANIMATION, animation_payload(1, 1, light));
    return b.build();
}

std::vector<std::uint8_t> field_scene_effects() {
    WbxBuilder b;
    b.version(0x100).name("field_eff");
    for (const char* name : {"ROOT", "ANM_sfwat1_1a", "OBJ_water00", "MDL_water00", "MAT_water", "TEX_sfsmo1",
                             "CLT_sfsmo1"})
        b.object(name);
    const std::uint32_t v = b.current_version();
    field_scene_texture(b, 5, 6, 0x60C0C0C0u, 0x20808080u);
    b.record(data::WBX_KIND_OBJECT_PAIR, LeWriter{}.u32(2).u32(3).take());
    b.record(data::WBX_KIND_OBJECT, object_payload(v, 2, 0, 3));
    // The second word, which names the texture in the other materials, is 0 here, so the water
    // material does not refer to texture 5.
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(4).u32(0).u32(f32_bits(1.0f)).u32(0x00400020u).take());
    {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 4, field_scene_square(1200, 50, 0x80A08060u));
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(3, FIELD_SCENE_SCALE_ONE, 0, 1, mesh.take()));
    }
    AnimationBody clip;
    clip.track(2, constant_vec3(0, 0, 0), no_channel(), no_channel(), no_channel()).frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(1, 2, clip));
    b.record(data::WBX_KIND_FRAME, {});
    return b.build();
}

namespace {

// A member of one object: its square model of one lit, textured material under a clump, then its clips, the
// objects after the clump in order.
struct SquareMemberClip {
    std::string name;
    std::uint32_t frames;
    AnimationBody body;
};

// The callers fill this with designated initialisers, which C++ requires in declaration order, so
// reordering fields means reordering both callers.
struct SquareMember {
    std::string name;   // the member, "xgbbox0"
    std::string stem;   // of its object, model, material, texture and palette: "OBJ_" + stem ...
    std::string clump;
    std::uint32_t light, dark;  // the texture's two colours
    std::int16_t half, height;  // the square's half size and height over the ground
    std::uint32_t colour;
    std::vector<SquareMemberClip> clips;
};

// Ids 0 to 6 are fixed by the declarations: root, object, model, material, texture, palette,
// clump. The records below rely on those numbers whatever the stem is.
std::vector<std::uint8_t> square_member(const SquareMember& m) {
    WbxBuilder b;
    b.version(0x100).name(m.name);
    b.object("ROOT");
    for (const char* kind : {"OBJ_", "MDL_", "MAT_", "TEX_", "CLT_"}) b.object(kind + m.stem);
    b.object(m.clump);
    for (const SquareMemberClip& clip : m.clips) b.object(clip.name);
    const std::uint32_t v = b.current_version();
    b.record(data::WBX_KIND_OBJECT, object_payload(v, 1, 0, 2));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(3).u32(4).u32(f32_bits(1.0f)).u32(0).take());
    field_scene_clump(b, 6, 1);
    field_scene_texture(b, 4, 5, m.light, m.dark);
    {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 3, field_scene_square(m.half, m.height, m.colour));
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(2, FIELD_SCENE_SCALE_ONE, 0, 1, mesh.take()));
    }
    // Names and bodies come from the same vector in the same order, so clip i is always object 7 +
    // i.
    for (std::uint32_t i = 0; i < m.clips.size(); ++i)
        b.record(data::WBX_KIND_ANIMATION, animation_payload(7 + i, m.clips[i].frames, m.clips[i].body));
    return b.build();
}

// A looping clip moving object 1 through the keys.
AnimationBody square_member_moves(const std::vector<std::pair<std::uint32_t, std::array<float, 3>>>& keys) {
    // A single key becomes a constant channel, more become a keyed one. No frame is added here:
    // the callers append the closing 0xFFFFFFFE frame themselves, which lets the strike put its
    // event frame in before it.
    AnimationBody body;
    body.track(1, keys.size() == 1 ? constant_vec3(keys[0].second[0], keys[0].second[1], keys[0].second[2])
                                   : keyed_vec3(keys),
               no_channel(), no_channel(), no_channel());
    return body;
}

}  // namespace

// The opening has keys at 0 and 20 and so counts 21 frames, both ends included.
std::vector<std::uint8_t> field_chest_member() {
    return square_member(
        {.name = "xgbbox0", .stem = "xgbbox", .clump = "CMP_xgbbox00", .light = 0x8030C0E0u, .dark = 0x80206090u,
         .half = 60, .height = 60, .colour = 0x80C0A040u,
         .clips = {{"ANM_xgbbox00", 4, square_member_moves({{0, {0, 0, 0}}}).frame(0xFFFFFFFEu)},
                   {"ANM_xgbbox02", 21,
                    square_member_moves({{0, {0, 0, 0}}, {20, {0, 0, 200}}}).frame(0xFFFFFFFEu)}}});
}

// Clip names come from field_enemy_clip_name, so the clips here match the naming used for the
// enemy's slots. Forward is negative y. In the strike, the event follows frame(10), the same frame
// as the leap's furthest key, and must stay before the closing frame.
std::vector<std::uint8_t> field_enemy_member() {
    return square_member(
        {.name = "xeroad", .stem = "xeroad", .clump = "CMP_trall", .light = 0x803030E0u, .dark = 0x80201890u,
         .half = 70, .height = 120, .colour = 0x80A040C0u,
         .clips = {{field_enemy_clip_name(0), 4, square_member_moves({{0, {0, 0, 0}}}).frame(0xFFFFFFFEu)},
                   {field_enemy_clip_name(1), 21,
                    square_member_moves({{0, {0, 0, 0}}, {10, {0, -150, 0}}, {20, {0, 0, 0}}}).frame(0xFFFFFFFEu)},
                   {field_enemy_clip_name(2), 21,
                    square_member_moves({{0, {0, 0, 0}}, {10, {0, -250, 60}}, {20, {0, 0, 0}}})
                        .frame(10)
                        .event(1, 0, FIELD_ENEMY_HIT_EVENT)
                        .frame(0xFFFFFFFEu)}}});
}

// Pairs each archive's bytes with its file name. The dummies flag affects only the field archive.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> field_scene_members(bool entrance_dummies) {
    return {{"xfield.wbx", field_scene_archive(entrance_dummies)},
            {"xsky1.wbx", field_scene_background()},
            {"field_eff.wbx", field_scene_effects()}};
}

}  // namespace ostwend::support
