/*
 * Models a program's memory as a list of segments that tests fill with patterns, patch by address
 * and write out as an ELF file or an overlay. Every write and read by address goes through one
 * lookup, which throws when no single segment stores the whole range. Segments must therefore be
 * added before anything is put into them. The first one added has a special part: its base becomes
 * the ELF entry point, and the overlay is cut from its bytes.
 */
#include "support/program_memory.hpp"

#include "support/elf_builder.hpp"
#include "support/iso_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace ostwend::support {

void ProgramMemory::segment(std::uint32_t base, std::size_t size, std::uint32_t seed) {
    segments_.push_back({base, pattern_bytes(size, seed)});
}

// Only a size is recorded and no bytes, so puts and gets in this range throw.
void ProgramMemory::reserve(std::uint32_t base, std::uint32_t size) { segments_.push_back({base, {}, size}); }

void ProgramMemory::load_elf_segments(std::span<const std::uint8_t> elf) {
    const auto u32 = [&](std::size_t at) {
        if (at + 4 > elf.size()) throw std::logic_error("truncated ELF file");
        return std::uint32_t{elf[at]} | std::uint32_t{elf[at + 1]} << 8 | std::uint32_t{elf[at + 2]} << 16 |
               std::uint32_t{elf[at + 3]} << 24;
    };
    // Reads four bytes and keeps the low two, so two more bytes must follow the field.
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(u32(at) & 0xFFFFu); };
    // Offsets of the 32-bit ELF header: program header table at 28, entry size at 42, entry count
    // at 44.
    const std::uint32_t table = u32(28);
    const std::uint16_t entry_size = u16(42);
    const std::uint16_t entries = u16(44);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t header = table + std::size_t{entry_size} * i;
        if (u32(header) != 1) continue;  // PT_LOAD only
        const std::uint32_t offset = u32(header + 4), vaddr = u32(header + 8), stored = u32(header + 16);
        if (std::size_t{offset} + stored > elf.size()) throw std::logic_error("ELF segment past the file's end");
        const auto bytes = elf.subspan(offset, stored);
        // A segment that fits wholly inside an existing one is written over its bytes, leaving the
        // rest as it was.
        const auto holder = std::find_if(segments_.begin(), segments_.end(), [&](const Segment& s) {
            return vaddr >= s.base && vaddr - s.base + std::size_t{stored} <= s.bytes.size();
        });
        if (holder != segments_.end()) {
            put(vaddr, bytes);
            continue;
        }
        // Reserved ranges count here too, and the ends are 64-bit so that they cannot wrap. With
        // 0x100 bytes stored at 0x1000, a new 0x100 at 0x1080 throws, while one at 0x1100 is
        // appended.
        for (const Segment& s : segments_) {
            const std::uint64_t end = std::uint64_t{s.base} + std::max<std::uint64_t>(s.bytes.size(), s.reserved);
            if (vaddr < end && s.base < std::uint64_t{vaddr} + stored)
                throw std::logic_error(fmt::format("ELF segment at {:#x} overlaps a segment partly", vaddr));
        }
        segments_.push_back({vaddr, {bytes.begin(), bytes.end()}});
    }
}

void ProgramMemory::put(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), at(address, bytes.size()));
}

void ProgramMemory::put_u32(std::uint32_t address, std::uint32_t value) {
    const std::uint8_t b[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    put(address, b);
}

void ProgramMemory::put_u16(std::uint32_t address, std::uint16_t value) {
    const std::uint8_t b[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    put(address, b);
}

// Takes one byte more than the text for the closing zero: three characters at 0x100 occupy
// 0x100..0x103, and all four must be stored.
void ProgramMemory::put_text(std::uint32_t address, std::span<const std::uint8_t> text) {
    put(address, text);
    const std::uint8_t nul[] = {0};
    put(static_cast<std::uint32_t>(address + text.size()), nul);
}

void ProgramMemory::put_text(std::uint32_t address, std::string_view text) {
    put_text(address, std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::vector<std::uint8_t> ProgramMemory::get(std::uint32_t address, std::size_t count) {
    const auto from = at(address, count);
    return {from, from + static_cast<std::ptrdiff_t>(count)};
}

// Needs at least one segment, since the entry point is the first one's base. Reserved segments
// contribute a memory size without bytes.
std::vector<std::uint8_t> ProgramMemory::elf() const {
    ElfBuilder builder;
    builder.entry(segments_.front().base);
    for (const auto& s : segments_)
        builder.segment(ElfSegment{.vaddr = s.base, .bytes = s.bytes, .memsz = s.reserved});
    return builder.build();
}

// Skips the first 64 bytes of the first segment, takes code_bytes as code and the rest as data.
// With 256 bytes and code_bytes 128, code is 64..191 and data 192..255. The segment must hold at
// least 64 + code_bytes bytes.
std::vector<std::uint8_t> ProgramMemory::mwo3(std::uint32_t slot, std::size_t code_bytes, const char* name) const {
    const auto& image = segments_.front().bytes;
    return build_mwo3(Mwo3Overlay{
        .slot = slot,
        .load_address = segments_.front().base,
        .code = {image.begin() + 64, image.begin() + 64 + static_cast<std::ptrdiff_t>(code_bytes)},
        .data = {image.begin() + 64 + static_cast<std::ptrdiff_t>(code_bytes), image.end()},
        .name = name,
    });
}

// The range has to lie in one segment; two adjoining segments do not serve a range across their
// border. The iterator is valid only until that segment's bytes or the segment list change.
std::vector<std::uint8_t>::iterator ProgramMemory::at(std::uint32_t address, std::size_t count) {
    for (auto& s : segments_)
        if (address >= s.base && address - s.base + count <= s.bytes.size()) return s.bytes.begin() + (address - s.base);
    throw std::logic_error(fmt::format("the synthetic program stores no address {:#x}", address));
}

}  // namespace ostwend::support
