#include "client/field/field_context.hpp"

#include "client/effects/numbers/field_numbers.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/random_streams.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::uint8_t CONTEXT_WORD_PAGE = 9;
constexpr std::uint8_t CONTEXT_GATE_WORD_MODE = 1;

std::uint32_t context_candidate_distance_key(const CandidateContext& context, std::uint32_t id) {
    // The scene's players are few; a linear search is what the field context does.
    const auto player = std::find_if(context.players.begin(), context.players.end(),
                                     [id](const ScenePlayerPosition& p) { return p.id == id; });
    if (player == context.players.end()) data::invariant_failure("player candidate is not in the scene's players");
    return float_total_order_key(data::target_distance(context.space, context.local_position, player->position).bits);
}

/// The nine attributes in the gate window's slot order, with whether each is set.
std::array<bool, 9> context_set_attributes(const data::LathrimWordAttrs& a) {
    const auto set = [](std::int32_t v) { return v != 255; };
    return {set(a.field_type), set(a.dungeon_size) && a.dungeon_size != 0, set(a.weather), set(a.ground),
            set(a.object),     set(a.area_level),                         set(a.enemy_ofs), set(a.item_ofs),
            set(a.circle_ofs)};
}

}  // namespace

bool candidate_is_closer(const CandidateContext& context, std::uint32_t a, std::uint32_t b) {
    return context_candidate_distance_key(context, a) < context_candidate_distance_key(context, b);
}

void sort_candidates_by_distance(const CandidateContext& context, std::vector<std::uint32_t>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return candidate_is_closer(context, a, b); });
}

bool gate_word_view_up(const fieldui::FieldUi& ui) {
    return (ui.personal_page == CONTEXT_WORD_PAGE && ui.personal_menu_state != 0) ||
           (ui.gate_word_state != 0 && ui.gate_word_mode == CONTEXT_GATE_WORD_MODE);
}

void roll_gate_word_values(fieldui::FieldUi& ui, std::uint64_t& pcg_state) {
    if (!ui.offline_tables || !gate_word_view_up(ui)) return;
    const auto rows = fieldui::selected_gate_words(ui);
    for (std::size_t part = 0; part < rows.size(); ++part) {
        if (!rows[part]) continue;
        const auto set = context_set_attributes(*rows[part]);
        for (std::size_t k = 0; k < set.size(); ++k) {
            if (!set[k]) continue;
            data::LcgStream stream{pcg_state};
            ui.gate_word_values[part][k] = static_cast<std::int32_t>(data::lcg_next(stream));
            pcg_state = stream.state;
        }
    }
}

void hand_over_ribbon_state(std::span<RibbonRecord> fresh, std::span<RibbonRecord> old) {
    for (RibbonRecord& record : fresh) {
        const auto partner = std::find_if(old.begin(), old.end(),
                                          [&](const RibbonRecord& r) { return r.key == record.key; });
        if (partner == old.end()) continue;
        std::swap(record.history, partner->history);
        std::swap(record.width, partner->width);
        std::swap(record.cursor, partner->cursor);
    }
}

void draw_numeric_glyphs_checked(FieldNumbers& numbers, desktop::Layers& layers) {
    if (!draw_number_glyphs(numbers, layers, 1.0f)) data::invariant_failure("validated Lathrim numeric glyphs");
}

}  // namespace ostwend::client
