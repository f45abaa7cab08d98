#pragma once

// Small helpers the field, dungeon, pond and background presenters share: model-id lists, collision shapes
// from hit meshes, field-build conversions, dungeon-room lighting, portal circles and single values read
// from a scene container.

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/core/invariant.hpp"
#include "data/native/native_matrix.hpp"
#include "draw/draw_types.hpp"
#include "world/collision/collision_types.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::data {
struct HitMesh;
struct SceneResource;
struct WbxRecord;
}  // namespace ostwend::data

namespace ostwend::desktop {
struct Scissor;
}  // namespace ostwend::desktop

namespace ostwend::world {

struct ClumpSwitch;

// Model lists.

/// Inserts the clump id of every switched pair, in switch and pair order.
void insert_switched_clump_ids(std::set<std::uint32_t>& ids, std::span<const ClumpSwitch> switches);

/// The model id of every listed object that has a drawable model, in order; the others are skipped.
std::vector<std::uint32_t> model_ids_of_objects(std::span<const std::uint32_t> objects,
                                                const data::SceneResource& scene);

/// Each id replaced by its object-pair entry when it has one, one step only.
std::vector<std::uint32_t> map_object_ids_once(std::span<const std::uint32_t> objects,
                                               const data::SceneResource& scene);

/// The drawable clumps under each named group in name order, concatenated; unknown names add nothing.
std::vector<std::uint32_t> objects_under_names(std::span<const std::string_view> names,
                                               const data::SceneResource& scene);

/// The ids, in order, that do not occur in `other`.
std::vector<std::uint64_t> remove_listed(std::span<const std::uint64_t> ids, std::span<const std::uint64_t> other);

// Collision shapes.

/// One shape per mesh, ids first_id, first_id + 1, ... in order.
std::vector<CollisionShape> shapes_from_hit_meshes(std::vector<data::HitMesh> meshes, std::uint32_t first_id);

/// One shape per instance over a copy of its mesh, carrying the instance's matrices, rotated flag and part
/// mask.
std::vector<CollisionShape> shapes_from_shape_instances(std::span<const ShapeInstance> instances,
                                                        std::uint32_t first_id);

/// Copies (sharing meshes and trees) of the shapes at the indices; an index past the list is fatal.
std::vector<CollisionShape> select_shapes(std::span<const CollisionShape> shapes,
                                          std::span<const std::uint64_t> indices);

// Field-build conversions.

/// Every complete three-byte group as a little-endian 24-bit value; a shorter tail is ignored.
std::vector<std::uint32_t> read_u24_list(std::span<const std::uint8_t> bytes);

struct PackedEntry {
    std::uint8_t first = 0;
    std::uint16_t value = 0;
    std::uint8_t last = 0;
    friend constexpr bool operator==(const PackedEntry&, const PackedEntry&) = default;
};

struct WideEntry {
    std::uint32_t zero = 0;
    std::uint32_t first = 0;
    std::uint16_t value = 0;
    std::uint8_t last = 0;
    friend constexpr bool operator==(const WideEntry&, const WideEntry&) = default;
};

struct PackedPair {
    std::uint8_t first = 0;
    std::uint16_t value = 0;
    friend constexpr bool operator==(const PackedPair&, const PackedPair&) = default;
};

struct WidePair {
    std::uint32_t zero = 0;
    std::uint32_t first = 0;
    std::uint16_t value = 0;
    friend constexpr bool operator==(const WidePair&, const WidePair&) = default;
};

std::vector<WideEntry> widen_packed_entries(std::span<const PackedEntry> entries);
std::vector<WidePair> widen_packed_entries(std::span<const PackedPair> entries);

/// Bits 0-7 and 8-15 the low bytes of the first two values truncated to integers, bits 16-31 the low half
/// of the third.
std::uint32_t pack_bytes_and_short(data::NativeFloat first, data::NativeFloat second, data::NativeFloat third);

/// Field types 0..11 pass; a higher one is Format "Lathrim field type {} is outside 0..12".
std::expected<void, data::AssetError> check_field_type(std::uint32_t field_type);

/// One owned copy of each id list, in order.
std::vector<std::vector<std::uint32_t>> copy_id_lists(std::span<const std::vector<std::uint32_t>> lists);

// Dungeon rooms.

struct RoomPaletteName {
    std::string texture;
    std::string palette;
};

struct RoomSettings {
    std::vector<RoomPaletteName> palettes;
    float fog_start = 0.0f;
    float fog_end = 0.0f;
    float fog_start_percent = 0.0f;
    float fog_end_percent = 0.0f;
    std::uint32_t fog_colour = 0;  // R | G << 8 | B << 16
    std::array<float, 3> ambient{};
};

/// The fog again as the room keeps it beside the rig, the colour written twice.
struct RoomFogCopy {
    float slope = 0.0f;
    float offset = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    std::array<std::uint8_t, 6> colours{};
    friend constexpr bool operator==(const RoomFogCopy&, const RoomFogCopy&) = default;
};

struct RoomLighting {
    LightRig rig;
    std::vector<draw::WordPair> palette_bindings;  // (texture object, palette object)
    RoomFogCopy fog;
    friend bool operator==(const RoomLighting&, const RoomLighting&) = default;
};

/// The room's rig without lights, its fog and palette bindings; the texture decoder's error, or NotFound
/// "Lathrim dungeon palette {name}" for a name that is empty, unknown or without decoded data.
std::expected<RoomLighting, data::AssetError> build_room_lighting(const data::SceneResource& room,
                                                                  const RoomSettings& settings);

// Portal circles.

/// One portal-effect record; its meaning belongs to the field scene's portal effect.
struct PortalEffectSlot {
    std::array<std::uint32_t, 16> words{};
    friend constexpr bool operator==(const PortalEffectSlot&, const PortalEffectSlot&) = default;
};

inline constexpr std::size_t PORTAL_EFFECT_SLOTS = 32;

struct PortalCircle {
    std::vector<PortalEffectSlot> slots = std::vector<PortalEffectSlot>(PORTAL_EFFECT_SLOTS);
    ClipCursor cursor;
    std::uint32_t state = 0;
    std::uint32_t high_value = 0;
    bool open = false;  // "ANM_xmagcir2" bound when set, else "ANM_xmagcir1"
    friend bool operator==(const PortalCircle&, const PortalCircle&) = default;
};

/// A circle with its clip bound at frame 0; NotFound with the clip name when the scene lacks it.
std::expected<PortalCircle, data::AssetError> new_portal_circle(const data::SceneResource& scene, bool open);

/// Applies a portal state and value; NotFound with the clip name when a rebind finds no clip (nothing changes).
std::expected<void, data::AssetError> apply_portal_state(PortalCircle& circle, const data::SceneResource& scene,
                                                         std::uint32_t state, std::uint32_t value);

// Single values from a scene container.

/// The little-endian value at the offset; Format "{label} read at 0x{offset} runs past the WBX data".
std::expected<std::uint16_t, data::AssetError> read_wbx_u16(std::span<const std::uint8_t> bytes,
                                                            std::string_view label, std::uint64_t offset);
std::expected<std::uint32_t, data::AssetError> read_wbx_u32(std::span<const std::uint8_t> bytes,
                                                            std::string_view label, std::uint64_t offset);

/// The first 0x0E00 record outside the frame section whose first payload word is the object index; none
/// when no record matches.
const data::WbxRecord* find_object_record(std::span<const data::WbxRecord> records,
                                          std::span<const std::uint8_t> bytes, std::uint32_t object);

/// The u16 at byte 22 of the named object's record; NotFound with the name, or Format "short Eff".
std::expected<std::uint16_t, data::AssetError> read_object_short(const data::SceneResource& scene,
                                                                 std::string_view name);

// Placement and drawing.

/// Identity rotated about z, y, x by the third, second and first angle, then the position added to row 3.
data::NativeMat4 vu_placement(const data::NativeVec4& position, const data::NativeVec3& angles);

/// (entry of the id, word) for each pair in order; an id missing from the table is fatal.
template <class Entry>
std::vector<std::pair<const Entry*, std::uint32_t>> resolve_pond_entries(
    std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
    const std::unordered_map<std::uint32_t, Entry>& table) {
    std::vector<std::pair<const Entry*, std::uint32_t>> out;
    out.reserve(pairs.size());
    for (const auto& [id, word] : pairs) {
        const auto it = table.find(id);
        if (it == table.end()) data::invariant_failure("no entry found for key");
        out.emplace_back(&it->second, word);
    }
    return out;
}

/// A textured quad descriptor: bits 0-7 the log2 of the texture width, bits 8-15 of its height, bits 32-63
/// the quad's depth as an f32.
inline constexpr std::uint64_t field_quad_descriptor(std::uint8_t width_log2, std::uint8_t height_log2,
                                                     float depth) {
    return std::uint64_t{width_log2} | (std::uint64_t{height_log2} << 8) |
           (std::uint64_t{std::bit_cast<std::uint32_t>(depth)} << 32);
}

/// The two quads of the field presentation: 256 x 128 at depth 3000 and 128 x 64 at depth 6000.
inline constexpr std::array<std::uint64_t, 2> FIELD_QUAD_DESCRIPTORS{field_quad_descriptor(8, 7, 3000.0f),
                                                                     field_quad_descriptor(7, 6, 6000.0f)};

/// One textured full-screen quad per descriptor, in order: colour (0x80, 0x80, 0x80, 0x48), scale 1, angle 0.
std::vector<draw::Prim> quad_items_from_descriptors(std::span<const std::uint64_t> descriptors,
                                                    const desktop::Scissor& scissor);

/// The field's light provider: the rig's lights for the placement, fixed-directional off. Keeps a copy of
/// the rig.
std::function<LightSet(const Matrix4&)> field_light_provider(const LightRig& rig);

}  // namespace ostwend::world
