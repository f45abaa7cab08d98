/*
 * Checks the loader that turns an ELF executable into a readable memory image, and the one that
 * reads an overlay to be placed into it. The first test builds a real program with the MIPS
 * binutils and compares reads with what nm and objdump say; the others assemble small files in
 * memory. An image keeps stored records, zero-filled tails and reserved regions apart, and
 * place_overlay yields an image in which the overlay's reserved window has become readable. The
 * refusal tables change a well-formed file or description and expect the exact message.
 */
#include "data/disc/exe.hpp"

#include "support/elf_builder.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/sound_disc.hpp"
#include "support/test_paths.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace ostwend::data {
namespace {

using support::ElfBuilder;
using support::ElfSegment;
using support::Mwo3Overlay;

using support::error_text;

// The source has one labelled item for each kind of read: words, a string, a word behind alignment
// padding, zero-filled memory and a reserved window. The string takes 14 bytes with its
// terminator, so .balign 4 moves counter to offset 16. The .ovl section is @nobits and stores
// nothing in the file.
constexpr const char* PROGRAM_SOURCE = R"(
    .text
    .globl _start
_start:
    .word 0x11223344, 0x55667788
    .globl table
table:
    .word 0xdeadbeef, 0x01020304
    .data
    .globl greeting
greeting:
    .asciz "hello console"
    .balign 4
    .globl counter
counter:
    .word 0x0badf00d
    .bss
    .globl tail
tail:
    .space 256
    .section .ovl,"aw",@nobits
    .globl window
window:
    .space 0x10000
)";

// Asks for three load segments. The .bss section shares the data segment, which makes that segment
// larger in memory than in the file, and .ovl becomes a segment with memory but no stored bytes.
// Sections added by the toolchain are discarded so that the linker does not place them among
// these.
constexpr const char* LINKER_SCRIPT = R"(
PHDRS { text PT_LOAD; data PT_LOAD; ovl PT_LOAD; }
ENTRY(_start)
SECTIONS {
  . = 0x100000;
  .text : { *(.text) } :text
  . = 0x110000;
  .data : { *(.data) } :data
  .bss : { *(.bss) } :data
  . = 0x200000;
  .ovl (NOLOAD) : { *(.ovl) } :ovl
  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.gnu.attributes) *(.pdr) }
}
)";

// The linked file together with what other tools report about it, so the loader is not checked
// against its own reading.
struct LinkedProgram {
    std::vector<std::uint8_t> file;
    std::map<std::string, std::uint32_t> symbols;                  // from nm
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> contents;  // from objdump -s
};

