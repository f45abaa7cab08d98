/*
 * Test animation data is built here as 32-bit words, first as channels, then as sub-records
 * gathered in a body, and finally as little-endian record bytes. The scene functions wrap such
 * records in a container together with the objects, materials, textures and models they refer to.
 * Records refer to objects by number, and numbers follow the order in which names are added, so a
 * name list and the literal ids after it must change together. A body is terminated by its caller,
 * with end() or a looping frame word, before it is turned into bytes.
 */
#include "support/animation_builder.hpp"

#include <fmt/core.h>

#include <bit>
#include <string>

namespace ostwend::support {
namespace {

// Writes the low byte first whatever the host's byte order: 0xB7B70700 goes out as 00 07 B7 B7.
void append_le(std::vector<std::uint8_t>& out, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
}

}  // namespace

std::uint32_t f32_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

ChannelWords no_channel() { return {}; }
ChannelWords constant_scalar(float v) { return {1, {f32_bits(v)}}; }
ChannelWords constant_vec3(float x, float y, float z) { return {1, {f32_bits(x), f32_bits(y), f32_bits(z)}}; }

// The key count leads, then a frame and a value for each key: {0, 1.0} and {15, 0.5} give 2, 0,
// 0x3F800000, 15, 0x3F000000. Keys keep the caller's order, with no sorting or check for
// duplicates, and an empty list still gives mode 2 with the single word 0.
ChannelWords keyed_scalar(const std::vector<std::pair<std::uint32_t, float>>& keys) {
    ChannelWords c{2, {static_cast<std::uint32_t>(keys.size())}};
    for (const auto& [frame, v] : keys) c.words.insert(c.words.end(), {frame, f32_bits(v)});
    return c;
}

ChannelWords keyed_words(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& keys) {
    ChannelWords c{2, {static_cast<std::uint32_t>(keys.size())}};
    for (const auto& [frame, v] : keys) c.words.insert(c.words.end(), {frame, v});
    return c;
}

// Each key takes four words, as its three components share one frame word; the leading count is of
// keys, not words.
ChannelWords keyed_vec3(const std::vector<std::pair<std::uint32_t, std::array<float, 3>>>& keys) {
    ChannelWords c{2, {static_cast<std::uint32_t>(keys.size())}};
    for (const auto& [frame, v] : keys) c.words.insert(c.words.end(), {frame, f32_bits(v[0]), f32_bits(v[1]), f32_bits(v[2])});
    return c;
}

// The count covers the payload alone, not the two header words, so frame(2) appends 0xB7B7FF01, 1,
// 2.
AnimationBody& AnimationBody::sub(std::uint16_t kind, const std::vector<std::uint32_t>& payload) {
    return sub_with_count(kind, static_cast<std::uint32_t>(payload.size()), payload);
}

// The kind fills the low half of the tag word, so 0x0102 becomes 0xB7B70102. The count is stored
// unchecked, and a wrong one alters just this sub-record's header: animation_payload measures the
// words really held.
AnimationBody& AnimationBody::sub_with_count(std::uint16_t kind, std::uint32_t count, const std::vector<std::uint32_t>& payload) {
    words_.push_back(0xB7B70000u | kind);
    words_.push_back(count);
    words_.insert(words_.end(), payload.begin(), payload.end());
    return *this;
}

// The payload is always 13 words: object, mode, nine vector components, scalar and extra. The mode
// changes no layout here.
AnimationBody& AnimationBody::pose(std::uint32_t object, std::array<float, 3> position, std::array<float, 3> degrees,
                                   std::array<float, 3> scale, float scalar, std::uint32_t mode, std::uint32_t extra) {
    std::vector<std::uint32_t> p{object, mode};
    for (const auto* v : {&position, &degrees, &scale})
        for (float c : *v) p.push_back(f32_bits(c));
    p.push_back(f32_bits(scalar));
    p.push_back(extra);
    return sub(0x0101, p);
}

// Each channel mode takes three bits of the second word, position lowest. Keyed position and
// rotation, constant scale and keyed scalar give 2 + 16 + 64 + 1024 = 0x452. An absent channel
// adds no words, so the modes are what tells a reader where the next channel starts.
AnimationBody& AnimationBody::track(std::uint32_t object, const ChannelWords& position, const ChannelWords& rotation,
                                    const ChannelWords& scale, const ChannelWords& scalar) {
    std::vector<std::uint32_t> p{object, position.mode | (rotation.mode << 3) | (scale.mode << 6) | (scalar.mode << 9)};
    for (const auto* c : {&position, &rotation, &scale, &scalar}) p.insert(p.end(), c->words.begin(), c->words.end());
    return sub(0x0102, p);
}

// The second word is reserved as 0 and filled in while the channels' words are appended behind it.
// Modes are merged by OR, so the callers' bit positions must leave room for each mode without
// overlap.
AnimationBody& AnimationBody::light(std::uint16_t kind, std::uint32_t object,
                                    const std::vector<std::pair<unsigned, ChannelWords>>& channels) {
    std::vector<std::uint32_t> p{object, 0};
    for (const auto& [bit, c] : channels) {
        p[1] |= c.mode << bit;
        p.insert(p.end(), c.words.begin(), c.words.end());
    }
    return sub(kind, p);
}

std::vector<std::uint8_t> animation_payload(std::uint32_t object, std::uint32_t frames, const AnimationBody& body) {
    std::vector<std::uint8_t> out;
    append_le(out, object);
    append_le(out, frames);
    append_le(out, static_cast<std::uint32_t>(body.words().size()));
    for (std::uint32_t w : body.words()) append_le(out, w);
    return out;
}

// The division is exact because the payload is written in whole four-byte words; even an empty
// body gives three of them.
std::vector<std::uint8_t> animation_record(std::uint32_t object, std::uint32_t frames, const AnimationBody& body) {
    const auto payload = animation_payload(object, frames, body);
    std::vector<std::uint8_t> out;
    append_le(out, 0xB7B70700u);
    append_le(out, static_cast<std::uint32_t>(payload.size() / 4));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

WbxBuilder animation_scene(const AnimationBody& body, std::uint32_t frames,
                           const std::vector<std::array<std::uint32_t, 3>>& externals, std::uint32_t objects) {
    WbxBuilder b;
    for (const char* name : {"ROOT", "ANM_walk", "OBJ_a", "OBJ_b", "OBJ_c", "OBJ_d"}) b.object(name);
    // The six fixed names are added regardless, so asking for fewer than 6 objects still gives 6.
    for (std::uint32_t i = 6; i < objects; ++i) b.object("OBJ_" + std::to_string(i));
    b.record(0x0100, object_payload(b.current_version(), 3, 2, 0));
    for (const auto& e : externals) {
        LeWriter w;
        w.u32(e[0]).u32(e[1]).u32(e[2]);
        b.record(0x0A00, w.take());
    }
    b.record(0x0700, animation_payload(1, frames, body));
    return b;
}

WbxBuilder external_chain_scene(std::uint32_t n) {
    std::vector<std::array<std::uint32_t, 3>> externals;
    AnimationBody body;
    // The last object has nothing after it to bind to, so n objects make n - 1 links and as many
    // events: for n = 3, 6 to 7 and 7 to 8.
    for (std::uint32_t i = 6; i + 1 < n + 6; ++i) {
        externals.push_back({i, i, i + 1});
        body.event(i, 0, 0);
    }
    body.end();
    return animation_scene(body, 1, externals, n + 6);
}

std::vector<std::uint8_t> distinct_poses_record(std::uint32_t n) {
    AnimationBody body;
    for (std::uint32_t i = 0; i < n; ++i) body.pose(i, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 1.0f);
    body.end();
    return animation_record(1, 1, body);
}

WbxBuilder morph_channels_scene(std::uint32_t n) {
    AnimationBody body;
    // Each channel adds six words to the body, two of header and four of payload, while the
    // container keeps its six objects however large n is.
    for (std::uint32_t i = 0; i < n; ++i) body.sub(0x1901, {6 + i, 1, 2, f32_bits(0.5f)});
    body.end();
    return animation_scene(body, 1, {}, 6);
}

WbxBuilder animated_scene(std::uint32_t bones) {
    WbxBuilder b;
    b.version(0x100).name("animated");
    // Position in this list is the object id. "ANM_walk" stands twice, as 1 and 3, giving two
    // clips of the same name. The 13 names put the first bone at id 13, which the tracks of the
    // third clip rely on.
    for (const char* name : {"ROOT", "ANM_walk", "ANM_idle", "ANM_walk", "OBJ_body", "MDL_body", "MAT_a", "TEX_a", "CLT_a",
                             "OBJ_arm", "MDL_arm", "MDL_shadow", "OBJ_shadow"})
        b.object(name);
    for (std::uint32_t i = 0; i < bones; ++i) b.object("OBJ_bone" + std::to_string(i));
    const std::uint32_t v = b.current_version();
    // After the version come object, parent, model and shadow model. Shadow model 11 is named here
    // by object 4 and again below as the model of object 12.
    b.record(0x0100, object_payload(v, 4, 0, 5, 11));
    b.record(0x0100, object_payload(v, 9, 4, 10));
    b.record(0x0100, object_payload(v, 12, 0, 11));
    {
        LeWriter m;
        m.u32(6).u32(7).u32(f32_bits(0.5f)).u32(f32_bits(2.0f));
        b.record(0x0200, m.take());
    }
    b.record(0x0400, palette_payload(v, 8, std::vector<std::uint32_t>(16, 0x80FFFFFFu)));
    // Two bytes hold the 2 x 2 texels, four bits each, which is why 16 palette entries are enough.
    TextureLayout layout{.object = 7, .palette = 8, .flags = 0x02, .format = 0x14, .alpha = 0x40,
                         .width_log2 = 1, .height_log2 = 1, .levels = {{0x10, 0x32}}};
    b.record(0x0300, texture_payload(v, layout));
    constexpr std::uint32_t SCALE_ONE = 0x45800000u;  // 4096: one position unit is one model unit
    {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 6, {{.x = -10, .y = 4, .z = 0, .strip = 1}, {.x = 30, .y = -8, .z = 2, .strip = 1},
                                         {.x = 6, .y = 0, .z = 9}});
        b.record_with_words(0x0800, 0, model_payload(5, SCALE_ONE, 0, 1, mesh.take(), 0x0007));
    }
    {
        LeWriter w;
        write_skinned_quad(w, {0x1E, 0x09, 0x1E, 0x0B});  // bones 7, 2, 7, 2; groups of 1, 2 and 1
        b.record_with_words(0x0800, 0, model_payload(10, SCALE_ONE, 0x0004, 1, w.take()));
    }
    {
        LeWriter w;
        write_tetrahedron_shadow(w);
        b.record_with_words(0x0800, 0, model_payload(11, SCALE_ONE, 0x0008, 1, w.take()));
    }
    AnimationBody walk;
    walk.track(4, keyed_vec3({{0, {0, 0, 0}}, {12, {12, 0, 0}}}), no_channel(), no_channel(), no_channel()).end();
    b.record(0x0700, animation_payload(1, 12, walk));
    AnimationBody idle;
    idle.frame(1).pose(9, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, 1).sub(0x0502, {9, 0x1FE}).end();
    b.record(0x0700, animation_payload(2, 5, idle));
    AnimationBody run;
    for (std::uint32_t i = 0; i < bones; ++i) {
        // The offset varies the curves between bones and repeats every seven: bones 1 and 8 both
        // get 10, bones 0 and 7 get 0.
        const float a = static_cast<float>(i % 7) * 10.0f;
        run.track(13 + i, keyed_vec3({{0, {a, 0, 0}}, {10, {a, 5, 0}}, {20, {0, 5, a}}, {30, {0, 0, 0}}}),
                  keyed_vec3({{0, {0, 0, 0}}, {10, {a, 30, 0}}, {20, {0, 60, a}}, {30, {90, 0, 0}}}),
                  constant_vec3(1, 1, 1), keyed_scalar({{0, 1.0f}, {15, 0.5f}, {30, 1.0f}}));
    }
    run.end();
    b.record(0x0700, animation_payload(3, 30, run));
    b.record(0x0005, {});
    return b;
}

namespace {

// Corners run in strip order, along y0 and then along y1. The first two carry the strip mark and
// the last two each complete a triangle. The texture coordinate packs u in the low half and v in
// the high half, each from 0 to 256.
std::vector<RigidVertex> body_square(std::int16_t x0, std::int16_t x1, std::int16_t y0, std::int16_t y1) {
    return {{.x = x0, .y = y0, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 0},
            {.x = x1, .y = y0, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 256},
            {.x = x0, .y = y1, .nz = 64, .colour = 0x80808080u, .uv = 256u << 16},
            {.x = x1, .y = y1, .nz = 64, .colour = 0x80808080u, .uv = 256u | 256u << 16}};
}

constexpr std::uint32_t BODY_SCALE_ONE = 0x45800000u;  // 4096: one position step is one model unit

}  // namespace

WbxBuilder body_scene(const BodyScene& scene) {
    WbxBuilder b;
    b.version(0x100).name(scene.name);
    // Taking the names as c_str() gives the braced list a single element type. The 13 entries fix
    // the ids used below, and limbs start right after them.
    for (const char* name : {"ROOT", scene.clip_name.c_str(), scene.model_name.c_str(), "OBJ_torso", "OBJ_t0 r hand", "OBJ_t0 l hand", "MDL_torso",
                             "MDL_hand", scene.material_name.c_str(), "TEX_skin", "CLT_skin", "MDL_shadow", "MAT_glass"})
        b.object(name);
    for (std::uint32_t i = 0; i < scene.limbs; ++i)
        b.object("OBJ_limb" + std::to_string(i)).object("MDL_limb" + std::to_string(i));
    // Each limb takes two ids, object then model: with 3 limbs, the last pair is 17 and 18 and the
    // first motion clip is 19.
    const std::uint32_t first_motion_clip = 13 + 2 * scene.limbs;
    // A clip beyond the given names falls back to its own index, so with two names the third clip
    // is "ANM_m02".
    for (std::uint32_t k = 0; k < scene.motion_clips; ++k)
        b.object(k < scene.motion_clip_names.size() ? scene.motion_clip_names[k] : fmt::format("ANM_m{:02}", k));
    const std::uint32_t v = b.current_version();
    for (std::uint32_t i = 0; i < scene.limbs; ++i) b.record(0x0100, object_payload(v, 13 + 2 * i, 3, 14 + 2 * i));
    b.record(0x0100, object_payload(v, 3, 0, 6, 11));
    b.record(0x0100, object_payload(v, 4, 3, 7));
    b.record(0x0100, object_payload(v, 5, 3, 0));
    b.record(0x0200, LeWriter{}.u32(8).u32(9).u32(f32_bits(1.0f)).u32(0x00100030u).take());
    b.record(0x0200, LeWriter{}.u32(12).u32(9).u32(f32_bits(0.5f)).u32(0).take());
    {
        LeWriter clump;
        // The member count must match the ids that follow. It is 16 bits wide, so it holds at most
        // 65532 limbs beside the three fixed members.
        clump.u32(2).u16(static_cast<std::uint16_t>(3 + scene.limbs)).u16(0).u32(3).u32(4).u32(5);
        for (std::uint32_t i = 0; i < scene.limbs; ++i) clump.u32(13 + 2 * i);
        b.record(0x0900, clump.take());
    }
    std::vector<std::uint32_t> entries(256, 0);
    entries[0] = 0x20u | 0x40u << 8 | 0x60u << 16 | 0x80u << 24;
    entries[1] = 0xC0u | 0xA0u << 8 | 0x80u << 16 | 0x80u << 24;
    b.record(0x0400, palette_payload(v, 10, entries));
    TextureLayout layout{.object = 9, .palette = 10, .alpha = 0x40, .width_log2 = 2, .height_log2 = 2};
    std::vector<std::uint8_t> checker(16);
    // The parity of column plus row: texel 5 is (1 + 1) % 2 = 0 and texel 6 is (2 + 1) % 2 = 1.
    // Only palette entries 0 and 1 are used.
    for (std::size_t i = 0; i < checker.size(); ++i) checker[i] = static_cast<std::uint8_t>((i % 4 + i / 4) % 2);
    layout.levels.push_back(checker);
    b.record(0x0300, texture_payload(v, layout));
    const std::int16_t s = scene.side;
    {
        LeWriter meshes;
        write_rigid_mesh(meshes, 0x0001, 0, 8, body_square(0, s, 0, s));
        // The second square shares the edge at x = side and ends at one and a half sides, 64 to 96
        // by default. Sides above 21845 would not fit the 16-bit position.
        write_rigid_mesh(meshes, 0x0001, 0, 12, body_square(s, static_cast<std::int16_t>(s + s / 2), 0, s));
        b.record_with_words(0x0800, 0, model_payload(6, BODY_SCALE_ONE, 0x0001, 2, meshes.take()));
    }
    {
        LeWriter mesh;
        // Integer division: 64 gives 16, but a side below 4 gives 0 and a square without area.
        const auto q = static_cast<std::int16_t>(s / 4);
        write_rigid_mesh(mesh, 0, 0, 8, body_square(0, q, 0, q));
        b.record_with_words(0x0800, 0, model_payload(7, BODY_SCALE_ONE, 0, 1, mesh.take()));
    }
    {
        LeWriter w;
        write_tetrahedron_shadow(w);
        b.record_with_words(0x0800, 0, model_payload(11, BODY_SCALE_ONE, 0x0008, 1, w.take()));
    }
    for (std::uint32_t i = 0; i < scene.limbs; ++i) {
        LeWriter mesh;
        const auto q = static_cast<std::int16_t>(s / 4);
        write_rigid_mesh(mesh, 0, 0, 8, body_square(0, q, 0, q));
        b.record_with_words(0x0800, 0, model_payload(14 + 2 * i, BODY_SCALE_ONE, 0, 1, mesh.take()));
    }
    AnimationBody walk;
    walk.track(3, keyed_vec3({{0, {0, 0, 0}}, {3, {30, 0, 0}}}), no_channel(), no_channel(), no_channel())
        .track(4, constant_vec3(10, 0, 0), no_channel(), no_channel(), no_channel());
    // Without a track, object 5 appears nowhere in this clip, though it remains a clump member.
    if (!scene.still_left_hand) walk.track(5, constant_vec3(-10, 0, 0), no_channel(), no_channel(), no_channel());
    for (std::uint32_t i = 0; i < scene.limbs; ++i) {
        const auto a = static_cast<float>(i % 5);
        walk.track(13 + 2 * i, keyed_vec3({{0, {a, 2, 0}}, {3, {2, a, 1}}}), keyed_vec3({{0, {0, 0, 0}}, {3, {0, 0, 40}}}),
                   no_channel(), no_channel());
    }
    walk.frame(2)
        .event(3, 5, 6);
    // The closing frame word decides looping: 0xFFFFFFFE loops, while end() writes 0xFFFFFFFF.
    // Exactly one of them closes the body.
    if (scene.loops) walk.frame(0xFFFFFFFEu);
    else walk.end();
    b.record(0x0700, animation_payload(1, 4, walk));
    for (std::uint32_t k = 0; k < scene.motion_clips; ++k) {
        AnimationBody motion;
        motion.track(3, constant_vec3(10.0f * static_cast<float>(k), 0, 0), no_channel(), no_channel(), no_channel())
            .frame(2)
            .event(3, 1, 100 + k);
        // Bit k of each mask belongs to clip k, so a loop mask of 5 loops clips 0 and 2. The shift
        // is defined only for k below 32, which limits the number of motion clips to 32.
        if ((scene.motion_loop_mask >> k & 1u) != 0) motion.frame(0xFFFFFFFEu);
        else motion.end();
        b.record(0x0700, animation_payload(first_motion_clip + k, (scene.motion_long_mask >> k & 1u) != 0 ? 100 : 8, motion));
    }
    // Extra records are added in the caller's order and must stay ahead of the empty 0x0005
    // record, where the frame section begins.
    for (const auto& [kind, payload] : scene.extra_records) b.record(kind, payload);
    b.record(0x0005, {});
    return b;
}

WbxBuilder weapon_scene() {
    WbxBuilder b;
    b.version(0x100).name("wpn");
    for (const char* name : {"ROOT", "MDL_wpnr", "MDL_wpnl", "MDL_wpn", "OBJ_wpn", "MAT_wpn", "MDL_wshadow"}) b.object(name);
    const std::uint32_t v = b.current_version();
    b.record(0x0100, object_payload(v, 4, 0, 3, 6));
    b.record(0x0200, LeWriter{}.u32(5).u32(0).u32(f32_bits(1.0f)).u32(0).take());
    // Three alike squares, one per model, though the single object record above refers only to
    // model 3; models 1 and 2 have no owner.
    for (std::uint32_t model = 1; model <= 3; ++model) {
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 5, body_square(0, 8, 0, 8));
        b.record_with_words(0x0800, 0, model_payload(model, BODY_SCALE_ONE, 0, 1, mesh.take()));
    }
    LeWriter w;
    write_tetrahedron_shadow(w);
    b.record_with_words(0x0800, 0, model_payload(6, BODY_SCALE_ONE, 0x0008, 1, w.take()));
    b.record(0x0005, {});
    return b;
}

}  // namespace ostwend::support
