/*
 * Assembles synthetic scene containers for tests, each scene function filling a builder and
 * returning it for the caller to finish. Object names go in first, and a name's place in that list
 * is the id which all later records use, so a name added in the middle shifts every id after it.
 * Records follow: objects, materials, models, dummies, groups, hit meshes and clips, with an empty
 * frame record at the end. A name asked to be missing is replaced by "XXX" instead of dropped,
 * which keeps the other ids and all records as they were.
 */
#include "support/town_scene.hpp"

#include "support/animation_builder.hpp"

#include <string>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

namespace {

constexpr std::uint32_t TOWN_SCENE_VERSION = 0x100;
constexpr std::uint32_t TOWN_SCENE_SCALE = 0x45800000u;  // 4096: one position step is one unit

// Four vertices in strip order make two triangles. The first two carry the strip mark because no
// triangle is complete before the third; the long water strip in town02_scene marks its vertices
// the same way.
std::vector<RigidVertex> town_scene_square(std::int16_t side) {
    return {{.x = 0, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
            {.x = side, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
            {.x = 0, .y = side, .nz = 64, .colour = 0x80808080u},
            {.x = side, .y = side, .nz = 64, .colour = 0x80808080u}};
}

// The flags choose the mesh as well as going into the payload. With 0x0008 set the body is a
// shadow tetrahedron, and the material and the square are not used.
void town_scene_model(WbxBuilder& b, std::uint32_t object, std::uint32_t material, std::uint16_t flags) {
    LeWriter mesh;
    if ((flags & 0x0008u) != 0) write_tetrahedron_shadow(mesh);  // a shadow body, never drawn by the lists
    else write_rigid_mesh(mesh, flags, 0, material, town_scene_square(64));
    b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(object, TOWN_SCENE_SCALE, flags, 1, mesh.take()));
}

// Holds a position only. Dummies that also carry a rotation are written as pair records, with six
// floats after the id.
void town_scene_dummy(WbxBuilder& b, std::uint32_t object, float x, float y, float z) {
    b.record(data::WBX_KIND_DUMMY, LeWriter{}.u32(object).u32(f32_bits(x)).u32(f32_bits(y)).u32(f32_bits(z)).take());
}

// A light clip of a lamp (point light with colour, intensity and both ranges) and a sun (directional).
std::vector<std::uint8_t> town_scene_light_clip(std::uint32_t lamp, std::uint32_t sun, std::uint32_t clip) {
    // Channel slots of a light, three apart. The two extras hold the near and far range here, 50
    // and 150.
    constexpr unsigned POSITION = 0, ROTATION = 3, COLOUR = 6, INTENSITY = 9, FIRST_EXTRA = 12, SECOND_EXTRA = 15;
    AnimationBody lights;
    // Colours keep red in the low byte: 0x00804020 is ambient (0x20, 0x40, 0x80), 0x0000FF the red
    // lamp and 0x00FF00 the green sun.
    lights.sub(0x0601, {0x00804020u})
        .light(0x0609, lamp,
               {{POSITION, constant_vec3(10, 20, 30)},
                {COLOUR, {1, {0x0000FFu}}},
                {INTENSITY, constant_scalar(2.0f)},
                {FIRST_EXTRA, constant_scalar(50.0f)},
                {SECOND_EXTRA, constant_scalar(150.0f)}})
        .light(0x0603, sun, {{ROTATION, constant_vec3(0, 0, 0)}, {COLOUR, {1, {0x00FF00u}}}})
        .end();
    return animation_payload(clip, 4, lights);
}

// The light clip (object 1) of the smaller town scenes: a coloured lamp (object 2) and a sun (object 3).
std::vector<std::uint8_t> town_scene_plain_light_clip() {
    // Uses the bare slot numbers 0 for position, 3 for rotation and 6 for colour. The lamp has no
    // intensity or range channels, unlike the one in town_scene_light_clip. The ids are fixed, so
    // a scene using this clip must name its light clip, lamp and sun as objects 1, 2 and 3.
    AnimationBody lights;
    lights.sub(0x0601, {0x00804020u})
        .light(0x0609, 2, {{0, constant_vec3(10, 20, 30)}, {6, {1, {0x0000FFu}}}})
        .light(0x0603, 3, {{3, constant_vec3(0, 0, 0)}, {6, {1, {0x00FF00u}}}})
        .end();
    return animation_payload(1, 4, lights);
}

// One floor triangle of the hit meshes, 100 units on a side, starting at x.
HitGroup town_scene_floor(float x) {
    return {.attribute = 1,
            .vertices = {{f32_bits(x), f32_bits(0), f32_bits(0)},
                         {f32_bits(x + 100), f32_bits(0), f32_bits(0)},
                         {f32_bits(x), f32_bits(100), f32_bits(0)}}};
}

}  // namespace

// Must agree with the name list in town_scene: the fixed names end at TOWN_HIDDEN, 17, so the
// first extra is 18, or 23 when the five merchant dummies come between.
std::uint32_t town_scene_extra_object(const TownSceneSpec& spec) {
    return TOWN_HIDDEN + 1 + (spec.first_town ? 5 : 0);
}

WbxBuilder town_scene(const TownSceneSpec& spec) {
    WbxBuilder b;
    b.name(spec.name);
    // The order must match TownSceneObject. Without a gate dummy the slot is named "DMY_gone", so
    // id 7 and its dummy record remain and only the name cannot be found.
    std::vector<std::string> names{"ROOT", spec.first_town ? "ANM_sr1town1a" : "ANM_town1", "LGT_lamp", "LGT_sun",
                                   "LGT_idle", "MDL_wall", "DMY_wall", spec.gate_dummy ? "DMY_gate" : "DMY_gone",
                                   "ANM_mill", "OBJ_mill", "MDL_mill", "DMY_mill",
                                   spec.first_town ? "CMP_sr1bac1" : "CMP_back", "OBJ_back", "MDL_back", "MAT_town",
                                   "MDL_hidden", "OBJ_hidden"};
    if (spec.first_town)
        for (int n = 1; n <= 5; ++n) names.push_back("DMY_merchant" + std::to_string(n));
    // The comparison is with the name as it is written for this spec, so with first_town set the
    // background group is left out as "CMP_sr1bac1", not "CMP_back". An empty `missing` matches
    // nothing, and extra objects are never renamed.
    for (const std::string& n : names) b.object(spec.missing == n ? "XXX" : n);
    for (const std::string& n : spec.extra_objects) b.object(n);
    if (spec.first_town)
        for (std::uint32_t n = 0; n < 5; ++n) {
            LeWriter d;
            // Merchant n, counted from 0, is object 18 + n, matching the names appended above. The
            // three zeros after the position leave it unturned.
            d.u32(TOWN_HIDDEN + 1 + n);
            for (const float c : spec.merchants[n]) d.u32(f32_bits(c));
            d.u32(0).u32(0).u32(0);
            b.record(data::WBX_KIND_DUMMY_PAIR, d.take());
        }
    b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, TOWN_MILL, 0, TOWN_MILL_MODEL));
    b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, TOWN_BACK, 0, TOWN_BACK_MODEL));
    b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, TOWN_HIDDEN, 0, TOWN_HIDDEN_MODEL));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(TOWN_MATERIAL).u32(0).u32(f32_bits(1.0f)).u32(0).take());
    town_scene_model(b, TOWN_WALL, TOWN_MATERIAL, 0);
    town_scene_model(b, TOWN_MILL_MODEL, TOWN_MATERIAL, 0);
    town_scene_model(b, TOWN_BACK_MODEL, TOWN_MATERIAL, 0x0001);
    town_scene_model(b, TOWN_HIDDEN_MODEL, TOWN_MATERIAL, 0x0008);
    town_scene_dummy(b, TOWN_WALL_DUMMY, 100, 200, 0);
    town_scene_dummy(b, TOWN_GATE_DUMMY, 300, -400, 10);
    b.record(data::WBX_KIND_DUMMY_PAIR, LeWriter{}
                                            .u32(TOWN_MILL_DUMMY)
                                            .u32(f32_bits(1000))
                                            .u32(f32_bits(0))
                                            .u32(f32_bits(0))
                                            .u32(f32_bits(0))
                                            .u32(f32_bits(0))
                                            .u32(f32_bits(90))
                                            .take());
    // A group is its id, a member count, a zero and then the member ids. The count has to match
    // the ids that follow, here two.
    b.record(data::WBX_KIND_CLUMP, LeWriter{}.u32(TOWN_BACK_GROUP).u16(2).u16(0).u32(TOWN_BACK).u32(TOWN_HIDDEN).take());
    for (std::uint32_t i = 0; i < spec.hit_meshes; ++i) {
        // The floors stand side by side along x: mesh 0 covers 0 to 100, mesh 1 covers 100 to 200.
        const float x = 100.0f * static_cast<float>(i);
        HitGroup floor = town_scene_floor(x);
        // Claims 900 vertices while the payload holds three. Only the first mesh is broken; the
        // others stay readable.
        if (spec.broken_hit_mesh && i == 0) floor.count = 900;
        b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(TOWN_ROOT, 0x100 + i, {floor}));
    }
    for (const auto& [kind, payload] : spec.extra_records) b.record(kind, payload);
    b.record(data::WBX_KIND_ANIMATION, town_scene_light_clip(TOWN_LAMP, TOWN_SUN, TOWN_LIGHT_CLIP));
    AnimationBody mill;
    // Moves the object, not its model, to (0, 0, 5). Closing with frame(0xFFFFFFFE) makes the clip
    // loop, where end() lets it run out, as in gate_scene.
    mill.track(TOWN_MILL, constant_vec3(0, 0, 5), no_channel(), no_channel(), no_channel()).frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(TOWN_MILL_CLIP, 4, mill));
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

