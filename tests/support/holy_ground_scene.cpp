/*
 * Assembles a small scene as a sequence of typed records in a single WbxBuilder, which the file's
 * helpers fill by reference. The name table goes in first, and later records point to names by
 * their index in it, so one constant list serves both the table and the id lookup. Hit meshes,
 * markers, materials and models follow, then the objects and clumps that tie models together, and
 * last the clips that refer to lights and objects. The options rename a table entry or drop or
 * shorten single records, and leave the ids of the rest alone.
 */
#include "support/holy_ground_scene.hpp"

#include "support/animation_builder.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostwend::support {

namespace {

constexpr std::uint32_t HOLY_SCENE_VERSION = 0x100;
constexpr std::uint32_t HOLY_SCENE_SCALE = 0x45800000u;

// A name's position here is its id: "ROOT" is 0 and "DMY_marker01" is 3. Inserting or reordering
// names shifts the ids in the records, which stay consistent because they are looked up here too.
const std::vector<std::string_view> HOLY_SCENE_NAMES = {
    "ROOT",           "HIT_se1_2fl1_1hit", "HIT_se1_2fl1_2hit", "DMY_marker01",   "DMY_marker02",
    "DMY_marker01_2", "DMY_marker04_2",    "MAT_se1_2cl1",      "MAT_se1_2wa1",   "MAT_se1_2pl",
    "ANM_se1_2bac1a", "ANM_se1_2bac2a",    "LGT_se1_2lig1",     "LGT_se1_2lig2",  "LGT_omni01",
    "LGT_omni02",     "LGT_omni03",        "LGT_omni13",        "ANM_se1_2la1a",  "OBJ_se1_2la1",
    "MDL_se1_2la1",   "MDL_se1_2fl1_1",    "MDL_se1_2ob1_1",    "MDL_se1_2mou1",  "MDL_se1_2ob2_1",
    "MDL_se1_2fl1_2", "MDL_se1_2ob1_2",    "MDL_se1_2ob1_3",    "MDL_se1_2do2_1", "MDL_se1_2do2_2",
    "MDL_se1_2ob1_4", "MDL_se1_2ob1_5",    "CMP_se1_2bg1_1",    "OBJ_bg1_1",      "MDL_bg1_1",
    "CMP_se1_2wa1_1", "OBJ_wa1_1",         "MDL_wa1_1",         "CMP_se1_2cl1_1", "OBJ_cl1_1",
    "MDL_cl1_1",      "CMP_se1_2bg1_2",    "OBJ_bg1_2",         "MDL_bg1_2",
};

// Searches the constant list, not the builder's table, so a name that was written as "XXX" still
// resolves to its usual id. A name that is not in the list yields 44, the list's size, without any
// error, so new names must be added to the list before use.
std::uint32_t holy_id(std::string_view name) {
    return static_cast<std::uint32_t>(std::find(HOLY_SCENE_NAMES.begin(), HOLY_SCENE_NAMES.end(), name) -
                                      HOLY_SCENE_NAMES.begin());
}

// Each model has the same mesh, a 64 by 64 square whose corners zigzag so that any three vertices
// in a row form a triangle. Models differ by id, material and flags alone.
void holy_model(WbxBuilder& b, std::string_view model, std::string_view material, std::uint16_t flags) {
    LeWriter mesh;
    write_rigid_mesh(mesh, 0, 0, holy_id(material),
                     {{.x = 0, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
                      {.x = 64, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
                      {.x = 0, .y = 64, .nz = 64, .colour = 0x80808080u},
                      {.x = 64, .y = 64, .nz = 64, .colour = 0x80808080u}});
    b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(holy_id(model), HOLY_SCENE_SCALE, flags, 1, mesh.take()));
}

// The record kind and the payload length must change together: a faced marker has seven words, the
// id, the position and three angles with `facing` last, and a plain one has just the first four.
// `facing` is ignored when `faced` is false.
void holy_marker(WbxBuilder& b, std::string_view name, float x, float y, float z, float facing, bool faced) {
    LeWriter d;
    d.u32(holy_id(name)).u32(f32_bits(x)).u32(f32_bits(y)).u32(f32_bits(z));
    if (faced) d.u32(f32_bits(0)).u32(f32_bits(0)).u32(f32_bits(facing));
    b.record(faced ? data::WBX_KIND_DUMMY_PAIR : data::WBX_KIND_DUMMY, d.take());
}

// A right triangle with legs of 1000 in the plane z = 0. The scene uses x = 0, 5000 and -3000, so
// the three floors cover separate x ranges and a position tells which record was hit.
HitGroup holy_floor(float x) {
    return {.attribute = 1,
            .vertices = {{f32_bits(x), f32_bits(0), f32_bits(0)},
                         {f32_bits(x + 1000), f32_bits(0), f32_bits(0)},
                         {f32_bits(x), f32_bits(1000), f32_bits(0)}}};
}

}  // namespace

WbxBuilder holy_ground_scene(const HolyGroundSceneOptions& o) {
    WbxBuilder b;
    b.version(HOLY_SCENE_VERSION).name("se1_2");
    // The replaced name keeps its slot, so the ids after it do not move. An empty `missing`
    // matches no entry.
    for (const std::string_view n : HOLY_SCENE_NAMES) b.object(o.missing == n ? "XXX" : std::string{n});

    b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(holy_id("HIT_se1_2fl1_1hit"), 0x10, {holy_floor(0)}));
    b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(holy_id("HIT_se1_2fl1_1hit"), 0x11, {holy_floor(5000)}));
    b.record(data::WBX_KIND_HIT_MESH, hit_mesh_payload(holy_id("HIT_se1_2fl1_2hit"), 0x20, {holy_floor(-3000)}));
    holy_marker(b, "DMY_marker01", 100, 200, 30, 90, o.marker01_faced);
    // Without the record the name still stands in the table, unlike with `missing`, where the
    // record stays and the name goes.
    if (o.marker02_dummy) holy_marker(b, "DMY_marker02", -50, 0, 0, 180, true);
    holy_marker(b, "DMY_marker01_2", 7, 8, 9, -45, true);
    holy_marker(b, "DMY_marker04_2", 500, 600, 70, 0, false);

    // `bases` packs two halves: 0x00400010 holds 0x10 in the low 16 bits and 0x40 in the high
    // ones.
    const auto material = [&](std::string_view name, std::uint32_t bases) {
        b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(holy_id(name)).u32(0).u32(f32_bits(1.0f)).u32(bases).take());
    };
    // Turning the option off drops the whole material record, while "MDL_cl1_1" below still refers
    // to its id.
    if (o.scroll_bases) material("MAT_se1_2cl1", 0x00400010u);
    material("MAT_se1_2wa1", 0x01000008u);
    material("MAT_se1_2pl", 0);

    for (const std::string_view m : {"MDL_se1_2fl1_1", "MDL_se1_2fl1_2"}) holy_model(b, m, "MAT_se1_2pl", 0x0001);
    for (const std::string_view m : {"MDL_se1_2ob1_1", "MDL_se1_2mou1", "MDL_se1_2ob2_1", "MDL_se1_2ob1_2",
                                     "MDL_se1_2ob1_3", "MDL_se1_2do2_1", "MDL_se1_2do2_2", "MDL_se1_2ob1_4",
                                     "MDL_se1_2ob1_5", "MDL_se1_2la1", "MDL_bg1_1", "MDL_bg1_2"})
        holy_model(b, m, "MAT_se1_2pl", 0);
    holy_model(b, "MDL_wa1_1", "MAT_se1_2wa1", 0);
    holy_model(b, "MDL_cl1_1", "MAT_se1_2cl1", 0);
    // Links clump to object to model by id, one object for each clump.
    const auto owned = [&](std::string_view clump, std::string_view object, std::string_view model) {
        b.record(data::WBX_KIND_OBJECT, object_payload(HOLY_SCENE_VERSION, holy_id(object), 0, holy_id(model)));
        b.record(data::WBX_KIND_CLUMP, LeWriter{}.u32(holy_id(clump)).u16(1).u16(0).u32(holy_id(object)).take());
    };
    owned("CMP_se1_2bg1_1", "OBJ_bg1_1", "MDL_bg1_1");
    owned("CMP_se1_2wa1_1", "OBJ_wa1_1", "MDL_wa1_1");
    owned("CMP_se1_2cl1_1", "OBJ_cl1_1", "MDL_cl1_1");
    owned("CMP_se1_2bg1_2", "OBJ_bg1_2", "MDL_bg1_2");
    b.record(data::WBX_KIND_OBJECT, object_payload(HOLY_SCENE_VERSION, holy_id("OBJ_se1_2la1"), 0, holy_id("MDL_se1_2la1")));

    const auto light_clip = [&](std::string_view clip, std::string_view sun, std::vector<std::string_view> lamps) {
        AnimationBody lights;
        lights.sub(0x0601, {0x00404040u}).light(0x0603, holy_id(sun), {{3, constant_vec3(0, 0, 0)}, {6, {1, {0x808080u}}}});
        for (const std::string_view lamp : lamps)
            lights.light(0x0609, holy_id(lamp), {{0, constant_vec3(10, 20, 30)}, {6, {1, {0x0000FFu}}}});
        lights.end();
        b.record(data::WBX_KIND_ANIMATION, animation_payload(holy_id(clip), 4, lights));
    };
    light_clip("ANM_se1_2bac1a", "LGT_se1_2lig1", {});
    light_clip("ANM_se1_2bac2a", "LGT_se1_2lig2", {"LGT_omni01", "LGT_omni02", "LGT_omni03", "LGT_omni13"});

    AnimationBody clip;
    // Keys at frames 0 and 3 put the end position on the last of the clip's four frames. The other
    // three channels stay empty.
    clip.track(holy_id("OBJ_se1_2la1"), keyed_vec3({{0, {0, 0, 0}}, {3, {0, 0, 30}}}), no_channel(), no_channel(),
               no_channel())
        .frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, animation_payload(holy_id("ANM_se1_2la1a"), 4, clip));
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

}  // namespace ostwend::support
