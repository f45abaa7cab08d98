/*
 * Checks how a disc image is opened, indexed and read, with images from two sources: some mastered
 * by genisoimage and xorriso, others assembled in memory by IsoBuilder. Built images are written
 * to a scratch file and opened through open_bytes; refusal tests go through open_error, which
 * flattens the result into one string. Damage is done by patching bytes at offsets taken from the
 * builder's layout, so a case can name the exact message it expects. Those messages depend on the
 * order of the reader's checks, so moving a check can change which one a damaged image yields.
 */
#include "data/disc/iso.hpp"

#include "data/disc/disc_source.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace ostwend::data {
namespace {

using support::BuiltIso;
using support::IsoBuilder;
using support::ISO_SECTOR;

// Goes through a real file so that built images take the same route, open_disc_image_at, as those
// from the mastering tools. The name picks the scratch folder, so give each test its own or
// image.iso is shared between them.
std::expected<DiscImage, AssetError> open_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = support::scratch_dir("iso-" + name) / "image.iso";
    support::write_file(path.string(), bytes);
    return open_disc_image_at(path);
}

std::string open_error(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto image = open_bytes(name, bytes);
    return image ? std::string("opened") : image.error().text();
}

struct ListedFile {
    std::string path;  // primary path without ";1"
    std::uint64_t size = 0;
    bool is_directory = false;
};

// The entries `isoinfo -l` lists, below the root.
std::vector<ListedFile> isoinfo_listing(const std::filesystem::path& image) {
    // Without -J or -R isoinfo lists the primary tree, which is what the index must match even
    // when the image also carries Joliet names.
    const auto listing = support::run_capture("isoinfo -l -i '" + image.string() + "'");
    EXPECT_EQ(listing.status, 0);
    std::vector<ListedFile> out;
    std::istringstream lines(listing.output);
    std::string line, dir;
    const std::regex heading(R"(^Directory listing of /(.*)$)");
    // Group 1 is the type letter, group 2 the size after three numeric columns, group 3 the name
    // after the bracketed extent. "d--------- 0 0 0 2048 ... [ 19 02] SUB" gives d, 2048 and SUB;
    // lines that fit neither pattern are dropped.
    const std::regex entry(R"(^([d-])\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s.*\]\s+(\S+)\s*$)");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, heading)) {
            // The heading keeps its trailing slash: "/DATA/SUB/" leaves "DATA/SUB/", ready to go
            // before a name, and the root leaves an empty prefix. An entry belongs to the last
            // heading seen.
            dir = m[1];
        } else if (std::regex_match(line, m, entry)) {
            std::string name = m[3];
            if (name == "." || name == "..") continue;
            if (name.ends_with(";1")) name.resize(name.size() - 2);
            out.push_back(ListedFile{dir + name, std::stoull(m[2]), m[1] == "d"});
        }
    }
    return out;
}

