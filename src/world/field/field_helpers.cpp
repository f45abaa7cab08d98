/*
 * Small building blocks for fields and rooms: id lists, collision shapes, little-endian reads from
 * record bytes, fog and palette set-up, placement matrices and draw items. Most work only on their
 * arguments and return new values. The portal circle is the exception: new_portal_circle makes it,
 * and apply_portal_state then changes it in place as states arrive. Bad data comes back as an
 * AssetError, while a caller's broken promise, such as a shape index out of range, goes to
 * invariant_failure.
 */
#include "world/field/field_helpers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "data/effect/eff_record.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/view/gs_draw_items.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite.hpp"
#include "world/collision/box_tree.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/scene_lights.hpp"
#include "world/town/town_lights.hpp"

namespace ostwend::world {

namespace {

constexpr std::string_view PORTAL_CLIP_OPEN = "ANM_xmagcir2";
constexpr std::string_view PORTAL_CLIP_CLOSED = "ANM_xmagcir1";
constexpr std::uint32_t PORTAL_STATE_AT_END = 4;
// Byte offset from the start of an object's record, not from the start of the member.
constexpr std::uint64_t FIELD_EFFECT_SHORT_AT = 22;

std::expected<std::uint64_t, data::AssetError> field_helper_portal_clip(const data::SceneResource& scene,
                                                                        bool open) {
    const std::string_view name = open ? PORTAL_CLIP_OPEN : PORTAL_CLIP_CLOSED;
    const auto it = scene.clip_by_name.find(std::string{name});
    if (it == scene.clip_by_name.end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
    return it->second;
}

// Gives the offset back when size bytes fit there. The offset is tested first so that the
// subtraction cannot wrap: with 10 bytes, offset 8 and size 4, only 2 bytes remain and the read is
// refused.
std::expected<std::uint64_t, data::AssetError> field_helper_wbx_range(std::span<const std::uint8_t> bytes,
                                                                      std::string_view label, std::uint64_t offset,
                                                                      std::uint64_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset)
        return std::unexpected(
            data::AssetError::format(fmt::format("{} read at 0x{:x} runs past the WBX data", label, offset)));
    return offset;
}

}  // namespace

// Adds the first word of each switch pair to what ids already holds; the set absorbs repeats.
void insert_switched_clump_ids(std::set<std::uint32_t>& ids, std::span<const ClumpSwitch> switches) {
    for (const ClumpSwitch& s : switches)
        for (const draw::WordPair& pair : s.words) ids.insert(pair[0]);
}

// Objects without a model link are dropped, so the result can be shorter than the input and its
// positions need not match the objects.
std::vector<std::uint32_t> model_ids_of_objects(std::span<const std::uint32_t> objects,
                                                const data::SceneResource& scene) {
    std::vector<std::uint32_t> out;
    for (const std::uint32_t object : objects) {
        const data::SceneObjectModel model = data::scene_object_model(scene, object);
        if (model.link != nullptr) out.push_back(model.id);
    }
    return out;
}

// Each id is looked up a single time and the result is not mapped again: with pairs 5 to 7 and 7
// to 9, object 5 becomes 7. Ids without a pair pass through, so length and order match the input.
std::vector<std::uint32_t> map_object_ids_once(std::span<const std::uint32_t> objects,
                                               const data::SceneResource& scene) {
    std::vector<std::uint32_t> out;
    out.reserve(objects.size());
    for (const std::uint32_t object : objects) {
        const auto it = scene.object_pairs.find(object);
        out.push_back(it == scene.object_pairs.end() ? object : it->second);
    }
    return out;
}

// Groups follow the order of names. An object found under two names appears twice, because repeats
// are kept.
std::vector<std::uint32_t> objects_under_names(std::span<const std::string_view> names,
                                               const data::SceneResource& scene) {
    std::vector<std::uint32_t> ids;
    for (const std::string_view name : names) {
        const std::vector<std::uint32_t> group = objects_under_name(scene, name);
        ids.insert(ids.end(), group.begin(), group.end());
    }
    return ids;
}

// Keeps the order and the repeats of ids. Each id scans the whole of other, so the cost grows with
// the product of both lengths.
std::vector<std::uint64_t> remove_listed(std::span<const std::uint64_t> ids, std::span<const std::uint64_t> other) {
    std::vector<std::uint64_t> out;
    for (const std::uint64_t id : ids)
        if (std::find(other.begin(), other.end(), id) == other.end()) out.push_back(id);
    return out;
}

// Takes the meshes by value so that they can be moved into the shapes. Ids run on from first_id:
// three meshes from 10 give 10, 11 and 12.
std::vector<CollisionShape> shapes_from_hit_meshes(std::vector<data::HitMesh> meshes, std::uint32_t first_id) {
    std::vector<CollisionShape> out;
    out.reserve(meshes.size());
    std::uint32_t id = first_id;
    for (data::HitMesh& mesh : meshes) out.push_back(new_collision_mesh(id++, std::move(mesh)));
    return out;
}

// Like shapes_from_hit_meshes, but each instance brings its own placement and part mask. The
// matrices are copied into the shape, so they need not outlive the call.
std::vector<CollisionShape> shapes_from_shape_instances(std::span<const ShapeInstance> instances,
                                                        std::uint32_t first_id) {
    std::vector<CollisionShape> out;
    out.reserve(instances.size());
    std::uint32_t id = first_id;
    for (const ShapeInstance& instance : instances) {
        if (instance.mesh == nullptr || instance.to_world == nullptr || instance.to_local == nullptr)
            data::invariant_failure("shape instance without its mesh or matrices");
        CollisionShape shape = new_collision_mesh(id++, *instance.mesh);
        shape.to_world = *instance.to_world;
        shape.to_local = *instance.to_local;
        shape.rotated = instance.rotated ? 1u : 0u;
        shape.part_mask = instance.part_mask;
        out.push_back(std::move(shape));
    }
    return out;
}

// Copies shapes in the order of indices; an index listed twice gives two separate copies.
std::vector<CollisionShape> select_shapes(std::span<const CollisionShape> shapes,
                                          std::span<const std::uint64_t> indices) {
    std::vector<CollisionShape> out;
    out.reserve(indices.size());
    for (const std::uint64_t i : indices) {
        if (i >= shapes.size()) data::invariant_failure("collision shape index past the shape list");
        out.push_back(shapes[i]);
    }
    return out;
}

std::vector<std::uint32_t> read_u24_list(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> out;
    out.reserve(bytes.size() / 3);
    // Three bytes per value, lowest first: 01 02 03 gives 0x030201. The bound stops before an
    // incomplete group, so 7 bytes give two values and the last byte is ignored.
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3)
        out.push_back(std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 | std::uint32_t{bytes[i + 2]} << 16);
    return out;
}

