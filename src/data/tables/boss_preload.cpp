/*
 * Reads the boss animation names and bindings, and resolves four preload descriptors to their
 * places in an archive. read_boss_preload takes a row number out of a machine instruction, reads
 * three fixed descriptors and the row it selects, and hands each to boss_preload_descriptor. That
 * function turns the name into a file name and searches the resource index of the descriptor's
 * kind for it. Texts are first checked as UTF-8; the stricter ASCII test follows separately, with
 * its own message, for animation names and preload names but not for animation bindings.
 */
#include "data/tables/boss_preload.hpp"

#include "data/core/utf8.hpp"
#include "data/disc/exe.hpp"
#include "data/disc/program_words.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

// addiu $a0, $zero, imm: the row index is the signed immediate.
constexpr std::uint32_t BOSS_REPLACEMENT_OPCODE = 0x2404;

// The cast matters where char is signed: a byte such as 0x80 would otherwise be negative and pass
// the comparison.
bool boss_preload_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::unexpected<AssetError> boss_preload_failure(const char* text) { return std::unexpected(AssetError::format(text)); }

// The text at address when it is UTF-8; the message otherwise.
std::expected<std::string, AssetError> boss_preload_text(const ProgramImage& image, std::uint32_t address,
                                                         const char* not_utf8) {
    auto text = read_program_cstring(image, address);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!is_valid_utf8(*text)) return boss_preload_failure(not_utf8);
    return std::string(text->begin(), text->end());
}

}  // namespace

std::expected<std::string, AssetError> read_animation_binding(const ProgramImage& image, std::uint32_t address) {
    return boss_preload_text(image, address, "non-ASCII Lathrim boss animation binding");
}

std::expected<BossAnimationSet, AssetError> read_boss_animations(const ProgramImage& image) {
    BossAnimationSet set;
    for (std::uint32_t b = 0; b < BOSS_ANIMATION_NAME_COUNT; ++b) {
        auto pointer = read_program_u32(image, BOSS_ANIMATION_NAME_TABLE + 4 * b);
        if (!pointer) return std::unexpected(std::move(pointer.error()));
        // A zero pointer leaves names[b] empty, so the other names keep their table index.
        if (*pointer == 0) continue;
        auto name = read_animation_binding(image, *pointer);
        if (!name) return std::unexpected(std::move(name.error()));
        if (!boss_preload_ascii(*name) || name->size() < 8 || name->size() > 31)
            return boss_preload_failure("invalid Lathrim boss animation name");
        set.names[b] = std::move(*name);
    }
    for (std::size_t k = 0; k < BOSS_ANIMATION_BINDINGS.size(); ++k) {
        auto binding = read_animation_binding(image, BOSS_ANIMATION_BINDINGS[k]);
        if (!binding) return std::unexpected(std::move(binding.error()));
        set.bindings[k] = std::move(*binding);
    }
    return set;
}

std::expected<BossPreloadResource, AssetError> read_preload_resource(const ProgramImage& image, std::uint32_t address) {
    ProgramWords words{image};
    const std::int32_t kind = words.i32(address);
    const std::uint32_t name_address = words.u32(address + 4);
    if (words.error()) return words.failure();
    auto name = boss_preload_text(image, name_address, "non-ASCII Lathrim boss preload name");
    if (!name) return std::unexpected(std::move(name.error()));
    if (kind != 15 || !boss_preload_ascii(*name)) return boss_preload_failure("Lathrim boss preload descriptor changed");
    return BossPreloadResource{.address = address, .kind = 15, .name_address = name_address, .name = std::move(*name)};
}

