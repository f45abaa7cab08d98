/*
 * Builds catalogue JSON by joining strings, with no parser between a test and the text it gets. An
 * entry's value must already be JSON text: strings go through json_string first, while numbers,
 * arrays and null go in as they stand. The row functions start from common_row, append the fields
 * of their kind and return an object that a test can still edit before it calls text(). Those
 * texts go to catalog_document, which joins them under "entities" and again returns an editable
 * object.
 */
#include "support/catalog_builder.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::support {

// Replaces the first match where it stands, so entry order is kept and later duplicates made by
// add keep their values: on a:1, a:2, setting a to 3 gives a:3, a:2.
JsonObjectText& JsonObjectText::set(std::string_view key, std::string value) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found == entries_.end()) return add(key, std::move(value));
    found->second = std::move(value);
    return *this;
}

JsonObjectText& JsonObjectText::add(std::string_view key, std::string value) {
    entries_.emplace_back(std::string(key), std::move(value));
    return *this;
}

JsonObjectText& JsonObjectText::erase(std::string_view key) {
    // Takes out duplicates too, unlike set, which touches one entry; an absent key changes
    // nothing.
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    return *this;
}

std::string JsonObjectText::text() const {
    std::string out = "{";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) out += ',';
        // The key is escaped here but the value is copied raw, so a malformed value makes the
        // whole object malformed.
        out += json_string(entries_[i].first) + ':' + entries_[i].second;
    }
    return out + '}';
}

// Drops the keys and joins the values. `first` is raw JSON text too, and an empty one means no
// extra element: entries a:1, b:2 with first 0 give [0,1,2].
std::string JsonObjectText::array_text(std::string_view first) const {
    std::string out = "[";
    bool any = false;
    if (!first.empty()) {
        out += first;
        any = true;
    }
    for (const auto& entry : entries_) {
        if (any) out += ',';
        out += entry.second;
        any = true;
    }
    return out + ']';
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Other bytes pass unchanged, which keeps UTF-8 intact. A control character is not
        // escaped, so a caller who wants a line break writes the JSON escape itself, as
        // japanese_description does.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

namespace {

// `category` arrives as JSON text because its type differs by kind: a bare number for equipment
// and items, a quoted string for skills. The row starts empty, so each set appends and entity_kind
// stays in front.
JsonObjectText common_row(std::string_view kind, std::string key, std::string category, std::uint16_t entry) {
    JsonObjectText row;
    row.set("entity_kind", json_string(kind))
        .set("canonical_key", json_string(key))
        .set("category_id", std::move(category))
        .set("entry_id", std::to_string(entry))
        .set("status", json_string("active_addressable"))
        .set("source_revision", json_string("online"))
        .set("source_address", json_string("0x004c0b60"))
        .set("japanese_name", json_string("\xe5\x89\xa3"))
        .set("japanese_description", "\"line\\nbreak\"")
        .set("english_name", json_string(fmt::format("{} {}", kind, entry)))
        .set("english_description", json_string("A test row."))
        .set("translation_status", json_string("quintrel"))
        .set("localization_source", json_string("Quintrel 4.0"));
    return row;
}

}  // namespace

JsonObjectText equipment_row(std::uint8_t category, std::uint16_t entry) {
    // Category 2 with entry 7 gives the key equipment:2:007 and category_id 2. Three digits are a
    // minimum width, so entry 1000 keeps all four.
    auto row = common_row("equipment", fmt::format("equipment:{}:{:03}", category, entry), std::to_string(category), entry);
    row.set("resource", json_string("wpn01"))
        .set("aura", "-1")
        .set("combat_stats", "[10,0,5,0,0,0,0,0]")
        .set("affinities", "[0,0,0,0,0,0]")
        .set("tolerances", "[0,0]")
        .set("battle_effects", "[0,0,0,0,0]")
        .set("code", json_string("0011"))
        .set("level", "0")
        .set("skill_ids", "[-1,-1,-1,-1,-1,-1,-1]")
        .set("skill_keys", "[null,null,null,null,null,null,null]")
        .set("price", "100");
    return row;
}

JsonObjectText item_row(std::uint8_t category, std::uint16_t entry, int effect_skill_id) {
    auto row = common_row("item", fmt::format("item:{}:{:03}", category, entry), std::to_string(category), entry);
    row.set("code", json_string("000R"))
        .set("effect_skill_id", std::to_string(effect_skill_id))
        .set("effect_skill_key",
             effect_skill_id < 0 ? std::string("null") : json_string(fmt::format("skill:normal:{:03}", effect_skill_id)))
        .set("price", "50");
    return row;
}

JsonObjectText skill_row(std::string_view category, std::uint16_t entry, std::uint32_t type_flags) {
    auto row = common_row("skill", fmt::format("skill:{}:{:03}", category, entry), json_string(category), entry);
    row.set("effect_filename", json_string(""))
        .set("attack", "80")
        .set("hit", "100")
        .set("attributes", "[0,0,0,0,0,0]")
        .set("condition", "0")
        .set("trigger", "2000")
        .set("target_range", "0.5")
        .set("target_type", "224")
        .set("sp_cost", "12")
        .set("type_flags", std::to_string(type_flags))
        .set("level", "1")
        .set("damage_rate", "100");
    return row;
}

JsonObjectText catalog_document(const std::vector<std::string>& rows) {
    std::string entities = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) entities += ',';
        // Row texts are joined unchecked, so each must be one complete JSON value; an empty string
        // would leave two commas side by side.
        entities += rows[i];
    }
    entities += ']';
    JsonObjectText document;
    document.set("authority", json_string("test tables"))
        .set("canonical_revision", json_string("online QUIL_00/GCMNO"))
        .set("entities", std::move(entities))
        .set("evidence", "{\"notes\":[1,2,{\"deep\":null}]}")
        .set("row_count", std::to_string(rows.size()))
        .set("schema_version", "2");
    return document;
}

}  // namespace ostwend::support