WbxBuilder delta_water_scene(std::string_view missing) {
    WbxBuilder b;
    b.name("wat1");
    // string_view compares the characters, not the pointers, so any text equal to a name selects
    // it.
    for (const char* n : {"ROOT", "ANM_sr1wat1_a", "OBJ_wat", "MDL_wat00", "MAT_wat"})
        b.object(missing == n ? "XXX" : n);
    b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, 2, 0, 3));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(4).u32(0).u32(f32_bits(1.0f)).u32(0).take());
    town_scene_model(b, 3, 4, 0);
    AnimationBody clip;
    // The track names model 3 itself, not "OBJ_wat", object 2, which refers to it.
    clip.track(3, constant_vec3(0, 0, 1), no_channel(), no_channel(), no_channel()).frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(1, 4, clip));
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

WbxBuilder gate_scene(const GateSceneSpec& spec) {
    WbxBuilder b;
    b.name("chgate");
    // "CMP_xmgtwav0" and "CMP_xmgtcir0" are only names here: no group record is written for
    // objects 5 and 6.
    for (const char* n : {"ROOT", "ANM_xmgtcir1", "ANM_xmgtcir2", "ANM_xmgtcir3", "ANM_xmgtcir4", "CMP_xmgtwav0",
                          "CMP_xmgtcir0", "OBJ_ring", "MDL_ring", "MAT_ring"})
        b.object(spec.missing == n ? "XXX" : n);
    b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, 7, 0, 8));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(9).u32(0).u32(f32_bits(1.0f)).u32(0).take());
    town_scene_model(b, 8, 9, 0x0001);
    // Lengths of clips 1 to 4 in order; only the open and close lengths come from the spec.
    const std::uint32_t frames[] = {4, spec.open_frames, 2, spec.close_frames};
    for (std::uint32_t k = 0; k < 4; ++k) {
        AnimationBody clip;
        // Clip k + 1 lifts the ring to z = k, so the height tells which clip is playing: 1 while
        // opening, 3 while closing.
        clip.track(8, constant_vec3(0, 0, static_cast<float>(k)), no_channel(), no_channel(), no_channel());
        // Clips 1 and 3 loop; clips 2 and 4, open and close, play once.
        if (k == 0 || k == 2) clip.frame(0xFFFFFFFEu);
        else clip.end();
        b.record(data::WBX_KIND_ANIMATION, animation_payload(1 + k, frames[k], clip));
    }
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

