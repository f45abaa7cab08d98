/*
 * Decodes the entity catalogue from JSON into a Document by means of one field table per struct.
 * Each row goes through read_value, which first finds the row's kind, from the entity_kind key of
 * an object or the first element of an array, and then reads the same value again as that kind's
 * struct. The key lookups at the end use the same tables.
 */
#include "data/archive/catalog_document.hpp"

#include "data/archive/json_document.hpp"

namespace ostwend::data {

// Row is only an alias of std::variant, so argument lookup reaches this namespace through the
// variant's alternatives. Moving the function to another namespace would hide it from the list
// reader.
JsonResult<void> read_value(const json::ReadContext&, json::Element value, Row& out);

namespace json {

namespace {

// The row structs have no common base, so the shared entries are built anew for each type by
// member name. That also lets category_id be a number in two kinds and text in Skill. Inside this
// template Row is the parameter, not the variant.
template <class Row>
constexpr auto common_row_fields() {
    return json_fields<Row>(
        json_field<&Row::canonical_key>("canonical_key"), json_field<&Row::category_id>("category_id"),
        json_field<&Row::entry_id>("entry_id"), json_field<&Row::status>("status"),
        json_field<&Row::source_revision>("source_revision"), json_field<&Row::source_address>("source_address"),
        json_field<&Row::japanese_name>("japanese_name"),
        json_field<&Row::japanese_description>("japanese_description"),
        json_field<&Row::english_name>("english_name"), json_field<&Row::english_description>("english_description"),
        json_field<&Row::translation_status>("translation_status"),
        json_field<&Row::localization_source>("localization_source"));
}

}  // namespace

// The shared twelve fields come first, at positions 0 to 11, and the kind's own follow: resource
// is 12 and price 22. In an array row the same order decides which element fills which field, so
// entries must not be reordered lightly.
template <>
struct JsonShape<Equipment> {
    static constexpr std::string_view name = "Equipment";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Skip;
    static constexpr auto fields = join_fields(
        common_row_fields<Equipment>(),
        json_fields<Equipment>(
            json_field<&Equipment::resource>("resource"), json_field<&Equipment::aura>("aura"),
            json_field<&Equipment::combat_stats>("combat_stats"), json_field<&Equipment::affinities>("affinities"),
            json_field<&Equipment::tolerances>("tolerances"),
            json_field<&Equipment::battle_effects>("battle_effects"), json_field<&Equipment::code>("code"),
            json_field<&Equipment::level>("level"), json_field<&Equipment::skill_ids>("skill_ids"),
            json_field<&Equipment::skill_keys>("skill_keys"), json_field<&Equipment::price>("price")));
};

template <>
struct JsonShape<Item> {
    static constexpr std::string_view name = "Item";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Skip;
    static constexpr auto fields =
        join_fields(common_row_fields<Item>(),
                    json_fields<Item>(json_field<&Item::code>("code"),
                                      json_field<&Item::effect_skill_id>("effect_skill_id"),
                                      json_field<&Item::effect_skill_key>("effect_skill_key"),
                                      json_field<&Item::price>("price")));
};

template <>
struct JsonShape<Skill> {
    static constexpr std::string_view name = "Skill";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Skip;
    static constexpr auto fields = join_fields(
        common_row_fields<Skill>(),
        json_fields<Skill>(
            json_field<&Skill::effect_filename>("effect_filename"), json_field<&Skill::attack>("attack"),
            json_field<&Skill::hit>("hit"), json_field<&Skill::attributes>("attributes"),
            json_field<&Skill::condition>("condition"), json_field<&Skill::trigger>("trigger"),
            json_field<&Skill::target_range>("target_range"), json_field<&Skill::target_type>("target_type"),
            json_field<&Skill::sp_cost>("sp_cost"), json_field<&Skill::type_flags>("type_flags"),
            json_field<&Skill::level>("level"), json_field<&Skill::damage_rate>("damage_rate")));
};

template <>
struct JsonShape<Document> {
    static constexpr std::string_view name = "Document";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Skip;
    static constexpr auto fields = json_fields<Document>(
        json_field<&Document::schema_version>("schema_version"), json_field<&Document::authority>("authority"),
        json_field<&Document::canonical_revision>("canonical_revision"),
        json_field<&Document::row_count>("row_count"), json_field<&Document::entities>("entities"));
};

}  // namespace json

namespace {

using namespace json;

constexpr std::string_view KIND_TAG = "entity_kind";
// A name's place here is the kind number that read_value switches on, and it agrees with
// CatalogKind and the alternatives of Row. All of them must change together.
constexpr std::array<std::string_view, 3> KIND_NAMES{"equipment", "item", "skill"};

// The string test must come first, since value_unsafe does no checking of its own. Names match
// exactly, so "Item" with a capital is an unknown variant.
JsonResult<std::size_t> read_kind(Element value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "variant identifier"));
    const std::string_view kind = value.get_string().value_unsafe();
    for (std::size_t i = 0; i < KIND_NAMES.size(); ++i)
        if (KIND_NAMES[i] == kind) return i;
    return std::unexpected(unknown_variant(kind, KIND_NAMES));
}

