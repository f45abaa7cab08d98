/*
 * Each test builds an HD header from a spec with the support builder, sometimes edits its bytes,
 * and passes it to parse_hd_bank_header through the small parse wrapper. The accepting tests check
 * decoded records, empty entries, aliases and sizes; the refusal table pins the error text for
 * each kind of damage. Edits rely on fixed little-endian positions: header size at 28, Prog, Sset
 * and Vagi offsets at 36, 40 and 48, and inside a chunk the size at 8, the highest index at 12 and
 * entry offsets from 16. An edit that changes the length must also rewrite the word at 28, unless
 * the mismatch itself is under test.
 */
#include "data/sound/hd_bank_header.hpp"

#include "support/iso_builder.hpp"
#include "support/sound_bank_builder.hpp"
#include "support/sound_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace ostwend::data::sound {
namespace {

using support::BuiltHdHeader;
using support::HdHeaderSpec;

std::expected<HdBank, AssetError> parse(const BuiltHdHeader& h) { return parse_hd_bank_header(h.bytes); }

TEST(HdBankHeader, DecodesTheFourChunks) {
    auto spec = support::small_hd_spec(4096);
    // An absent entry keeps its place in the table: the record added after it must come back at
    // index 2, with an empty optional at index 1, so that stored indices still pick the right
    // record.
    spec.chunks[3].push_back(std::nullopt);
    // Little-endian fields: offset 0x10, rate bytes 0x44 0xAC = 0xAC44 = 44100, loop flag 1,
    // reserved 0.
    spec.chunks[3].push_back(std::vector<std::uint8_t>{0x10, 0, 0, 0, 0x44, 0xAC, 1, 0});
    const auto bank = parse(support::hd_header(spec));
    ASSERT_TRUE(bank.has_value()) << bank.error().text();
    ASSERT_EQ(bank->programs.size(), 1u);
    ASSERT_TRUE(bank->programs[0].has_value());
    EXPECT_EQ(bank->programs[0]->splits.size(), 1u);
    ASSERT_EQ(bank->sample_sets.size(), 1u);
    EXPECT_EQ(bank->sample_sets[0]->samples, std::vector<std::int16_t>{0});
    ASSERT_EQ(bank->samples.size(), 1u);
    EXPECT_EQ(bank->samples[0]->base_note, 60);
    ASSERT_EQ(bank->vag_infos.size(), 3u);
    EXPECT_EQ(bank->vag_infos[0]->sample_rate, 48000);
    EXPECT_FALSE(bank->vag_infos[1].has_value());
    EXPECT_EQ(bank->vag_infos[2], (HdVagInfo{.offset = 0x10, .sample_rate = 44100, .looped = 1, .reserved = 0}));
    EXPECT_EQ(bank->header_size, support::hd_header(spec).bytes.size());
    // Only header bytes are passed in, so the body size is reported as stored; there is no body
    // here to compare it with.
    EXPECT_EQ(bank->body_size, 4096u);
    EXPECT_EQ(bank->version, 1);
    EXPECT_EQ(bank->extension_word, 0xFFFFFFFFu) << "version 1 has no extension word";
}

TEST(HdBankHeader, ReadsTheExtensionWordOfVersionTwoAndLooksOnlyAtTheHeaderSize) {
    auto spec = support::small_hd_spec(0);
    spec.major = 2;
    spec.extension_word = 0x12345678;
    auto h = support::hd_header(spec);
    const auto alone = parse(h);
    // The 0xEE bytes lie past the stored header size, so the result must equal the parse of the
    // exact bytes. A buffer that runs on into other data is therefore acceptable input.
    h.bytes.resize(h.bytes.size() + 100, 0xEE);
    const auto bank = parse(h);
    ASSERT_TRUE(bank.has_value()) << bank.error().text();
    EXPECT_EQ(bank->version, 2);
    EXPECT_EQ(bank->extension_word, 0x12345678u);
    EXPECT_EQ(*bank, *alone);
}

TEST(HdBankHeader, EmptyAndAliasedEntries) {
    auto spec = support::small_hd_spec(0);
    // This value stands for zero entries and gives an empty list, not an error. The refusal table
    // shows that 0xFFFFFFFE, one less, is taken as a real index and is far too large.
    spec.chunks[0].clear();  // highest index 0xFFFFFFFF
    const auto no_programs = parse(support::hd_header(spec));
    ASSERT_TRUE(no_programs.has_value()) << no_programs.error().text();
    EXPECT_TRUE(no_programs->programs.empty());

    // Entries 0 and 2 share one record; entry 1 is empty.
    auto h = support::hd_header(support::small_hd_spec(0));
    const std::uint32_t smpl = h.chunk_offsets[2];
    // Three entries put the first record at 16 + 3 * 4 = 28. Entry 0 is built empty, and writing
    // 28 into its slot at 16 makes it point at the 42-byte record of entry 2.
    std::vector<std::uint8_t> chunk = support::hd_chunk("lpmS", {std::nullopt, std::nullopt, std::vector<std::uint8_t>(42, 3)});
    support::put_le_u32(chunk, 16, 28);
    // The replacement may differ in length, so the old Smpl bytes are cut out whole and whatever
    // follows shifts. The Vagi offset at 48 and the header size at 28 must follow, or the parser
    // would look for Vagi in the wrong place.
    h.bytes.erase(h.bytes.begin() + smpl, h.bytes.begin() + h.chunk_offsets[3]);
    h.bytes.insert(h.bytes.begin() + smpl, chunk.begin(), chunk.end());
    const auto vagi = static_cast<std::uint32_t>(smpl + chunk.size());
    support::put_le_u32(h.bytes, 48, vagi);
    support::put_le_u32(h.bytes, 28, static_cast<std::uint32_t>(h.bytes.size()));
    const auto bank = parse(h);
    ASSERT_TRUE(bank.has_value()) << bank.error().text();
    ASSERT_EQ(bank->samples.size(), 3u);
    EXPECT_TRUE(bank->samples[0].has_value());
    EXPECT_FALSE(bank->samples[1].has_value());
    EXPECT_EQ(bank->samples[0], bank->samples[2]);
}

TEST(HdBankHeader, DecodingBudgetCountsAliasedRecordsAgain) {
    // One 600-byte record is listed count times. 1747 * 600 = 1,048,200 stays under 1 MiB
    // (1,048,576), while 1748 * 600 = 1,048,800 goes over, although the header itself holds the
    // record just once. Charging every entry, aliased or not, bounds the decoded output, which a
    // short table of aliases could otherwise inflate.
    const auto record = support::program_record(36, 0, 600);
    for (const std::size_t count : {std::size_t{1747}, std::size_t{1748}}) {
        SCOPED_TRACE(count);
        auto spec = support::small_hd_spec(0);
        spec.program_chunk = support::hd_aliased_chunk("gorP", record, count);
        const auto bank = parse(support::hd_header(spec));
        if (count == 1747) {
            ASSERT_TRUE(bank.has_value()) << bank.error().text();
            EXPECT_EQ(bank->programs.size(), 1747u);
        } else {
            ASSERT_FALSE(bank.has_value());
            EXPECT_EQ(bank.error().message, "Lathrim sound bank: aliased records exceed decoding budget");
        }
    }
}

TEST(HdBankHeader, AcceptsTheLargestHeaderAndTouchingChunks) {
    auto spec = support::small_hd_spec(0);
    const auto small = support::hd_header(spec).bytes.size();
    // Padding brings the header to exactly HD_HEADER_BUDGET, which is still accepted; one byte
    // more is refused in the table below.
    spec.padding = static_cast<std::uint32_t>(HD_HEADER_BUDGET - small);
    const auto bank = parse(support::hd_header(spec));
    ASSERT_TRUE(bank.has_value()) << bank.error().text();
    EXPECT_EQ(bank->header_size, HD_HEADER_BUDGET);
}

TEST(HdBankHeader, RefusesDamagedHeaders) {
    using Edit = std::function<void(BuiltHdHeader&)>;
    // The returned edit captures by value because it runs long after the helper's arguments are
    // gone.
    const auto word = [](std::size_t at, std::uint32_t value) -> Edit {
        return [=](BuiltHdHeader& h) { support::put_le_u32(h.bytes, at, value); };
    };
    // Positions count from the chunk's own start, looked up when the edit runs, so the rows need
    // no absolute chunk positions.
    const auto chunk_word = [](std::size_t chunk, std::size_t at, std::uint32_t value) -> Edit {
        return [=](BuiltHdHeader& h) { support::put_le_u32(h.bytes, h.chunk_offsets[chunk] + at, value); };
    };
    const auto header_size = [](const BuiltHdHeader& h) { return static_cast<std::uint32_t>(h.bytes.size()); };
    // Some rows sit right at a limit. The Vagi chunk is 16 + 4 + 8 = 28 bytes, so a record offset
    // of 28 is just past its end. With one entry the table fills bytes 16 to 19, so a record
    // offset of 16 falls inside it. Highest index 20 asks for 21 entries, or 16 + 84 = 100 bytes.
    // Byte 20 + 6 is the loop flag of the first Vagi record.
    const struct {
        const char* name;
        Edit edit;
        std::string_view text;
    } cases[] = {
        {"79 bytes", [](BuiltHdHeader& h) { h.bytes.resize(79); }, "unsupported Lathrim bank header"},
        {"major version 3", [](BuiltHdHeader& h) { h.bytes[14] = 3; }, "unsupported Lathrim bank header"},
        {"major version 0", [](BuiltHdHeader& h) { h.bytes[14] = 0; }, "unsupported Lathrim bank header"},
        {"minor version 1", [](BuiltHdHeader& h) { h.bytes[15] = 1; }, "unsupported Lathrim bank header"},
        {"creator tag", [](BuiltHdHeader& h) { h.bytes[3] = 'X'; }, "unsupported Lathrim bank header"},
        {"Vers chunk size", word(8, 17), "unsupported Lathrim bank header"},
        {"Head tag", [](BuiltHdHeader& h) { h.bytes[20] = 'h'; }, "unsupported Lathrim bank header"},
        {"Head chunk size 0x41", word(24, 0x41), "unsupported Lathrim bank header"},
        {"header size 79", word(28, 79), "header size exceeds the bank budget"},
        {"header size above 1 MiB", word(28, HD_HEADER_BUDGET + 1), "header size exceeds the bank budget"},
        {"header size beyond the bytes", [=](BuiltHdHeader& h) { support::put_le_u32(h.bytes, 28, header_size(h) + 1); },
         "truncated bank"},
        {"Prog offset absent", word(36, 0xFFFFFFFF), "chunk starts outside bank"},
        {"Vagi offset past the header", [=](BuiltHdHeader& h) { support::put_le_u32(h.bytes, 48, header_size(h) + 1); },
         "chunk starts outside bank"},
        {"Vagi offset at the header size", [=](BuiltHdHeader& h) { support::put_le_u32(h.bytes, 48, header_size(h)); },
         "missing native chunk tag"},
        {"Sset offset on the Prog chunk", [](BuiltHdHeader& h) { support::put_le_u32(h.bytes, 40, h.chunk_offsets[0]); },
         "missing native chunk tag"},
        {"chunk offset below 80 without tags", word(36, 56), "missing native chunk tag"},
        {"chunk offset below 80 with its tags",
         [](BuiltHdHeader& h) {
             // Matching tags and a size of 16 are planted at 56, inside the Head chunk that ends
             // at 80, so the start position is what gets refused. Without the tags, as in the row
             // before, the missing-tag error comes first.
             std::copy_n("IECSgorP", 8, h.bytes.begin() + 56);
             support::put_le_u32(h.bytes, 64, 16);
             support::put_le_u32(h.bytes, 36, 56);
         },
         "invalid chunk extent"},
        {"tags with no room for the size",
         [=](BuiltHdHeader& h) {
             // Ten extra bytes hold the 8 tag characters and just 2 of the 4 size bytes. The word
             // at 28 must grow as well; otherwise the new Vagi offset would equal the old header
             // size and fail as a missing tag instead.
             h.bytes.resize(h.bytes.size() + 10, 0);
             std::copy_n("IECSigaV", 8, h.bytes.end() - 10);
             support::put_le_u32(h.bytes, 48, header_size(h) - 10);
             support::put_le_u32(h.bytes, 28, header_size(h));
         },
         "truncated word"},
        {"chunk size 15", chunk_word(1, 8, 15), "invalid chunk extent"},
        {"chunk past the header", [=](BuiltHdHeader& h) { support::put_le_u32(h.bytes, h.chunk_offsets[3] + 8, header_size(h)); },
         "chunk exceeds bank"},
        {"one byte of overlap",
         [](BuiltHdHeader& h) {
             // The distance from Prog to Sset would make the two chunks touch; the added byte lets
             // Prog claim the first byte of Sset.
             support::put_le_u32(h.bytes, h.chunk_offsets[0] + 8, h.chunk_offsets[1] - h.chunk_offsets[0] + 1);
         },
         "overlapping bank chunks"},
        {"entry table past the chunk", chunk_word(2, 12, 20), "entry table exceeds chunk"},
        {"highest index 0xFFFFFFFE", chunk_word(2, 12, 0xFFFFFFFE), "entry table exceeds chunk"},
        {"record at the chunk size", chunk_word(3, 16, 16 + 4 + 8), "record points outside chunk body"},
        {"record inside the entry table", chunk_word(1, 16, 16), "record points outside chunk body"},
        {"record reader's failure", [](BuiltHdHeader& h) { h.bytes[h.chunk_offsets[3] + 20 + 6] = 2; },
         "unrecognized wave-loop flag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh header for each row keeps one edit from affecting the next.
        auto h = support::hd_header(support::small_hd_spec(0));
        c.edit(h);
        const auto bank = parse(h);
        ASSERT_FALSE(bank.has_value());
        EXPECT_EQ(bank.error(), AssetError::format("Lathrim sound bank: " + std::string(c.text)));
    }
}

}  // namespace
}  // namespace ostwend::data::sound