std::vector<WideEntry> widen_packed_entries(std::span<const PackedEntry> entries) {
    std::vector<WideEntry> out;
    out.reserve(entries.size());
    // Braced initialisation rejects narrowing, so a wide field made smaller than its packed source
    // would not compile.
    for (const PackedEntry& e : entries) out.push_back({.first = e.first, .value = e.value, .last = e.last});
    return out;
}

std::vector<WidePair> widen_packed_entries(std::span<const PackedPair> entries) {
    std::vector<WidePair> out;
    out.reserve(entries.size());
    for (const PackedPair& e : entries) out.push_back({.first = e.first, .value = e.value});
    return out;
}

std::expected<void, data::AssetError> check_field_type(std::uint32_t field_type) {
    if (field_type > 11)
        return std::unexpected(data::AssetError::format(fmt::format("Lathrim field type {} is outside 0..12", field_type)));
    return {};
}

// Packs three floats, converted to integers, into one word: first in bits 0 to 7, second in 8 to
// 15, third in 16 to 31. 1, 2 and 3 give 0x00030201. The masks keep a negative or large value from
// spilling into its neighbours; 300 in the first place leaves 0x2C.
std::uint32_t pack_bytes_and_short(data::NativeFloat first, data::NativeFloat second, data::NativeFloat third) {
    const auto a = static_cast<std::uint32_t>(data::native_f32_to_i32(first));
    const auto b = static_cast<std::uint32_t>(data::native_f32_to_i32(second));
    const auto c = static_cast<std::uint32_t>(data::native_f32_to_i32(third));
    return (a & 0xFFu) | (b & 0xFFu) << 8 | (c & 0xFFFFu) << 16;
}

std::vector<std::vector<std::uint32_t>> copy_id_lists(std::span<const std::vector<std::uint32_t>> lists) {
    return {lists.begin(), lists.end()};
}

