#include "client/field/target_labels.hpp"

#include "client/field/field_scene.hpp"
#include "client/field/stable_order.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_float.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <bit>

namespace ostwend::client {

namespace {

using data::NativeFloat;
using data::NativeVec4;

constexpr NativeFloat TARGET_MAX_DISTANCE{0x453B8000u};  // 3000.0
constexpr NativeFloat TARGET_LABEL_HEIGHT{0x42700000u};  // 60.0
constexpr NativeFloat TARGET_PROP_HEIGHT{0x42C80000u};   // 100.0
constexpr std::int16_t TARGET_HALF_ARC = 0x1400;
constexpr std::uint32_t TARGET_LAST_NAMED_ROW = 306;
constexpr std::uint8_t TARGET_RISKY_CHEST = 1;
constexpr std::uint8_t TARGET_FOOD_FIRST = 22;
constexpr std::uint8_t TARGET_FOOD_LAST = 37;
constexpr std::uint8_t TARGET_FOOD_CATEGORY = 14;
constexpr std::uint8_t TARGET_FOOD_ENTRY_OFFSET = 4;

NativeFloat target_word(float value) { return NativeFloat{std::bit_cast<std::uint32_t>(value)}; }

NativeVec4 target_point(const std::array<float, 3>& p) {
    return {target_word(p[0]), target_word(p[1]), target_word(p[2]), data::NATIVE_ONE};
}
NativeVec4 target_point(const std::array<float, 4>& p) {
    return {target_word(p[0]), target_word(p[1]), target_word(p[2]), data::NATIVE_ONE};
}

// The ground difference from `from` to `to`: plain subtractions in a plain area, else the field ring's fold.
NativeVec4 target_ground_delta(std::uint32_t area_mode, const NativeVec4& from, const NativeVec4& to) {
    if (area_mode == data::COORDINATE_PLAIN)
        return {data::native_minus(to[0], from[0]), data::native_minus(to[1], from[1]), to[2], data::NATIVE_ONE};
    return data::field_ring_delta(from, to);
}

NativeFloat target_planar_distance(std::uint32_t area_mode, const NativeVec4& player, const NativeVec4& target) {
    NativeVec4 delta = target_ground_delta(area_mode, player, target);
    delta[2] = data::NATIVE_ZERO;
    const NativeFloat d = data::planar_distance({data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO,
                                                 data::NATIVE_ONE}, delta);
    return data::native_exponent(d) == 0 ? data::NATIVE_ZERO : d;
}

bool target_at_most(NativeFloat value, NativeFloat bound) { return !data::native_less(bound, value); }

// The f32 total order: negative values reversed below the positive ones.
std::uint32_t target_order_key(NativeFloat x) { return (x.bits >> 31) ? ~x.bits : x.bits ^ 0x80000000u; }

void target_sort(std::vector<TargetEntry>& out) {
    stable_order(out.begin(), out.end(), [](const TargetEntry& a, const TargetEntry& b) {
        return target_order_key(a.distance) < target_order_key(b.distance);
    });
}

const FieldEnemyRow* target_enemy_row(const FieldScene& scene, std::uint32_t row) {
    const auto& rows = scene.actors.enemy_rows;
    return row < rows.size() ? &rows[row] : nullptr;
}

std::optional<std::string_view> target_enemy_name(const FieldScene& scene, std::uint32_t row) {
    const auto& names = scene.actors.enemy_names;
    if (row > TARGET_LAST_NAMED_ROW || row >= names.size()) return std::nullopt;
    return std::string_view{names[row]};
}

std::optional<std::uint8_t> target_row_element(const FieldEnemyRow& row) {
    if ((row.element_flags & 0x7u) != 0 || (row.element_flags & 0xE0u) == 0) return std::nullopt;
    const auto top = std::max_element(row.affinities.begin(), row.affinities.end());
    if (std::count(row.affinities.begin(), row.affinities.end(), *top) > 1) return std::nullopt;
    return static_cast<std::uint8_t>(top - row.affinities.begin());
}

const FieldEnemy* target_find_enemy(const FieldScene& scene, std::uint64_t id) {
    for (const auto& enemy : scene.actors.enemies)
        if (enemy.update.id == id) return &enemy;
    return nullptr;
}

}  // namespace

namespace {

// The entry rules over a view arc worked out once per list.
std::optional<TargetEntry> target_enemy_candidate(const FieldScene& scene, const TargetingContext& context,
                                                  const data::ViewArc& arc, const FieldEnemy& enemy) {
    const EnemyUpdate& entry = enemy.update;
    if (entry.alive != 1 || entry.mode != 0) return std::nullopt;
    const FieldEnemyRow* row = target_enemy_row(scene, entry.row);
    if (row == nullptr || (row->class_flags & 0x3u) != 0 || (row->class_flags & context.class_mask) == 0)
        return std::nullopt;
    const NativeVec4 at = target_point(enemy.position);
    const NativeFloat distance = target_planar_distance(context.view.space.kind, context.player, at);
    if (!target_at_most(distance, TARGET_MAX_DISTANCE)) return std::nullopt;
    const NativeFloat extent = enemy.model ? target_word(enemy.model->extents[0]) : data::NATIVE_ZERO;
    if (!target_at_most(distance, data::native_plus(context.reach, extent))) return std::nullopt;
    if (!data::within_view_arc(arc, at, TARGET_HALF_ARC)) return std::nullopt;
    const auto name = target_enemy_name(scene, entry.row);
    if (!name) return std::nullopt;
    return TargetEntry{.distance = distance, .name = *name, .target_kind = TARGET_ENEMY, .id = entry.id};
}

std::optional<TargetEntry> target_object_candidate(const FieldScene& scene, const data::Catalog& catalog,
                                                   const TargetingContext& context, const data::ViewArc& arc,
                                                   const FieldObject& object) {
    if (object.update.kind != TARGET_RISKY_CHEST || object.state != OBJECT_CLOSED) return std::nullopt;
    const NativeVec4 at = target_point(object.update.position);
    const NativeFloat distance = target_planar_distance(context.view.space.kind, context.player, at);
    if (!target_at_most(distance, TARGET_MAX_DISTANCE)) return std::nullopt;
    if (!data::within_view_arc(arc, at, TARGET_HALF_ARC)) return std::nullopt;
    const ObjectLabel label = breakable_object_label(scene, catalog, object.update.id);
    if (label.label_kind == OBJECT_LABEL_NONE) return std::nullopt;
    return TargetEntry{.distance = distance, .name = label.name, .target_kind = TARGET_OBJECT, .id = object.update.id};
}

}  // namespace

std::optional<TargetEntry> enemy_target_entry(const FieldScene& scene, const TargetingContext& context,
                                              const FieldEnemy& enemy) {
    return target_enemy_candidate(scene, context, data::view_arc_of(context.view), enemy);
}

std::optional<TargetEntry> object_target_entry(const FieldScene& scene, const data::Catalog& catalog,
                                               const TargetingContext& context, const FieldObject& object) {
    return target_object_candidate(scene, catalog, context, data::view_arc_of(context.view), object);
}

void collect_enemy_targets(const FieldScene& scene, const TargetingContext& context, std::vector<TargetEntry>& out) {
    out.clear();
    const data::ViewArc arc = data::view_arc_of(context.view);
    for (const auto& enemy : scene.actors.enemies)
        if (const auto entry = target_enemy_candidate(scene, context, arc, enemy)) out.push_back(*entry);
    target_sort(out);
}

void collect_object_targets(const FieldScene& scene, const data::Catalog& catalog, const TargetingContext& context,
                            std::vector<TargetEntry>& out) {
    out.clear();
    const data::ViewArc arc = data::view_arc_of(context.view);
    for (const auto& object : scene.actors.field_objects)
        if (const auto entry = target_object_candidate(scene, catalog, context, arc, object)) out.push_back(*entry);
    target_sort(out);
}

std::optional<EnemyLabel> enemy_label(const FieldScene& scene, std::uint64_t id) {
    const FieldEnemy* enemy = target_find_enemy(scene, id);
    if (enemy == nullptr || enemy->update.alive == 0) return std::nullopt;
    const EnemyUpdate& entry = enemy->update;
    const FieldEnemyRow* row = target_enemy_row(scene, entry.row);
    const auto name = target_enemy_name(scene, entry.row);
    if (row == nullptr || !name) return std::nullopt;
    EnemyLabel label{.name = *name, .info = entry.info, .vitality = entry.vitality, .vitality_word = entry.word_b};
    label.position = target_point(enemy->position);
    label.position[3] = target_word(entry.position[3]);
    const auto element = entry.element ? entry.element : target_row_element(*row);
    if (element) {
        label.has_element = 1;
        label.element = *element;
    }
    return label;
}

ObjectLabel breakable_object_label(const FieldScene& scene, const data::Catalog& catalog, std::uint64_t id) {
    for (const auto& food : scene.actors.food_pickups) {
        if (food.update.id != id || food.inactive != 0) continue;
        const std::uint8_t kind = food.update.kind;
        if (kind < TARGET_FOOD_FIRST || kind > TARGET_FOOD_LAST) return {};
        const data::Item* item = data::catalog_item(catalog, TARGET_FOOD_CATEGORY,
                                                    static_cast<std::uint16_t>(kind + TARGET_FOOD_ENTRY_OFFSET));
        if (item == nullptr) return {};
        return ObjectLabel{.position = target_point(food.update.position), .name = item->english_name,
                           .height = TARGET_LABEL_HEIGHT, .label_kind = OBJECT_LABEL_PLAIN};
    }
    for (const auto& object : scene.actors.field_objects) {
        if (object.update.id != id || object.state != OBJECT_CLOSED) continue;
        const std::uint8_t kind = object.update.kind;
        ObjectLabel label{.position = target_point(object.update.position)};
        label.position[3] = target_word(object.update.position[3]);
        if (kind <= TARGET_RISKY_CHEST) {
            label.name = kind == 0 ? "Chest" : "Risky Treasure";
            label.height = TARGET_LABEL_HEIGHT;
            label.extra = std::bit_cast<std::array<std::uint8_t, 16>>(object.update.second);
            label.extra_byte = object.update.block[0];
            label.label_kind = OBJECT_LABEL_CHEST;
        } else if (const auto prop = room_prop_label(kind)) {
            label.name = *prop;
            label.height = TARGET_PROP_HEIGHT;
            label.label_kind = OBJECT_LABEL_PLAIN;
        }
        return label;
    }
    return {};
}

std::optional<NativeFloat> enemy_heading(const FieldScene& scene, std::uint64_t id, std::uint32_t area_mode,
                                         const NativeVec4& point) {
    const FieldEnemy* enemy = target_find_enemy(scene, id);
    if (enemy == nullptr || enemy->update.alive != 1 || enemy->update.mode != 0 || enemy->update.vitality <= 0)
        return std::nullopt;
    const auto label = enemy_label(scene, id);
    if (!label) return std::nullopt;
    const NativeVec4 delta = target_ground_delta(area_mode, point, label->position);
    return data::native_atan2(delta[0], data::native_negate(delta[1]));
}

std::string player_chest_name(std::string_view player_name) { return fmt::format("{}'s Chest", player_name); }

std::strong_ordering compare_by_camera_distance(const data::CoordinateSpace& camera_space, const NativeVec4& camera,
                                                const CameraLabel& a, const CameraLabel& b) {
    const auto distance = [&](const CameraLabel& label) {
        const NativeVec4 d = target_ground_delta(camera_space.kind, camera, label.position);
        const NativeFloat dz = data::native_minus(label.position[2], camera[2]);
        const NativeFloat ground = data::native_plus(data::native_mul(d[0], d[0]), data::native_mul(d[1], d[1]));
        return data::native_sqrt(data::native_plus(ground, data::native_mul(dz, dz)));
    };
    const auto by_distance = target_order_key(distance(a)) <=> target_order_key(distance(b));
    if (by_distance != 0) return by_distance;
    return a.id <=> b.id;  // bytewise: the two big-endian halves in turn
}

}  // namespace ostwend::client
