#pragma once

// Which enemies and risky chests in front of the player can be targeted, nearest first, and the labels of
// enemies and breakable objects with the heading toward an enemy and the camera order of labels.

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::client {

struct FieldScene;
struct FieldEnemy;
struct FieldObject;

inline constexpr std::uint8_t TARGET_ENEMY = 1;
inline constexpr std::uint8_t TARGET_OBJECT = 2;
inline constexpr std::size_t ENEMY_NAME_ROWS = 307;

/// One candidate; the name borrows from the field's tables or the catalogue.
struct TargetEntry {
    data::NativeFloat distance;  // planar, from the player
    std::string_view name;
    std::uint8_t target_kind = TARGET_ENEMY;
    std::uint64_t id = 0;
    friend bool operator==(const TargetEntry&, const TargetEntry&) = default;
};

struct TargetingContext {
    data::NativeFloat reach;
    std::uint32_t class_mask = 0;
    data::ViewFrame view;  // its space's kind is the area mode: plain, or the field ring
    data::NativeVec4 player{};
};

/// The enemy as a candidate: alive and idle, of a targetable class, within 3000 and the reach plus its model's
/// extent, inside the view arc and with a display name.
std::optional<TargetEntry> enemy_target_entry(const FieldScene& scene, const TargetingContext& context,
                                              const FieldEnemy& enemy);
/// A closed risky chest within 3000 and the view arc that has a label.
std::optional<TargetEntry> object_target_entry(const FieldScene& scene, const data::Catalog& catalog,
                                               const TargetingContext& context, const FieldObject& object);

/// Fills `out` with the candidates nearest first, equal distances in list order; allocates nothing once warm.
void collect_enemy_targets(const FieldScene& scene, const TargetingContext& context, std::vector<TargetEntry>& out);
void collect_object_targets(const FieldScene& scene, const data::Catalog& catalog, const TargetingContext& context,
                            std::vector<TargetEntry>& out);

struct EnemyLabel {
    std::string_view name;
    std::array<std::uint8_t, 8> info{};
    data::NativeVec4 position{};  // the enemy's x, y, z and its entry's w word
    std::int32_t vitality = 0;
    std::uint32_t vitality_word = 0;
    std::uint8_t has_element = 0;
    std::uint8_t element = 0;  // 0..5
    friend bool operator==(const EnemyLabel&, const EnemyLabel&) = default;
};

inline constexpr std::uint8_t OBJECT_LABEL_PLAIN = 0;
inline constexpr std::uint8_t OBJECT_LABEL_CHEST = 1;
inline constexpr std::uint8_t OBJECT_LABEL_NONE = 2;

struct ObjectLabel {
    data::NativeVec4 position{};
    std::string_view name;
    data::NativeFloat height;
    std::array<std::uint8_t, 16> extra{};  // a chest's owner identity
    std::uint8_t extra_byte = 0;
    std::uint8_t label_kind = OBJECT_LABEL_NONE;
    friend bool operator==(const ObjectLabel&, const ObjectLabel&) = default;
};

/// The label of a living enemy whose row has a display name; its element from the entry, else from the row.
std::optional<EnemyLabel> enemy_label(const FieldScene& scene, std::uint64_t id);
/// A food pickup's item name, a closed chest's or a room prop's name; kind OBJECT_LABEL_NONE otherwise.
ObjectLabel breakable_object_label(const FieldScene& scene, const data::Catalog& catalog, std::uint64_t id);
/// The heading in radians from the point toward a living, idle enemy that has a label.
std::optional<data::NativeFloat> enemy_heading(const FieldScene& scene, std::uint64_t id, std::uint32_t area_mode,
                                               const data::NativeVec4& point);

/// A chest's name when it belongs to a known player: the name is an argument, never a format.
std::string player_chest_name(std::string_view player_name);

/// A label as the camera order sees it.
struct CameraLabel {
    data::NativeVec4 position{};
    std::array<std::uint8_t, 16> id{};
};

/// Nearer to the camera first (native distances in the f32 total order); ties by the ids as two big-endian
/// 64-bit numbers.
std::strong_ordering compare_by_camera_distance(const data::CoordinateSpace& camera_space,
                                                const data::NativeVec4& camera, const CameraLabel& a,
                                                const CameraLabel& b);

}  // namespace ostwend::client
