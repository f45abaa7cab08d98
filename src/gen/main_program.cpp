/*
 * Makes two program files from the disc readable by PS2 address. map_main_program checks the ELF
 * headers once and keeps the bytes with their load segments, so read_main_program can turn an
 * address into a file position without parsing again. The overlay has no segment table here: once
 * its first four bytes match, an address becomes an offset by subtracting a fixed base.
 * Main-program reads return copies, because a range may run into zero-filled memory that the file
 * does not hold, while overlay reads return spans into the view.
 */
#include "gen/main_program.hpp"

#include "data/core/byte_read.hpp"
#include "data/disc/disc_revision.hpp"
#include "gen/disc_files.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::gen {
namespace {

constexpr std::size_t MAIN_PROGRAM_ELF_HEADER_SIZE = 52;
constexpr std::uint32_t MAIN_PROGRAM_PT_LOAD = 1;
constexpr std::uint16_t MAIN_PROGRAM_MACHINE_MIPS = 8;
// Size of a standard ELF32 program header. Larger entries are accepted and stepped over by their
// stated size.
constexpr std::uint16_t MAIN_PROGRAM_MIN_ENTRY_SIZE = 32;
constexpr std::uint64_t MAIN_PROGRAM_ADDRESS_SPAN = 1ull << 32;

}  // namespace

std::expected<MainProgram, std::string> map_main_program(std::vector<std::uint8_t> bytes, std::string_view name) {
    const data::Bytes file{bytes};
    // The size test comes first, so the byte and machine-field reads after it stay inside the
    // file.
    const bool elf = file.size() >= MAIN_PROGRAM_ELF_HEADER_SIZE && file[0] == 0x7F && file[1] == 'E' &&
                     file[2] == 'L' && file[3] == 'F' && file[4] == 1 && file[5] == 1 &&
                     data::load_le_u16(file, 18) == MAIN_PROGRAM_MACHINE_MIPS;
    if (!elf) return std::unexpected(fmt::format("{}: not a 32-bit little-endian MIPS ELF", name));
    const std::uint64_t table = data::load_le_u32(file, 28);
    const std::uint16_t entry_size = data::load_le_u16(file, 42);
    const std::uint16_t count = data::load_le_u16(file, 44);
    if (entry_size < MAIN_PROGRAM_MIN_ENTRY_SIZE)
        return std::unexpected(fmt::format("{}: invalid program-header size {}", name, entry_size));
    // The sum is taken in 64 bits, where a 32-bit offset plus a product of two 16-bit values
    // cannot wrap.
    if (table + std::uint64_t{count} * entry_size > file.size())
        return std::unexpected(fmt::format("{}: truncated program-header table", name));
    MainProgram program;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t at = table + std::size_t{i} * entry_size;
        // Skipped entries still advance i, so messages give the program-header index, not the
        // position in segments.
        if (data::load_le_u32(file, at) != MAIN_PROGRAM_PT_LOAD) continue;
        const LoadSegment segment{.file_offset = data::load_le_u32(file, at + 4),
                                  .load_address = data::load_le_u32(file, at + 8),
                                  .file_size = data::load_le_u32(file, at + 16),
                                  .memory_size = data::load_le_u32(file, at + 20)};
        if (segment.file_size > segment.memory_size)
            return std::unexpected(fmt::format("{}: load segment {} has a file image larger than memory", name, i));
        // Both ends are 64-bit sums. A segment ending exactly at 2^32 is refused too.
        if (std::uint64_t{segment.file_offset} + segment.file_size > file.size() ||
            std::uint64_t{segment.load_address} + segment.memory_size >= MAIN_PROGRAM_ADDRESS_SPAN)
            return std::unexpected(fmt::format("{}: invalid load segment {}", name, i));
        program.segments.push_back(segment);
    }
    if (program.segments.empty()) return std::unexpected(fmt::format("{}: no loadable segments", name));
    // The vector is moved only here, after the last read through file.
    program.bytes = std::move(bytes);
    return program;
}

