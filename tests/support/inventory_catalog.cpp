/*
 * Generates the rows of a synthetic catalogue in nested loops over category and entry, joins them
 * into one document, and parses that text with the real catalogue builder. Each row starts from a
 * default made by a row helper and then has single fields replaced, so a field not set here keeps
 * the helper's value.
 */
#include "support/inventory_catalog.hpp"

#include "support/catalog_builder.hpp"

#include <fmt/format.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace ostwend::support {

namespace {

// Indexed by category, so it needs one word for each of the categories 0 to 9.
constexpr std::array<const char*, 10> EQUIPMENT_WORDS{"Blade", "axe", "Staff", "bow", "Lance", "rod",
                                                      "Helm",  "mail", "Gauntlet", "greave"};

}  // namespace

std::string inventory_catalog_text() {
    std::vector<std::string> rows;
    for (int category = 0; category <= 9; ++category) {
        for (int entry = 0; entry < 20; ++entry) {
            JsonObjectText row = equipment_row(static_cast<std::uint8_t>(category), static_cast<std::uint16_t>(entry));
            row.set("english_name", json_string(fmt::format("{} {:02}", EQUIPMENT_WORDS[category], entry)));
            // Armour runs light, medium, heavy; weapons have no level.
            row.set("level", category >= 6 ? std::to_string(1 + entry % 3) : "0");
            if (category == 0 && entry == 1) {
                // `set` takes raw JSON text, hence the inner quotes and the doubled backslash,
                // which leaves a JSON newline escape in the document.
                row.set("english_description", "\"Keen #YRare#W edge #YRare#W\\nForged long ago.\"");
                row.set("skill_ids", "[12,304,339,340,-1,303,305]");
            }
            rows.push_back(row.text());
        }
    }
    for (int category = 10; category <= 13; ++category) {
        for (int entry = 0; entry < 30; ++entry) {
            JsonObjectText row = item_row(static_cast<std::uint8_t>(category), static_cast<std::uint16_t>(entry));
            // Numbers fall as ids rise, from "Elixir 100" to "tonic 71", so sorting by name gives
            // another order than sorting by id.
            row.set("english_name", json_string(fmt::format("{} {}", entry % 2 ? "tonic" : "Elixir", 100 - entry)));
            rows.push_back(row.text());
        }
    }
    for (int entry = 0; entry < 64; ++entry) {
        JsonObjectText row = item_row(14, static_cast<std::uint16_t>(entry));
        row.set("english_name", json_string(fmt::format("Key {:02}", entry)));
        rows.push_back(row.text());
    }
    // Flags cycle through the five skill tabs' bits.
    constexpr std::array<std::uint32_t, 5> flags{0x1, 0x2, 0x40000, 0x10000, 0x20000};
    for (int entry = 0; entry < 200; ++entry) {
        // Entry 7 gets flags[2], 0x40000.
        JsonObjectText row = skill_row("normal", static_cast<std::uint16_t>(entry), flags[entry % 5]);
        row.set("english_name", json_string(fmt::format("Skill {:03}", entry)));
        rows.push_back(row.text());
    }
    return catalog_document(rows).text();
}

const data::Catalog& inventory_catalog() {
    // If the build throws, the static stays uninitialised and the next call tries again.
    static const data::Catalog catalog = [] {
        auto built = data::build_catalog(inventory_catalog_text());
        if (!built) throw std::runtime_error("inventory catalogue: " + built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

}  // namespace ostwend::support