// Fills a fresh Kind and assigns it to out only on success, so a faulty row leaves out as it was.
template <class Kind>
JsonResult<void> read_row_as(const ReadContext& context, Element value, Row& out,
                             std::optional<std::string_view> skipped, std::size_t first) {
    Kind row{};
    auto read = read_record(context, value, row, skipped, first);
    if (!read) return read;
    out = std::move(row);
    return {};
}

}  // namespace

// Found by argument lookup from the list reader. A row's content is buffered apart from its tag, so leftover
// elements are reported by count.
JsonResult<void> read_value(const json::ReadContext&, json::Element value, Row& out) {
    using namespace json;
    const ReadContext buffered{.buffered = true};
    std::optional<std::string_view> skipped;
    std::size_t first = 0;
    std::optional<std::size_t> kind;
    if (value.is_object()) {
        // The tag may stand anywhere among the keys, so the object is searched before any field is
        // read. The loop runs on after a match in order to catch a second tag:
        // {"code":"x","entity_kind":"item"} gives kind 1, and another entity_kind after it is a
        // duplicate error.
        for (const auto entry : simdjson::dom::object(value)) {
            if (entry.key != KIND_TAG) continue;
            if (kind) return std::unexpected(duplicate_field(KIND_TAG));
            auto read = read_kind(entry.value);
            if (!read) return std::unexpected(std::move(read.error()));
            kind = *read;
        }
        if (!kind) return std::unexpected(missing_field(KIND_TAG));
        skipped = KIND_TAG;
    } else if (value.is_array()) {
        // In the array form the kind is element 0 and the fields start at element 1, hence first =
        // 1 below. The size test also makes the unchecked at(0) valid.
        const simdjson::dom::array elements(value);
        if (elements.size() == 0) return std::unexpected(invalid_length(0, "internally tagged enum Row"));
        auto read = read_kind(elements.at(0).value_unsafe());
        if (!read) return std::unexpected(std::move(read.error()));
        kind = *read;
        first = 1;
    } else {
        return std::unexpected(invalid_type(value, "internally tagged enum Row"));
    }
    // Both forms have set kind or returned by now, and read_kind yields only 0 to 2, so default
    // stands for skill alone.
    switch (*kind) {
    case 0: return read_row_as<Equipment>(buffered, value, out, skipped, first);
    case 1: return read_row_as<Item>(buffered, value, out, skipped, first);
    default: return read_row_as<Skill>(buffered, value, out, skipped, first);
    }
}

JsonResult<Document> decode_catalog_document(std::string_view text) { return json::decode_document<Document>(text); }

// Misses answer 23 for equipment, 16 for items and 24 for skills. The entity_kind tag is in none
// of the tables and so counts as a miss too.
std::size_t equipment_field_index(std::string_view key) { return json::field_index<Equipment>(key); }
std::size_t item_field_index(std::string_view key) { return json::field_index<Item>(key); }
std::size_t skill_field_index(std::string_view key) { return json::field_index<Skill>(key); }

}  // namespace ostwend::data
