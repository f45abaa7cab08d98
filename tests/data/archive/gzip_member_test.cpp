/*
 * Checks the reader for a single gzip member in an archive slot: a stream with a stored name, then
 * uniform padding up to the next sector. A helper gives the reader a buffer of the largest
 * permitted size, so a test sees either the record and the decoded bytes or the fault. Good
 * members are compared with what the gzip program lists for the same stream; damaged ones are made
 * by altering bytes or cutting the slot.
 */
#include "data/archive/gzip_member.hpp"

#include "support/archive_builder.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <sstream>

namespace ostwend::data {
namespace {

using support::gzip_member;
using support::gzip_member_named;
using support::pad_to_sector;
using support::sample_content;

// On success output is trimmed to the decoded bytes; on a fault it stays at the full cap.
struct ReadResult {
    std::expected<Record, MemberFault> record;
    std::vector<std::uint8_t> output;
};

ReadResult read_capped(const std::vector<std::uint8_t>& bytes) {
    // The record starts as a fault until the reader has answered. A buffer as large as the cap
    // leaves no bigger one to ask for.
    ReadResult r{std::unexpected(MemberFault{}), std::vector<std::uint8_t>(MAX_MEMBER_BYTES)};
    r.record = read_gzip_member(bytes, r.output);
    if (r.record) r.output.resize(r.record->expanded);
    return r;
}

// What `gzip -lvN` reports for one member stream: CRC, compressed and uncompressed length, stored name.
struct GzipListing {
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, uncompressed = 0;
    std::string name;
};

GzipListing gzip_listing(const std::vector<std::uint8_t>& stream) {
    const auto file = support::scratch_dir("gzip-listing") / "member.gz";
    support::write_file(file.string(), stream);
    const auto listed = support::run_capture("gzip -lvN '" + file.string() + "'");
    EXPECT_EQ(listed.status, 0);
    std::istringstream lines(listed.output);
    std::string header, method, crc, month, day, time, ratio;
    std::getline(lines, header);
    GzipListing out;
    // Takes the columns in the order gzip prints them. The date is three words with no year, so
    // the stamp cannot be checked from here. The crc is read as text because it is hexadecimal and
    // a plain integer read would take it as decimal.
    lines >> method >> crc >> month >> day >> time >> out.compressed >> out.uncompressed >> ratio >> out.name;
    out.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
    out.name = std::filesystem::path(out.name).filename().string();  // printed beside the listed file
    return out;
}

TEST(GzipMember, RecordsWhatGzipReportsForEitherPadding) {
    ASSERT_TRUE(support::have_program("gzip"));
    // One member is empty, and both fills occur, since 00 and FF are equally valid padding.
    const struct {
        const char* name;
        std::size_t size;
        std::uint32_t stamp;
        std::uint8_t fill;
    } members[] = {
        {"xasc00.cmp", 33164, 1019549982, 0x00}, {"xnote.cmp", 312, 995949208, 0xFF},
        {"empty.tmp", 0, 973651006, 0x00},        {"xdl_load.cmp", 49492, 1011834094, 0xFF},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        const auto content = sample_content(m.size, m.stamp);
        const auto stream = gzip_member(m.name, content, m.stamp);
        // gzip gets the bare stream, because packed must equal the length without padding; padded
        // is compared with the slot instead.
        const GzipListing listed = gzip_listing(stream);
        const auto slot = pad_to_sector(stream, m.fill);
        const auto read = read_capped(slot);
        ASSERT_TRUE(read.record.has_value()) << read.record.error().error.text();
        const Record& r = *read.record;
        EXPECT_EQ(r.name, listed.name);
        EXPECT_EQ(r.stamp, m.stamp);
        EXPECT_EQ(r.packed, listed.compressed);
        EXPECT_EQ(r.padded, slot.size());
        EXPECT_EQ(r.expanded, listed.uncompressed);
        EXPECT_EQ(r.checksum, listed.crc);
        EXPECT_EQ(read.output, content);
    }
}

TEST(GzipMember, StreamOfWholeSectorsHasNoPadding) {
    const auto content = sample_content(3000, 7);
    const std::size_t base = gzip_member_named("a", content, 1).size();
    // Each further name character makes the stream one byte longer, so this fills the last sector
    // exactly. With base % 2048 = 1000 the name gets 1 + 1048 characters, and 1000 + 1048 = 2048.
    // The outer remainder keeps the name at one character when base is already whole.
    const std::size_t name_length = 1 + (4096 - base % 2048) % 2048;
    auto stream = gzip_member_named(std::string(name_length, 'n'), content, 1);
    ASSERT_EQ(stream.size() % 2048, 0u);
    stream.push_back(0x5A);  // the next member's first byte, not padding
    const auto read = read_capped(stream);
    ASSERT_TRUE(read.record.has_value()) << read.record.error().error.text();
    EXPECT_EQ(read.record->packed, read.record->padded);
}

TEST(GzipMember, KeepsLatinOneNamesAndStems) {
    // Names are stored in Latin-1 and come back in UTF-8: the one byte E9 becomes C3 A9.
    const auto read = read_capped(pad_to_sector(gzip_member_named("caf\xE9.CMP", {1, 2, 3}, 5), 0));
    ASSERT_TRUE(read.record.has_value());
    EXPECT_EQ(read.record->name, "caf\xC3\xA9.CMP");
    EXPECT_EQ(archive_member_stem(read.record->name), "caf\xC3\xA9");
    // The stem ends at the first dot, so x.b.c gives x and .hidden gives an empty stem.
    const struct {
        const char* name;
        const char* stem;
    } stems[] = {{"TITLEO.CMP", "titleo"}, {"titleo.tmp", "titleo"}, {"x.b.c", "x"}, {".hidden", ""}, {"NoDot", "nodot"}};
    for (const auto& s : stems) EXPECT_EQ(archive_member_stem(s.name), s.stem) << s.name;
}

TEST(GzipMember, CapsTheDecodedLengthAtThirtyTwoMebibytes) {
    const std::vector<std::uint8_t> exact(MAX_MEMBER_BYTES, 0x41);
    const auto fits = read_capped(pad_to_sector(gzip_member("big.cmp", exact, 9), 0));
    ASSERT_TRUE(fits.record.has_value()) << fits.record.error().error.text();
    EXPECT_EQ(fits.record->expanded, MAX_MEMBER_BYTES);

    std::vector<std::uint8_t> over(MAX_MEMBER_BYTES + 1, 0x41);
    const auto refused = read_capped(pad_to_sector(gzip_member("big.cmp", over, 9), 0));
    ASSERT_FALSE(refused.record.has_value());
    EXPECT_EQ(refused.record.error().error.text(), "format: Lathrim archive: expanded member exceeds 32 MiB");

    // A smaller output asks for a second try with the cap rather than refusing.
    std::vector<std::uint8_t> small(100);
    // 101 bytes do not fit in 100, yet are far below the cap, so a larger buffer would do.
    const auto member = pad_to_sector(gzip_member("a.cmp", sample_content(101, 1), 9), 0);
    const auto retry = read_gzip_member(member, small);
    ASSERT_FALSE(retry.has_value());
    EXPECT_TRUE(retry.error().output_short);
}

TEST(GzipMember, RefusesDamagedMembers) {
    const auto content = sample_content(5000, 3);
    const auto stream = gzip_member("xasc00.cmp", content, 1019549982);
    const auto slot = pad_to_sector(stream, 0x00);
    const auto edited = [&](std::size_t at, std::uint8_t value) {
        auto copy = slot;
        copy[at] = value;
        return copy;
    };
    // The last 8 bytes are the CRC and then the expanded length, 4 bytes each, low byte first.
    const std::size_t trailer = stream.size() - 8;
    const auto truncated = std::vector<std::uint8_t>(slot.begin(), slot.begin() + static_cast<std::ptrdiff_t>(stream.size() - 3));
    const auto corrupt = [&] {
        auto copy = slot;
        // Skips the 10 header bytes and the 11 of xasc00.cmp with its zero, so the first FF
        // replaces the first deflate byte. Its low bits announce block type 3, which the format
        // reserves, so inflating fails at once.
        const std::size_t data = 10 + 11;
        for (std::size_t i = 0; i < 16; ++i) copy[data + i] = 0xFF;
        return copy;
    }();
    // short_input means that more bytes might help. Deflate data that is cut off gives the same
    // error as corrupt data, so corrupt data sets it too, while a bad header, checksum or padding
    // does not. Flag byte 0x18 is the name bit 0x08 plus the comment bit 0x10.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
        bool short_input;
    } cases[] = {
        {"comment flag", edited(3, 0x18), "format: Lathrim archive: unsupported gzip header (expected DEFLATE and FNAME only)", false},
        {"method 7", edited(2, 7), "format: Lathrim archive: unsupported gzip header (expected DEFLATE and FNAME only)", false},
        {"empty name", pad_to_sector(gzip_member_named("", content, 1), 0), "format: Lathrim archive: member name is empty", false},
        {"name of 4097", pad_to_sector(gzip_member_named(std::string(4097, 'n'), content, 1), 0),
         "format: Lathrim archive: member name exceeds 4 KiB", false},
        {"crc one bit off", edited(trailer, slot[trailer] ^ 0x01), "format: Lathrim archive: gzip CRC or expanded size mismatch", false},
        {"length one off", edited(trailer + 4, slot[trailer + 4] ^ 0x01), "format: Lathrim archive: gzip CRC or expanded size mismatch", false},
        {"one FF in 00 padding", edited(slot.size() - 1, 0xFF),
         "format: Lathrim archive: member sector padding is not uniform 00 or FF", false},
        {"padding of 01", edited(stream.size(), 0x01), "format: Lathrim archive: member sector padding is not uniform 00 or FF", false},
        {"trailer cut short", truncated, "failed to fill whole buffer", true},
        {"padding cut short", std::vector<std::uint8_t>(stream.begin(), stream.end()), "failed to fill whole buffer", true},
        {"header cut short", std::vector<std::uint8_t>(slot.begin(), slot.begin() + 9), "failed to fill whole buffer", true},
        {"corrupt deflate data", corrupt, "corrupt deflate stream", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_capped(c.bytes);
        ASSERT_FALSE(read.record.has_value());
        EXPECT_EQ(read.record.error().error.text(), c.text);
        EXPECT_EQ(read.record.error().short_input, c.short_input);
    }
    // 4096 is the longest name accepted, not counting its closing zero; the case above with one
    // more is refused.
    const auto long_name = read_capped(pad_to_sector(gzip_member_named(std::string(4096, 'n'), content, 1), 0xFF));
    ASSERT_TRUE(long_name.record.has_value());
    EXPECT_EQ(long_name.record->name.size(), 4096u);
}

TEST(GzipStream, InflatesAWholeStream) {
    const auto content = sample_content(10000, 4);
    EXPECT_EQ(inflate_gzip_stream(gzip_member("homebrew_cairnhold.wbx", content, 1)).value(), content);
    // A missing gzip header is not told apart from damaged data here.
    EXPECT_EQ(inflate_gzip_stream(std::vector<std::uint8_t>{1, 2, 3}).error().text(), "corrupt deflate stream");
}

}  // namespace
}  // namespace ostwend::data
