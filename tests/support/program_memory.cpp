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

void ProgramMemory::reserve(std::uint32_t base, std::uint32_t size) { segments_.push_back({base, {}, size}); }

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

std::vector<std::uint8_t> ProgramMemory::elf() const {
    ElfBuilder builder;
    builder.entry(segments_.front().base);
    for (const auto& s : segments_)
        builder.segment(ElfSegment{.vaddr = s.base, .bytes = s.bytes, .memsz = s.reserved});
    return builder.build();
}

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

std::vector<std::uint8_t>::iterator ProgramMemory::at(std::uint32_t address, std::size_t count) {
    for (auto& s : segments_)
        if (address >= s.base && address - s.base + count <= s.bytes.size()) return s.bytes.begin() + (address - s.base);
    throw std::logic_error(fmt::format("the synthetic program stores no address {:#x}", address));
}

}  // namespace ostwend::support
