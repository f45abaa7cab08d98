/*
 * Makes the scenes that spell effects draw from, in two forms: scene structures filled in directly
 * or through the animation parsers, and the bytes of a whole effect container. Both forms share
 * the name lists of the wave, burst, falling and ring families, merged without duplicates. An
 * object's id is its position in the object list, so the order in which names are added fixes the
 * ids that models, clumps and tracks refer to. Options can leave out single pieces, to exercise
 * what a loader does without them.
 */
#include "support/spell_scene.hpp"

#include "data/scene/animation.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"
#include "support/animation_builder.hpp"
#include "support/wbx_builder.hpp"

#include <algorithm>
#include <stdexcept>

namespace ostwend::support {

namespace {

bool spell_scene_listed(const std::vector<std::string>& list, const std::string& name) {
    return std::ranges::find(list, name) != list.end();
}

// The first name has no suffix: a count of 3 for "CLT_x030" gives "CLT_x030", "CLT_x030c1" and
// "CLT_x030c2". A count of 0 gives an empty list.
std::vector<std::string> spell_scene_suffixed(const std::string& group, std::uint32_t count) {
    std::vector<std::string> out;
    for (std::uint32_t m = 0; m < count; ++m) out.push_back(m == 0 ? group : group + "c" + std::to_string(m));
    return out;
}

// Skips names already present, keeping the first position. The falling and ring lists share
// "CMP_x037" and the "CLT_x037" names, which would otherwise become two objects with one name.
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

// The two counts set how many equal patterns each sprite gets, so a caller can choose a sprite
// with too few or none.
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

// Fills the index, clumps and models directly, without any container bytes. The options remove
// different things: a name in missing is absent from the index, one in no_record has its objects
// but no clump record, and one in empty has a clump record that lists no objects.
data::SceneResource spell_scene(const SpellSceneOptions& options) {
    data::SceneResource scene;
    scene.member_name = "spell";
    if (options.sprites) scene.index = effect_scene_index(*options.sprites);
    std::vector<std::string> names = wave_scene_names();
    spell_scene_append(names, burst_scene_names());
    spell_scene_append(names, falling_scene_names());
    spell_scene_append(names, ring_scene_names());
    std::vector<std::string> clumps;
    // All the family names go in before any clump's objects, so that adding objects in the next
    // loop moves no name.
    for (const std::string& n : names)
        if (!spell_scene_listed(options.missing, n)) {
            scene.index.objects.push_back({.name = n});
            if (n.starts_with("CMP_")) clumps.push_back(n);
        }
    for (const std::string& clump : clumps) {
        // The position is looked up rather than counted, because the index may already hold the
        // sprite objects and missing names leave no gap.
        const auto name_index = static_cast<std::uint32_t>(
            std::ranges::find(scene.index.objects, clump, &data::WbxObjectEntry::name) - scene.index.objects.begin());
        std::vector<std::uint32_t> objects;
        const std::uint32_t count = spell_scene_listed(options.empty, clump) ? 0 : options.objects_per_clump;
        for (std::uint32_t k = 0; k < count; ++k) {
            // Taken before the push, so it is the index the new object is about to get.
            const auto id = static_cast<std::uint32_t>(scene.index.objects.size());
            // The name drops the "CMP_" prefix: the second object of "CMP_x101a" is "OBJ_x101a_1".
            scene.index.objects.push_back({.name = "OBJ_" + clump.substr(4) + "_" + std::to_string(k)});
            scene.metadata.models[id] = SPELL_SCENE_MODEL_BASE + id;
            // The same key, base plus object id, joins the object's metadata entry to its model
            // link; the two must stay equal for the model to be found.
            data::ModelLink& link = scene.model_links[SPELL_SCENE_MODEL_BASE + id];
            link.materials.resize(1);
            link.flags = options.model_flags;
            // Only the clump's first object gets the extra bit, so the others still carry just the
            // caller's flags.
            if (k == 0 && spell_scene_listed(options.undrawable, clump)) link.flags |= 0x0008u;
            objects.push_back(id);
        }
        if (!spell_scene_listed(options.no_record, clump)) scene.metadata.clumps.emplace_back(name_index, objects);
    }
    return scene;
}

// Encodes an animation from the options and passes it through the real index, metadata and
// animation parsers, so the clip is what a loaded file would give. Models and shadows are then
// added by hand. A parser error is thrown with its text.
data::SceneResource spell_clip_scene(const SpellClipScene& options) {
    AnimationBody body;
    for (const SpellClipObject& o : options.objects)
        body.track(o.object, constant_vec3(o.x, 0, 0), no_channel(), no_channel(), constant_scalar(o.opacity));
    // The key's value goes in as the bit pattern of a float, and the block must be added before
    // the body is ended.
    if (options.keyed) body.sub(0x1901, {2, 1, options.keyed->first, f32_bits(options.keyed->second)});
    body.end();
    data::SceneResource scene;
    scene.member_name = options.member;
    auto index = data::parse_wbx_index(animation_scene(body, options.frames).shared());
    if (!index) throw std::runtime_error(index.error().text());
    scene.index = std::move(*index);
    // The metadata is parsed from the index in its final place in scene, after the move, and the
    // clip below needs both.
    auto metadata = data::parse_scene_metadata(scene.index);
    if (!metadata) throw std::runtime_error(metadata.error().text());
    scene.metadata = std::move(*metadata);
    auto clip = data::decode_animation_record(scene.index, scene.metadata, scene.metadata.animation_refs.at(0).record_start);
    if (!clip) throw std::runtime_error(clip.error().text());
    scene.clips.push_back(std::move(*clip));
    for (const SpellClipObject& o : options.objects) {
        // An object that is not drawable keeps its animation track but has no model, and its
        // shadow is decided separately.
        if (o.drawable) {
            scene.metadata.models[o.object] = SPELL_CLIP_MODEL_BASE + o.object;
            data::ModelLink& link = scene.model_links[SPELL_CLIP_MODEL_BASE + o.object];
            link.materials.resize(1);
            link.flags = o.flags;
        }
        if (o.shadow) {
            // Shadow ids are the object id plus 50, so object 3 has shadow 53, and the shadow
            // model must be stored under the same number. The scale bits 0x3F800000 are 1.0.
            scene.metadata.shadows[o.object] = 50 + o.object;
            scene.shadow_models[50 + o.object] = {.scale = data::NativeFloat{0x3F800000u}, .volume = data::ShadowVolume{}};
        }
    }
    scene.id_groups = options.skin_groups;
    return scene;
}

// Builds a container with every family's names, in which each clump lists the same textured
// squares. At least one square is made, even when squares is 0.
std::vector<std::uint8_t> spell_effect_member(std::int16_t side, std::uint32_t squares) {
    constexpr std::uint32_t v = 0x100;
    WbxBuilder b;
    b.version(v).name("spells");
    // The records below refer to these objects by number, so their order must not change: the
    // texture is 0, the two palettes 1 and 2, the sprites 3 to 5, the material 6, the square's
    // object 7 and model 8, and the animation 9.
    b.object("TEX_particle00").object("CLT_particle00").object("CLT_particle01");
    b.object("EFF_x701").object("EFF_x702").object("EFF_x402");
    b.object("MAT_square").object("OBJ_square").object("MDL_square").object("ANM_view");
    std::vector<std::string> names = wave_scene_names();
    spell_scene_append(names, burst_scene_names());
    spell_scene_append(names, falling_scene_names());
    spell_scene_append(names, ring_scene_names());
    std::vector<std::pair<std::uint32_t, std::string>> clumps;
    std::vector<std::uint32_t> palettes;
    for (const std::string& n : names) {
        // The count is read before the name is added, which makes it the id of that name. Clump
        // and palette records can only be written later with these ids.
        if (n.starts_with("CMP_")) clumps.emplace_back(b.object_count(), n);
        if (n.starts_with("CLT_")) palettes.push_back(b.object_count());
        b.object(n);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> square_objects{{SPELL_MEMBER_SQUARE, SPELL_MEMBER_SQUARE_MODEL}};
    for (std::uint32_t k = 1; k < squares; ++k) {
        // Extra squares come after the family names, each as an object directly followed by its
        // model, hence id and id + 1.
        const std::uint32_t id = b.object_count();
        b.object("OBJ_square" + std::to_string(k)).object("MDL_square" + std::to_string(k));
        square_objects.emplace_back(id, id + 1);
    }

    // The sheet: four quadrants of red, green, blue and white.
    const std::uint32_t colours[] = {0xE02010u, 0x20D040u, 0x3040F0u, 0xF0E0E0u};
    std::vector<std::uint32_t> entries(256, 0);
    // The shift binds tighter than the OR, so the top byte becomes 0x80 and the colour stays below
    // it: 0xE02010 turns into 0x80E02010. Entries past the fourth stay 0.
    for (std::size_t i = 0; i < 4; ++i) entries[i] = colours[i] | 0x80u << 24;
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, 1, entries));
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, 2, entries));
    // The families' replacement palettes: the quadrants in reverse order.
    std::vector<std::uint32_t> swapped(256, 0);
    for (std::size_t i = 0; i < 4; ++i) swapped[i] = colours[3 - i] | 0x80u << 24;
    for (const std::uint32_t id : palettes) b.record(data::WBX_KIND_PALETTE, palette_payload(v, id, swapped));
    constexpr std::size_t sheet_side = 16;
    std::vector<std::uint8_t> indices(sheet_side * sheet_side);
    // The right half adds 1 and the lower rows add 2, so pixel (9, 3) has index 1 and pixel (9, 9)
    // has index 3.
    for (std::size_t y = 0; y < sheet_side; ++y)
        for (std::size_t x = 0; x < sheet_side; ++x)
            indices[y * sheet_side + x] = static_cast<std::uint8_t>((x >= 8 ? 1 : 0) + (y >= 8 ? 2 : 0));
    // Both log2 sizes must match sheet_side: 2 to the power of 4 is 16.
    TextureLayout sheet{.object = 0, .palette = 1, .alpha = 0x40, .width_log2 = 4, .height_log2 = 4};
    sheet.levels.push_back(std::move(indices));
    b.record(data::WBX_KIND_TEXTURE, texture_payload(v, sheet));

    const auto sprite = [](const char* name, std::size_t count) {
        EffSceneSprite s{.name = name};
        s.patterns.assign(count, data::EffPattern{0, 0, 4096});
        return s;
    };
    b.record(data::WBX_KIND_0E00, eff_object_payload(sprite("EFF_x701", 11), 3));
    b.record(data::WBX_KIND_0E00, eff_object_payload(sprite("EFF_x702", 8), 4));
    b.record(data::WBX_KIND_0E00, eff_object_payload(EffSceneSprite{.name = "EFF_x402"}, 5));

    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(6).u32(0).u32(0x3F800000u).u32(0).take());
    for (std::size_t k = 0; k < square_objects.size(); ++k) {
        const auto [object, model] = square_objects[k];
        b.record(data::WBX_KIND_OBJECT, object_payload(v, object, 0, model, 0));
        // Squares lie side by side along x, the first centred on the origin. With side 64 the
        // first spans -32 to 32 and the second 32 to 96. The results must fit 16 bits, which
        // limits side times the number of squares.
        const auto lo = static_cast<std::int16_t>(-side / 2 + static_cast<int>(k) * side);
        const auto hi = static_cast<std::int16_t>(lo + side);
        const auto bottom = static_cast<std::int16_t>(-side / 2), top = static_cast<std::int16_t>(side / 2);
        // Corners are in strip order, two at the bottom and then two at the top, with strip set on
        // the first two. The low half of uv grows along x and the high half along y, so the whole
        // sheet covers the square.
        const std::vector<RigidVertex> vertices{
            {.x = lo, .y = bottom, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 0},
            {.x = hi, .y = bottom, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 256},
            {.x = lo, .y = top, .nz = 64, .colour = 0x80808080u, .uv = 256u << 16},
            {.x = hi, .y = top, .nz = 64, .colour = 0x80808080u, .uv = 256u | 256u << 16},
        };
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, 0, 6, vertices);
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(model, 0x45800000u, 0, 1, mesh.take()));
    }
    for (const auto& [id, name] : clumps) {
        LeWriter c;
        // A clump record is its own id, the number of objects as 16 bits, a zero half-word, then
        // the object ids. The count has to match the ids that follow.
        c.u32(id).u16(static_cast<std::uint16_t>(square_objects.size())).u16(0);
        for (const auto& square : square_objects) c.u32(square.first);
        b.record(data::WBX_KIND_CLUMP, c.take());
    }
    AnimationBody body;
    // Every square gets a track that holds it at the origin with opacity 1, so the animation
    // leaves the squares' layout as the vertices give it.
    for (const auto& square : square_objects)
        body.track(square.first, constant_vec3(0, 0, 0), no_channel(), no_channel(), constant_scalar(1.0f));
    body.end();
    b.record(data::WBX_KIND_ANIMATION, animation_payload(9, 2, body));
    return b.build();
}

// Returns the position of the first object with that name, which is its id, and throws for an
// unknown name so that a misspelt one fails at once.
std::uint32_t spell_scene_index(const data::SceneResource& scene, const std::string& name) {
    const auto it = std::ranges::find(scene.index.objects, name, &data::WbxObjectEntry::name);
    if (it == scene.index.objects.end()) throw std::runtime_error("no " + name + " in the spell scene");
    return static_cast<std::uint32_t>(it - scene.index.objects.begin());
}

}  // namespace ostwend::support