// Decodes the room's textures, resolves the palette pairs by name, then derives the fog line from
// the settings. The first failure ends the call, so no partly filled lighting is returned.
std::expected<RoomLighting, data::AssetError> build_room_lighting(const data::SceneResource& room,
                                                                  const RoomSettings& settings) {
    auto textures = data::decode_texture_set(room.index);
    if (!textures) return std::unexpected(textures.error());
    const auto decoded = [&](std::uint32_t object) {
        return std::any_of(textures->textures.begin(), textures->textures.end(),
                           [&](const data::TextureRecord& t) { return t.object == object; }) ||
               textures->palettes.contains(object);
    };
    // An object that exists but was decoded neither as a texture nor as a palette gives the same
    // NotFound as an unknown name.
    const auto resolve = [&](std::string_view name) -> std::expected<std::uint32_t, data::AssetError> {
        const auto object = scene_object_index(room, name);
        if (!object || !decoded(*object))
            return std::unexpected(data::AssetError::not_found(fmt::format("Lathrim dungeon palette {}", name)));
        return *object;
    };

    RoomLighting out;
    for (const RoomPaletteName& pair : settings.palettes) {
        const auto texture = resolve(pair.texture);
        if (!texture) return std::unexpected(texture.error());
        const auto palette = resolve(pair.palette);
        if (!palette) return std::unexpected(palette.error());
        out.palette_bindings.push_back({*texture, *palette});
    }

    // Host single precision; 2.55f is the single nearest 2.55.
    const float d0 = (100.0f - settings.fog_start_percent) * 2.55f;
    const float d1 = (100.0f - settings.fog_end_percent) * 2.55f;
    const float span = settings.fog_end - settings.fog_start;
    const float slope = (d1 - d0) / span;
    // Fog is the line slope * distance + offset through (fog_start, d0) and (fog_end, d1). With
    // percentages 0 and 100 and distances 10 and 110, d0 is about 255, d1 is 0, the slope about
    // -2.55 and the offset about 280.5, which gives 255 at 10 and 0 at 110.
    const float offset = d0 - settings.fog_start * (d1 - d0) / span;
    // Red-green-blue order is not assumed here: the bytes are taken lowest first and the top one
    // is dropped, so 0x00332211 gives 0x11, 0x22, 0x33.
    const std::array<std::uint8_t, 3> colour{static_cast<std::uint8_t>(settings.fog_colour),
                                             static_cast<std::uint8_t>(settings.fog_colour >> 8),
                                             static_cast<std::uint8_t>(settings.fog_colour >> 16)};
    out.rig.gs_fog = GsFog{.slope = slope, .offset = offset, .min = d1, .max = d0, .colour = colour};
    out.rig.ambient = settings.ambient;
    // The same line and limits as gs_fog, with the three colour bytes repeated to fill six places;
    // a change to one copy must be made in the other.
    out.fog = {.slope = slope,
               .offset = offset,
               .min = d1,
               .max = d0,
               .colours = {colour[0], colour[1], colour[2], colour[0], colour[1], colour[2]}};
    return out;
}

// Frames count in 256ths, so a step of 256 is one whole frame. The state and high value keep the
// defaults of PortalCircle until apply_portal_state sets them.
std::expected<PortalCircle, data::AssetError> new_portal_circle(const data::SceneResource& scene, bool open) {
    const auto clip = field_helper_portal_clip(scene, open);
    if (!clip) return std::unexpected(clip.error());
    PortalCircle circle;
    circle.cursor = ClipCursor{.clip = *clip, .frame = 0, .sample_frame = 0, .step = 256};
    circle.open = open;
    return circle;
}

// Brings the circle to a state in two steps: first the clip, if the state crosses between closed
// (0 and 1) and open (2 and up), then the state and its value. Going from 2 to 3 therefore leaves
// the running clip alone.
std::expected<void, data::AssetError> apply_portal_state(PortalCircle& circle, const data::SceneResource& scene,
                                                         std::uint32_t state, std::uint32_t value) {
    const bool want_open = state > 1;
    if (want_open != circle.open) {
        // Looked up before anything is written, so a missing clip leaves the circle as it was.
        const auto clip = field_helper_portal_clip(scene, want_open);
        if (!clip) return std::unexpected(clip.error());
        circle.cursor = ClipCursor{.clip = *clip, .frame = 0, .sample_frame = 0, .step = 256};
        circle.open = want_open;
    }
    if (state != circle.state) {
        circle.state = state;
        // A new state takes its value even when it is lower, while a repeated state can only raise
        // it: 10 then 7 in one state stays 10, but 7 with a new state gives 7.
        circle.high_value = value;
        // This state shows the open clip already finished. It has to follow the clip change above,
        // or the last frame would be measured on the old clip. A clip of 30 frames puts both
        // cursor fields at 29 * 256 = 7424; an empty clip or an index past the list gives 0.
        if (state == PORTAL_STATE_AT_END) {
            std::uint32_t last = 0;
            if (circle.cursor.clip < scene.clips.size()) {
                const std::uint32_t frames = scene.clips[circle.cursor.clip].frame_count;
                last = frames == 0 ? 0 : frames - 1;
            }
            circle.cursor.frame = last * 256u;
            circle.cursor.sample_frame = last * 256u;
        }
    } else {
        circle.high_value = std::max(circle.high_value, value);
    }
    return {};
}

