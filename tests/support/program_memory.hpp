#pragma once

// Console memory of one synthetic program as a few stored segments over patterned bytes, written by console
// address and turned into an ELF executable or an MWo3 overlay.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::support {

class ProgramMemory {
public:
    /// A stored segment of patterned bytes.
    void segment(std::uint32_t base, std::size_t size, std::uint32_t seed);
    /// A segment of memory without stored bytes (an executable's overlay window).
    void reserve(std::uint32_t base, std::uint32_t size);
    /// The stored bytes of every loadable segment of an ELF executable: over the segment that holds them, or as a
    /// segment of their own where none does (a partial overlap throws).
    void load_elf_segments(std::span<const std::uint8_t> elf);

    void put(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void put_u32(std::uint32_t address, std::uint32_t value);
    void put_u16(std::uint32_t address, std::uint16_t value);
    /// The bytes and a terminating NUL.
    void put_text(std::uint32_t address, std::span<const std::uint8_t> text);
    void put_text(std::uint32_t address, std::string_view text);
    std::vector<std::uint8_t> get(std::uint32_t address, std::size_t count);

    std::vector<std::uint8_t> elf() const;
    /// The memory of an overlay: the first segment, whose first 64 bytes the MWo3 header takes.
    std::vector<std::uint8_t> mwo3(std::uint32_t slot, std::size_t code_bytes, const char* name) const;

private:
    struct Segment {
        std::uint32_t base;
        std::vector<std::uint8_t> bytes;
        std::uint32_t reserved = 0;
    };
    std::vector<std::uint8_t>::iterator at(std::uint32_t address, std::size_t count);
    std::vector<Segment> segments_;
};

}  // namespace ostwend::support