WbxBuilder town02_scene(const Town02SceneSpec& spec) {
    WbxBuilder b;
    // Any town other than 4 gets the town02 names. The ids are the same for both, so
    // Town02SceneObject serves either; `missing` must use the spelling of the chosen town.
    const bool four = spec.town == 4;
    b.name(four ? "town04" : "town02");
    for (const char* n : {"ROOT", four ? "ANM_sr4bac1a" : "ANM_sr2bac1a", "LGT_lamp", "LGT_sun", "MDL_sr2wat00",
                          four ? "DMY_sr4lig1point" : "DMY_sr2lig_1point", "DMY_gate", "ANM_sr2wat1a",
                          four ? "CMP_sr4bac1" : "CMP_sr2bac1", "OBJ_back", "MDL_back",
                          four ? "CMP_sr4sun1" : "CMP_sr2sun1", "OBJ_sun", "MDL_sun",
                          four ? "CMP_sr4clo1_1" : "CMP_sr2clo_1_1", "OBJ_cloud", "MDL_cloud",
                          four ? "MAT_sr4clo1" : "MAT_sr2clo_1", "MAT_water", "MDL_wall", "DMY_wall", "ANM_mill",
                          "OBJ_mill", "MDL_mill", four ? "CMP_sr4clo2" : "CMP_sr2clo_1_2"})
        b.object(spec.missing == n ? "XXX" : n);
    for (const auto& [object, model] : {std::pair{T02_BACK, T02_BACK_MODEL}, std::pair{T02_SUN, T02_SUN_MODEL},
                                       std::pair{T02_CLOUD, T02_CLOUD_MODEL}, std::pair{T02_MILL, T02_MILL_MODEL}})
        b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, object, 0, model));
    // The last word packs the UV base, u in the low half and v in the high half: 0x00300010 is
    // (0x10, 0x30).
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(T02_CLOUD_MATERIAL).u32(0).u32(f32_bits(1.0f)).u32(0x00300010u).take());
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(T02_WATER_MATERIAL).u32(0).u32(f32_bits(1.0f)).u32(0x00400020u).take());
    // Counts below four still give the whole square, so the water never has fewer than four
    // vertices.
    if (spec.water_vertices <= 4) {
        town_scene_model(b, T02_WATER, T02_WATER_MATERIAL, 0);
    } else {
        std::vector<RigidVertex> strip;
        // Vertices zigzag between y 0 and 8 while x grows by 8 every second one: vertex 5 is at
        // (16, 8). Up to 8192 vertices x stays within 16 bits, the last being 4095 * 8 = 32760.
        for (std::uint16_t i = 0; i < spec.water_vertices; ++i)
            strip.push_back({.x = static_cast<std::int16_t>((i / 2) * 8), .y = static_cast<std::int16_t>((i % 2) * 8),
                             .nz = 64, .strip = static_cast<std::uint8_t>(i < 2 ? 1 : 0), .colour = 0x80808080u});
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, T02_WATER_MATERIAL, strip);
        // Written by hand because town_scene_model always takes the square; scale and flags match
        // what it would write for flags 0.
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(T02_WATER, TOWN_SCENE_SCALE, 0, 1, mesh.take()));
    }
    town_scene_model(b, T02_BACK_MODEL, T02_WATER_MATERIAL, 0);
    town_scene_model(b, T02_SUN_MODEL, T02_WATER_MATERIAL, 0);
    town_scene_model(b, T02_CLOUD_MODEL, T02_CLOUD_MATERIAL, 0);
    town_scene_model(b, T02_WALL, T02_WATER_MATERIAL, 0);
    town_scene_model(b, T02_MILL_MODEL, T02_WATER_MATERIAL, 0);
    town_scene_dummy(b, T02_LIGHT_POINT, 2000, 0, 500);
    town_scene_dummy(b, T02_GATE_DUMMY, 300, -400, 10);
    town_scene_dummy(b, T02_WALL_DUMMY, 100, 200, 0);
    b.record(data::WBX_KIND_CLUMP, LeWriter{}.u32(T02_BACK_GROUP).u16(1).u16(0).u32(T02_BACK).take());
    b.record(data::WBX_KIND_CLUMP, LeWriter{}.u32(T02_SUN_GROUP).u16(1).u16(0).u32(T02_SUN).take());
    b.record(data::WBX_KIND_CLUMP, LeWriter{}.u32(T02_CLOUD_GROUP).u16(1).u16(0).u32(T02_CLOUD).take());
    const HitGroup floor = town_scene_floor(0);
    b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(T02_ROOT, 0x100, {floor}));
    b.record(data::WBX_KIND_ANIMATION, town_scene_light_clip(T02_LAMP, T02_SUN_LIGHT, T02_LIGHT_CLIP));
    AnimationBody water;
    // Keeps the water at the origin: the clip exists and loops but shifts nothing.
    water.track(T02_WATER, constant_vec3(0, 0, 0), no_channel(), no_channel(), no_channel()).frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(T02_WATER_CLIP, 4, water));
    AnimationBody mill;
    mill.track(T02_MILL, constant_vec3(0, 0, 5), no_channel(), no_channel(), no_channel()).frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(T02_MILL_CLIP, 4, mill));
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

