/*
 * Keeps the scene's statues and symbols matched by id to the server's entries. A sync walks its
 * entries up to the list-end tag, builds unknown ids through the scene's builders, and for held
 * ones checks their identity, stores the new entry and may reset them. The ids seen stay in a set
 * in the scene between calls, so one list can be spread over several: full empties the set at the
 * start, prune at the end removes what no call named. Triggers change the same objects, and one
 * for a statue not yet held is parked until that statue's entry arrives.
 */
#include "client/field/statues_symbols.hpp"

#include "client/effects/particles/particle_fx.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_statues_pond.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ostwend::client {
namespace {

constexpr std::size_t CLIP_TRIGGER = 0;
constexpr std::size_t CLIP_RESET = 2;
constexpr std::uint32_t STATUE_CLIP_RATE = 0x100;
constexpr std::uint32_t STATUE_PHASE_RESET = 2;
constexpr std::uint64_t SYMBOL_PHASE_TRIGGERED = 1;
constexpr std::uint64_t SYMBOL_PHASE_RESET = 2;

// One row per kind in ascending order, so the row is the kind less STATUE_FIRST_KIND: with kinds
// 38 to 44, kind 40 reads the third row. Columns follow the CLIP_ indices above.
constexpr std::array<std::array<std::string_view, 3>, STATUE_LAST_KIND - STATUE_FIRST_KIND + 1> STATUE_CLIPS{{
    {"ANM_xgsanut0", "ANM_xgsadwn0", "ANM_xgsanut1"},
    {"ANM_xgsfnut0", "ANM_xgsfdwn0", "ANM_xgsfnut1"},
    {"ANM_xgswnut0", "ANM_xgswdwn0", "ANM_xgswnut1"},
    {"ANM_xgslnut0", "ANM_xgsldwn0", "ANM_xgslnut1"},
    {"ANM_xgsenut0", "ANM_xgsedwn0", "ANM_xgsenut1"},
    {"ANM_xgsdnut0", "ANM_xgsddwn0", "ANM_xgsdnut1"},
    {"ANM_xgstnut0", "ANM_xgstdwn0", "ANM_xgstnut1"},
}};

bool statue_kind_known(std::uint8_t kind) { return kind >= STATUE_FIRST_KIND && kind <= STATUE_LAST_KIND; }

std::string invalid_kind(std::uint8_t kind) { return fmt::format("invalid Lathrim statue kind {}", kind); }

// A bare statue (its builder not built) has no scene and keeps its clip.
void play_column(FieldStatue& statue, std::size_t column) {
    if (!statue.scene) return;
    const auto name = statue_clip_name(statue.kind, column);
    if (!name) return;
    const auto it = statue.scene->clip_by_name.find(std::string{*name});
    if (it == statue.scene->clip_by_name.end()) return;
    statue.clip = it->second;
    // The time goes back to zero even when the clip is already the current one, so it plays from
    // its beginning.
    statue.clip_time = 0;
    statue.clip_rate = STATUE_CLIP_RATE;
}

// Every clip of the statue's row is checked when it is built, so that its triggers and resets always find theirs.
std::expected<void, std::string> check_statue(const FieldStatue& statue) {
    if (!statue_kind_known(statue.kind)) return std::unexpected(invalid_kind(statue.kind));
    if (!statue.scene) return {};
    for (std::size_t column = 0; column < 3; ++column) {
        // The dereference relies on the kind test above and on columns below 3; outside those
        // bounds statue_clip_name gives nothing.
        const std::string_view name = *statue_clip_name(statue.kind, column);
        if (!statue.scene->clip_by_name.contains(std::string{name}))
            return std::unexpected(fmt::format("not found: {}", name));
    }
    return {};
}

// A field without a particle state never started a statue's emitter: nothing to finish.
ParticleFx* statue_particles(FieldScene& scene) {
    return scene.effects && scene.effects->particles ? scene.effects->particles->particle_fx() : nullptr;
}

// Lets go of both emitters a statue can have: its own, finished only while emitter_state is 1, and
// the idol's. The state is zeroed in any case, so a second call does not finish the same emitter
// again.
void drop_emitter(FieldScene& scene, FieldStatue& statue) {
    if (statue.emitter_state == 1 && scene.statue_effects) scene.statue_effects->finish_emitter(statue.emitter);
    statue.emitter_state = 0;
    if (ParticleFx* fx = statue_particles(scene); statue.idol && fx) release_idol_emitter(*statue.idol, *fx);
}

// The triggered mark is left as it is here, so start_trigger still ignores a statue that was
// triggered before the reset.
void reset_statue(FieldScene& scene, FieldStatue& statue) {
    drop_emitter(scene, statue);
    statue.phase = STATUE_PHASE_RESET;
    play_column(statue, CLIP_RESET);
    if (!statue.idol) return;
    if (ParticleFx* fx = statue_particles(scene)) {
        finish_statue(*statue.idol, *fx);
    } else {
        // finish_statue takes a particle state, so an empty local one stands in when the scene has
        // none. The idol's emitter is cleared first, because that local state never held it.
        statue.idol->emitter.reset();
        ParticleFx none;
        finish_statue(*statue.idol, none);
    }
}

// The triggered test makes a repeated event harmless: neither clip nor idol starts again. The
// phase is set to 0, the same value sync_field_statues tests for a reset, so trigger_bytes[1] is
// what marks this statue as one to leave running.
void start_trigger(FieldStatue& statue) {
    if (statue.triggered != 0) return;
    if (statue.idol) {
        Idol& idol = *statue.idol;
        idol.state.mode = data::STATUE_IDLE;
        idol.state.count = 0;
        idol.state.mark = 1;
        idol.state.centre_flag = 1;
        idol.fresh = 1;
        idol.activated = 1;
        play_statue_clip(idol, CLIP_TRIGGER);
    }
    statue.triggered = 1;
    statue.phase = 0;
    statue.phase_word = 0;
    statue.trigger_word = 1;
    statue.kind_bytes[0] = 1;
    statue.trigger_bytes = {1, 1};
    play_column(statue, CLIP_TRIGGER);
}

// The pointer goes into the scene's vector, so adding or erasing statues can make it stale.
FieldStatue* find_statue(FieldScene& scene, std::uint64_t id) {
    for (FieldStatue& s : scene.statues)
        if (s.update.id == id) return &s;
    return nullptr;
}

FieldSymbol* find_symbol(FieldScene& scene, std::uint64_t id) {
    for (FieldSymbol& s : scene.symbols)
        if (s.update.id == id) return &s;
    return nullptr;
}

// A held object with an owner keeps it: the entry must name the same one.
template <class Update>
bool same_owner(const Update& held, const Update& entry) {
    // A held object tagged absent accepts any entry and may gain an owner that way. Once it is
    // held with another tag, an entry tagged absent or naming another owner fails.
    return held.tag == FIELD_ENTRY_ABSENT || (entry.tag == FIELD_ENTRY_OWNED && entry.owner == held.owner);
}

// The used mark is not touched, so a symbol already triggered still ignores trigger_symbol after a
// reset.
void reset_symbol(FieldSymbol& symbol) {
    symbol.hold = 0;
    symbol.active = 0;
    symbol.phase = SYMBOL_PHASE_RESET;
    if (symbol.body) symbol.body->clear_animation();
    symbol.animation_words = {};
    symbol.cleared = symbol.armed;
}

}  // namespace

