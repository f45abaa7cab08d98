/*
 * Lists what the player can target and works out the names, plates and screen anchors shown for
 * it. Candidates pass state tests, then distance, then the view arc, and are sorted nearest first
 * into a vector the caller owns. Labels are looked up by id in the scene on each call, so an enemy
 * no longer alive or an object no longer closed gives none. Names come from the scene's enemy
 * table, the catalogue, fixed texts or the field UI's player cards, and the anchors go through one
 * function that knows both label modes.
 */
#include "client/field/target_labels.hpp"

#include "client/effects/common/fade_alpha.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_targeting.hpp"
#include "client/field/stable_order.hpp"
#include "fieldui/state/field_ui.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"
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

// Carries the float over bit for bit, so native arithmetic starts from exactly the stored value.
NativeFloat target_word(float value) { return NativeFloat{std::bit_cast<std::uint32_t>(value)}; }

NativeVec4 target_point(const std::array<float, 3>& p) {
    return {target_word(p[0]), target_word(p[1]), target_word(p[2]), data::NATIVE_ONE};
}
// The fourth component is replaced by one; callers that need the stored one write it back
// afterwards, as enemy_label does.
NativeVec4 target_point(const std::array<float, 4>& p) {
    return {target_word(p[0]), target_word(p[1]), target_word(p[2]), data::NATIVE_ONE};
}

// The ground difference from `from` to `to`: plain subtractions in a plain area, else the field ring's fold.
NativeVec4 target_ground_delta(std::uint32_t area_mode, const NativeVec4& from, const NativeVec4& to) {
    // Only the first two components are differences here; the third is the target's own height.
    // Callers therefore clear it or work out the height difference themselves.
    if (area_mode == data::COORDINATE_PLAIN)
        return {data::native_minus(to[0], from[0]), data::native_minus(to[1], from[1]), to[2], data::NATIVE_ONE};
    return data::field_ring_delta(from, to);
}

NativeFloat target_planar_distance(std::uint32_t area_mode, const NativeVec4& player, const NativeVec4& target) {
    NativeVec4 delta = target_ground_delta(area_mode, player, target);
    delta[2] = data::NATIVE_ZERO;
    const NativeFloat d = data::planar_distance({data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO,
                                                 data::NATIVE_ONE}, delta);
    // A result with exponent 0 becomes plain zero, so all such distances tie in the sort and keep
    // their scene order.
    return data::native_exponent(d) == 0 ? data::NATIVE_ZERO : d;
}

// Written as "bound is not less than value", so the limit itself passes: a target at exactly
// 3000.0 is still in range.
bool target_at_most(NativeFloat value, NativeFloat bound) { return !data::native_less(bound, value); }

// The f32 total order: negative values reversed below the positive ones.
std::uint32_t target_order_key(NativeFloat x) { return (x.bits >> 31) ? ~x.bits : x.bits ^ 0x80000000u; }

void target_sort(std::vector<TargetEntry>& out) {
    // Integer keys give a strict order for every bit pattern, which the sort needs. 1.0
    // (0x3F800000) becomes 0xBF800000 and -1.0 (0xBF800000) becomes 0x407FFFFF, so the negative
    // one sorts first. Equal distances keep the order of the scene's list.
    stable_order(out.begin(), out.end(), [](const TargetEntry& a, const TargetEntry& b) {
        return target_order_key(a.distance) < target_order_key(b.distance);
    });
}

// A row number past the table gives null, which callers treat as no target and no label.
const FieldEnemyRow* target_enemy_row(const FieldScene& scene, std::uint32_t row) {
    const auto& rows = scene.actors.enemy_rows;
    return row < rows.size() ? &rows[row] : nullptr;
}

std::optional<std::string_view> target_enemy_name(const FieldScene& scene, std::uint32_t row) {
    const auto& names = scene.actors.enemy_names;
    // Rows above 306 have no name even when the table is longer, and an enemy without a name is
    // neither listed nor labelled. The view borrows from the scene's table.
    if (row > TARGET_LAST_NAMED_ROW || row >= names.size()) return std::nullopt;
    return std::string_view{names[row]};
}