WbxBuilder town05_scene(const Town05SceneSpec& spec) {
    WbxBuilder b;
    b.name("town05");
    std::vector<std::string> names{"ROOT",     "ANM_sr5bac1a", "LGT_lamp", "LGT_sun",     "DMY_gate",     "CMP_sr5bac1",
                                   "OBJ_back", "MDL_back",     "MDL_wall", "DMY_wall",    "EFF_se1_1ef1", "MAT_town"};
    // Twelve names come before these, so point n is object 11 + n: the first is 12, the last 30.
    // The dummy loop below relies on the same sum.
    for (int n = 1; n <= 19; ++n) names.push_back("DMY_omnpoint" + std::to_string(n));
    for (const std::string& n : names) b.object(spec.missing == n ? "XXX" : n);
    b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, 6, 0, T05_BACK_MODEL));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(11).u32(0).u32(f32_bits(1.0f)).u32(0).take());
    town_scene_model(b, T05_BACK_MODEL, 11, 0);
    town_scene_model(b, T05_WALL, 11, 0);
    town_scene_dummy(b, 4, 300, -400, 10);
    town_scene_dummy(b, 9, 100, 200, 0);
    for (std::uint32_t n = 1; n <= 19; ++n) town_scene_dummy(b, 11 + n, 100.0f * static_cast<float>(n), 0, 50);
    b.record(data::WBX_KIND_CLUMP, LeWriter{}.u32(5).u16(1).u16(0).u32(6).take());
    // Tests whether a length is given, not its value: a length of 0 still writes a record, while
    // none leaves "EFF_se1_1ef1" as a name without one.
    if (spec.effect_length) {
        LeWriter length;
        length.u32(10).u32(0).u32(0).u16(0).u16(*spec.effect_length);
        auto record = length.take();
        // The fields above fill 16 bytes; the rest is zero padding up to 36 bytes plus 8 for each
        // frame, so the default length of 8 gives 100 bytes.
        record.resize(36 + 8 * std::size_t{*spec.effect_length});
        b.record(data::WBX_KIND_0E00, record);
    }
    const HitGroup floor = town_scene_floor(0);
    b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(0, 0x100, {floor}));
    b.record(data::WBX_KIND_ANIMATION, town_scene_plain_light_clip());
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

