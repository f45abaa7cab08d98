/*
 * Turns a JSON catalogue into a Catalog and answers lookups over it. build_catalog decodes the
 * text, checks schema version and row count, registers each row under a key recomputed from its
 * ids, and checks skill links last; the first fault ends the build. A lookup formats the same kind
 * of key into a stack buffer, finds kind and position in key_index, and returns a pointer into
 * that kind's vector, so the pointer lives no longer than the catalogue's rows. BundledCatalog
 * runs the build once and keeps its result or error, and the item and skill rules at the end sit
 * on these lookups.
 */
#include "data/archive/lathrim_catalog.hpp"

#include "data/archive/catalog_document.hpp"
#include "data/disc/release_data.hpp"

#include <fmt/format.h>

#include <iterator>

namespace ostwend::data {

namespace {

// Room on the stack for a looked-up key, so that a lookup allocates nothing.
constexpr std::size_t CATALOG_LOOKUP_KEY_BYTES = 64;

// Escapes just the quote and the backslash, so a"b prints as "a\"b"; control characters pass
// through unchanged.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

using CatalogKeyBuffer = fmt::basic_memory_buffer<char, CATALOG_LOOKUP_KEY_BYTES>;

// The view points into out, which must outlive it. Formatting appends, so out must start empty or
// the view would also hold the earlier text. Category 3, entry 7 gives "equipment:3:007"; the
// padding is a minimum, so entry 1234 keeps its four digits.
std::string_view equipment_key_into(CatalogKeyBuffer& out, std::uint8_t category, std::uint16_t entry) {
    fmt::format_to(std::back_inserter(out), "equipment:{}:{:03}", category, entry);
    return {out.data(), out.size()};
}
std::string_view item_key_into(CatalogKeyBuffer& out, std::uint8_t category, std::uint16_t entry) {
    fmt::format_to(std::back_inserter(out), "item:{}:{:03}", category, entry);
    return {out.data(), out.size()};
}
// The category is text here, as in "skill:normal:007"; a key longer than the buffer's inline room
// moves to the heap.
std::string_view skill_key_into(CatalogKeyBuffer& out, std::string_view category, std::uint16_t id) {
    fmt::format_to(std::back_inserter(out), "skill:{}:{:03}", category, id);
    return {out.data(), out.size()};
}

// Copies the text out, since the buffer behind the view dies on return.
std::string built_key(const Equipment& row) {
    CatalogKeyBuffer out;
    return std::string(equipment_key_into(out, row.category_id, row.entry_id));
}
std::string built_key(const Item& row) {
    CatalogKeyBuffer out;
    return std::string(item_key_into(out, row.category_id, row.entry_id));
}
std::string built_key(const Skill& row) {
    CatalogKeyBuffer out;
    return std::string(skill_key_into(out, row.category_id, row.entry_id));
}

// Overloads picked by the pointer's static type alone; the pointer is never read, so register_row
// passes null.
std::vector<Equipment>& rows_of(Catalog& c, const Equipment*) { return c.equipment; }
std::vector<Item>& rows_of(Catalog& c, const Item*) { return c.items; }
std::vector<Skill>& rows_of(Catalog& c, const Skill*) { return c.skills; }

// Appends the row under its key after the key checks.
template <class Kind>
std::expected<void, CatalogError> register_row(Catalog& catalog, Kind&& row, CatalogKind kind) {
    // The ids decide the key: a row whose own canonical_key differs, say "item:10:5" where the ids
    // give "item:10:005", is refused before anything is stored.
    std::string expected = built_key(row);
    if (expected != row.canonical_key) {
        CatalogError error;
        error.kind = CatalogErrorKind::InvalidKey;
        error.expected = std::move(expected);
        error.actual = row.canonical_key;
        return std::unexpected(std::move(error));
    }
    auto& rows = rows_of(catalog, static_cast<const std::remove_cvref_t<Kind>*>(nullptr));
    // rows.size() is the index the row takes in the push_back below, so nothing may be appended to
    // rows between the two. A duplicate leaves the first row and its index entry as they were.
    const auto [at, inserted] = catalog.key_index.try_emplace(std::move(expected), CatalogEntry{kind, rows.size()});
    if (!inserted) {
        CatalogError error;
        error.kind = CatalogErrorKind::DuplicateKey;
        error.key = at->first;
        return std::unexpected(std::move(error));
    }
    rows.push_back(std::move(row));
    return {};
}

// A target that exists but is an item or equipment counts as broken, just like an absent one.
std::expected<void, CatalogError> check_skill_link(const Catalog& catalog, const std::string& owner,
                                                   const std::string& target) {
    const auto found = catalog.key_index.find(target);
    if (found != catalog.key_index.end() && found->second.kind == CatalogKind::Skill) return {};
    CatalogError error;
        error.kind = CatalogErrorKind::BrokenLink;
    error.owner = owner;
    error.target = target;
    return std::unexpected(std::move(error));
}

// The type test of skills usable only as offensive magic: magic kind, no buff, debuff or recovery bits.
bool offensive_magic(const Skill& skill) { return (skill.type_flags & 0x70003u) == 2u; }

// Admits 6..192, 289 and 296..303, so 5, 193 and 304 are all refused.
bool direct_skill_id(std::uint32_t id) { return id > 5 && (id < 193 || id == 289 || (id >= 296 && id <= 303)); }

// Ids in neither range, such as 3, 290 or 295, give null even if the catalogue has such a row. A
// conditional id must also pass offensive_magic: id 200 with type_flags 0x2 is returned, with
// 0x10002 or 0x3 it is not.
const Skill* normal_skill_by_rule(const Catalog& catalog, std::uint32_t id) {
    if (id > 0xFFFF) return nullptr;
    const auto id16 = static_cast<std::uint16_t>(id);
    if (direct_skill_id(id)) return catalog_skill(catalog, "normal", id16);
    if (is_conditional_skill_id(id)) {
        const Skill* skill = catalog_skill(catalog, "normal", id16);
        return skill != nullptr && offensive_magic(*skill) ? skill : nullptr;
    }
    return nullptr;
}

// Null both for an absent key and for a key whose row is of another kind.
template <class Kind>
const Kind* row_of_kind(const Catalog& catalog, std::string_view key) {
    const auto row = find_catalog_row(catalog, key);
    if (!row) return nullptr;
    const auto* found = std::get_if<const Kind*>(&*row);
    return found != nullptr ? *found : nullptr;
}

}  // namespace

std::string CatalogError::debug_text() const {
    switch (kind) {
    case CatalogErrorKind::Json: return fmt::format("Json({})", debug_quoted(json.message));
    case CatalogErrorKind::UnsupportedSchema: return fmt::format("UnsupportedSchema({})", version);
    case CatalogErrorKind::RowCount: return fmt::format("RowCount {{ declared: {}, decoded: {} }}", declared, decoded);
    case CatalogErrorKind::DuplicateKey: return fmt::format("DuplicateKey({})", debug_quoted(key));
    case CatalogErrorKind::InvalidKey:
        return fmt::format("InvalidKey {{ expected: {}, actual: {} }}", debug_quoted(expected), debug_quoted(actual));
    case CatalogErrorKind::BrokenLink:
        return fmt::format("BrokenLink {{ owner: {}, target: {} }}", debug_quoted(owner), debug_quoted(target));
    }
    // Reached only by a kind value outside the enumerators.
    return "CatalogError";
}

std::expected<Catalog, CatalogError> build_catalog(std::string_view text) {
    auto document = decode_catalog_document(text);
    if (!document) {
        CatalogError error;
        error.kind = CatalogErrorKind::Json;
        error.json = std::move(document.error());
        return std::unexpected(std::move(error));
    }
    // Decoding comes first, so a text of another schema that fails to decode is reported as Json,
    // not UnsupportedSchema.
    if (document->schema_version != 2) {
        CatalogError error;
        error.kind = CatalogErrorKind::UnsupportedSchema;
        error.version = document->schema_version;
        return std::unexpected(std::move(error));
    }
    if (document->row_count != document->entities.size()) {
        CatalogError error;
        error.kind = CatalogErrorKind::RowCount;
        error.declared = document->row_count;
        error.decoded = document->entities.size();
        return std::unexpected(std::move(error));
    }
    Catalog catalog;
    catalog.authority = std::move(document->authority);
    catalog.canonical_revision = std::move(document->canonical_revision);
    catalog.key_index.reserve(document->entities.size());
    for (Row& row : document->entities) {
        // The variant's index becomes the kind, so the alternatives of Row and the enumerators of
        // CatalogKind must keep the same order.
        const auto kind = static_cast<CatalogKind>(row.index());
        auto registered = std::visit([&](auto& r) { return register_row(catalog, std::move(r), kind); }, row);
        if (!registered) return std::unexpected(std::move(registered.error()));
    }
    // Links wait until all rows are registered, because a row may name a skill that stands later
    // in the document. Unset keys are skipped.
    for (const Equipment& row : catalog.equipment)
        for (const auto& key : row.skill_keys)
            if (key) {
                auto linked = check_skill_link(catalog, row.canonical_key, *key);
                if (!linked) return std::unexpected(std::move(linked.error()));
            }
    for (const Item& row : catalog.items)
        if (row.effect_skill_key) {
            auto linked = check_skill_link(catalog, row.canonical_key, *row.effect_skill_key);
            if (!linked) return std::unexpected(std::move(linked.error()));
        }
    return catalog;
}

// text_ is a view, not a copy, so the release's text must stay alive at least until the first
// get().
BundledCatalog::BundledCatalog(const ReleaseData& release) : text_(release.text(CATALOG_RELEASE_FILE)) {}

// Threads that arrive during the build wait in call_once, so result_ can be read afterwards
// without a lock. A failed build is stored as well and not tried again. The reference is valid as
// long as this object.
const std::expected<std::shared_ptr<const Catalog>, CatalogError>& BundledCatalog::get() const {
    std::call_once(once_, [this] {
        if (!text_) {
            // The kind keeps its default, Json.
            CatalogError error;
            error.json.message = "the release carries no catalog.json";
            result_ = std::unexpected(std::move(error));
            return;
        }
        auto built = build_catalog(*text_);
        if (built)
            result_ = std::make_shared<const Catalog>(std::move(*built));
        else
            result_ = std::unexpected(std::move(built.error()));
    });
    return result_;
}

std::string catalog_fatal_message(const CatalogError& error) {
    return "bundled Lathrim catalog must validate: " + error.debug_text();
}

// The key is hashed as a view, without building a std::string. The returned pointer aims into a
// vector, so changing that list afterwards could leave it dangling.
std::optional<CatalogRow> find_catalog_row(const Catalog& catalog, std::string_view key) {
    const auto found = catalog.key_index.find(key);
    if (found == catalog.key_index.end()) return std::nullopt;
    const std::size_t at = found->second.position;
    switch (found->second.kind) {
    case CatalogKind::Equipment: return CatalogRow{&catalog.equipment[at]};
    case CatalogKind::Item: return CatalogRow{&catalog.items[at]};
    case CatalogKind::Skill: return CatalogRow{&catalog.skills[at]};
    }
    return std::nullopt;
}

// The local buffer only has to last for the lookup; the result points into the catalogue, not into
// the key.
const Equipment* catalog_equipment(const Catalog& catalog, std::uint8_t category, std::uint16_t entry) {
    CatalogKeyBuffer key;
    return row_of_kind<Equipment>(catalog, equipment_key_into(key, category, entry));
}
const Item* catalog_item(const Catalog& catalog, std::uint8_t category, std::uint16_t entry) {
    CatalogKeyBuffer key;
    return row_of_kind<Item>(catalog, item_key_into(key, category, entry));
}
const Skill* catalog_skill(const Catalog& catalog, std::string_view category, std::uint16_t id) {
    CatalogKeyBuffer key;
    return row_of_kind<Skill>(catalog, skill_key_into(key, category, id));
}

// 289 is covered by direct_skill_id instead, while 290 is in neither rule, so usable_normal_skill
// gives null for it.
bool is_conditional_skill_id(std::uint32_t id) { return id >= 193 && id <= 292 && id != 289 && id != 290; }

const Skill* usable_normal_skill(const Catalog& catalog, std::uint16_t id) { return normal_skill_by_rule(catalog, id); }

const Skill* item_effect_skill(const Catalog& catalog, std::uint8_t category, std::uint16_t entry) {
    // Category 11 applies whole, category 10 only for entries 0..17 and 23.
    const bool applies = category == 11 || (category == 10 && (entry < 18 || entry == 23));
    if (!applies) return nullptr;
    const Item* item = catalog_item(catalog, category, entry);
    if (item == nullptr) return nullptr;
    const std::int32_t id = item->effect_skill_id;
    // Checked while still signed: a negative id means no skill, and the narrowing casts below then
    // keep the value.
    if (id < 0 || id > 0xFFFF) return nullptr;
    // Entry 23 of category 10 names its skill outright, whatever the id.
    if (category == 10 && entry == 23) return catalog_skill(catalog, "normal", static_cast<std::uint16_t>(id));
    // Other entries go through the usable-skill rule: id 290 gives null here, yet entry 23 with
    // 290 returns "skill:normal:290" if that row exists.
    return normal_skill_by_rule(catalog, static_cast<std::uint32_t>(id));
}

bool item_has_use_effect(const Catalog& catalog, std::uint8_t category, std::uint16_t entry) {
    // Comes first so that entries 18..22 below count only when the catalogue has the item.
    if (catalog_item(catalog, category, entry) == nullptr) return false;
    // These entries have an effect without a skill: item_effect_skill returns null for them, so
    // its result alone would not do.
    if (category == 10 && entry >= 18 && entry <= 22) return true;
    return item_effect_skill(catalog, category, entry) != nullptr;
}

}  // namespace ostwend::data
