/*
 * Holds the decoded catalogue as plain values: a Document owns a list of Row variants, and each
 * Row holds one of three row structs. The structs share no base class; code that treats them alike
 * relies on equal member names. Defaulted comparisons on every struct make rows, and with them
 * whole documents, comparable by value.
 */
#pragma once

// The rows of the entity catalogue. Every row kind opens with the same twelve fields, canonical_key to
// localization_source; only the skill's category is text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::data {

// The first twelve members must keep the names used in Item and Skill, because one template builds
// the JSON entries of all three from them.
struct Equipment {
    std::string canonical_key;
    std::uint8_t category_id = 0;
    std::uint16_t entry_id = 0;
    std::string status;
    std::string source_revision;
    std::string source_address;
    std::string japanese_name;
    std::string japanese_description;
    std::string english_name;
    std::string english_description;
    std::string translation_status;
    std::string localization_source;
    std::string resource;
    // Starts at -1, unlike the other numbers here, so that an unset value differs from 0.
    std::int16_t aura = -1;
    std::array<std::int16_t, 8> combat_stats{};
    std::array<std::int16_t, 6> affinities{};
    std::array<std::int16_t, 2> tolerances{};
    std::array<std::int16_t, 5> battle_effects{};
    std::string code;
    std::int16_t level = 0;
    std::array<std::int16_t, 7> skill_ids{};
    // Each of the seven places can be empty by itself, and an empty place is not equal to one
    // holding an empty string.
    std::array<std::optional<std::string>, 7> skill_keys{};
    std::int32_t price = 0;

    friend bool operator==(const Equipment&, const Equipment&) = default;
};

struct Item {
    std::string canonical_key;
    std::uint8_t category_id = 0;
    std::uint16_t entry_id = 0;
    std::string status;
    std::string source_revision;
    std::string source_address;
    std::string japanese_name;
    std::string japanese_description;
    std::string english_name;
    std::string english_description;
    std::string translation_status;
    std::string localization_source;
    std::string code;
    // Wider than Equipment's 16-bit skill_ids, and -1 until it is set.
    std::int32_t effect_skill_id = -1;
    std::optional<std::string> effect_skill_key;
    std::int32_t price = 0;

    friend bool operator==(const Item&, const Item&) = default;
};

struct Skill {
    std::string canonical_key;
    std::string category_id;  // "normal" or "boss"
    std::uint16_t entry_id = 0;
    std::string status;
    std::string source_revision;
    std::string source_address;
    std::string japanese_name;
    std::string japanese_description;
    std::string english_name;
    std::string english_description;
    std::string translation_status;
    std::string localization_source;
    std::string effect_filename;
    std::int16_t attack = 0;
    std::int16_t hit = 0;
    std::array<std::int16_t, 6> attributes{};
    std::int32_t condition = 0;
    float trigger = 0.0f;
    float target_range = 0.0f;
    std::int32_t target_type = 0;
    std::int32_t sp_cost = 0;
    std::uint32_t type_flags = 0;
    std::int16_t level = 0;
    std::int16_t damage_rate = 0;

    // Compares trigger and target_range as floats, exactly and without tolerance, so a row holding
    // a NaN is not even equal to itself.
    friend bool operator==(const Skill&, const Skill&) = default;
};

/// Kind codes of the catalogue's key index; also the alternative index of `Row`.
enum class CatalogKind : std::uint8_t { Equipment = 0, Item = 1, Skill = 2 };

/// One entity, selected by its `entity_kind` text "equipment", "item" or "skill".
using Row = std::variant<Equipment, Item, Skill>;

/// The whole catalogue text.
struct Document {
    std::uint32_t schema_version = 0;
    std::string authority;
    std::string canonical_revision;
    // A number carried by the text itself, not derived from entities; the two are separate values
    // to keep in step when a Document is built by hand.
    std::uint64_t row_count = 0;
    std::vector<Row> entities;

    friend bool operator==(const Document&, const Document&) = default;
};

}  // namespace ostwend::data