// Assembles and links the program, then parses the text output of nm and objdump into addresses
// and bytes. The caller checks first that the tools are installed.
LinkedProgram link_program() {
    const auto dir = support::scratch_dir("exe-link");
    std::ofstream(dir / "prog.s") << PROGRAM_SOURCE;
    std::ofstream(dir / "link.ld") << LINKER_SCRIPT;
    const std::string d = dir.string();
    // The && skips the linker when assembling fails, so the nonzero status covers either step.
    EXPECT_EQ(support::run_command("mipsel-linux-gnu-as -EL -o '" + d + "/prog.o' '" + d + "/prog.s' && mipsel-linux-gnu-ld -EL -T '" +
                                   d + "/link.ld' -o '" + d + "/prog.elf' '" + d + "/prog.o'"),
              0);
    LinkedProgram p;
    p.file = support::read_file(d + "/prog.elf");
    std::istringstream nm(support::run_capture("mipsel-linux-gnu-nm '" + d + "/prog.elf'").output);
    std::string line;
    while (std::getline(nm, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // An undefined symbol has no address column, so the third field is absent and the line is
        // skipped.
        if (fields >> address >> kind >> name) p.symbols[name] = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
    }
    std::istringstream dump(support::run_capture("mipsel-linux-gnu-objdump -s -j .text -j .data '" + d + "/prog.elf'").output);
    // A row is an address, groups of hex digits, two spaces and a text column, as in " 100000
    // 44332211 88776655 efbeadde 04030201  ...". Headings do not match and are skipped.
    const std::regex row(R"(^ ([0-9a-f]+) ((?:[0-9a-f]+ ?)+)  .*$)");
    std::smatch m;
    while (std::getline(dump, line)) {
        if (!std::regex_match(line, m, row)) continue;
        std::vector<std::uint8_t> bytes;
        std::string hex = m[2];
        std::erase(hex, ' ');
        // Objdump prints bytes in memory order, so the digit pairs are taken left to right without
        // swapping.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        p.contents.emplace_back(static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)), std::move(bytes));
    }
    return p;
}

TEST(ProgramImage, MapsALinkedExecutableAndItsOverlay) {
    for (const char* tool : {"mipsel-linux-gnu-as", "mipsel-linux-gnu-ld", "mipsel-linux-gnu-nm", "mipsel-linux-gnu-objdump"})
        if (!support::have_program(tool)) GTEST_SKIP() << tool << " is not installed";
    const LinkedProgram linked = link_program();
    auto image = load_program_image(linked.file);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    // The text and data segments make the two records. The window is the one zero region; the .bss
    // tail is not counted there.
    EXPECT_EQ(image->records.size(), 2u);
    ASSERT_EQ(image->zero_regions.size(), 1u);

    // Every byte objdump shows is read back at its address.
    ASSERT_GE(linked.contents.size(), 2u);
    for (const auto& [address, bytes] : linked.contents) {
        SCOPED_TRACE(address);
        EXPECT_EQ(read_program_bytes(*image, address, bytes.size()).value(), bytes);
    }
    EXPECT_EQ(read_program_u32(*image, linked.symbols.at("table")).value(), 0xdeadbeefu);
    // The second word, 0x01020304, is stored as 04 03 02 01, so the halfword at table + 6 consists
    // of the bytes 02 01 and reads as 0x0102.
    EXPECT_EQ(read_program_u16(*image, linked.symbols.at("table") + 6).value(), 0x0102u);
    EXPECT_EQ(read_program_u32(*image, linked.symbols.at("counter")).value(), 0x0badf00du);
    const auto greeting = read_program_cstring(*image, linked.symbols.at("greeting")).value();
    EXPECT_EQ(std::string(greeting.begin(), greeting.end()), "hello console");

    // The .bss tail reads as zeros, also in a read that starts in the stored bytes.
    const std::uint32_t counter = linked.symbols.at("counter");
    const std::uint32_t tail = linked.symbols.at("tail");
    // Starts at the stored word and ends 8 bytes into tail. The length is taken from the symbols
    // because padding may lie between them, and that must read as zero as well.
    const auto across = read_program_bytes(*image, counter, tail + 8 - counter).value();
    EXPECT_EQ(std::vector<std::uint8_t>(across.begin(), across.begin() + 4), (std::vector<std::uint8_t>{0x0d, 0xf0, 0xad, 0x0b}));
    EXPECT_EQ(std::vector<std::uint8_t>(across.begin() + 4, across.end()), std::vector<std::uint8_t>(across.size() - 4, 0));
    // The last 8 of the 256 bytes, so the zero tail reaches its full length.
    EXPECT_EQ(read_program_bytes(*image, tail + 248, 8).value(), std::vector<std::uint8_t>(8, 0));

    // The overlay window is reserved: unmapped until an overlay is placed there.
    const std::uint32_t window = linked.symbols.at("window");
    EXPECT_EQ(error_text(read_program_u8(*image, window)), "format: Lathrim program: unmapped address 0x00200000");
    // The file is a 64-byte header, 256 bytes of code and 64 of data, 0x180 in total. With 64
    // bytes of zero fill the mapped range ends at 0x2001c0, the address named in the refusal
    // below.
    const auto overlay_file = support::build_mwo3(Mwo3Overlay{
        .load_address = window, .code = support::pattern_bytes(256, 1), .data = support::pattern_bytes(64, 2), .zero_fill_size = 64});
    auto overlay = load_program_overlay(overlay_file);
    ASSERT_TRUE(overlay.has_value()) << overlay.error().text();
    EXPECT_EQ(overlay->name, "gcmnf.prg");
    // The result is an image of its own; the original is used again for the misfits below.
    auto placed = place_overlay(*image, overlay->image);
    ASSERT_TRUE(placed.has_value()) << placed.error().text();
    // The overlay is mapped from its first byte, header included, so the whole file can be read
    // back at the window's address.
    EXPECT_EQ(read_program_bytes(*placed, window, overlay_file.size()).value(), overlay_file);
    const auto end = static_cast<std::uint32_t>(window + overlay_file.size());
    EXPECT_EQ(read_program_bytes(*placed, end, 64).value(), std::vector<std::uint8_t>(64, 0));
    EXPECT_EQ(error_text(read_program_u8(*placed, end + 64)), "format: Lathrim program: unmapped address 0x002001c0");
    EXPECT_EQ(read_program_u32(*placed, linked.symbols.at("table")).value(), 0xdeadbeefu);

    // Overlays that do not fit the window.
    const struct {
        // Both overlays load without error and are refused only when placed. The first starts 64
        // bytes into the window, so lying inside it is not enough: the start must match. The
        // second has the right start, but its 0x10000 bytes of zero fill come on top of the header
        // and overrun a window of the same size.
        const char* name;
        std::uint32_t load_address;
        std::uint32_t zero_fill;
    } misfits[] = {{"another address", window + 64, 0}, {"past the window's end", window, 0x10000}};
    for (const auto& c : misfits) {
        SCOPED_TRACE(c.name);
        auto misfit = load_program_overlay(support::build_mwo3(Mwo3Overlay{.load_address = c.load_address, .zero_fill_size = c.zero_fill}));
        ASSERT_TRUE(misfit.has_value()) << misfit.error().text();
        EXPECT_EQ(error_text(place_overlay(*image, misfit->image)), "format: Lathrim program: overlay does not fit this executable");
    }
    // A plain executable offered as the overlay is refused, and so, below, is an overlay used as
    // the base.
    EXPECT_EQ(error_text(place_overlay(*image, *image)), "format: Lathrim program: an overlay image is required");
    EXPECT_EQ(error_text(place_overlay(overlay->image, overlay->image)),
              "format: Lathrim program: overlay does not fit this executable");
}

// The entry point is a separate argument so that a case can put it outside the stored bytes.
std::vector<std::uint8_t> one_segment(ElfSegment s, std::uint32_t entry) { return ElfBuilder{}.entry(entry).segment(std::move(s)).build(); }

TEST(ProgramImage, RefusesMalformedExecutables) {
    const ElfSegment text{.vaddr = 0x1000, .bytes = support::pattern_bytes(64, 1)};
    const auto good = one_segment(text, 0x1000);
    // Changes one byte in a copy of the good file. The positions used below are ELF32 header
    // fields: 4 class, 5 byte order, 16 type, 18 machine, 28 directory offset, 40 header size, 42
    // entry size and 44 entry count.
    const auto patched = [&](std::size_t at, std::uint8_t value) {
        auto b = good;
        b[at] = value;
        return b;
    };
    auto cut = good;
    // Keeps the 52-byte header and half of the 32-byte program header behind it.
    cut.resize(52 + 16);
    // For the misaligned address, 0x1004 leaves 4 modulo 16 but offset 0x48 leaves 8, and the two
    // must agree. 0xFFFFFFF0 + 0x20 wraps around 32 bits, while 0x1FFFFF0 + 0x20 gives 0x2000010,
    // just over 32 MiB. The reserved range 0x0800 to 0x1800 covers the record at 0x1000. The last
    // entry point, 0x1004, is the first byte after the four stored ones.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"51 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 51), "expected an ELF32 little-endian executable"},
        {"bad magic", patched(1, 'e'), "expected an ELF32 little-endian executable"},
        {"64-bit class", patched(4, 2), "expected an ELF32 little-endian executable"},
        {"big-endian", patched(5, 2), "expected an ELF32 little-endian executable"},
        {"relocatable", patched(16, 1), "unsupported executable header"},
        {"not MIPS", patched(18, 3), "unsupported executable header"},
        {"header size", patched(40, 64), "unsupported executable header"},
        {"entry size", patched(42, 40), "invalid program-header directory"},
        {"no program headers", patched(44, 0), "invalid program-header directory"},
        {"directory inside the header", patched(28, 40), "invalid program-header directory"},
        {"truncated directory", cut, "truncated program-header directory"},
        {"memory smaller than stored", one_segment({.vaddr = 0x1000, .bytes = support::pattern_bytes(64, 1), .memsz = 32}, 0x1000),
         "stored segment exceeds memory size"},
        {"alignment not a power of two", one_segment({.vaddr = 0x1000, .bytes = {1, 2, 3, 4}, .align = 3}, 0x1000),
         "invalid load alignment"},
        {"misaligned address", one_segment({.vaddr = 0x1004, .bytes = {1, 2, 3, 4}, .align = 16, .offset = 0x48}, 0x1004),
         "invalid load alignment"},
        {"address overflow", one_segment({.vaddr = 0xFFFFFFF0, .bytes = {}, .memsz = 0x20}, 0), "address overflow"},
        {"past 32 MiB", one_segment({.vaddr = 0x1FFFFF0, .bytes = {1, 2, 3, 4}, .memsz = 0x20}, 0x1FFFFF0),
         "address exceeds supported Lathrim memory"},
        {"bytes past the file", one_segment({.vaddr = 0x1000, .bytes = {1, 2, 3, 4}, .filesz = 0x100}, 0x1000),
         "load bytes extend past the executable"},
        {"only reserved memory", one_segment({.vaddr = 0x1000, .memsz = 0x100}, 0x1000), "missing or overlapping executable memory"},
        {"overlapping records",
         ElfBuilder{}.entry(0x1000).segment(text).segment({.vaddr = 0x1020, .bytes = support::pattern_bytes(64, 2)}).build(),
         "missing or overlapping executable memory"},
        {"reserved memory over a record", ElfBuilder{}.entry(0x1000).segment(text).segment({.vaddr = 0x0800, .memsz = 0x1000}).build(),
         "missing or overlapping executable memory"},
        {"entry in the zero tail", one_segment({.vaddr = 0x1000, .bytes = {1, 2, 3, 4}, .memsz = 0x100}, 0x1004),
         "entry point is outside stored executable data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(load_program_image(c.file)), std::string("format: Lathrim program: ") + c.message);
    }
    // Headers of other types and empty segments are ignored.
    const auto with_note = ElfBuilder{}.entry(0x1000).segment(text).segment({.type = 4, .vaddr = 0x1000, .bytes = {9}}).segment(
        {.vaddr = 0x1000, .bytes = {}}).build();
    // The type 4 header claims 0x1000, which the text segment already holds, so loading it would
    // trip the overlap check.
    EXPECT_EQ(error_text(load_program_image(with_note)), "ok");
}

TEST(ProgramImage, ReadsAcrossRecordsAndUpToTheTopOfMemory) {
    // The segments are given out of address order: the one at 0x100000 comes after the one that
    // ends at the top of memory. The first two touch at 0x1004 without a gap.
    const auto file = ElfBuilder{}
                          .entry(0x1000)
                          .segment({.vaddr = 0x1000, .bytes = {1, 2, 3, 4}})
                          .segment({.vaddr = 0x1004, .bytes = {5, 6, 7, 8}})
                          .segment({.vaddr = 0x1FFFFF0, .bytes = support::pattern_bytes(16, 3)})
                          .segment({.vaddr = 0x100000, .bytes = std::vector<std::uint8_t>(70000, 'a')})
                          .build();
    auto image = load_program_image(file);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    // Takes 3 and 4 from the first record and 5 and 6 from the second.
    EXPECT_EQ(read_program_bytes(*image, 0x1002, 4).value(), (std::vector<std::uint8_t>{3, 4, 5, 6}));
    // The message names the first address that has no memory, 0x1008, and not the start of the
    // read.
    EXPECT_EQ(error_text(read_program_bytes(*image, 0x1006, 4)), "format: Lathrim program: unmapped address 0x00001008");
    // An empty read is accepted even at the end address, where no byte exists.
    EXPECT_TRUE(read_program_bytes(*image, PROGRAM_MEMORY_BYTES, 0).value().empty());
    EXPECT_EQ(error_text(read_program_u32(*image, 0x1FFFFFC)), "ok");
    // The word at 0x1FFFFFC ends exactly at 0x2000000; one byte further on, its end passes the
    // limit.
    EXPECT_EQ(error_text(read_program_u32(*image, 0x1FFFFFD)), "format: Lathrim program: address exceeds supported Lathrim memory");
    // The count does not fit in 32 bits and is refused as a size. The next read has a small count,
    // but its end wraps around the address space.
    EXPECT_EQ(error_text(read_program_bytes(*image, 0x1000, std::uint64_t{1} << 32)), "format: Lathrim program: read size overflow");
    EXPECT_EQ(error_text(read_program_bytes(*image, 0xFFFFFFFF, 2)), "format: Lathrim program: address overflow");
    // The segment holds 70,000 letters and no terminator. The length limit is reached first, so
    // the error is about the string and not about an unmapped address.
    EXPECT_EQ(error_text(read_program_cstring(*image, 0x100000)), "format: Lathrim program: unterminated string");
    // 65,535 bytes and the terminator: the longest string.
    auto longest = std::vector<std::uint8_t>(65535, 'b');
    longest.push_back(0);
    auto with_longest = load_program_image(ElfBuilder{}.entry(0x2000).segment({.vaddr = 0x2000, .bytes = longest}).build());
    ASSERT_TRUE(with_longest.has_value());
    EXPECT_EQ(read_program_cstring(*with_longest, 0x2000).value().size(), 65535u);
}

TEST(ProgramImage, StringsRunAcrossAdjoiningRecordsAndStopAtTheirEnds) {
    // Converts by length, so the explicit 4 in the "def" segment below keeps its null byte.
    const auto text = [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
    // "abc" ends one segment, "def" and its terminator start the next; a third segment has no terminator and is
    // followed by a gap; a fourth is stored only in part, its zero tail ending the string.
    auto image = load_program_image(ElfBuilder{}
                                        .entry(0x2000)
                                        .segment({.vaddr = 0x2000, .bytes = text("xyzabc")})
                                        .segment({.vaddr = 0x2006, .bytes = text(std::string_view("def\0", 4))})
                                        .segment({.vaddr = 0x3000, .bytes = text("open")})
                                        .segment({.vaddr = 0x4000, .bytes = text("tail"), .memsz = 16})
                                        .build());
    ASSERT_TRUE(image.has_value()) << image.error().text();
    const auto as_text = [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); };
    // 0x2003 is the 'a' in "xyzabc"; the string continues at 0x2006 in the next record.
    EXPECT_EQ(as_text(read_program_cstring(*image, 0x2003).value()), "abcdef");
    EXPECT_EQ(as_text(read_program_cstring(*image, 0x2000).value()), "xyzabcdef");
    // 0x2009 holds the terminator itself, which makes an empty string and not an error.
    EXPECT_EQ(as_text(read_program_cstring(*image, 0x2009).value()), "");
    EXPECT_EQ(as_text(read_program_cstring(*image, 0x4001).value()), "ail");
    // "open" ends at 0x3003, and the address reported is the first one in the gap.
    EXPECT_EQ(error_text(read_program_cstring(*image, 0x3001)), "format: Lathrim program: unmapped address 0x00003004");
}

TEST(ProgramImage, TheSyntheticDiscsOverlayFitsItsExecutable) {
    auto exe = load_program_image(support::synthetic_quil_01());
    ASSERT_TRUE(exe.has_value()) << exe.error().text();
    // Kept in a variable because its first bytes are compared with the placed image below.
    const auto gcmnf = support::synthetic_gcmnf();
    auto overlay = load_program_overlay(gcmnf);
    ASSERT_TRUE(overlay.has_value()) << overlay.error().text();
    auto placed = place_overlay(*exe, overlay->image);
    ASSERT_TRUE(placed.has_value()) << placed.error().text();
    // Reading the overlay's header back at its fixed address shows that the two synthetic files
    // agree on where the window lies.
    EXPECT_EQ(read_program_bytes(*placed, support::SOUND_DISC_OFFLINE_OVERLAY_ADDRESS, 64).value(),
              std::vector<std::uint8_t>(gcmnf.begin(), gcmnf.begin() + 64));
}

TEST(ProgramOverlay, RefusesMalformedOverlays) {
    // With its 64-byte header this overlay has code at 0x200040, data at 0x200044 and its end at
    // 0x200048. The constructor bounds in the cases below are chosen around these addresses.
    const Mwo3Overlay good{.load_address = 0x200000, .code = {1, 2, 3, 4}, .data = {5, 6, 7, 8}};
    // Edits the description before the file is built, which leaves the header to the builder. The
    // damage that a description does not express is done to the finished bytes below.
    const auto with = [&](auto change) {
        Mwo3Overlay o = good;
        change(o);
        return support::build_mwo3(o);
    };
    auto short_file = support::build_mwo3(good);
    short_file.resize(63);
    auto bad_magic = support::build_mwo3(good);
    bad_magic[3] = '4';
    auto longer = support::build_mwo3(good);
    longer.push_back(0);
    auto unterminated = support::build_mwo3(good);
    // The name field runs from byte 32 to the end of the header; filling it leaves no terminator.
    std::fill(unterminated.begin() + 32, unterminated.begin() + 64, 'a');
    auto junk_after_name = support::build_mwo3(good);
    // The name ends earlier in the field, and a nonzero byte after its terminator must be refused.
    junk_after_name[63] = 'x';
    // The wrapping zero fill is a multiple of 4, so it passes the alignment rule and fails only
    // when added to the 72 file bytes. In the 32 MiB case, 0x1FFFFC0 is a multiple of 64, and 72
    // bytes more give 0x2000008, just over the limit. A constructor start of 0x200040 points at
    // code, and an end of 0x200050 lies 8 bytes past the file.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    } cases[] = {
        {"63 bytes", short_file, "expected a Lathrim MWo3 overlay"},
        {"bad magic", bad_magic, "expected a Lathrim MWo3 overlay"},
        {"slot 0", with([](Mwo3Overlay& o) { o.slot = 0; }), "invalid overlay sizes, alignment or slot"},
        {"slot 5", with([](Mwo3Overlay& o) { o.slot = 5; }), "invalid overlay sizes, alignment or slot"},
        {"load address a multiple of 32 only", with([](Mwo3Overlay& o) { o.load_address = 0x200020; }),
         "invalid overlay sizes, alignment or slot"},
        {"code size not a multiple of 4", with([](Mwo3Overlay& o) { o.code = {1, 2}; }), "invalid overlay sizes, alignment or slot"},
        {"zero fill not a multiple of 4", with([](Mwo3Overlay& o) { o.zero_fill_size = 2; }), "invalid overlay sizes, alignment or slot"},
        {"length differs from the header", longer, "invalid overlay sizes, alignment or slot"},
        {"zero fill that wraps", with([](Mwo3Overlay& o) { o.zero_fill_size = 0xFFFFFFF0; }), "overlay size overflow"},
        {"past 32 MiB", with([](Mwo3Overlay& o) { o.load_address = 0x1FFFFC0; }), "address exceeds supported Lathrim memory"},
        {"constructors in the code part", with([](Mwo3Overlay& o) { o.ctor_start = 0x200040; }),
         "constructor bounds lie outside overlay data"},
        {"constructors past the file", with([](Mwo3Overlay& o) { o.ctor_end = 0x200050; }),
         "constructor bounds lie outside overlay data"},
        {"reversed constructor table", with([](Mwo3Overlay& o) { o.ctor_start = 0x20004C; o.ctor_end = 0x200048; }),
         "constructor bounds lie outside overlay data"},
        {"unterminated name", unterminated, "unterminated overlay name"},
        {"bytes after the name", junk_after_name, "invalid Lathrim overlay name"},
        {"name is only the extension", with([](Mwo3Overlay& o) { o.name = ".prg"; }), "invalid Lathrim overlay name"},
        {"upper-case name", with([](Mwo3Overlay& o) { o.name = "GCMNF.PRG"; }), "invalid Lathrim overlay name"},
        {"other extension", with([](Mwo3Overlay& o) { o.name = "gcmnf.elf"; }), "invalid Lathrim overlay name"},
        {"non-ASCII name", with([](Mwo3Overlay& o) { o.name = "gcm\xe9.prg"; }), "invalid Lathrim overlay name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(load_program_overlay(c.file)), std::string("format: Lathrim program: ") + c.message);
    }
    // Accepts the edges of the rules: slot 4, a single letter before the extension, and
    // constructor bounds that span the data part exactly.
    auto ok = load_program_overlay(with([](Mwo3Overlay& o) { o.slot = 4; o.name = "a.prg"; o.ctor_start = 0x200044; o.ctor_end = 0x200048; }));
    ASSERT_TRUE(ok.has_value()) << ok.error().text();
    EXPECT_EQ(ok->name, "a.prg");
    EXPECT_EQ(ok->slot, 4u);
    // The end is 0x200000 plus the 64-byte header and 4 bytes each of code and data.
    EXPECT_EQ(ok->image.overlay->end, 0x200048u);
}

}  // namespace
}  // namespace ostwend::data