std::expected<MainProgram, std::string> open_main_program(const data::DiscImage& disc, const data::DiscRevision& revision) {
    auto bytes = read_identified_file(disc, revision, MAIN_PROGRAM_PATH, revision.main_executable);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return map_main_program(std::move(*bytes), MAIN_PROGRAM_PATH);
}

std::optional<std::vector<std::uint8_t>> read_main_program(const MainProgram& program, std::uint32_t address,
                                                          std::uint64_t length) {
    const std::uint64_t end = std::uint64_t{address} + length;
    // The length test also catches a 64-bit sum that wrapped to a small end.
    if (length >= MAIN_PROGRAM_ADDRESS_SPAN || end >= MAIN_PROGRAM_ADDRESS_SPAN) return std::nullopt;
    // One segment must hold the whole range, so a read that straddles two adjacent segments yields
    // none.
    const auto covering = std::ranges::find_if(program.segments, [&](const LoadSegment& s) {
        return address >= s.load_address && end <= std::uint64_t{s.load_address} + s.memory_size;
    });
    if (covering == program.segments.end()) return std::nullopt;
    const std::uint32_t d = address - covering->load_address;
    std::vector<std::uint8_t> out;
    // The range starts past the file image, so all of it is zero-filled memory.
    if (d >= covering->file_size) {
        out.assign(length, 0);
        return out;
    }
    const std::uint64_t position = std::uint64_t{covering->file_offset} + d;
    // With file_size 0x100, d 0xF0 and length 0x20, n is 0x10: 16 bytes come from the file and the
    // resize below adds 16 zeros.
    const std::uint64_t n = std::min<std::uint64_t>(covering->file_size - d, length);
    // MainProgram is a plain struct that callers can fill, so the position is checked against
    // bytes before iterators are formed.
    if (position >= MAIN_PROGRAM_ADDRESS_SPAN || position + n > program.bytes.size()) return std::nullopt;
    out.reserve(length);
    const auto from = program.bytes.begin() + static_cast<std::ptrdiff_t>(position);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(n));
    out.resize(length, 0);
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_main_program_labelled(const MainProgram& program,
                                                                                std::uint32_t address,
                                                                                std::uint64_t length,
                                                                                std::string_view label) {
    auto bytes = read_main_program(program, address, length);
    if (!bytes)
        return std::unexpected(fmt::format("QUIL_00 {} at {:#010x} is outside a file-backed segment", label, address));
    return std::move(*bytes);
}

std::expected<OfflineOverlayView, std::string> open_offline_overlay(const data::DiscImage& disc,
                                                                    const data::DiscRevision& revision) {
    auto bytes = read_identified_file(disc, revision, OFFLINE_OVERLAY_PATH, revision.offline_overlay);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const std::uint8_t magic[] = {'M', 'W', 'o', '3'};
    // The size is tested first because std::equal reads four bytes from begin().
    if (bytes->size() < 4 || !std::equal(magic, magic + 4, bytes->begin()))
        return std::unexpected(std::string("Lathrim offline GCMNF.PRG has an invalid overlay header"));
    return OfflineOverlayView{std::move(*bytes)};
}

std::expected<std::span<const std::uint8_t>, std::string> read_offline_overlay_slice(const OfflineOverlayView& view,
                                                                                   std::uint32_t address,
                                                                                   std::uint64_t count,
                                                                                   std::string_view label) {
    // Address 0x5375F0, 16 below the base, wraps to offset 0xFFFFFFF0.
    const std::uint32_t offset = address - OFFLINE_OVERLAY_BASE;
    // Testing count first keeps the subtraction from wrapping. A zero count at the very end is
    // accepted and gives an empty span.
    if (count > view.bytes.size() || offset > view.bytes.size() - count)
        return std::unexpected(fmt::format("Lathrim offline {} at {:#010x} is outside GCMNF.PRG", label, address));
    // The span borrows from view.bytes, so the view must outlive it and its vector must not be
    // resized meanwhile.
    return std::span<const std::uint8_t>{view.bytes}.subspan(offset, count);
}

}  // namespace ostwend::gen
