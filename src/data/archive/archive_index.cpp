/*
 * Ties the structs of the index document to their JSON keys with one field table per struct, and
 * leaves the parsing to the generic json reader. Decoding and the two key lookups work from the
 * same tables, so a key's position follows from its place there.
 */
#include "data/archive/archive_index.hpp"

#include "data/archive/json_document.hpp"

namespace ostwend::data {
namespace json {

template <>
struct JsonShape<Record> {
    // Table order gives the positions that record_field_index returns, name at 0 to checksum at 5,
    // so moving an entry renumbers its neighbours.
    static constexpr std::string_view name = "Record";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    static constexpr auto fields = json_fields<Record>(
        json_field<&Record::name>("name"), json_field<&Record::stamp>("stamp"), json_field<&Record::packed>("packed"),
        json_field<&Record::padded>("padded"), json_field<&Record::expanded>("expanded"),
        json_field<&Record::checksum>("checksum"));
};

template <>
struct JsonShape<VerifiedIndex> {
    static constexpr std::string_view name = "VerifiedIndex";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    static constexpr auto fields = json_fields<VerifiedIndex>(
        json_field<&VerifiedIndex::version>("version"), json_field<&VerifiedIndex::source_sha256>("source_sha256"),
        json_field<&VerifiedIndex::source_bytes>("source_bytes"), json_field<&VerifiedIndex::records>("records"));
};

}  // namespace json

namespace {

template <class T>
JsonResult<std::size_t> known_field_index(std::string_view key) {
    const std::size_t at = json::field_index<T>(key);
    // For an unknown key field_index answers the table size, one past the last position: 4 for
    // VerifiedIndex, 6 for Record.
    if (at == json::JsonShape<T>::fields.size()) {
        const auto keys = json::field_keys<T>();
        return std::unexpected(json::unknown_field(key, keys));
    }
    return at;
}

}  // namespace

JsonResult<VerifiedIndex> decode_verified_index(std::string_view text) {
    return json::decode_document<VerifiedIndex>(text);
}

JsonResult<std::size_t> verified_index_field_index(std::string_view key) { return known_field_index<VerifiedIndex>(key); }
JsonResult<std::size_t> record_field_index(std::string_view key) { return known_field_index<Record>(key); }

}  // namespace ostwend::data