WbxBuilder town03_scene(const Town03SceneSpec& spec) {
    WbxBuilder b;
    b.name("town03");
    for (const char* n : {"ROOT", "ANM_sr3bac1a", "LGT_lamp", "LGT_sun", "DMY_gate", "ANM_sr3wat1a", "MDL_sr3wat00",
                          "CMP_sr3bac1", "OBJ_back", "MDL_back", "CMP_sr3bac2", "CMP_sr3mou1", "CMP_sr3mou2",
                          "DMY_marker69", "DMY_marker70", "DMY_marker71", "DMY_marker72", "ANM_sr3shi01_a",
                          "MDL_ship", "MDL_wall", "DMY_wall", "MAT_town"})
        b.object(spec.missing == n ? "XXX" : n);
    b.record(data::WBX_KIND_OBJECT, object_payload(TOWN_SCENE_VERSION, 8, 0, T03_BACK_MODEL));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(21).u32(0).u32(f32_bits(1.0f)).u32(0).take());
    // These four ids must keep step with the name list above; all of them share material 21, the
    // last name.
    for (const std::uint32_t model : {T03_WATER, T03_BACK_MODEL, T03_SHIP, T03_WALL}) town_scene_model(b, model, 21, 0);
    town_scene_dummy(b, 4, 300, -400, 10);
    // The markers go round the corners of a 2000 by 4000 rectangle in order, each sharing a side
    // with the next.
    town_scene_dummy(b, 13, 0, 0, 30);
    town_scene_dummy(b, 14, 2000, 0, 30);
    town_scene_dummy(b, 15, 2000, 4000, 30);
    town_scene_dummy(b, 16, 0, 4000, 30);
    town_scene_dummy(b, 20, 100, 200, 0);
    // Only "CMP_sr3bac1" gets members; groups 10, 11 and 12 exist by name alone.
    b.record(data::WBX_KIND_CLUMP, LeWriter{}.u32(7).u16(1).u16(0).u32(8).take());
    const HitGroup floor = town_scene_floor(0);
    b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(0, 0x100, {floor}));
    b.record(data::WBX_KIND_ANIMATION, town_scene_plain_light_clip());
    // Pairs of clip id and the model it moves: 5 moves the water, 17 the ship. Both hold their
    // model at the origin.
    for (const auto& [clip, object] : {std::pair{5u, T03_WATER}, std::pair{17u, T03_SHIP}}) {
        AnimationBody body;
        body.track(object, constant_vec3(0, 0, 0), no_channel(), no_channel(), no_channel()).frame(0xFFFFFFFEu);
        b.record(data::WBX_KIND_ANIMATION, animation_payload(clip, 4, body));
    }
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

WbxBuilder town_effect_scene(std::uint16_t smoke_length, const std::vector<std::string>& missing) {
    WbxBuilder b;
    b.name("town_z");
    // Several names can be missing at once here. Renaming "EFF_srzsmo1" hides only its name, as
    // the length record for object 1 is written regardless.
    for (const char* n : {"ROOT", "EFF_srzsmo1", "EFF_sflenz_1", "EFF_sflenz_2", "EFF_sflenz_3", "EFF_sflenz_4",
                          "EFF_sflenz_5", "EFF_sflenz_6"})
        b.object(std::find(missing.begin(), missing.end(), n) != missing.end() ? "XXX" : n);
    LeWriter length;
    length.u32(1).u32(0).u32(0).u16(0).u16(smoke_length);
    auto record = length.take();
    // Same record layout as in town05_scene: the default 12 frames give 36 + 96 = 132 bytes. The
    // six "EFF_sflenz" effects get no record.
    record.resize(36 + 8 * std::size_t{smoke_length});
    b.record(data::WBX_KIND_0E00, record);
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

}  // namespace ostwend::support
