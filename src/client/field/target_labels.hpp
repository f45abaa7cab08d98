#pragma once

// Which enemies and risky chests in front of the player can be targeted, nearest first, and the labels of
// enemies and breakable objects with the heading toward an enemy and the camera order of labels.

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"
#include "data/view/screen_projection.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::fieldui {
struct FieldUi;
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

inline constexpr std::string_view DEAD_BLACK_BLEND = "Lathrim dead state always has a nonzero black blend";

/// The blend a character's body is drawn with by its state: down (4) 60 % over 0xC0C060, 0 and 1 its own tint's
/// blend when on, any other state 60 % over black; none for a character without a state record. The blend word is
/// the alpha byte, then the three colour bytes.
std::optional<std::uint32_t> dead_state_blend(const FieldScene& scene, std::uint32_t character);

/// Where an enemy's label stands: its anchor point and label height.
struct LabelAnchorSource {
    std::uint64_t id = 0;
    data::NativeVec4 position{};
    data::NativeFloat height;
};

/// What the target label is placed with: the frame's screen transform and view space, the field UI (its names and
/// its world-label mode), the enemies' anchors, the enemy the caller marks and the display flags.
struct TargetLabelView {
    data::ScreenTransform screen{};
    data::CoordinateSpace space{};  // the field ring round the camera, or plain
    const fieldui::FieldUi* ui = nullptr;
    bool world_labels = false;
    std::span<const LabelAnchorSource> enemy_anchors;
    std::optional<std::uint64_t> marked;
    std::array<std::uint8_t, 2> display_flags{};
};

struct FieldTargetLabel {
    std::int32_t kind = -1;
    std::string text;
    std::array<std::uint8_t, 8> info{};  // an enemy's
    std::int32_t vitality = 0;
    std::uint32_t vitality_word = 0;
    data::LabelAnchor anchor;
    std::uint8_t has_element = 0;
    std::uint8_t element = 0;
    std::uint8_t marked = 0;
    std::uint8_t not_enemy = 0;
    std::array<std::uint8_t, 2> display_flags{};
    friend bool operator==(const FieldTargetLabel&, const FieldTargetLabel&) = default;
};

/// The label of a target of the kind (0 enemy, 1 character, 2 object, 3 symbol, 4 statue, 5 pond) with its text
/// and screen anchor; none when the target has no label.
std::optional<FieldTargetLabel> field_target_label(const FieldScene& scene, const data::Catalog& catalog,
                                                   const TargetLabelView& view, std::int32_t kind,
                                                   std::uint32_t character, std::uint64_t object);

/// Where the label of the enemy with the id sits on screen: over its anchor's height, invalid off screen or
/// without an anchor.
data::LabelAnchor enemy_label_anchor(const TargetLabelView& view, std::uint64_t id);

/// The name plate of another player: the name the field UI knows it by and the label's place over it.
struct ActorPlate {
    std::uint32_t player = 0;
    std::string_view name;
    data::LabelAnchor anchor;
};

/// The plates of the other players, by player id: those the field UI knows by name (a party member or a player
/// nearby) whose label is on screen.
void collect_actor_plates(const FieldScene& scene, const TargetLabelView& view, std::vector<ActorPlate>& out);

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