// Every file the real tools put in is found with its size and reads back byte for byte.
TEST(IsoVolume, IndexesImagesMadeByRealTools) {
    for (const char* tool : {"xorriso", "genisoimage", "isoinfo"})
        if (!support::have_program(tool)) GTEST_SKIP() << tool << " is not installed";
    const auto dir = support::scratch_dir("iso-real");
    const auto src = dir / "src";
    std::filesystem::create_directories(src / "DATA/SUB/DEEP");
    // Sizes are chosen around the 2048-byte sector: empty, a few bytes, exactly one sector,
    // exactly two, and 70001 bytes, which is 34 full sectors and 369 bytes more.
    const std::map<std::string, std::vector<std::uint8_t>> inputs = {
        {"A.TXT", support::pattern_bytes(6, 1)},
        {"BOOT.IMG", support::pattern_bytes(2048, 2)},
        {"DATA/GCMNF.PRG", support::pattern_bytes(70001, 3)},
        {"DATA/EMPTY.BIN", {}},
        {"DATA/SUB/NOEXT", support::pattern_bytes(2, 4)},
        {"DATA/SUB/DEEP/EXACT.BIN", support::pattern_bytes(4096, 5)},
    };
    for (const auto& [name, bytes] : inputs) support::write_file((src / name).string(), bytes);

    // Joliet adds a supplementary descriptor and El Torito a boot record, so these variants check
    // that the reader passes over both and still uses the primary tree. -no-emul-boot is needed
    // because floppy emulation would demand a floppy-sized BOOT.IMG.
    const struct {
        const char* name;
        std::string command;
    } images[] = {
        {"genisoimage plain", "genisoimage -quiet -o '%s' '" + src.string() + "'"},
        {"genisoimage with Joliet", "genisoimage -quiet -J -o '%s' '" + src.string() + "'"},
        {"genisoimage with El Torito", "genisoimage -quiet -b BOOT.IMG -c BOOT.CAT -no-emul-boot -o '%s' '" + src.string() + "'"},
        {"xorriso plain", "xorriso -as mkisofs -quiet -o '%s' '" + src.string() + "' 2>/dev/null"},
        {"xorriso with Joliet", "xorriso -as mkisofs -quiet -J -o '%s' '" + src.string() + "' 2>/dev/null"},
        {"xorriso with El Torito",
         "xorriso -as mkisofs -quiet -J -b BOOT.IMG -c BOOT.CAT -no-emul-boot -o '%s' '" + src.string() + "' 2>/dev/null"},
    };
    int index = 0;
    for (const auto& image_case : images) {
        SCOPED_TRACE(image_case.name);
        const auto iso = dir / ("image" + std::to_string(index++) + ".iso");
        std::string command = image_case.command;
        command.replace(command.find("%s"), 2, iso.string());
        ASSERT_EQ(support::run_command(command), 0) << command;

        auto image = open_disc_image_at(iso);
        ASSERT_TRUE(image.has_value()) << image.error().text();
        const auto listed = isoinfo_listing(iso);
        // At least, not exactly: the listing also holds the three directories and, in the El
        // Torito images, the BOOT.CAT that the tool creates itself.
        ASSERT_GE(listed.size(), inputs.size());
        std::size_t files = 0;
        for (const ListedFile& f : listed) {
            SCOPED_TRACE(f.path);
            auto entry = find_indexed_file(*image, f.path);
            ASSERT_TRUE(entry.has_value()) << entry.error().text();
            EXPECT_EQ(entry->size, f.size);
            EXPECT_EQ(entry->is_directory, f.is_directory);
            if (f.is_directory) continue;
            ++files;
            auto bytes = read_disc_file(*image, f.path);
            ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
            EXPECT_EQ(bytes->size(), f.size);
            std::string source_name = f.path;
            // A name without extension may be recorded as "NOEXT.", so the dot comes off before
            // the lookup in inputs. BOOT.CAT has no source there, so its content is not compared.
            if (source_name.ends_with('.')) source_name.pop_back();
            if (const auto it = inputs.find(source_name); it != inputs.end()) {
                EXPECT_EQ(*bytes, it->second);
            }
        }
        EXPECT_EQ(listed.size() - files, 3u);  // DATA, SUB and DEEP
        // The loop shows that each listed entry is indexed; equal counts show that the index holds
        // nothing more, such as the root or the self and parent records.
        EXPECT_EQ(image->index.size(), listed.size());
    }
}

TEST(IsoVolume, FindsPathsByThePrimaryPathRules) {
    auto image = open_bytes("paths", IsoBuilder{}.file("DATA/GCMNF.PRG", support::pattern_bytes(10, 1)).build().bytes);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    EXPECT_EQ(image->label, "OSTWEND_TEST");
    for (const char* path : {"DATA/GCMNF.PRG", "data/gcmnf.prg", "DATA/GCMNF.PRG;1", "Data/Gcmnf.Prg;1"}) {
        SCOPED_TRACE(path);
        auto entry = find_indexed_file(*image, path);
        ASSERT_TRUE(entry.has_value()) << entry.error().text();
        EXPECT_EQ(entry->path, "DATA/GCMNF.PRG");
        EXPECT_EQ(entry->size, 10u);
    }
    EXPECT_TRUE(find_indexed_file(*image, "DATA").value().is_directory);
    // These are refused for their form, hence a format error and not not_found. ";1" is empty once
    // the version is cut, "DATA/" ends in an empty component, and the hyphen in GCMNF-1.PRG is
    // outside the primary character set.
    for (const char* path : {"/DATA/GCMNF.PRG", "DATA//GCMNF.PRG", "DATA\\GCMNF.PRG", "DATA/../DATA/GCMNF.PRG", "DATA/./GCMNF.PRG",
                             "", ";1", "DATA/", "DATA/GCMNF-1.PRG"}) {
        SCOPED_TRACE(path);
        auto entry = find_indexed_file(*image, path);
        ASSERT_FALSE(entry.has_value());
        EXPECT_EQ(entry.error().text(), "format: Lathrim disc: use a relative slash-separated primary path");
    }
    auto missing = find_indexed_file(*image, "data/missing.prg");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), AssetError::not_found("data/missing.prg"));
}

