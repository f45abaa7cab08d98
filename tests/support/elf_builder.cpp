/*
 * Lays out program files byte by byte at fixed header offsets. build() reserves the ELF header and
 * the whole program header table, then appends each segment's bytes and fills in its header as it
 * goes; build_mwo3() fills a 64-byte header and appends code, then data. Both write through put16
 * and put32, which store the low byte first and need the target bytes to exist already. Overrides
 * go into the headers unchecked, so a header may disagree with the bytes.
 */
#include "support/elf_builder.hpp"

#include <algorithm>

namespace ostwend::support {

namespace {
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

ElfBuilder& ElfBuilder::entry(std::uint32_t address) {
    entry_ = address;
    return *this;
}

ElfBuilder& ElfBuilder::segment(ElfSegment segment) {
    segments_.push_back(std::move(segment));
    return *this;
}

std::vector<std::uint8_t> ElfBuilder::build() const {
    // Two segments give 52 + 64 = 116, where the first segment's bytes then begin.
    const std::size_t header_end = 52 + 32 * segments_.size();
    std::vector<std::uint8_t> out(header_end, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(ident), std::end(ident), out.begin());
    put16(out, 16, 2);
    put16(out, 18, 8);
    put32(out, 20, 1);
    put32(out, 24, entry_);
    put32(out, 28, 52);
    put16(out, 40, 52);
    put16(out, 42, 32);
    put16(out, 44, static_cast<std::uint32_t>(segments_.size()));
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const ElfSegment& s = segments_[i];
        const std::size_t at = 52 + 32 * i;
        // Taken before the insert, so it is where this segment's bytes start; nothing is padded to
        // align.
        const auto offset = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        put32(out, at, s.type);
        put32(out, at + 4, s.offset.value_or(offset));
        put32(out, at + 8, s.vaddr);
        put32(out, at + 12, s.vaddr);
        const auto filesz = s.filesz.value_or(static_cast<std::uint32_t>(s.bytes.size()));
        put32(out, at + 16, filesz);
        // A memsz of 0 follows filesz, an overridden one included. The word at + 24 is not written
        // and stays zero.
        put32(out, at + 20, s.memsz ? s.memsz : filesz);
        put32(out, at + 28, s.align);
    }
    return out;
}

std::vector<std::uint8_t> build_mwo3(const Mwo3Overlay& o) {
    std::vector<std::uint8_t> out(64, 0);
    std::copy_n("MWo3", 4, out.begin());
    // The header counts as loaded: address 0x1000 with 0x20 code bytes puts the data at 0x1060.
    const auto data_start = static_cast<std::uint32_t>(o.load_address + 64 + o.code.size());
    const std::uint32_t ctor_start = o.ctor_start.value_or(data_start);
    put32(out, 4, o.slot);
    put32(out, 8, o.load_address);
    put32(out, 12, static_cast<std::uint32_t>(o.code.size()));
    put32(out, 16, static_cast<std::uint32_t>(o.data.size()));
    put32(out, 20, o.zero_fill_size);
    put32(out, 24, ctor_start);
    put32(out, 28, o.ctor_end.value_or(ctor_start));
    // A name of 32 bytes or more fills the field and leaves no closing zero.
    std::copy_n(o.name.begin(), std::min<std::size_t>(o.name.size(), 32), out.begin() + 32);
    out.insert(out.end(), o.code.begin(), o.code.end());
    out.insert(out.end(), o.data.begin(), o.data.end());
    return out;
}

}  // namespace ostwend::support
