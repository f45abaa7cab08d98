#pragma once

// Console memory of one synthetic program file as a few stored segments over patterned bytes, written as an ELF or
// an MWo3 overlay.

#include "support/elf_builder.hpp"
#include "support/iso_builder.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace ostwend::support {

class ProgramMemory {
public:
    void segment(std::uint32_t base, std::size_t size, std::uint32_t seed) { segments_.push_back({base, pattern_bytes(size, seed)}); }

    void put(std::uint32_t address, std::span<const std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), at(address, bytes.size()));
    }
    void put_u32(std::uint32_t address, std::uint32_t value) {
        const std::uint8_t b[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        put(address, b);
    }
    void put_u16(std::uint32_t address, std::uint16_t value) {
        const std::uint8_t b[] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        put(address, b);
    }
    std::vector<std::uint8_t> get(std::uint32_t address, std::size_t count) {
        const auto from = at(address, count);
        return {from, from + static_cast<std::ptrdiff_t>(count)};
    }

    std::vector<std::uint8_t> elf() const {
        ElfBuilder builder;
        builder.entry(segments_.front().base);
        for (const auto& s : segments_) builder.segment(ElfSegment{.vaddr = s.base, .bytes = s.bytes});
        return builder.build();
    }
    // The memory of an overlay: one segment whose first 64 bytes the MWo3 header takes.
    std::vector<std::uint8_t> mwo3(std::uint32_t slot, std::size_t code_bytes, const char* name) const {
        const auto& image = segments_.front().bytes;
        return build_mwo3(Mwo3Overlay{
            .slot = slot,
            .load_address = segments_.front().base,
            .code = {image.begin() + 64, image.begin() + 64 + static_cast<std::ptrdiff_t>(code_bytes)},
            .data = {image.begin() + 64 + static_cast<std::ptrdiff_t>(code_bytes), image.end()},
            .name = name,
        });
    }

private:
    struct Segment {
        std::uint32_t base;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t>::iterator at(std::uint32_t address, std::size_t count) {
        for (auto& s : segments_)
            if (address >= s.base && address - s.base + count <= s.bytes.size())
                return s.bytes.begin() + (address - s.base);
        throw std::logic_error("the synthetic program stores no such address");
    }
    std::vector<Segment> segments_;
};

}  // namespace ostwend::support