// The kind is tested before the subtraction, since a smaller one would index outside the table.
// The views point at string literals and stay valid for the whole run.
std::optional<std::string_view> statue_clip_name(std::uint8_t kind, std::size_t column) {
    if (!statue_kind_known(kind) || column >= 3) return std::nullopt;
    return STATUE_CLIPS[kind - STATUE_FIRST_KIND][column];
}

// An error returns before the prune, so a failed call removes nothing; the failing id is already
// in the seen set by then.
std::expected<void, std::string> sync_field_statues(FieldScene& scene, bool full, bool prune, bool force,
                                                    std::span<const StatueUpdate> entries) {
    if (full) scene.statue_seen_ids.clear();
    for (const StatueUpdate& entry : entries) {
        if (entry.tag == FIELD_ENTRY_LIST_END) break;
        scene.statue_seen_ids.insert(entry.id);
        FieldStatue* statue = find_statue(scene, entry.id);
        if (statue == nullptr) {
            if (!statue_kind_known(entry.kind)) return std::unexpected(invalid_kind(entry.kind));
            if (!scene.statue_effects) return std::unexpected(std::string{FIELD_NO_PLACE});
            auto built = scene.statue_effects->load_statue_rows(entry);
            if (!built) return std::unexpected(std::move(built.error()));
            // Checked before the push, so a statue with an unknown kind or a missing clip does not
            // enter the scene.
            if (auto checked = check_statue(*built); !checked) return checked;
            scene.statues.push_back(std::move(*built));
            statue = &scene.statues.back();
        } else {
            const StatueUpdate& held = statue->update;
            if (held.kind != entry.kind || held.first_block != entry.first_block ||
                held.second_block != entry.second_block || !same_owner(held, entry))
                return std::unexpected(std::string{STATUE_IDENTITY_CHANGED});
            // Stored only after the comparison: held refers to this same member, and an earlier
            // store would compare the entry with itself.
            statue->update = entry;
            if (statue->idol) statue->idol->row = statue_row_of(entry);
            // Without force, only a statue in phase 0 that is not running its trigger is reset.
            // One already reset has phase 2 and one just triggered has trigger_bytes[1] at 1, so
            // repeated entries restart neither.
            if (entry.tag != FIELD_ENTRY_ABSENT && (force || (statue->phase == 0 && statue->trigger_bytes[1] != 1)))
                reset_statue(scene, *statue);
        }
        // Erasing the id uses the parked trigger up. It comes after the reset, since a forced
        // reset would otherwise replace the trigger clip just started.
        if (scene.pending_statue_triggers.erase(entry.id)) start_trigger(*statue);
    }
    if (prune) {
        // Emitters are let go while the statue still exists, because the erase below destroys what
        // identifies them.
        for (FieldStatue& s : scene.statues)
            if (!scene.statue_seen_ids.contains(s.update.id)) drop_emitter(scene, s);
        std::erase_if(scene.statues,
                      [&](const FieldStatue& s) { return !scene.statue_seen_ids.contains(s.update.id); });
        // Drops parked triggers whose id no entry named, so they do not pile up.
        scene.pending_statue_triggers.keep_only(scene.statue_seen_ids);
    }
    return {};
}