TEST(IsoVolume, ReadsWithinTheIndexedFile) {
    const auto content = support::pattern_bytes(5000, 7);
    auto image = open_bytes("reads", IsoBuilder{}.file("A.BIN", content).build().bytes);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    const IndexedFile entry = find_indexed_file(*image, "A.BIN").value();
    // A read past the end is shortened: from 4990 only 10 of the 100 bytes remain. Offset 5000,
    // the end itself, is valid and yields nothing, while 5001 is an error.
    EXPECT_EQ(read_indexed_file(*image, entry, 4990, 100).value(),
              std::vector<std::uint8_t>(content.begin() + 4990, content.end()));
    EXPECT_EQ(read_indexed_file(*image, entry, 10, 3).value(),
              std::vector<std::uint8_t>(content.begin() + 10, content.begin() + 13));
    EXPECT_TRUE(read_indexed_file(*image, entry, 5000, 10).value().empty());

    const auto error_of = [&](const IndexedFile& e, std::uint64_t offset) {
        auto r = read_indexed_file(*image, e, offset, 1);
        return r ? std::string("ok") : r.error().text();
    };
    EXPECT_EQ(error_of(entry, 5001), "format: Lathrim disc: read offset lies outside the indexed file");
    IndexedFile forged = entry;
    // 5000 bytes occupy three sectors, 6144 bytes, so a size of 6000 would still stay inside the
    // file's sectors, and offset 0 is in range. Only a comparison with the index can refuse this
    // entry.
    forged.size = 6000;
    EXPECT_EQ(error_of(forged, 0), "format: Lathrim disc: read requires an unchanged indexed file entry");
    IndexedFile root_dir{"A.BIN", entry.first_sector, entry.size, true};
    EXPECT_EQ(error_of(root_dir, 0), "format: Lathrim disc: read requires an unchanged indexed file entry");
}

TEST(IsoVolume, OpensTheSmallestCompleteImage) {
    // Primary in sector 16, terminator in 17, root directory in 18; then cut to 18 sectors so the
    // root points past the end: the size check passes and the walk is what refuses it.
    BuiltIso iso = IsoBuilder{}.build();
    ASSERT_EQ(iso.bytes.size(), 19 * ISO_SECTOR);
    auto at_18 = iso.bytes;
    at_18.resize(18 * ISO_SECTOR);
    // The declared size has to shrink with the cut. Left at 19 it would exceed the file, and the
    // image would be refused at its descriptors before the root is looked at.
    support::put_both_u32(at_18, 16 * ISO_SECTOR + 80, 18);
    EXPECT_EQ(open_error("min", at_18), "format: Lathrim disc: file extent exceeds the declared volume");
    EXPECT_EQ(open_error("full", iso.bytes), "opened");
}

