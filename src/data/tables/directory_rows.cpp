/*
 * Turns row n of a directory table in the program image into the texts or records it leads to.
 * Name, object and background rows begin with a list address and a count; directory_row_head
 * fetches both, the reader checks the count, and just then does it walk the list. The first entry
 * that fails ends the walk, and its error is returned in place of the entries gathered so far.
 * Field resource rows and minimap names hold text addresses directly, so they skip the head.
 */
#include "data/tables/directory_rows.hpp"

#include "data/disc/program_words.hpp"

#include <fmt/format.h>

namespace ostwend::data {
namespace {

// Rows of this kind are 8 bytes: the list address at offset 0, the count at offset 4.
struct DirectoryRowHead {
    std::uint32_t list = 0;
    std::uint32_t count = 0;
};

// One error check after both reads covers either of them failing. The count is returned unjudged
// because the limits differ by caller: 64 for names and objects, 10 for backgrounds.
std::expected<DirectoryRowHead, AssetError> directory_row_head(const ProgramImage& image, std::uint32_t row) {
    ProgramWords words{image};
    const DirectoryRowHead head{.list = words.u32(row), .count = words.u32(row + 4)};
    if (words.error()) return words.failure();
    return head;
}

// The bare unexpected converts to whichever std::expected the calling reader returns.
std::unexpected<AssetError> directory_row_failure(std::string text) {
    return std::unexpected(AssetError::format(std::move(text)));
}

}  // namespace

std::expected<std::vector<TableText>, AssetError> read_name_directory_row(const ProgramImage& image, std::uint32_t base,
                                                                          std::uint32_t n, bool empty_rows_allowed) {
    const std::uint32_t row = base + 8 * n;
    auto head = directory_row_head(image, row);
    if (!head) return std::unexpected(std::move(head.error()));
    if (head->count == 0) {
        // A zero count passes only if the list address is zero too and the caller allows it. Zero
        // with a list address set is an error even when empty rows are allowed.
        if (head->list == 0 && empty_rows_allowed) return std::vector<TableText>{};
        return directory_row_failure(fmt::format("empty Lathrim name directory row {} at {:#010x}", n, row));
    }
    if (head->count > DIRECTORY_ROW_MAX_NAMES)
        return directory_row_failure(fmt::format("Lathrim name directory row {} has invalid count {}", n, head->count));
    std::vector<TableText> names;
    for (std::uint32_t i = 0; i < head->count; ++i) {
        auto name = read_name_list_entry(image, head->list, n, i);
        if (!name) return std::unexpected(std::move(name.error()));
        names.push_back(std::move(*name));
    }
    return names;
}

std::expected<std::vector<ObjectRow>, AssetError> read_object_directory_row(const ProgramImage& image,
                                                                            std::uint32_t base, std::uint32_t n) {
    auto head = directory_row_head(image, base + 8 * n);
    if (!head) return std::unexpected(std::move(head.error()));
    // Object rows have no permitted empty form, so 0 fails with the same message as 65, while 64
    // still passes.
    if (head->count == 0 || head->count > DIRECTORY_ROW_MAX_NAMES)
        return directory_row_failure(
            fmt::format("Lathrim object directory {:#010x} type {} has invalid count {}", base, n, head->count));
    std::vector<ObjectRow> rows;
    for (std::uint32_t m = 0; m < head->count; ++m) {
        auto row = read_object_row(image, head->list, m);
        if (!row) return std::unexpected(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
    return rows;
}

std::expected<std::vector<BackgroundEntry>, AssetError> read_background_directory_row(
    const ProgramImage& image, std::uint32_t base, std::uint32_t n, bool empty_rows_allowed, std::uint32_t entry_option) {
    auto head = directory_row_head(image, base + 8 * n);
    if (!head) return std::unexpected(std::move(head.error()));
    if (head->count == 0) {
        if (head->list == 0 && empty_rows_allowed) return std::vector<BackgroundEntry>{};
        return directory_row_failure(fmt::format("empty Lathrim background directory {:#010x} type {}", base, n));
    }
    if (head->count > DIRECTORY_ROW_MAX_BACKGROUNDS)
        return directory_row_failure(
            fmt::format("Lathrim background directory {:#010x} type {} has invalid count {}", base, n, head->count));
    std::vector<BackgroundEntry> entries;
    for (std::uint32_t m = 0; m < head->count; ++m) {
        auto entry = read_background_entry(image, head->list, m, entry_option);
        if (!entry) return std::unexpected(std::move(entry.error()));
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::expected<FieldResourceRow, AssetError> read_field_resource_row(const ProgramImage& image, std::uint32_t base,
                                                                    std::uint32_t n) {
    // Rows here are 12 bytes, so row 2 starts at base + 24.
    const std::uint32_t row = base + 12 * n;
    ProgramWords words{image};
    FieldResourceRow out;
    // The row holds the address of the text, so the inner read fetches that address and the outer
    // one the text.
    out.first_name = words.cstring(words.u32(row));
    out.second_name = words.cstring(words.u32(row + 4));
    out.value = words.u32(row + 8);
    // Checked before the contents are judged, so that a failed read is reported as itself and not
    // as an invalid row.
    if (words.error()) return words.failure();
    if (out.first_name.empty() || out.value < 1 || out.value > 10 || out.second_name.empty())
        return directory_row_failure(fmt::format("invalid Lathrim field resource row {} at {:#010x}", n, row));
    return out;
}

std::expected<TableText, AssetError> read_minimap_texture_name(const ProgramImage& image, std::uint32_t n) {
    ProgramWords words{image};
    // The table holds one 4-byte text address per field type. n has no upper limit here, so the
    // caller must keep it within the table.
    TableText name = words.cstring(words.u32(MINIMAP_TEXTURE_NAME_TABLE + 4 * n));
    if (words.error()) return words.failure();
    if (name.empty())
        return directory_row_failure(fmt::format("empty Lathrim minimap texture name for field type {} at {:#010x}", n,
                                                 MINIMAP_TEXTURE_NAME_TABLE));
    return name;
}

}  // namespace ostwend::data