std::optional<std::uint8_t> target_row_element(const FieldEnemyRow& row) {
    // An element is derived only when the low three flag bits are all clear and at least one of
    // the bits in 0xE0 is set.
    if ((row.element_flags & 0x7u) != 0 || (row.element_flags & 0xE0u) == 0) return std::nullopt;
    const auto top = std::max_element(row.affinities.begin(), row.affinities.end());
    // The highest affinity must be unique. If the list begins 10, 40, 20 and nothing later reaches
    // 40, the element is 1; a second 40 anywhere gives none.
    if (std::count(row.affinities.begin(), row.affinities.end(), *top) > 1) return std::nullopt;
    return static_cast<std::uint8_t>(top - row.affinities.begin());
}

// Dead enemies are found too, so each caller tests alive itself.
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
    // Either of the two low class bits rules an enemy out; otherwise it must share at least one
    // bit with the context's mask.
    if (row == nullptr || (row->class_flags & 0x3u) != 0 || (row->class_flags & context.class_mask) == 0)
        return std::nullopt;
    const NativeVec4 at = target_point(enemy.position);
    const NativeFloat distance = target_planar_distance(context.view.space.kind, context.player, at);
    if (!target_at_most(distance, TARGET_MAX_DISTANCE)) return std::nullopt;
    // The model's first extent lengthens the reach, so a big enemy can be targeted from further
    // off. With a reach of 100 and an extent of 20, an enemy at 120 passes and one at 121 does
    // not. Without a model the extent counts as zero.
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
    // Plain chests (kind 0) and room props are not listed as targets, although
    // breakable_object_label can name them.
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

// Works the view arc out on every call; collect_enemy_targets applies the same rules with one arc
// for the whole list.
std::optional<TargetEntry> enemy_target_entry(const FieldScene& scene, const TargetingContext& context,
                                              const FieldEnemy& enemy) {
    return target_enemy_candidate(scene, context, data::view_arc_of(context.view), enemy);
}

std::optional<TargetEntry> object_target_entry(const FieldScene& scene, const data::Catalog& catalog,
                                               const TargetingContext& context, const FieldObject& object) {
    return target_object_candidate(scene, catalog, context, data::view_arc_of(context.view), object);
}

void collect_enemy_targets(const FieldScene& scene, const TargetingContext& context, std::vector<TargetEntry>& out) {
    // Clearing a vector keeps its capacity, and the sort works in place, so a caller that reuses
    // the same vector seldom allocates.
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

// Looser than the target rules: mode, class, distance and view arc are not tested, so an enemy can
// have a label without being a possible target.
std::optional<EnemyLabel> enemy_label(const FieldScene& scene, std::uint64_t id) {
    const FieldEnemy* enemy = target_find_enemy(scene, id);
    if (enemy == nullptr || enemy->update.alive == 0) return std::nullopt;
    const EnemyUpdate& entry = enemy->update;
    const FieldEnemyRow* row = target_enemy_row(scene, entry.row);
    const auto name = target_enemy_name(scene, entry.row);
    if (row == nullptr || !name) return std::nullopt;
    EnemyLabel label{.name = *name, .info = entry.info, .vitality = entry.vitality, .vitality_word = entry.word_b};
    label.position = target_point(enemy->position);
    // The first three components come from the enemy's position in the scene, the fourth from the
    // server's entry.
    label.position[3] = target_word(entry.position[3]);
    // An element given in the entry wins over the one derived from the row's affinities.
    const auto element = entry.element ? entry.element : target_row_element(*row);
    if (element) {
        label.has_element = 1;
        label.element = *element;
    }
    return label;
}

// Active food pickups are searched before field objects, and the first match decides: a food kind
// outside 22 to 37, or one without a catalogue item, gives an empty label and the field objects
// are not tried.
ObjectLabel breakable_object_label(const FieldScene& scene, const data::Catalog& catalog, std::uint64_t id) {
    for (const auto& food : scene.actors.food_pickups) {
        if (food.update.id != id || food.inactive != 0) continue;
        const std::uint8_t kind = food.update.kind;
        if (kind < TARGET_FOOD_FIRST || kind > TARGET_FOOD_LAST) return {};
        // The entry number is the kind plus 4 within category 14, so kind 22 names entry 26 and
        // kind 37 entry 41.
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
            // The sixteen bytes are kept raw; field_target_label compares them with player
            // identities to find the chest's owner.
            label.extra = std::bit_cast<std::array<std::uint8_t, 16>>(object.update.second);
            label.extra_byte = object.update.block[0];
            label.label_kind = OBJECT_LABEL_CHEST;
        } else if (const auto prop = room_prop_label(kind)) {
            label.name = *prop;
            label.height = TARGET_PROP_HEIGHT;
            label.label_kind = OBJECT_LABEL_PLAIN;
        }
        // A kind that is neither a chest nor a named prop comes back with its position only and
        // label_kind at its default.
        return label;
    }
    return {};
}

