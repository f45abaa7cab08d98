/*
 * Checks parse_wbx_index, which reads the header and name table of a container and keeps the
 * member bytes for later readers. Two containers typed byte by byte fix the layout, and WbxBuilder
 * supplies the larger or deliberately odd ones. The damaged cases mostly change a single word
 * through patched, so their offsets depend on the layout of MINIMAL: version at 44, name table at
 * 56, its word count at 60 and the file and object counts at 64 and 68.
 */
#include "data/scene/wbx_index.hpp"

#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::data {
namespace {

using support::share;
using support::WbxBuilder;

// The smallest container, typed from the layout: header record of 12 words, empty name table.
const std::vector<std::uint8_t> MINIMAL = {
    0x01, 0x00, 0xB7, 0xB7, 0x0C, 0x00, 0x00, 0x00,  // type code 0xB7B70001, e = 12
    'W',  'B',  'X',  'M',                           // magic
    't',  'o',  'w',  'n',  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // name
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00,  // version 0x100
    0x78, 0x56, 0x34, 0x12,  // header word
    0x00, 0x00, 0x00, 0x00,  // not read
    0x02, 0x00, 0xB7, 0xB7, 0x02, 0x00, 0x00, 0x00,  // name table, w = 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // F = 0, O = 0
};

// A 13-word header with one extra word, one file and one object, typed the same way.
std::vector<std::uint8_t> one_object_container() {
    // A length of 13 counts the words after the first eight bytes, so the name table starts at 8 +
    // 13 x 4 = 60 instead of 56.
    std::vector<std::uint8_t> b = {0x01, 0x00, 0xB7, 0xB7, 0x0D, 0x00, 0x00, 0x00, 'W', 'B', 'X', 'M'};
    // Type code, length and magic take 12 bytes and the name 32, which puts the version at byte
    // 44.
    b.resize(44, 0);  // empty container name
    const std::vector<std::uint8_t> rest = {
        0x95, 0x00, 0x00, 0x00,  // version 0x95
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xEF, 0xBE, 0xAD, 0xDE,                          // extra word
        0x02, 0x00, 0xB7, 0xB7, 0x12, 0x00, 0x00, 0x00,  // name table, w = 2 + 8 x 2 = 18
        0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // F = 1, O = 1
    };
    b.insert(b.end(), rest.begin(), rest.end());
    const std::vector<std::uint8_t> file(32, 'f');  // no zero byte: all 32 characters
    b.insert(b.end(), file.begin(), file.end());
    // An object record is 32 bytes: 30 for the name and two for the file index. The byte 0xE9 is
    // no valid UTF-8 on its own and comes out of the parser as the two bytes C3 A9.
    std::vector<std::uint8_t> object = {'M', 'D', 'L', '_', 0xE9};
    object.resize(30, 0);
    object.push_back(0x00);
    object.push_back(0x00);  // file index 0
    b.insert(b.end(), object.begin(), object.end());
    return b;
}

TEST(WbxIndex, ParsesContainersTypedFromTheLayout) {
    const auto minimal = parse_wbx_index(share(MINIMAL));
    ASSERT_TRUE(minimal.has_value()) << minimal.error().text();
    EXPECT_EQ(minimal->name, "town");
    EXPECT_EQ(minimal->version, 0x100);
    EXPECT_EQ(minimal->header_word, 0x12345678u);
    EXPECT_TRUE(minimal->extra_words.empty());
    EXPECT_TRUE(minimal->files.empty());
    EXPECT_TRUE(minimal->objects.empty());
    // The header takes 8 + 12 x 4 = 56 bytes and the empty name table 16.
    EXPECT_EQ(minimal->member().size(), 72u);

    const auto one = parse_wbx_index(share(one_object_container()));
    ASSERT_TRUE(one.has_value()) << one.error().text();
    EXPECT_EQ(one->name, "");
    EXPECT_EQ(one->version, 0x95);
    EXPECT_EQ(one->extra_words, std::vector<std::uint32_t>{0xDEADBEEFu});
    EXPECT_EQ(one->files, std::vector<std::string>{std::string(32, 'f')});
    ASSERT_EQ(one->objects.size(), 1u);
    EXPECT_EQ(one->objects[0].name, "MDL_\xC3\xA9");
    EXPECT_EQ(one->objects[0].file, 0);
}

TEST(WbxIndex, KeepsTheMemberBytesWithoutCopying) {
    const SharedBytes bytes = share(MINIMAL);
    const auto index = parse_wbx_index(bytes);
    ASSERT_TRUE(index.has_value());
    // Same pointer, not just equal contents: the index shares ownership of the buffer. The count
    // of 2 is this test's handle and the one in the index, so the parser leaves no further owner
    // behind.
    EXPECT_EQ(index->bytes.get(), bytes.get());
    EXPECT_EQ(bytes.use_count(), 2);
}

TEST(WbxIndex, ObjectNamesStopAtThirtyBytes) {
    // Thirty characters fill the name field and leave no room for a zero byte. Reading on would
    // take the file index for part of the name.
    const auto index = parse_wbx_index(WbxBuilder{}.object(std::string(30, 'o'), 0).shared());
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->objects[0].name, std::string(30, 'o'));
}