void trigger_statue(FieldScene& scene, std::uint64_t id) {
    FieldStatue* statue = find_statue(scene, id);
    if (statue == nullptr) {
        scene.pending_statue_triggers.insert(id);
        return;
    }
    start_trigger(*statue);
}

std::expected<void, std::string> sync_field_symbols(FieldScene& scene, bool full, bool prune, bool force,
                                                    std::span<const SymbolUpdate> entries) {
    if (full) scene.symbol_seen_ids.clear();
    for (const SymbolUpdate& entry : entries) {
        if (entry.tag == FIELD_ENTRY_LIST_END) break;
        scene.symbol_seen_ids.insert(entry.id);
        FieldSymbol* symbol = find_symbol(scene, entry.id);
        if (symbol == nullptr) {
            if (!scene.symbol_builder) return std::unexpected(std::string{FIELD_NO_PLACE});
            auto built = scene.symbol_builder->load_symbol_body(entry);
            if (!built) return std::unexpected(std::move(built.error()));
            scene.symbols.push_back(std::move(*built));
            // A new symbol has no parked trigger to take up: trigger_symbol drops unknown ids,
            // unlike trigger_statue.
            continue;
        }
        const SymbolUpdate& held = symbol->update;
        if (held.placement != entry.placement || held.value != entry.value || held.byte != entry.byte ||
            !same_owner(held, entry))
            return std::unexpected(std::string{SYMBOL_IDENTITY_CHANGED});
        symbol->update = entry;
        // Without force, a symbol that was triggered (phase 1) or already reset (phase 2) keeps
        // its state.
        if (entry.tag != FIELD_ENTRY_ABSENT && (force || symbol->phase == 0)) reset_symbol(*symbol);
    }
    if (prune) {
        // The collider is copied out before the erase destroys the symbol, so that it can still be
        // removed from wherever it is registered.
        for (const FieldSymbol& s : scene.symbols)
            if (!scene.symbol_seen_ids.contains(s.update.id) && s.collider)
                scene.removed_colliders.push_back(*s.collider);
        std::erase_if(scene.symbols,
                      [&](const FieldSymbol& s) { return !scene.symbol_seen_ids.contains(s.update.id); });
    }
    return {};
}

void trigger_symbol(FieldScene& scene, std::uint64_t id) {
    FieldSymbol* symbol = find_symbol(scene, id);
    if (symbol == nullptr || symbol->used == 1) return;
    symbol->used = 1;
    symbol->phase = SYMBOL_PHASE_TRIGGERED;
    symbol->cleared = 0;
    symbol->hold = 1;
}

}  // namespace ostwend::client