// Stricter than enemy_label: the enemy must also be in mode 0 with vitality above zero. It still
// needs a name, since the position is taken from its label.
std::optional<NativeFloat> enemy_heading(const FieldScene& scene, std::uint64_t id, std::uint32_t area_mode,
                                         const NativeVec4& point) {
    const FieldEnemy* enemy = target_find_enemy(scene, id);
    if (enemy == nullptr || enemy->update.alive != 1 || enemy->update.mode != 0 || enemy->update.vitality <= 0)
        return std::nullopt;
    const auto label = enemy_label(scene, id);
    if (!label) return std::nullopt;
    const NativeVec4 delta = target_ground_delta(area_mode, point, label->position);
    // The second ground axis is negated, so a delta of (0, -5) calls native_atan2(0, 5), heading
    // zero in the usual argument order.
    return data::native_atan2(delta[0], data::native_negate(delta[1]));
}

namespace {

constexpr NativeFloat LABEL_DEAD_PERCENT{0x42700000u};    // 60.0
constexpr std::uint32_t LABEL_DOWN_COLOUR = 0xC0C060u;
constexpr std::uint8_t LABEL_STATE_DOWN = 4;
constexpr NativeFloat LABEL_WORLD_RAISE{0x3EE66666u};     // 0.45
constexpr NativeFloat LABEL_RAISE{0x3F666666u};           // 0.9
constexpr NativeFloat LABEL_SYMBOL_TALL{0x435C0000u};     // 220.0
constexpr NativeFloat LABEL_REMOTE_HEIGHT{0x43200000u};   // 160.0
constexpr std::uint8_t LABEL_SYMBOL_TALL_KIND = 17;

// Points up to 127 left of and 31 above the origin still count as on screen; callers clamp them
// into view afterwards.
bool label_on_screen(std::int32_t x, std::int32_t y) { return x >= -127 && x <= 639 && y >= -31 && y <= 479; }

// The anchor of a point `height` tall: over 0.45 of it (objects 0.9) in the UI's world-label mode, else the label
// area's projection over 0.9 of it; the pond is anchored at its point.
data::LabelAnchor label_anchor(const TargetLabelView& view, NativeVec4 point, NativeFloat height, bool object,
                               bool pond) {
    // On the field ring the point is unwrapped near the view's origin before it is projected, so
    // that one across the seam is not placed a whole lap away. The point is a copy, so the
    // caller's position stays as it was.
    if (view.space.kind == data::COORDINATE_FIELD_RING) point = data::unwrap_near_origin(view.space, point);
    if (view.ui != nullptr && view.world_labels) {
        // With a height of 100 the anchor is raised by 45, or by 90 for an object.
        const NativeFloat raise =
            pond ? data::NATIVE_ZERO : data::native_mul(object ? LABEL_RAISE : LABEL_WORLD_RAISE, height);
        const data::ScreenPoint p =
            data::project_to_screen(view.screen, point, {data::NATIVE_ZERO, data::NATIVE_ZERO, raise});
        // Refused before the clamp, which would otherwise pin distant points to the screen's edge.
        // An x of -100 is accepted and moved to -64, while -128 gives an empty anchor.
        if (p.valid == 0 || !label_on_screen(p.x, p.y)) return {};
        return {true, std::clamp(p.x, -64, 576), std::clamp(p.y, 16, 440)};
    }
    if (pond) {
        const data::ScreenPoint p =
            data::project_to_screen(view.screen, point, {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO});
        if (p.valid == 0 || !label_on_screen(p.x, p.y)) return {};
        return {true, std::clamp(p.x, 16, 496), std::clamp(p.y, 16, 440)};
    }
    // The object flag has no effect in this mode; the height is handed over whole.
    return data::project_label_anchor(view.screen, point, height);
}

// A player the field UI knows by identity: a party member, a player nearby, or the local character.
std::optional<std::string_view> label_player_name(const FieldScene& scene, const fieldui::FieldUi* ui,
                                                  const std::array<std::uint8_t, 16>& identity, bool nearby) {
    // The returned view points into the UI's own cards, so it has to be used or copied before they
    // change.
    if (ui == nullptr) return std::nullopt;
    if (ui->social.party)
        for (const fieldui::PlayerCard& card : *ui->social.party)
            if (card.player_id == identity) return std::string_view{card.name};
    // Chest owners are looked up with nearby false, so the chest of a nearby player outside the
    // party keeps its plain name.
    if (nearby)
        for (const fieldui::PlayerCard& card : ui->social.players)
            if (card.player_id == identity) return std::string_view{card.name};
    if (identity == scene.character_identity && ui->player_slot) return std::string_view{ui->player_slot->name};
    return std::nullopt;
}

}  // namespace

