/*
 * Checks a container's header and name table and turns them into a WbxIndex, which the record walk
 * and the name lookups then read. Bounds are proved in stages: the size limits cover the fixed
 * header fields, a second test covers the table's four opening words, and the table's own extent
 * covers its entries. A failure at any stage returns an error and no partial index.
 */
#include "data/scene/wbx_index.hpp"

#include <string>
#include <string_view>

namespace ostwend::data {
namespace {

constexpr std::uint32_t HEADER_CODE = 0xB7B70001u;
constexpr std::uint32_t NAME_TABLE_CODE = 0xB7B70002u;
constexpr std::uint64_t NAME_BYTES = 32;
constexpr std::uint64_t OBJECT_NAME_BYTES = 30;

AssetError index_error(std::string_view message) {
    return AssetError::format(std::string("Lathrim asset index: ").append(message));
}

bool known_version(std::uint32_t version) {
    switch (version) {
        case 0x90:
        case 0x92:
        case 0x95:
        case 0x96:
        case 0x100: return true;
        default: return false;
    }
}

}  // namespace

std::vector<std::uint32_t> collect_le_words(Bytes bytes) {
    std::vector<std::uint32_t> words;
    words.reserve(bytes.size() / 4);
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) words.push_back(load_le_u32(bytes, at));
    return words;
}

std::expected<WbxIndex, AssetError> parse_wbx_index(SharedBytes bytes) {
    // A null pointer becomes an empty span and fails the size test, so a returned index has
    // non-null bytes.
    const Bytes b = bytes ? Bytes{*bytes} : Bytes{};
    const std::uint64_t length = b.size();
    if (length < WBX_MIN_CONTAINER_BYTES || length > WBX_MAX_CONTAINER_BYTES)
        return std::unexpected(index_error("container size is outside supported bounds"));
    // From here on the first 72 bytes are present.
    if (load_le_u32(b, 0) != HEADER_CODE || b[8] != 'W' || b[9] != 'B' || b[10] != 'X' || b[11] != 'M')
        return std::unexpected(index_error("missing WBXM header"));
    const std::uint32_t e = load_le_u32(b, 4);
    if (e != 12 && e != 13) return std::unexpected(index_error("unsupported header length"));
    const std::uint64_t table = 8 + 4 * std::uint64_t{e};
    // 4e + 24 is table + 16, the end of the four opening words. With e = 12 the table starts at 56
    // and needs 72 bytes; with e = 13 it starts at 60 and needs 76.
    if (length < 4 * std::uint64_t{e} + 24 || load_le_u32(b, table) != NAME_TABLE_CODE)
        return std::unexpected(index_error("missing name-table header"));
    const std::uint32_t version = load_le_u32(b, 44);
    if (!known_version(version)) return std::unexpected(index_error("unsupported Lathrim asset version"));

    const std::uint64_t w = load_le_u32(b, table + 4);
    const std::uint64_t file_count = load_le_u32(b, table + 8);
    const std::uint64_t object_count = load_le_u32(b, table + 12);
    const std::uint64_t table_end = table + 8 + 4 * w;
    // w counts the words after the 8-byte record head: two counts plus 32 bytes an entry, so one
    // file and two objects need 104 bytes, w = 26. Passing this also bounds both reserves by the
    // container size.
    if (4 * w != 8 + NAME_BYTES * (file_count + object_count) || table_end > length)
        return std::unexpected(index_error("name-table counts or extent disagree"));

    WbxIndex index;
    index.files.reserve(file_count);
    std::uint64_t at = table + 16;
    for (std::uint64_t i = 0; i < file_count; ++i, at += NAME_BYTES)
        index.files.push_back(name_from_cstr(b.subspan(at, NAME_BYTES)));
    index.objects.reserve(object_count);
    for (std::uint64_t i = 0; i < object_count; ++i, at += NAME_BYTES) {
        const std::uint16_t file = load_le_u16(b, at + OBJECT_NAME_BYTES);
        if (file >= file_count) return std::unexpected(index_error("object refers to an absent file record"));
        const Bytes field = b.subspan(at, OBJECT_NAME_BYTES);
        // A name may fill all 30 bytes with no terminator, so the field's end stops the scan too.
        std::size_t name_end = 0;
        while (name_end < field.size() && field[name_end] != 0) ++name_end;
        WbxObjectEntry& entry = index.objects.emplace_back();
        entry.file = file;
        push_latin1(field.first(name_end), entry.name);
    }

    index.name = name_from_cstr(b.subspan(12, NAME_BYTES));
    index.header_word = load_le_u32(b, 48);
    // Empty when e is 12, one word when e is 13.
    index.extra_words = collect_le_words(b.subspan(56, table - 56));
    index.version = static_cast<std::uint16_t>(version);
    index.bytes = std::move(bytes);
    return index;
}

}  // namespace ostwend::data