// Works on its own copy and returns it, so MINIMAL stays intact and calls can be nested. The word
// is written lowest byte first, and at + 3 must lie inside the bytes.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
    return bytes;
}

TEST(WbxIndex, RejectsDamagedContainers) {
    std::vector<std::uint8_t> e14 = WbxBuilder{}.header_length(14).build();
    std::vector<std::uint8_t> bad_magic = MINIMAL;
    bad_magic[11] = 'N';
    std::vector<std::uint8_t> no_table = MINIMAL;
    // Changes the low byte of the name table's type code from 2 to 3.
    no_table[56] = 0x03;
    std::vector<std::uint8_t> past_end = WbxBuilder{}.file("a").build();
    past_end.pop_back();  // consistent counts, but the table reaches one byte past the end
    std::vector<std::uint8_t> absent_file = WbxBuilder{}.object("OBJ_a", 1).build();  // F = 1

    // With both counts at 0x80000000, 8 x (F + O) is zero in 32 bits and 2 + 0 would agree with
    // the stored w = 2, so the sum needs a wider type. With e = 13 the table is looked for at byte
    // 60, where MINIMAL holds its word count and not a type code. The oversized container is 72 +
    // 32 bytes of header, table and one file record, plus enough trailing bytes to pass 32 MiB by
    // one.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"71 bytes", std::vector<std::uint8_t>(MINIMAL.begin(), MINIMAL.end() - 1),
         "format: Lathrim asset index: container size is outside supported bounds"},
        {"over 32 MiB", WbxBuilder{}.trailing(std::vector<std::uint8_t>((32u << 20) - 72 + 1 - 32, 0)).build(),
         "format: Lathrim asset index: container size is outside supported bounds"},
        {"header code", patched(MINIMAL, 0, 0xB7B70002u), "format: Lathrim asset index: missing WBXM header"},
        {"magic", bad_magic, "format: Lathrim asset index: missing WBXM header"},
        {"e = 14", e14, "format: Lathrim asset index: unsupported header length"},
        {"e = 11", patched(MINIMAL, 4, 11), "format: Lathrim asset index: unsupported header length"},
        {"name-table code", no_table, "format: Lathrim asset index: missing name-table header"},
        {"e = 13 without room", patched(MINIMAL, 4, 13), "format: Lathrim asset index: missing name-table header"},
        {"version 0x91", patched(MINIMAL, 44, 0x91), "format: Lathrim asset index: unsupported Lathrim asset version"},
        {"version 0x94", patched(MINIMAL, 44, 0x94), "format: Lathrim asset index: unsupported Lathrim asset version"},
        {"version 0x97", patched(MINIMAL, 44, 0x97), "format: Lathrim asset index: unsupported Lathrim asset version"},
        {"w one word more", patched(MINIMAL, 60, 3), "format: Lathrim asset index: name-table counts or extent disagree"},
        {"w one word less", patched(MINIMAL, 60, 1), "format: Lathrim asset index: name-table counts or extent disagree"},
        {"wrapping counts", patched(patched(MINIMAL, 64, 0x80000000u), 68, 0x80000000u),
         "format: Lathrim asset index: name-table counts or extent disagree"},
        {"table past end", past_end, "format: Lathrim asset index: name-table counts or extent disagree"},
        {"file index = F", absent_file, "format: Lathrim asset index: object refers to an absent file record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto index = parse_wbx_index(share(c.bytes));
        ASSERT_FALSE(index.has_value());
        EXPECT_EQ(index.error().text(), c.text);
    }
    // A null handle gives an error result and must not be dereferenced.
    EXPECT_FALSE(parse_wbx_index(nullptr).has_value());
}

TEST(WbxIndex, AcceptsEveryKnownVersionAndTheLargestContainer) {
    // The rejected versions 0x91, 0x94 and 0x97 lie between or next to these, so the parser has to
    // test for single values and not for a range.
    for (const std::uint32_t version : {0x90u, 0x92u, 0x95u, 0x96u, 0x100u}) {
        SCOPED_TRACE(version);
        EXPECT_TRUE(parse_wbx_index(share(patched(MINIMAL, 44, version))).has_value());
    }
    // One byte less than the rejected container: the upper limit itself is allowed, just as the 72
    // bytes of MINIMAL are at the lower end. Trailing bytes do not trouble this parser; the walk
    // over the records judges them.
    const auto largest = parse_wbx_index(
        WbxBuilder{}.trailing(std::vector<std::uint8_t>((32u << 20) - 72 - 32, 0)).shared());
    ASSERT_TRUE(largest.has_value()) << largest.error().text();
    EXPECT_EQ(largest->member().size(), 32u << 20);
}

TEST(WbxIndex, CollectsWholeWordsOnly) {
    // The last three bytes do not make a word and are dropped, not padded with zeros.
    const std::vector<std::uint8_t> seven = {1, 0, 0, 0, 2, 0, 0};
    EXPECT_EQ(collect_le_words(seven), std::vector<std::uint32_t>{1});
}

}  // namespace
}  // namespace ostwend::data