// The result packs the alpha in the low byte and the colour in the 24 bits above it. No value
// means there is no blend to apply, which is also the answer for a character without a recorded
// state.
std::optional<std::uint32_t> dead_state_blend(const FieldScene& scene, std::uint32_t character) {
    const auto found = scene.character_states.find(character);
    if (found == scene.character_states.end()) return std::nullopt;
    const TintPair& state = found->second;
    if (state.life_state == LABEL_STATE_DOWN) {
        const auto fade = fade_alpha_from_percent(LABEL_DEAD_PERCENT, 0);
        if (!fade) return std::nullopt;
        // With an alpha of 0x99, for instance, the word would be 0xC0C06099.
        return std::uint32_t{fade->alpha} | (LABEL_DOWN_COLOUR << 8);
    }
    // States 0 and 1 use the blend stored with the character, and only while it is switched on.
    if (state.life_state <= 1) return state.blend_on != 0 ? std::optional<std::uint32_t>{state.blend} : std::nullopt;
    const auto black = fade_alpha_from_percent(LABEL_DEAD_PERCENT, 0);
    if (!black) data::invariant_failure(std::string(DEAD_BLACK_BLEND).c_str());
    // The remaining states fade to black: the colour bits stay zero and only the alpha is set.
    return std::uint32_t{black->alpha};
}

void collect_actor_plates(const FieldScene& scene, const TargetLabelView& view, std::vector<ActorPlate>& out) {
    out.clear();
    for (const auto& [identity, record] : scene.scene_roster) {
        // The local character gets no plate; other roster members need both a remote player in the
        // scene and a name the UI knows.
        if (identity == scene.character_identity) continue;
        const auto remote = scene.remote_players.find(record.player);
        if (remote == scene.remote_players.end()) continue;
        const auto name = label_player_name(scene, view.ui, identity, true);
        if (!name) continue;
        // Passed as an object, so in world-label mode the plate sits 0.9 of 160, that is 144,
        // above the shown point.
        const data::LabelAnchor anchor = label_anchor(view, target_point(remote->second.shown), LABEL_REMOTE_HEIGHT,
                                                      true, false);
        if (anchor.valid) out.push_back({.player = record.player, .name = *name, .anchor = anchor});
    }
    // Ordering by player number makes the list independent of the order in which the roster is
    // walked.
    std::sort(out.begin(), out.end(), [](const ActorPlate& a, const ActorPlate& b) { return a.player < b.player; });
}

// Position and height come from the sources given in the view, not from the scene. An id without a
// source gives an empty anchor, and the label itself can still be shown as text.
data::LabelAnchor enemy_label_anchor(const TargetLabelView& view, std::uint64_t id) {
    for (const LabelAnchorSource& source : view.enemy_anchors)
        if (source.id == id) return label_anchor(view, source.position, source.height, false, false);
    return {};
}