// Damaged volumes: each case changes one thing of a good image and names the message it must give.
TEST(IsoVolume, RefusesDamagedVolumes) {
    using Bytes = std::vector<std::uint8_t>;
    const auto base = [] { return IsoBuilder{}.file("DATA/GCMNF.PRG", support::pattern_bytes(3000, 1)).file("A.TXT", {1}).build(); };
    const BuiltIso good = base();
    // Offsets added to pvd are descriptor fields: 0 type, 1 signature, 6 version, 40 label, 80
    // volume size, 120 set size, 128 block size, 156 the embedded root record, 881 file structure
    // version.
    const std::uint64_t pvd = 16 * ISO_SECTOR;
    const std::uint64_t root_dir = std::uint64_t{good.layout.dir_sector.at("")} * ISO_SECTOR;
    const std::uint64_t data_dir = std::uint64_t{good.layout.dir_sector.at("DATA")} * ISO_SECTOR;
    const std::uint64_t data_record = good.layout.record_at.at("DATA");
    // Within a record, 0 is its length, 2 the extent, 10 the data size, 25 the flags, 32 the name
    // length and 33 the name. In "GCMNF.PRG;1" the version digit is therefore at 33 + 10.
    const std::uint64_t file_record = good.layout.record_at.at("DATA/GCMNF.PRG");
    const auto patched = [&](auto change) {
        Bytes b = good.bytes;
        change(b);
        return b;
    };
    // Cuts the image from the end. 36862 is two bytes short of 18 sectors, 38000 lies between 18
    // and 19, and 17 whole sectors leave no room for a terminator after the primary.
    const auto sized = [&](std::size_t size) {
        Bytes b = good.bytes;
        b.resize(size);
        return b;
    };
    // Numbers are stored little-endian, then big-endian: block size 2048 is 00 08 08 00, and
    // writing 01 to byte 131 makes the second copy 2049. Cases about a value rather than the
    // copies use put_both_u16 or put_both_u32, or the disagreement would be reported instead.
    const struct {
        const char* name;
        // The extent 0xFFFFFFFF is there for overflow: adding the file's two sectors in 32 bits
        // gives 1, which would seem to lie inside the volume.
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"36,862 bytes", sized(36862), "expected a complete 2048-byte-sector image"},
        {"38,000 bytes", sized(38000), "expected a complete 2048-byte-sector image"},
        {"truncated to 17 sectors", sized(17 * ISO_SECTOR), "expected a complete 2048-byte-sector image"},
        {"truncated below the declared volume", sized(good.bytes.size() - ISO_SECTOR),
         "declared volume does not contain its descriptors"},
        {"bad signature", patched([&](Bytes& b) { b[pvd + 1] = 'X'; }), "invalid volume descriptor signature or version"},
        {"descriptor version", patched([&](Bytes& b) { b[pvd + 6] = 2; }), "invalid volume descriptor signature or version"},
        {"descriptor type 4", patched([&](Bytes& b) { b[pvd] = 4; }), "duplicate primary or unsupported descriptor"},
        {"no primary", patched([&](Bytes& b) { b[pvd] = 2; }), "missing primary descriptor"},
        {"16-bit copies differ", patched([&](Bytes& b) { b[pvd + 131] = 0x01; }), "16-bit byte-order copies disagree"},
        {"block size 512", patched([&](Bytes& b) { support::put_both_u16(b, pvd + 128, 512); }),
         "unsupported volume layout or file structure version"},
        {"two volumes in the set", patched([&](Bytes& b) { support::put_both_u16(b, pvd + 120, 2); }),
         "unsupported volume layout or file structure version"},
        {"file structure version", patched([&](Bytes& b) { b[pvd + 881] = 2; }),
         "unsupported volume layout or file structure version"},
        {"32-bit copies differ", patched([&](Bytes& b) { b[pvd + 87] ^= 1; }), "32-bit byte-order copies disagree"},
        {"declared volume ends in the descriptors", patched([&](Bytes& b) { support::put_both_u32(b, pvd + 80, 17); }),
         "declared volume does not contain its descriptors"},
        {"root record length", patched([&](Bytes& b) { b[pvd + 156] = 36; }), "invalid primary root directory"},
        {"root is a file", patched([&](Bytes& b) { b[pvd + 156 + 25] = 0; }), "invalid primary root directory"},
        {"lower-case label", patched([&](Bytes& b) { b[pvd + 40] = 'o'; }), "invalid primary volume label"},
        {"odd record length", patched([&](Bytes& b) { b[data_record] += 1; }), "invalid directory record extent"},
        {"identifier length 0", patched([&](Bytes& b) { b[file_record + 32] = 0; }), "invalid identifier length or padding"},
        {"extended attributes", patched([&](Bytes& b) { b[file_record + 1] = 1; }), "unsupported directory record layout"},
        {"interleaved file", patched([&](Bytes& b) { b[file_record + 27] = 1; }), "unsupported directory record layout"},
        {"multi-extent flag", patched([&](Bytes& b) { b[file_record + 25] = 0x80; }), "unsupported directory record layout"},
        {"second volume of a set", patched([&](Bytes& b) { support::put_both_u16(b, file_record + 28, 2); }),
         "unsupported directory record layout"},
        {"record's 32-bit copies differ", patched([&](Bytes& b) { b[file_record + 17] ^= 1; }), "32-bit byte-order copies disagree"},
        {"extent that would wrap", patched([&](Bytes& b) { support::put_both_u32(b, file_record + 2, 0xFFFFFFFF); }),
         "file extent exceeds the declared volume"},
        {"size past the volume", patched([&](Bytes& b) { support::put_both_u32(b, file_record + 10, 0xFFFFFFFF); }),
         "file extent exceeds the declared volume"},
        {"padding with data", patched([&](Bytes& b) { b[root_dir + ISO_SECTOR - 1] = 7; }), "nonzero directory sector padding"},
        {"alias of the root", patched([&](Bytes& b) { support::put_both_u32(b, data_record + 2, good.layout.dir_sector.at("")); }),
         "directory cycle, alias or excessive depth"},
        {"self record names another extent", patched([&](Bytes& b) { support::put_both_u32(b, data_dir + 2, 0); }),
         "invalid self or parent directory record"},
        {"parent record names another extent", patched([&](Bytes& b) { support::put_both_u32(b, data_dir + 34 + 10, 4096); }),
         "invalid self or parent directory record"},
        {"file with version 2", patched([&](Bytes& b) { b[file_record + 33 + 10] = '2'; }), "unsupported primary file identifier"},
        {"lower-case file name", patched([&](Bytes& b) { b[file_record + 33] = 'g'; }), "unsupported primary file identifier"},
        {"file name with two dots", patched([&](Bytes& b) { b[file_record + 33 + 1] = '.'; }), "unsupported primary file identifier"},
        {"non-UTF-8 file name", patched([&](Bytes& b) { b[file_record + 33] = 0xC3; }), "unsupported primary file identifier"},
        {"directory size past the volume", patched([&](Bytes& b) { support::put_both_u32(b, data_record + 10, 4 * 1024 * 1024 + 2048); }),
         "file extent exceeds the declared volume"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = std::string_view(c.message) == "opened" ? "opened" : std::string("format: Lathrim disc: ") + c.message;
        EXPECT_EQ(open_error("damaged", c.bytes), expected);
    }
}

