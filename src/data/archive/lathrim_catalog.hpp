#pragma once

// The entity catalogue: the decoded document checked and indexed by canonical key, then read-only.

#include "data/archive/catalog_types.hpp"
#include "data/archive/json_error.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ostwend::data {

class ReleaseData;
inline constexpr std::string_view CATALOG_RELEASE_FILE = "catalog.json";

struct CatalogEntry {
    CatalogKind kind = CatalogKind::Equipment;
    std::size_t position = 0;  // in that kind's list

    friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

/// Hashes keys by their text, so a lookup by a borrowed key allocates nothing.
struct CatalogKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

struct Catalog {
    std::string authority;
    std::string canonical_revision;
    std::vector<Equipment> equipment;
    std::vector<Item> items;
    std::vector<Skill> skills;
    std::unordered_map<std::string, CatalogEntry, CatalogKeyHash, std::equal_to<>> key_index;
};

enum class CatalogErrorKind : std::uint8_t { Json, UnsupportedSchema, RowCount, DuplicateKey, InvalidKey, BrokenLink };

/// Why a catalogue text was refused. Only the fields of the kind are set.
struct CatalogError {
    CatalogErrorKind kind = CatalogErrorKind::Json;
    JsonError json;               // Json
    std::uint32_t version = 0;    // UnsupportedSchema
    std::uint64_t declared = 0;   // RowCount
    std::uint64_t decoded = 0;    // RowCount
    std::string key;              // DuplicateKey
    std::string expected;         // InvalidKey
    std::string actual;           // InvalidKey
    std::string owner;            // BrokenLink
    std::string target;           // BrokenLink

    /// The kind and its fields, as in `RowCount { declared: 1338, decoded: 1337 }`.
    std::string debug_text() const;

    friend bool operator==(const CatalogError&, const CatalogError&) = default;
};

/// The catalogue of `text`, or the first fault: decoding, schema version 2, row count, keys, skill links.
std::expected<Catalog, CatalogError> build_catalog(std::string_view text);

/// The program's one catalogue, built from the release's text on first use by whichever thread asks first.
class BundledCatalog {
public:
    explicit BundledCatalog(std::string_view text) : text_(text) {}
    /// Over the release's "catalog.json"; a release without it gives a Json error.
    explicit BundledCatalog(const ReleaseData& release);

    /// The shared catalogue, or the build's error (the same one to every caller).
    const std::expected<std::shared_ptr<const Catalog>, CatalogError>& get() const;

private:
    std::optional<std::string_view> text_;
    mutable std::once_flag once_;
    mutable std::expected<std::shared_ptr<const Catalog>, CatalogError> result_;  // written once under once_
};

/// The fatal message of a catalogue that does not build: "bundled Lathrim catalog must validate: " and the error.
std::string catalog_fatal_message(const CatalogError& error);

/// A row found by key; the alternative's index is its kind code.
using CatalogRow = std::variant<const Equipment*, const Item*, const Skill*>;

/// The row under a canonical key, or none.
std::optional<CatalogRow> find_catalog_row(const Catalog& catalog, std::string_view key);
/// The rows of "equipment:{}:{:03}", "item:{}:{:03}" and "skill:{}:{:03}", or none (also for another kind's key).
const Equipment* catalog_equipment(const Catalog& catalog, std::uint8_t category, std::uint16_t entry);
const Item* catalog_item(const Catalog& catalog, std::uint8_t category, std::uint16_t entry);
const Skill* catalog_skill(const Catalog& catalog, std::string_view category, std::uint16_t id);

/// True for the skill ids that are usable only as offensive magic: 193..292 except 289 and 290.
bool is_conditional_skill_id(std::uint32_t id);
/// The normal skill a character may use directly by id, or none.
const Skill* usable_normal_skill(const Catalog& catalog, std::uint16_t id);
/// The normal skill an item's use triggers, or none.
const Skill* item_effect_skill(const Catalog& catalog, std::uint8_t category, std::uint16_t entry);
/// Whether using the item does something.
bool item_has_use_effect(const Catalog& catalog, std::uint8_t category, std::uint16_t entry);

}  // namespace ostwend::data
