/*
 * Turns ELF32 executables and MWo3 overlays into sparse maps of console memory and answers reads
 * by memory address. The two loaders check a file completely before they return an image, and
 * place_overlay then joins an executable's image with an overlay's. Byte and scalar reads go
 * through read_program_bytes, while the string read scans the records itself; both find their
 * bytes with record_at. Stored bytes sit behind shared pointers, so images that are copied or
 * combined share them, and no state is kept between calls.
 */
#include "data/disc/exe.hpp"

#include "data/core/byte_read.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

namespace ostwend::data {

namespace {

constexpr std::uint32_t ELF_HEADER_BYTES = 52;
constexpr std::uint32_t PROGRAM_HEADER_BYTES = 32;
constexpr std::uint32_t MAX_PROGRAM_HEADERS = 1024;
constexpr std::uint32_t OVERLAY_HEADER_BYTES = 64;
constexpr std::uint64_t MAX_STRING_BYTES = 65536;

// Returning std::unexpected lets functions with different result types use the same helper, as it
// converts to each expected<T, AssetError>.
std::unexpected<AssetError> program_error(std::string_view message) {
    return std::unexpected(AssetError::format("Lathrim program: " + std::string(message)));
}

std::expected<std::uint32_t, AssetError> header_u32(Bytes file, std::uint64_t at) {
    auto v = read_le_u32_at(file, at);
    if (!v) return program_error("truncated header or load record");
    return *v;
}

// Both ranges are half-open, so neighbours don't collide: [0x100, 0x200) and [0x200, 0x300) give
// false because 0x200 < 0x200 fails.
bool ranges_overlap(std::uint32_t a_start, std::uint32_t a_end, std::uint32_t b_start, std::uint32_t b_end) {
    return a_start < b_end && b_start < a_end;
}

bool is_overlay_name_char(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Can be less than end - start; the difference is the record's tail, which reads as zeros.
std::uint64_t stored_length(const LoadRecord& r) { return r.data ? r.data->size() : 0; }

// The record that maps address x: the executable's records first, then the overlay.
const LoadRecord* record_at(const ProgramImage& image, std::uint64_t x) {
    // The first match is enough, because load_program_image refuses records that overlap.
    for (const LoadRecord& r : image.records)
        if (r.start <= x && x < r.end) return &r;
    if (image.overlay && image.overlay->start <= x && x < image.overlay->end) return &*image.overlay;
    // Zero regions aren't consulted, so an address in a reserved window stays unmapped until an
    // overlay covers it.
    return nullptr;
}

}  // namespace

// The sum is made in 64 bits so that a carry shows: 0xFFFFFFF0 + 0x20 is refused as an overflow,
// not wrapped to 0x10. An end of exactly 0x02000000 is accepted, since the end is exclusive.
std::expected<std::pair<std::uint32_t, std::uint32_t>, AssetError> program_range(std::uint32_t start, std::uint32_t size) {
    const std::uint64_t end = std::uint64_t{start} + size;
    if (end > 0xFFFF'FFFFu) return program_error("address overflow");
    if (end > PROGRAM_MEMORY_BYTES) return program_error("address exceeds supported Lathrim memory");
    return std::pair{start, static_cast<std::uint32_t>(end)};
}

std::expected<ProgramImage, AssetError> load_program_image(const std::vector<std::uint8_t>& file) {
    const Bytes f{file};
    const std::uint64_t n = f.size();
    static constexpr std::uint8_t MAGIC[4] = {0x7F, 'E', 'L', 'F'};
    // The length test must stay first: the comparisons after it, and the fixed-offset loads below,
    // index the header without a check of their own.
    if (n < ELF_HEADER_BYTES || n > PROGRAM_MEMORY_BYTES || !std::equal(MAGIC, MAGIC + 4, f.begin()) || f[4] != 1 ||
        f[5] != 1 || f[6] != 1)
        return program_error("expected an ELF32 little-endian executable");
    // In ELF terms: a fixed-address executable, for MIPS, format version 1, with the standard
    // 52-byte header.
    if (load_le_u16(f, 16) != 2 || load_le_u16(f, 18) != 8 || load_le_u32(f, 20) != 1 || load_le_u16(f, 40) != 52)
        return program_error("unsupported executable header");
    auto phoff = header_u32(f, 28);
    if (!phoff) return std::unexpected(std::move(phoff.error()));
    const std::uint32_t phentsize = load_le_u16(f, 42);
    const std::uint32_t phnum = load_le_u16(f, 44);
    if (phentsize != PROGRAM_HEADER_BYTES || phnum == 0 || phnum > MAX_PROGRAM_HEADERS || *phoff < ELF_HEADER_BYTES)
        return program_error("invalid program-header directory");
    // Computed in 64 bits. A table of 3 headers at offset 52 needs 3 * 32 + 52 = 148 bytes of
    // file.
    if (n < std::uint64_t{phnum} * PROGRAM_HEADER_BYTES + *phoff) return program_error("truncated program-header directory");

    ProgramImage image;
    for (std::uint32_t i = 0; i < phnum; ++i) {
        const std::uint64_t at = *phoff + std::uint64_t{i} * PROGRAM_HEADER_BYTES;
        auto ph = read_bytes_at(f, at, PROGRAM_HEADER_BYTES);
        if (!ph) return program_error("truncated header or load record");
        // Type 1 is a loadable segment; other types are skipped with their remaining fields
        // unchecked.
        if (load_le_u32(*ph, 0) != 1) continue;
        const std::uint32_t offset = load_le_u32(*ph, 4);
        const std::uint32_t vaddr = load_le_u32(*ph, 8);
        const std::uint32_t filesz = load_le_u32(*ph, 16);
        const std::uint32_t memsz = load_le_u32(*ph, 20);
        const std::uint32_t align = load_le_u32(*ph, 28);
        if (memsz < filesz) return program_error("stored segment exceeds memory size");
        // Alignment must be a power of two, and address and file offset must agree in the bits
        // below it. With align 0x1000 and offset 0x1000, address 0x100000 passes, while 0x100080
        // leaves 0x80 and fails. Values 0 and 1 ask for nothing.
        if (align > 1 && ((align & (align - 1)) != 0 || ((align - 1) & (vaddr ^ offset)) != 0))
            return program_error("invalid load alignment");
        auto range = program_range(vaddr, memsz);
        if (!range) return std::unexpected(std::move(range.error()));
        if (std::uint64_t{offset} + filesz > n) return program_error("load bytes extend past the executable");
        // Skipped only after the checks above, so even an empty segment has to be well formed.
        if (memsz == 0) continue;
        if (filesz > 0) {
            // The segment's bytes are copied out, so the image doesn't depend on the caller's file
            // buffer.
            auto stored = std::make_shared<const std::vector<std::uint8_t>>(f.begin() + offset, f.begin() + offset + filesz);
            image.records.push_back(LoadRecord{std::move(stored), range->first, range->second});
        } else {
            // A segment with no stored bytes becomes a reserved window, which place_overlay later
            // matches against an overlay.
            image.zero_regions.push_back(*range);
        }
    }
    // Once sorted by start, comparing each record with its predecessor is enough to find any
    // overlap.
    std::stable_sort(image.records.begin(), image.records.end(),
                     [](const LoadRecord& a, const LoadRecord& b) { return a.start < b.start; });
    // Starts as true when there are no records, so an executable without stored bytes is refused
    // too.
    bool overlapping = image.records.empty();
    for (std::size_t i = 1; i < image.records.size(); ++i)
        if (image.records[i].start < image.records[i - 1].end) overlapping = true;
    // record_at looks at records before the overlay, so a record inside a reserved window would
    // hide part of an overlay placed there.
    for (const auto& [zs, ze] : image.zero_regions)
        for (const LoadRecord& r : image.records)
            if (ranges_overlap(zs, ze, r.start, r.end)) overlapping = true;
    if (overlapping) return program_error("missing or overlapping executable memory");

    const std::uint32_t entry = load_le_u32(f, 24);
    // The entry must hit stored bytes, not a zero tail: a record at 0x1000 with 0x200 stored bytes
    // accepts 0x11FF and refuses 0x1200. Testing start first keeps the subtraction from wrapping.
    const bool entry_stored = std::any_of(image.records.begin(), image.records.end(), [&](const LoadRecord& r) {
        return r.start <= entry && entry - r.start < stored_length(r);
    });
    if (!entry_stored) return program_error("entry point is outside stored executable data");
    return image;
}

// Checks the header, then the address range, the constructor bounds and the name, and finally
// moves the whole file into the record. The header is mapped as well, so load_address is the
// address of its first byte and code begins 64 bytes later.
std::expected<ProgramOverlay, AssetError> load_program_overlay(std::vector<std::uint8_t> file) {
    const Bytes f{file};
    const std::uint64_t n = f.size();
    if (n < OVERLAY_HEADER_BYTES || n > PROGRAM_MEMORY_BYTES || std::memcmp(f.data(), "MWo3", 4) != 0)
        return program_error("expected a Lathrim MWo3 overlay");
    ProgramOverlay o;
    o.slot = load_le_u32(f, 4);
    o.load_address = load_le_u32(f, 8);
    o.code_size = load_le_u32(f, 12);
    o.data_size = load_le_u32(f, 16);
    o.zero_fill_size = load_le_u32(f, 20);
    o.ctor_start = load_le_u32(f, 24);
    o.ctor_end = load_le_u32(f, 28);
    const auto aligned4 = [](std::uint32_t v) { return v % 4 == 0; };
    // The file must be exactly header, code and data, with nothing trailing: code 0x100 and data
    // 0x40 require 0x180 bytes.
    if (o.slot == 0 || o.slot > 4 || o.load_address % 64 != 0 || !aligned4(o.code_size) || !aligned4(o.data_size) ||
        !aligned4(o.zero_fill_size) || !aligned4(o.ctor_start) || !aligned4(o.ctor_end) ||
        n != OVERLAY_HEADER_BYTES + std::uint64_t{o.code_size} + o.data_size)
        return program_error("invalid overlay sizes, alignment or slot");
    // Zero fill takes up memory but no file bytes; 0x180 file bytes with 0x80 of fill map 0x200
    // bytes. The sum is tested before it is narrowed to 32 bits.
    const std::uint64_t mapped = std::uint64_t{o.zero_fill_size} + n;
    if (mapped > 0xFFFF'FFFFu) return program_error("overlay size overflow");
    auto range = program_range(o.load_address, static_cast<std::uint32_t>(mapped));
    if (!range) return std::unexpected(std::move(range.error()));
    // Addresses here stay below 32 MiB after the range check, so none of these sums wraps.
    const std::uint64_t data_start = std::uint64_t{o.load_address} + OVERLAY_HEADER_BYTES + o.code_size;
    // The constructor range may be empty but must lie in the data part. Loaded at 0x200000 with
    // the sizes 0x100 and 0x40, that part is [0x200140, 0x200180).
    if (!(data_start <= o.ctor_start && o.ctor_start <= o.ctor_end && o.ctor_end <= std::uint64_t{o.load_address} + n))
        return program_error("constructor bounds lie outside overlay data");

    const Bytes name = f.subspan(32, 32);
    const auto zero = std::find(name.begin(), name.end(), std::uint8_t{0});
    // One of the 32 bytes must be the terminator, so a name has at most 31 characters.
    if (zero == name.end()) return program_error("unterminated overlay name");
    const std::string_view text{reinterpret_cast<const char*>(name.data()), static_cast<std::size_t>(zero - name.begin())};
    const bool tail_clear = std::all_of(zero, name.end(), [](std::uint8_t b) { return b == 0; });
    const bool chars_ok = std::all_of(text.begin(), text.end(), [](char c) { return is_overlay_name_char(static_cast<std::uint8_t>(c)); });
    // Five characters is the shortest name with something before ".prg".
    if (!tail_clear || text.size() < 5 || !chars_ok || !text.ends_with(".prg"))
        return program_error("invalid Lathrim overlay name");
    o.name = std::string(text);

    // The move comes last because f, name and text all view this buffer; o.name already holds its
    // own copy.
    o.image.overlay = LoadRecord{std::make_shared<const std::vector<std::uint8_t>>(std::move(file)), range->first,
                                 range->second};
    return o;
}

std::expected<ProgramImage, AssetError> place_overlay(const ProgramImage& executable, const ProgramImage& overlay) {
    if (!overlay.overlay) return program_error("an overlay image is required");
    const LoadRecord& o = *overlay.overlay;
    // The window must begin exactly at the overlay's start and reach its end, zero fill included;
    // a larger window is fine.
    const bool window = std::any_of(executable.zero_regions.begin(), executable.zero_regions.end(),
                                    [&](const auto& z) { return z.first == o.start && z.second >= o.end; });
    if (executable.records.empty() || !overlay.records.empty() || !window)
        return program_error("overlay does not fit this executable");
    // The input stays untouched. An overlay already present in the copy is replaced, and since the
    // windows are kept, another can be placed later.
    ProgramImage placed = executable;
    placed.overlay = o;
    return placed;
}

// Walks the range record by record, so a read may cross from one record into an adjacent one. For
// a record [0x1000, 0x1100) with 0xC0 stored bytes, reading 0x20 at 0x10B0 copies 0x10 bytes and
// leaves 0x10 zeros.
std::expected<std::vector<std::uint8_t>, AssetError> read_program_bytes(const ProgramImage& image, std::uint32_t address,
                                                                        std::uint64_t count) {
    if (count > 0xFFFF'FFFFu) return program_error("read size overflow");
    auto range = program_range(address, static_cast<std::uint32_t>(count));
    if (!range) return std::unexpected(std::move(range.error()));
    // The range check has already limited count to 32 MiB. A count of 0 returns an empty result
    // even at an unmapped address, as the loop never runs.
    std::vector<std::uint8_t> out(count, 0);
    std::uint32_t x = range->first;
    const std::uint32_t end = range->second;
    while (x < end) {
        const LoadRecord* hit = record_at(image, x);
        if (!hit)
            return std::unexpected(AssetError::format(fmt::format("Lathrim program: unmapped address 0x{:08x}", x)));
        const std::uint32_t stop = std::min(hit->end, end);
        const std::uint64_t stored_end = std::uint64_t{hit->start} + stored_length(*hit);
        const std::uint64_t copy_end = std::min<std::uint64_t>(stop, stored_end);
        // False when x is already in the zero tail, where the copy range would otherwise run
        // backwards.
        if (x < copy_end)
            std::copy(hit->data->begin() + (x - hit->start), hit->data->begin() + (copy_end - hit->start),
                      out.begin() + (x - address));
        x = stop;
    }
    return out;
}

std::expected<std::uint8_t, AssetError> read_program_u8(const ProgramImage& image, std::uint32_t address) {
    auto b = read_program_bytes(image, address, 1);
    if (!b) return std::unexpected(std::move(b.error()));
    if (b->size() != 1) return program_error("invalid scalar read");
    return (*b)[0];
}

// No alignment is required, and the two bytes may come from different adjacent records.
std::expected<std::uint16_t, AssetError> read_program_u16(const ProgramImage& image, std::uint32_t address) {
    auto b = read_program_bytes(image, address, 2);
    if (!b) return std::unexpected(std::move(b.error()));
    if (b->size() != 2) return program_error("invalid scalar read");
    return load_le_u16(*b, 0);
}

std::expected<std::uint32_t, AssetError> read_program_u32(const ProgramImage& image, std::uint32_t address) {
    auto b = read_program_bytes(image, address, 4);
    if (!b) return std::unexpected(std::move(b.error()));
    if (b->size() != 4) return program_error("invalid scalar read");
    return load_le_u32(*b, 0);
}

std::expected<std::vector<std::uint8_t>, AssetError> read_program_cstring(const ProgramImage& image, std::uint32_t address) {
    // Scans whole runs of stored bytes: a byte-at-a-time read made long strings over many rows quadratic.
    std::vector<std::uint8_t> out;
    std::uint64_t x = address;
    for (;;) {
        // A terminator must turn up within the first 65,536 bytes, so the longest string returned
        // has 65,535.
        if (out.size() == MAX_STRING_BYTES) return program_error("unterminated string");
        if (x > 0xFFFF'FFFFu) return program_error("string address overflow");
        auto range = program_range(static_cast<std::uint32_t>(x), 1);
        if (!range) return std::unexpected(std::move(range.error()));
        const LoadRecord* hit = record_at(image, x);
        if (!hit)
            return std::unexpected(AssetError::format(fmt::format("Lathrim program: unmapped address 0x{:08x}", x)));
        const std::uint64_t stored_end = std::uint64_t{hit->start} + stored_length(*hit);
        if (x >= stored_end) return out;  // past the stored bytes memory reads as zero
        // The run stops at the record's end, the end of its stored bytes or the remaining string
        // budget, whichever comes first.
        const std::uint64_t run_end = std::min({std::uint64_t{hit->end}, stored_end, x + (MAX_STRING_BYTES - out.size())});
        const auto first = hit->data->begin() + static_cast<std::ptrdiff_t>(x - hit->start);
        const auto last = hit->data->begin() + static_cast<std::ptrdiff_t>(run_end - hit->start);
        const auto nul = std::find(first, last, std::uint8_t{0});
        out.insert(out.end(), first, nul);
        if (nul != last) return out;
        // No zero in this run: the next pass continues in the adjacent record, ends in the zero
        // tail, or fails on the budget or a gap.
        x = run_end;
    }
}

}  // namespace ostwend::data