// No value means there is nothing to label; a label with an empty anchor means the target exists
// but has no place on screen. The character number serves only the character kind and the object
// id the enemy, object, symbol and statue kinds; the pond uses neither.
std::optional<FieldTargetLabel> field_target_label(const FieldScene& scene, const data::Catalog& catalog,
                                                   const TargetLabelView& view, std::int32_t kind,
                                                   std::uint32_t character, std::uint64_t object) {
    FieldTargetLabel out;
    out.kind = kind;
    // Set for every kind in advance; the enemy case is the one that clears it.
    out.not_enemy = 1;
    out.display_flags = view.display_flags;
    switch (kind) {
        case TARGET_KIND_ENEMY: {
            const auto label = enemy_label(scene, object);
            if (!label) return std::nullopt;
            out.text = label->name;
            out.info = label->info;
            out.vitality = label->vitality;
            out.vitality_word = label->vitality_word;
            out.has_element = label->has_element;
            out.element = label->element;
            out.marked = view.marked && *view.marked == object ? 1 : 0;
            out.not_enemy = 0;
            out.anchor = enemy_label_anchor(view, object);
            return out;
        }
        case TARGET_KIND_CHARACTER: {
            for (const auto& [identity, record] : scene.scene_roster) {
                if (record.player != character) continue;
                const auto name = label_player_name(scene, view.ui, identity, true);
                if (!name) return std::nullopt;
                out.text = *name;
                const auto remote = scene.remote_players.find(character);
                // A roster member who is not among the remote players still gets the name, with no
                // anchor.
                if (remote == scene.remote_players.end()) return out;
                const std::array<float, 3>& p = remote->second.shown;
                out.anchor = label_anchor(view, target_point(p), LABEL_REMOTE_HEIGHT, true, false);
                return out;
            }
            return std::nullopt;
        }
        case TARGET_KIND_OBJECT: {
            const ObjectLabel label = breakable_object_label(scene, catalog, object);
            if (label.label_kind == OBJECT_LABEL_NONE) return std::nullopt;
            out.text = label.name;
            // On the field ring a chest takes its owner's name if that is a party member or the
            // local character. This replaces "Risky Treasure" as well as "Chest".
            if (view.space.kind == data::COORDINATE_FIELD_RING && label.label_kind == OBJECT_LABEL_CHEST)
                if (const auto owner = label_player_name(scene, view.ui, label.extra, false))
                    out.text = player_chest_name(*owner);
            out.anchor = label_anchor(view, label.position, label.height, true, false);
            return out;
        }
        case TARGET_KIND_SYMBOL:
            for (const FieldSymbol& symbol : scene.symbols) {
                // trigger_symbol and reset_symbol both move the phase off 0, so a symbol loses its
                // label after either.
                if (symbol.update.id != object || symbol.update.tag != 0 || symbol.phase != 0) continue;
                out.text = "Symbol";
                // In world-label mode the raise is 0.45 of this: 99 for the tall kind and 27 for
                // the others.
                const NativeFloat height =
                    symbol.update.byte == LABEL_SYMBOL_TALL_KIND ? LABEL_SYMBOL_TALL : TARGET_LABEL_HEIGHT;
                out.anchor = label_anchor(view, symbol_position(symbol), height, false, false);
                return out;
            }
            return std::nullopt;
        case TARGET_KIND_STATUE:
            for (const FieldStatue& statue : scene.statues) {
                // A triggered statue is still in phase 0, so trigger_bytes[0], set by
                // start_trigger, is what takes its label away.
                if (statue.update.id != object || statue.update.tag != 0 || statue.phase != 0 ||
                    statue.trigger_bytes[0] == 1)
                    continue;
                out.text = "Treasure";
                out.anchor = label_anchor(view, statue_position(statue), TARGET_LABEL_HEIGHT, false, false);
                return out;
            }
            return std::nullopt;
        case TARGET_KIND_POND:
            if (!scene.pond || scene.pond->visible == 0) return std::nullopt;
            out.text = "Spring of Vell";
            out.anchor = label_anchor(view, scene.pond->position, data::NATIVE_ZERO, false, true);
            return out;
        default: return std::nullopt;
    }
}

std::string player_chest_name(std::string_view player_name) { return fmt::format("{}'s Chest", player_name); }

// Orders labels by their distance from the camera in all three axes, then by id, so two labels
// compare equal only when both match.
std::strong_ordering compare_by_camera_distance(const data::CoordinateSpace& camera_space, const NativeVec4& camera,
                                                const CameraLabel& a, const CameraLabel& b) {
    const auto distance = [&](const CameraLabel& label) {
        const NativeVec4 d = target_ground_delta(camera_space.kind, camera, label.position);
        // The height difference is worked out apart, because the ground delta's third component is
        // not one. Ground differences of 3 and 4 with a height difference of 12 give 25 + 144 =
        // 169, a distance of 13.
        const NativeFloat dz = data::native_minus(label.position[2], camera[2]);
        const NativeFloat ground = data::native_plus(data::native_mul(d[0], d[0]), data::native_mul(d[1], d[1]));
        return data::native_sqrt(data::native_plus(ground, data::native_mul(dz, dz)));
    };
    const auto by_distance = target_order_key(distance(a)) <=> target_order_key(distance(b));
    if (by_distance != 0) return by_distance;
    return a.id <=> b.id;  // bytewise: the two big-endian halves in turn
}

}  // namespace ostwend::client