TEST(IsoVolume, AppliesTheDescriptorAndTreeBudgets) {
    // A supplementary descriptor before the terminator is skipped; a second primary is refused.
    EXPECT_EQ(open_error("supplementary", IsoBuilder{}.extra_descriptor(2).extra_descriptor(0).build().bytes), "opened");
    EXPECT_EQ(open_error("two primaries", IsoBuilder{}.extra_descriptor(1).build().bytes),
              "format: Lathrim disc: duplicate primary or unsupported descriptor");
    // 64 descriptors without a terminator.
    IsoBuilder many;
    // The primary takes sector 16 and these fill 17 to 80, so the builder's terminator lands in
    // 81, beyond the 64 descriptors that are searched.
    for (int i = 0; i < 64; ++i) many.extra_descriptor(2);
    EXPECT_EQ(open_error("no terminator", many.build().bytes),
              "format: Lathrim disc: missing descriptor terminator within budget");
    IsoBuilder just_enough;
    // Primary in 16, these in 17 to 78, terminator in 79, the 64th and last sector of the budget.
    for (int i = 0; i < 62; ++i) just_enough.extra_descriptor(2);
    EXPECT_EQ(open_error("terminator in sector 79", just_enough.build().bytes), "opened");

    // Seven levels below the root are allowed, eight are not.
    EXPECT_EQ(open_error("depth 8", IsoBuilder{}.file("A/B/C/D/E/F/G/X.BIN", {1}).build().bytes), "opened");
    EXPECT_EQ(open_error("depth 9", IsoBuilder{}.file("A/B/C/D/E/F/G/H/X.BIN", {1}).build().bytes),
              "format: Lathrim disc: directory cycle, alias or excessive depth");

    // A directory just over 4 MiB inside a volume large enough to hold it.
    BuiltIso big = IsoBuilder{}.dir("DATA").pad_sectors(2049).build();
    // 4 MiB plus 2048 bytes is 2049 sectors, the number padded in, so the extent check passes and
    // the budget is what refuses it. In the small volume of the damaged cases the same size gives
    // the extent message.
    support::put_both_u32(big.bytes, big.layout.record_at.at("DATA") + 10, 4 * 1024 * 1024 + 2048);
    EXPECT_EQ(open_error("directory budget", big.bytes), "format: Lathrim disc: directory exceeds 4 MiB budget");

    // 100,000 records are the most a tree may hold; self and parent records count.
    const auto tree = [](int files) {
        IsoBuilder b;
        for (int i = 0; i < files; ++i) {
            const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            // Writes i as four base-36 digits, lowest first, so names stay unique far beyond
            // 100,000. For i = 37 the name is "1100" and the file goes into D1.
            const std::string name{digits[i % 36], digits[i / 36 % 36], digits[i / 1296 % 36], digits[i / 46656 % 36]};
            b.empty_file(std::string("D") + std::to_string(i % 3) + "/" + name + ".");
        }
        return b.build().bytes;
    };
    // root: 2 + 3 directories, each directory 2 + its files.
    EXPECT_EQ(open_error("records at the budget", tree(100000 - 11)), "opened");
    // The root's 5 records and the 2 in each of three directories make the 11 taken off above;
    // taking off 10 leaves 100,001.
    EXPECT_EQ(open_error("records over the budget", tree(100000 - 10)), "format: Lathrim disc: directory tree exceeds entry budget");
}

