#pragma once

// A town field UI at the Rift Gate over small synthetic word tables: parts A, B and C with known and unknown
// words, the game's five command rows, the release's server texts and a character of a given level.

#include "data/tables/offline_tables.hpp"
#include "data/tables/tables_release.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/state/field_ui.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostwend::support {

struct GateWord {
    std::uint64_t slot = 0;
    std::uint32_t id = 0;
    bool known = true;
    std::int32_t priority = 0;
};

/// Part A: 3, 5, 9 (and 20 unknown); part B: 2, 4; part C: 7, 8, 11. The names are "A3", "B2" and so on.
inline std::vector<GateWord> default_gate_words() {
    return {{0, 3}, {0, 5}, {0, 9}, {0, 20, false}, {1, 2}, {1, 4}, {2, 7}, {2, 8}, {2, 11}};
}

inline std::shared_ptr<const fieldui::GateWordTables> gate_word_tables(const std::vector<GateWord>& words) {
    auto tables = std::make_shared<data::OfflineTables>();
    std::vector<std::string> names;
    for (const GateWord& w : words) {
        data::WordRow row{.slot = w.slot, .id = w.id, .priority = w.priority};
        const std::string name = std::string(1, static_cast<char>('A' + w.slot)) + std::to_string(w.id);
        row.text.assign(name.begin(), name.end());
        tables->words.push_back(row);
        names.push_back(name);
    }
    auto out = std::make_shared<fieldui::GateWordTables>();
    out->tables = std::move(tables);
    out->names = std::move(names);
    return out;
}

/// The known-word sets marking the known words in every server table.
inline fieldui::KnownKeywords known_gate_words(const std::vector<GateWord>& words) {
    fieldui::KnownKeywords bits{};
    for (std::size_t table = 0; table < fieldui::KEYWORD_SERVERS; ++table) {
        for (const GateWord& w : words) {
            if (w.known) bits[table * fieldui::KEYWORD_BYTES_PER_SERVER + w.id / 8] |= std::uint8_t(1u << (w.id % 8));
        }
    }
    return bits;
}

inline std::shared_ptr<const fieldui::GateServerTexts> gate_server_texts() {
    auto texts = std::make_shared<fieldui::GateServerTexts>();
    for (std::size_t i = 0; i < fieldui::GATE_SERVER_COUNT; ++i) {
        texts->town_names[i] = "Town " + std::to_string(i + 1);
        texts->descriptions[i] = {"Warp to Town " + std::to_string(i + 1), "A town."};
    }
    return texts;
}

/// A field UI standing at the gate of server `server` with everything installed.
inline fieldui::FieldUi gate_field_ui(std::uint16_t server = 1, std::int16_t level = 99,
                                      const std::vector<GateWord>& words = default_gate_words()) {
    fieldui::FieldUi ui;
    ui.rift_gate.character_level = level;
    fieldui::install_gate_menu_layout(ui, {.labels = {0, 1, 2, 3, 4}});
    fieldui::install_area_word_tables(ui, gate_word_tables(words));
    fieldui::install_gate_server_texts(ui, gate_server_texts());
    const std::array<std::uint16_t, 6> allowed{1, 2, 3, 4, 5, 6};
    fieldui::set_current_area_server(ui, server, allowed);
    ui.known_keywords = known_gate_words(words);
    ui.rift_gate.at_gate = 1;
    return ui;
}

}  // namespace ostwend::support
