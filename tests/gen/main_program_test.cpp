/*
 * Checks how the main executable is parsed, read by address and matched to a disc revision, and
 * how the offline overlay is sliced. Hand-built ELF images drive the parser and the address
 * reader, while complete test discs drive the opening functions, which compare files with a
 * revision before using them. A disc and a revision built from the same altered files agree with
 * each other, which lets a test get past the identity check to the later ones. Refusals are
 * compared by their full message, so the wording and the number formats are part of what is
 * tested.
 */
#include "gen/main_program.hpp"

#include "data/core/sha256.hpp"
#include "data/disc/iso.hpp"
#include "support/elf_builder.hpp"
#include "support/ui_release.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <numeric>

namespace ostwend::gen {
namespace {

using support::ElfBuilder;
using support::ElfSegment;

// Bytes counting up from `first`, so a byte read back tells its own offset: with first = 0x80, the
// byte at offset 0x1E is 0x9E.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

// Builds and maps an image that is expected to be valid. It uses EXPECT because gtest's ASSERT
// macros work only in functions returning void; on failure the caller gets an empty program rather
// than an access to a missing value.
MainProgram mapped(const ElfBuilder& builder) {
    auto program = map_main_program(builder.build(), "QUIL_00.ELF");
    EXPECT_TRUE(program.has_value()) << program.error();
    return std::move(program).value_or(MainProgram{});
}

TEST(MainProgram, RefusesMalformedExecutables) {
    const auto valid = ElfBuilder{}.segment(ElfSegment{.vaddr = 0x1000, .bytes = counting(16, 1)}).build();
    // Returns a changed copy, so `valid` stays intact and each case differs from it only in the
    // bytes given.
    const auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        auto out = valid;
        std::ranges::copy(bytes, out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    // A 32-bit ELF header takes 52 bytes, so 51 is one short. Offsets 4, 5, 18, 42 and 44 hold the
    // class, byte order, machine, program-header entry size and entry count. Segment numbers in
    // the messages count all program headers: the type 4 entry is 0, so the bad load segment is 1.
    // The case past the end keeps memsz above filesz, so that only the file bounds are broken.
    // 0xFFFFF000 + 0x1000 is exactly 2^32, and a segment ending there is already refused.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"shorter than a header", {valid.begin(), valid.begin() + 51}, "QUIL_00.ELF: not a 32-bit little-endian MIPS ELF"},
        {"64-bit class", with(4, {2}), "QUIL_00.ELF: not a 32-bit little-endian MIPS ELF"},
        {"big-endian", with(5, {2}), "QUIL_00.ELF: not a 32-bit little-endian MIPS ELF"},
        {"another machine", with(18, {3, 0}), "QUIL_00.ELF: not a 32-bit little-endian MIPS ELF"},
        {"short entries", with(42, {16, 0}), "QUIL_00.ELF: invalid program-header size 16"},
        {"entries past the end", with(44, {0xFF, 0x0F}), "QUIL_00.ELF: truncated program-header table"},
        {"file image larger than memory",
         ElfBuilder{}.segment({.type = 4, .bytes = {1}}).segment({.vaddr = 0x1000, .bytes = counting(8, 0), .memsz = 4}).build(),
         "QUIL_00.ELF: load segment 1 has a file image larger than memory"},
        {"file image past the end", ElfBuilder{}.segment({.vaddr = 0x1000, .bytes = {1}, .memsz = 0x10000, .filesz = 0x8000}).build(),
         "QUIL_00.ELF: invalid load segment 0"},
        {"memory wraps", ElfBuilder{}.segment({.vaddr = 0xFFFFF000u, .bytes = {1}, .memsz = 0x1000}).build(),
         "QUIL_00.ELF: invalid load segment 0"},
        {"no loadable segment", ElfBuilder{}.segment({.type = 4, .bytes = {1}}).build(), "QUIL_00.ELF: no loadable segments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = map_main_program(c.bytes, "QUIL_00.ELF");
        // The assertion has to come first, because error() may not be called on a result that
        // holds a value.
        ASSERT_FALSE(program.has_value());
        EXPECT_EQ(program.error(), c.message);
    }
}

TEST(MainProgram, TakesTheEntrySizeAsTheStride) {
    // Two program headers of 40 bytes each; the second is the load segment.
    std::vector<std::uint8_t> file = ElfBuilder{}.segment({.type = 4, .bytes = {9}}).build();
    // Makes room for the second header at 92 to 131 and the segment's data at 180 to 183; bytes
    // added here are zero.
    file.resize(200, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    file[42] = 40;
    file[44] = 2;
    // The table starts right after the 52-byte header. With 40-byte entries the second is at 92;
    // stepping by the standard 32 bytes would look at 84 instead.
    const std::size_t second = 52 + 40;
    // The fields written are type 1 (loadable), file offset 180, address 0x2000, file size 4 and
    // memory size 8. The physical address at +12 is left alone.
    put32(second, 1);
    put32(second + 4, 180);
    put32(second + 8, 0x2000);
    put32(second + 16, 4);
    put32(second + 20, 8);
    put32(180, 0x44332211);
    const auto program = map_main_program(file, "QUIL_00.ELF");
    ASSERT_TRUE(program.has_value()) << program.error();
    EXPECT_EQ(program->segments, (std::vector<LoadSegment>{{180, 0x2000, 4, 8}}));
    // The word is stored low byte first as 11 22 33 44. Address 0x2002 yields its last two bytes,
    // and the other two come from the zero tail, which runs from 0x2004 to 0x2008.
    EXPECT_EQ(read_main_program(*program, 0x2002, 4), (std::vector<std::uint8_t>{0x33, 0x44, 0, 0}));
}

TEST(MainProgram, ReadsTheFirstSegmentCoveringTheWholeRange) {
    // 0x1000..0x1020 with a zero tail from 0x1010, then 0x1020..0x1030: contiguous, but separate segments.
    const MainProgram split = mapped(ElfBuilder{}
                                         .segment({.vaddr = 0x1000, .bytes = counting(16, 1), .memsz = 32})
                                         .segment({.vaddr = 0x1020, .bytes = counting(16, 0x41)}));
    // A later segment over the same addresses loses to the earlier one.
    const MainProgram overlapping = mapped(ElfBuilder{}
                                               .segment({.vaddr = 0x1000, .bytes = counting(16, 1), .memsz = 32})
                                               .segment({.vaddr = 0x1000, .bytes = counting(64, 0x80)}));
    using Bytes = std::vector<std::uint8_t>;
    // An empty optional means no single segment covers the range. A read at 0x101E for 4 bytes
    // ends at 0x1022: in `split` each segment holds only half of it, while in `overlapping` the
    // first ends at 0x1020 and the second answers from offset 0x1E. An empty read still needs an
    // address inside a segment. The length is 64 bits wide because 2^32 cut to 32 bits would
    // become 0 and pass as an empty read; likewise 0xFFFFFFFF + 2 must not wrap round to 1.
    const struct {
        const char* name;
        const MainProgram& program;
        std::uint32_t address;
        std::uint64_t length;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"file image", split, 0x1004, 4, Bytes{5, 6, 7, 8}},
        {"into the zero tail", split, 0x100E, 4, Bytes{15, 16, 0, 0}},
        {"inside the zero tail", split, 0x1014, 4, Bytes{0, 0, 0, 0}},
        {"second segment", split, 0x1020, 2, Bytes{0x41, 0x42}},
        {"across two segments", split, 0x101E, 4, std::nullopt},
        {"empty inside", split, 0x1004, 0, Bytes{}},
        {"empty outside", split, 0x5000, 0, std::nullopt},
        {"below every segment", split, 0xFFE, 4, std::nullopt},
        {"length of 2^32", split, 0x1000, 1ull << 32, std::nullopt},
        {"wrapping range", split, 0xFFFFFFFFu, 2, std::nullopt},
        {"first segment wins", overlapping, 0x1004, 4, Bytes{5, 6, 7, 8}},
        {"only the later covers", overlapping, 0x101E, 4, Bytes{0x9E, 0x9F, 0xA0, 0xA1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_main_program(c.program, c.address, c.length), c.bytes);
    }
    const auto labelled = read_main_program_labelled(split, 0x4896A0, 4, "small menu font");
    ASSERT_FALSE(labelled.has_value());
    EXPECT_EQ(labelled.error(), "QUIL_00 small menu font at 0x004896a0 is outside a file-backed segment");
}

TEST(MainProgram, OpensOnlyTheIdentifiedFiles) {
    const auto& files = support::default_sound_disc_files();
    const auto accepted = support::open_identified_disc(files, "gen_main_program_accepted");
    const auto program = open_main_program(accepted.disc, accepted.revision);
    ASSERT_TRUE(program.has_value()) << program.error();
    EXPECT_EQ(program->bytes, files.main_executable);
    EXPECT_EQ(program->segments.size(), 2u);

    // Each variant differs from the accepted files in one respect. The flipped bit in the last
    // byte keeps the executable's size, so only its hash can give the change away.
    auto foreign_gcmnf = files;
    foreign_gcmnf.offline_overlay[100] ^= 1;
    auto changed_main = files;
    changed_main.main_executable.back() ^= 1;
    auto truncated_main = files;
    truncated_main.main_executable.resize(40);
    const auto main_id = data::identify_file(files.main_executable);
    const auto changed_id = data::identify_file(changed_main.main_executable);
    // `disc_files` go onto the disc, and `revision_files` define what is expected there. The
    // truncated executable is used for both, so its fingerprint matches and the parser is the one
    // to refuse its 40 bytes.
    const struct {
        const char* name;
        const support::SoundDiscFiles& disc_files;
        const support::SoundDiscFiles& revision_files;
        std::string message;
    } cases[] = {
        {"overlay of another revision", foreign_gcmnf, files,
         "format: Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 " + data::sha256_hex(foreign_gcmnf.offline_overlay)},
        {"changed executable", changed_main, files,
         fmt::format("QUIL_00.ELF fingerprint changed: {} bytes, FNV-1a {:#018x}; expected {} bytes, {:#018x}",
                     changed_id.size, changed_id.fnv1a, main_id.size, main_id.fnv1a)},
        {"truncated executable", truncated_main, truncated_main, "QUIL_00.ELF: not a 32-bit little-endian MIPS ELF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto disc = support::open_sound_disc(c.disc_files, "gen_main_program_refused");
        const auto refused = open_main_program(disc, support::sound_revision(c.revision_files));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), c.message);
    }

    const auto without = support::scratch_dir("gen_main_program_missing") / "disc.iso";
    // The overlay on this disc is the expected one, so the error is about the absent executable
    // and not about the overlay.
    support::write_file(without.string(), support::IsoBuilder{}.file("DATA/GCMNF.PRG", files.offline_overlay).build().bytes);
    const auto disc = data::open_disc_image_at(without);
    ASSERT_TRUE(disc.has_value());
    const auto missing = open_main_program(*disc, accepted.revision);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "QUIL_00.ELF: not found: QUIL_00.ELF");
}

TEST(OfflineOverlayView, SlicesByAddressFromItsBase) {
    const auto& files = support::default_sound_disc_files();
    const auto opened = support::open_identified_disc(files, "gen_offline_overlay");
    const auto view = open_offline_overlay(opened.disc, opened.revision);
    ASSERT_TRUE(view.has_value()) << view.error();
    const std::uint32_t end = OFFLINE_OVERLAY_BASE + static_cast<std::uint32_t>(files.offline_overlay.size());
    const auto head = read_offline_overlay_slice(*view, OFFLINE_OVERLAY_BASE, 4, "header");
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(head->begin(), head->end()), (std::vector<std::uint8_t>{'M', 'W', 'o', '3'}));
    // The last valid slice ends exactly at the end of the overlay; starting one byte later, as the
    // first refused case does, is one byte too many.
    EXPECT_TRUE(read_offline_overlay_slice(*view, end - 4, 4, "last word").has_value());
    // The base is 0x00537600, so four bytes below it gives 0x005375fc. A count of 2^40 would turn
    // into 0 if it were cut to 32 bits, hence the 64-bit field.
    const struct {
        std::uint32_t address;
        std::uint64_t count;
        std::string message;
    } refused[] = {
        {end - 3, 4, fmt::format("Lathrim offline last word at {:#010x} is outside GCMNF.PRG", end - 3)},
        {OFFLINE_OVERLAY_BASE - 4, 4, "Lathrim offline last word at 0x005375fc is outside GCMNF.PRG"},
        {OFFLINE_OVERLAY_BASE, 1ull << 40, "Lathrim offline last word at 0x00537600 is outside GCMNF.PRG"},
    };
    for (const auto& r : refused) {
        const auto slice = read_offline_overlay_slice(*view, r.address, r.count, "last word");
        ASSERT_FALSE(slice.has_value());
        EXPECT_EQ(slice.error(), r.message);
    }

    // The revision is derived from the same altered overlay, so its fingerprint is accepted and
    // the header check itself has to catch the wrong first byte.
    auto no_magic = files;
    no_magic.offline_overlay[0] = 'X';
    const auto damaged = support::open_identified_disc(no_magic, "gen_offline_overlay_magic");
    const auto refused_view = open_offline_overlay(damaged.disc, damaged.revision);
    ASSERT_FALSE(refused_view.has_value());
    EXPECT_EQ(refused_view.error(), "Lathrim offline GCMNF.PRG has an invalid overlay header");
}

}  // namespace
}  // namespace ostwend::gen