// Sixty files make the root longer than one sector, so directory data follows the stretched
// record. Only the rule that a record ends in the sector it starts in can refuse it.
TEST(IsoVolume, RefusesARecordThatCrossesASector) {
    IsoBuilder builder;
    for (int i = 0; i < 60; ++i) builder.file("F" + std::to_string(100 + i) + ".BIN", {1});
    BuiltIso iso = builder.build();
    const std::uint64_t root = std::uint64_t{iso.layout.dir_sector.at("")} * ISO_SECTOR;
    ASSERT_GT(iso.layout.dir_size.at(""), ISO_SECTOR);
    std::uint64_t last = 0;
    for (const auto& [path, at] : iso.layout.record_at)
        if (at < root + ISO_SECTOR) last = std::max(last, at);
    // Stretch the sector's last record two bytes past the sector's end.
    const std::uint64_t stretched = root + ISO_SECTOR - last + 2;
    // The length field is one byte. With names like F100.BIN;1 a record takes 44 bytes, and 45 of
    // them after the 68 bytes of self and parent fill the sector, so the last starts at 2004 and
    // 46 is written. An even length avoids the odd-length refusal.
    ASSERT_LE(stretched, 255u);
    iso.bytes[last] = static_cast<std::uint8_t>(stretched);
    EXPECT_EQ(open_error("crossing", iso.bytes), "format: Lathrim disc: invalid directory record extent");
}

TEST(IsoVolume, RefusesAliasedAndDuplicateEntries) {
    BuiltIso two = IsoBuilder{}.dir("A").dir("B").build();
    auto aliased = two.bytes;
    const std::uint64_t b_record = two.layout.record_at.at("B");
    // B now leads to A's sector, so the same extent is reached twice without any loop. Accepting
    // it would index one directory under two paths.
    support::put_both_u32(aliased, b_record + 2, two.layout.dir_sector.at("A"));
    EXPECT_EQ(open_error("alias", aliased), "format: Lathrim disc: directory cycle, alias or excessive depth");

    BuiltIso files = IsoBuilder{}.file("AA.TXT", {1}).file("AB.TXT", {2}).build();
    auto duplicate = files.bytes;
    // The name starts at 33, so 34 is its second letter and AB.TXT becomes AA.TXT. The two files
    // keep separate extents; only the path clashes.
    duplicate[files.layout.record_at.at("AB.TXT") + 34] = 'A';
    EXPECT_EQ(open_error("duplicate", duplicate), "format: Lathrim disc: duplicate primary path");
}

}  // namespace
}  // namespace ostwend::data
