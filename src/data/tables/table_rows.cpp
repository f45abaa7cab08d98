/*
 * Decodes single entries of pointer-based tables in a program image, and u16 triples in a plain
 * byte buffer. An index is scaled to an entry address, and the words found there are followed to
 * their texts. Texts returned as raw bytes are not checked for encoding, while those returned as
 * std::string are validated as UTF-8 first. The row readers test for read errors ahead of the
 * content, so a failed read is not reported as an invalid row.
 */
#include "data/tables/table_rows.hpp"

#include "data/core/byte_read.hpp"
#include "data/core/utf8.hpp"
#include "data/disc/program_words.hpp"

#include <fmt/format.h>

#include <limits>

namespace ostwend::data {
namespace {

// Inclusive maxima for the five values of an object row, matched by position: a fourth value of 10
// passes and 11 makes the row invalid.
constexpr std::array<std::uint32_t, 5> OBJECT_ROW_VALUE_BOUNDS = {3, 20, 20, 10, 255};

// Takes two reads: the word at entry is the address of the text, and a failure of either read is
// passed on.
std::expected<TableText, AssetError> table_rows_text_at_entry(const ProgramImage& image, std::uint32_t entry) {
    auto address = read_program_u32(image, entry);
    if (!address) return std::unexpected(std::move(address.error()));
    return read_program_cstring(image, *address);
}

}  // namespace

std::expected<TableText, AssetError> read_name_list_entry(const ProgramImage& image, std::uint32_t base,
                                                          std::uint32_t row, std::uint32_t i) {
    auto text = table_rows_text_at_entry(image, base + 4 * i);
    // Only a text that was read can be judged empty; a read error skips this test and is returned
    // below.
    if (text && text->empty())
        return std::unexpected(AssetError::format(fmt::format("empty Lathrim name in row {}, entry {}", row, i)));
    return text;
}

std::expected<ObjectRow, AssetError> read_object_row(const ProgramImage& image, std::uint32_t base, std::uint32_t m) {
    const std::uint32_t at = base + OBJECT_ROW_BYTES * m;
    ProgramWords words{image};
    ObjectRow row;
    const std::uint32_t alternative = words.u32(at);
    // A zero word means there is no alternative name, so it is not followed and the optional stays
    // empty. The main name has no such exception.
    if (alternative != 0) row.alternative_name = words.cstring(alternative);
    row.name = words.cstring(words.u32(at + 4));
    bool in_bounds = true;
    for (std::uint32_t k = 0; k < row.values.size(); ++k) {
        row.values[k] = words.u32(at + 8 + 4 * k);
        in_bounds = in_bounds && row.values[k] <= OBJECT_ROW_VALUE_BOUNDS[k];
    }
    if (words.error()) return words.failure();
    if (row.name.empty() || !in_bounds)
        return std::unexpected(AssetError::format(fmt::format("invalid Lathrim object row at {:#010x}", at)));
    return row;
}

std::expected<BackgroundEntry, AssetError> read_background_entry(const ProgramImage& image, std::uint32_t base,
                                                                 std::uint32_t m, std::uint32_t flag) {
    const std::uint32_t at = base + BACKGROUND_ENTRY_BYTES * m;
    ProgramWords words{image};
    BackgroundEntry entry;
    if (flag == 0) {
        const std::uint32_t own = words.u32(at);
        if (own != 0) entry.own_name = words.cstring(own);
    }
    bool names_present = true;
    // With flag 0, word 0 is the optional own name and words 1 to 4 give four names; otherwise
    // words 0 to 4 are all list names, five in total.
    for (std::uint32_t k = flag == 0 ? 1 : 0; k <= 4; ++k) {
        entry.names.push_back(words.cstring(words.u32(at + 4 * k)));
        names_present = names_present && !entry.names.back().empty();
    }
    entry.t1 = words.cstring(words.u32(at + 20));
    entry.t2 = words.cstring(words.u32(at + 24));
    // Six words from byte 28 to byte 51, which fill the entry up to its 52 bytes.
    for (std::uint32_t k = 0; k < entry.z.size(); ++k) entry.z[k] = words.u32(at + 28 + 4 * k);
    if (words.error()) return words.failure();
    if (!names_present || entry.t1.empty() || entry.t2.empty())
        return std::unexpected(AssetError::format(fmt::format("invalid Lathrim background row at {:#010x}", at)));
    return entry;
}

std::expected<TableText, AssetError> read_type6_background_name(const ProgramImage& image, std::uint32_t i) {
    return table_rows_text_at_entry(image, TYPE6_BACKGROUND_TABLE + 4 * i);
}

std::expected<TableText, AssetError> read_extra_lighting_name(const ProgramImage& image, std::uint32_t base,
                                                              std::uint32_t i) {
    return table_rows_text_at_entry(image, base + 4 * i);
}

std::expected<std::string, AssetError> read_program_text(const ProgramImage& image, std::uint32_t address) {
    auto text = read_program_cstring(image, address);
    if (!text) return std::unexpected(std::move(text.error()));
    // The raw bytes are validated before the copy, so a returned string is valid UTF-8.
    if (auto valid = check_utf8(*text); !valid) return std::unexpected(std::move(valid.error()));
    return std::string(text->begin(), text->end());
}

std::expected<std::string, AssetError> read_utf8_name(const ProgramImage& image, std::uint32_t base, std::uint32_t i) {
    auto address = read_program_u32(image, base + 4 * i);
    if (!address) return std::unexpected(std::move(address.error()));
    return read_program_text(image, *address);
}

std::expected<std::vector<std::vector<std::string>>, AssetError> read_utf8_name_groups(
    const ProgramImage& image, std::span<const std::pair<std::uint32_t, std::uint32_t>> groups) {
    std::vector<std::vector<std::string>> lists;
    for (const auto& [address, count] : groups) {
        // A count of 0 still adds an empty list, which keeps the result aligned with groups.
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto name = read_utf8_name(image, address, i);
            if (!name) return std::unexpected(std::move(name.error()));
            names.push_back(std::move(*name));
        }
        lists.push_back(std::move(names));
    }
    return lists;
}

std::optional<std::uint64_t> u16_triple_offset(std::uint64_t start, std::uint64_t i) {
    // Room for the six bytes as well, so that no offset of the triple wraps.
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max() - 6;
    // The first test keeps 8 * i + 36 within most, so the subtraction in the second, evaluated
    // only after it, cannot wrap. For start 0x100 and i 2 the offset is 0x100 + 16 + 36 = 0x134.
    if (i > (most - 36) / 8 || start > most - 36 - 8 * i) return std::nullopt;
    return start + 8 * i + 36;
}

std::expected<std::array<std::uint16_t, 3>, AssetError> read_u16_triple(std::span<const std::uint8_t> buffer,
                                                                        std::uint64_t start, std::uint64_t i) {
    const auto at = u16_triple_offset(start, i);
    if (!at)
        return std::unexpected(AssetError::format(fmt::format(
            "read of 6 bytes at 0x{:x} + 8 x 0x{:x} + 36 runs past the end (0x{:x})", start, i, buffer.size())));
    std::array<std::uint16_t, 3> triple{};
    for (std::uint64_t k = 0; k < 3; ++k) {
        // Each u16 is bounds-checked on its own, so a buffer that ends inside the triple fails
        // here.
        auto value = read_le_u16_at(buffer, *at + 2 * k);
        if (!value) return std::unexpected(std::move(value.error()));
        triple[k] = *value;
    }
    return triple;
}

}  // namespace ostwend::data