std::expected<BossPreloadFile, AssetError> boss_preload_descriptor(const ProgramImage& image, BossPreloadResource resource) {
    if ((resource.kind != 14 && resource.kind != 15) || !boss_preload_ascii(resource.name))
        return boss_preload_failure("unrecovered Lathrim boss preload descriptor");
    // Works on a copy, since the descriptor is returned with its name as read. The extension is
    // added before the upper-casing, so a name "abc" is searched as "ABC.WBX", while "a.b" becomes
    // "A.B".
    std::string filename = resource.name;
    if (filename.find('.') == std::string::npos) filename += ".wbx";
    for (char& c : filename)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto kind = static_cast<std::uint32_t>(resource.kind);
    // Each kind has its own index: kind 14 finds its start address at 0x398300 + 56 and kind 15
    // one word later.
    auto start = read_program_u32(image, RESOURCE_INDEX_STARTS + 4 * kind);
    if (!start) return std::unexpected(std::move(start.error()));
    std::uint32_t entry = *start;
    for (;;) {
        auto name = read_program_cstring(image, entry);
        if (!name) return std::unexpected(std::move(name.error()));
        const std::string_view text{reinterpret_cast<const char*>(name->data()), name->size()};
        // "NULL" marks the end of the index. It cannot hide a wanted file, because filename has a
        // dot by now.
        if (text == "NULL") return std::unexpected(AssetError::format("Lathrim resource index has no " + filename));
        if (text == filename) break;
        // Without this test the addition could wrap to a low address, and an index lacking its end
        // mark could be searched forever.
        if (entry > 0xFFFFFFFFu - RESOURCE_INDEX_ENTRY_BYTES) return boss_preload_failure("Lathrim resource index overflow");
        entry += RESOURCE_INDEX_ENTRY_BYTES;
    }
    ProgramWords words{image};
    BossPreloadFile file;
    file.offset = words.u32(entry + 32);
    const std::uint64_t base_low = words.u32(RESOURCE_INDEX_BASE_OFFSETS + 8 * kind);
    const std::uint64_t base_high = words.u32(RESOURCE_INDEX_BASE_OFFSETS + 8 * kind + 4);
    file.compressed_bytes = words.u32(entry + 36);
    file.expanded_bytes = words.u32(entry + 40);
    if (words.error()) return words.failure();
    // The shift binds tighter than the OR, and both halves are already 64 bits wide, so no high
    // bits are lost. With low 0x10, high 1 and offset 0x20 the result is 0x100000030.
    file.archive_offset = (base_low | base_high << 32) + file.offset;
    file.resource = std::move(resource);
    file.index_address = entry;
    file.filename = std::move(filename);
    return file;
}

std::expected<BossPreloadSet, AssetError> read_boss_preload(const ProgramImage& image) {
    auto instruction = read_program_u32(image, BOSS_REPLACEMENT_INSTRUCTION);
    if (!instruction) return std::unexpected(std::move(instruction.error()));
    if (*instruction >> 16 != BOSS_REPLACEMENT_OPCODE)
        return boss_preload_failure("Lathrim boss replacement preload instruction changed");
    BossPreloadSet set;
    // The immediate is signed, so it goes through int16_t: 0x24040083 gives row 131, while
    // 0x2404FFFF would give -1.
    set.replacement_row = static_cast<std::int16_t>(*instruction & 0xFFFF);
    for (std::size_t k = 0; k < BOSS_FIXED_PRELOAD_DESCRIPTORS.size(); ++k) {
        auto resource = read_preload_resource(image, BOSS_FIXED_PRELOAD_DESCRIPTORS[k]);
        if (!resource) return std::unexpected(std::move(resource.error()));
        set.resources[k] = std::move(*resource);
    }
    // Row 131 lies at 0x652728 + 448 * 131 = 0x660C68. A negative row wraps in unsigned arithmetic
    // and so lands below the table start.
    const std::uint32_t row =
        BOSS_REPLACEMENT_ROWS + BOSS_REPLACEMENT_ROW_BYTES * static_cast<std::uint32_t>(set.replacement_row);
    ProgramWords words{image};
    const std::uint32_t name_address = words.u32(row + 4);
    const std::int32_t kind = words.i32(row);
    if (words.error()) return words.failure();
    auto name = boss_preload_text(image, name_address, "invalid Lathrim replacement preload name");
    if (!name) return std::unexpected(std::move(name.error()));
    if (kind != 14) return boss_preload_failure("Lathrim row131 preload kind changed");
    const BossPreloadResource replacement{.address = row, .kind = 14, .name_address = name_address, .name = std::move(*name)};
    for (std::size_t k = 0; k < set.files.size(); ++k) {
        // The descriptor is passed by value, so set.resources stays intact. The fourth file has no
        // entry there; its descriptor survives only inside files[3].
        auto file = boss_preload_descriptor(image, k < 3 ? set.resources[k] : replacement);
        if (!file) return std::unexpected(std::move(file.error()));
        set.files[k] = std::move(*file);
    }
    return set;
}

}  // namespace ostwend::data