std::expected<std::uint16_t, data::AssetError> read_wbx_u16(std::span<const std::uint8_t> bytes,
                                                            std::string_view label, std::uint64_t offset) {
    const auto at = field_helper_wbx_range(bytes, label, offset, 2);
    if (!at) return std::unexpected(at.error());
    // Lowest byte first: 34 12 reads as 0x1234.
    return static_cast<std::uint16_t>(bytes[*at] | bytes[*at + 1] << 8);
}

std::expected<std::uint32_t, data::AssetError> read_wbx_u32(std::span<const std::uint8_t> bytes,
                                                            std::string_view label, std::uint64_t offset) {
    const auto at = field_helper_wbx_range(bytes, label, offset, 4);
    if (!at) return std::unexpected(at.error());
    // The bytes are widened to unsigned before shifting; as plain int, a top byte of 0x80 or more
    // would reach the sign bit.
    return std::uint32_t{bytes[*at]} | std::uint32_t{bytes[*at + 1]} << 8 | std::uint32_t{bytes[*at + 2]} << 16 |
           std::uint32_t{bytes[*at + 3]} << 24;
}

// Turns a failed lookup into a null pointer and drops its error, so callers must test the result
// and supply their own message.
const data::WbxRecord* find_object_record(std::span<const data::WbxRecord> records,
                                          std::span<const std::uint8_t> bytes, std::uint32_t object) {
    const auto record = data::find_eff_frame(records, bytes, object);
    return record ? *record : nullptr;
}

// Goes from name to object index, from there to the object's record, and reads the 16-bit value
// inside it. An unknown name and an object without a record both give NotFound with the name.
std::expected<std::uint16_t, data::AssetError> read_object_short(const data::SceneResource& scene,
                                                                 std::string_view name) {
    const auto object = scene_object_index(scene, name);
    if (!object) return std::unexpected(data::AssetError::not_found(std::string{name}));
    const data::WbxSection section = data::parse_record_section(scene.index);
    const std::span<const std::uint8_t> bytes = scene.index.member();
    const data::WbxRecord* record = find_object_record(section.records, bytes, *object);
    if (record == nullptr) return std::unexpected(data::AssetError::not_found(std::string{name}));
    // Record starts count from the beginning of the member, so a record at 100 is read at bytes
    // 122 and 123.
    const auto value = read_wbx_u16(bytes, name, record->start + FIELD_EFFECT_SHORT_AT);
    if (!value) return std::unexpected(data::AssetError::format("short Eff"));
    return *value;
}

// Applies the turns in the fixed order axis 2, 1, 0; turns about different axes do not commute, so
// reordering them changes the result.
data::NativeMat4 vu_placement(const data::NativeVec4& position, const data::NativeVec3& angles) {
    data::NativeMat4 m = data::native_identity_matrix();
    m = data::vu_rotate_matrix(m, 2, angles[2]);
    m = data::vu_rotate_matrix(m, 1, angles[1]);
    m = data::vu_rotate_matrix(m, 0, angles[0]);
    // Added after the turns so that the position itself is not rotated. The fourth component of
    // position is not used.
    for (std::size_t i = 0; i < 3; ++i) m[3][i] = data::native_plus(m[3][i], position[i]);
    return m;
}

// Each descriptor holds the u code in bits 0 to 7, the v code in bits 8 to 15 and the raw float
// bits of the depth in bits 32 to 63; bits 16 to 31 are ignored. 0x3F80000000000201 gives depth
// 1.0, u code 1 and v code 2. Items keep the descriptor order.
std::vector<draw::Prim> quad_items_from_descriptors(std::span<const std::uint64_t> descriptors,
                                                    const desktop::Scissor& scissor) {
    std::vector<draw::Prim> items;
    items.reserve(descriptors.size());
    for (const std::uint64_t descriptor : descriptors) {
        // Kind 5 at the given depth, unscaled and unturned, grey at alpha 0x48, the whole texture.
        const data::FieldImage image{.kind = 5,
                                     .z = data::NativeFloat{static_cast<std::uint32_t>(descriptor >> 32)},
                                     .scale = data::NATIVE_ONE,
                                     .angle = data::NATIVE_ZERO,
                                     .colour = {0x80, 0x80, 0x80, 0x48},
                                     .frame = 0,
                                     .textured = 1,
                                     .u_code = static_cast<std::uint8_t>(descriptor),
                                     .v_code = static_cast<std::uint8_t>(descriptor >> 8)};
        items.push_back(desktop::image_quad_prim(image, scissor));
    }
    return items;
}

std::function<LightSet(const Matrix4&)> field_light_provider(const LightRig& rig) {
    // Captures the rig by value, so the returned function can outlive the caller's rig and does
    // not see later changes to it.
    return [rig](const Matrix4& placement) { return gather_scene_lights(rig, placement, 0); };
}

}  // namespace ostwend::world
