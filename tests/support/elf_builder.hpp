#pragma once

// Hand-made program files: little-endian MIPS ELF32 executables and MWo3 overlays.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::support {

struct ElfSegment {
    std::uint32_t type = 1;  // PT_LOAD
    std::uint32_t vaddr = 0;
    std::vector<std::uint8_t> bytes;  // stored bytes
    std::uint32_t memsz = 0;          // 0: the stored size
    std::uint32_t align = 0;
    std::optional<std::uint32_t> offset;  // file offset; default: where the builder puts the bytes
    std::optional<std::uint32_t> filesz;  // default: bytes.size()
};

/// ELF header at 0, program headers at 52, then each segment's bytes in order.
class ElfBuilder {
public:
    ElfBuilder& entry(std::uint32_t address);
    ElfBuilder& segment(ElfSegment segment);
    std::vector<std::uint8_t> build() const;

private:
    std::uint32_t entry_ = 0;
    std::vector<ElfSegment> segments_;
};

struct Mwo3Overlay {
    std::uint32_t slot = 1;
    std::uint32_t load_address = 0;
    std::vector<std::uint8_t> code;
    std::vector<std::uint8_t> data;
    std::uint32_t zero_fill_size = 0;
    std::optional<std::uint32_t> ctor_start;  // default: the start of the data part
    std::optional<std::uint32_t> ctor_end;    // default: ctor_start
    std::string name = "gcmnf.prg";           // written into the 32-byte field, zero padded
};

std::vector<std::uint8_t> build_mwo3(const Mwo3Overlay& overlay);

}  // namespace ostwend::support
