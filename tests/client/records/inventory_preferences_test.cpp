/*
 * Writes and reads one character's inventory preferences as an XML file in a scratch folder.
 * PrefsFixture ties a CharacterFileStore to that folder and to a clock the tests move by hand, so
 * the wait after a failed write passes without sleeping. Reading gives preferences, an empty
 * result when there is no file, or an error with an exact message, and items are checked against a
 * catalogue built in memory. After writes and reads, save_due tells whether a given revision still
 * has to be saved.
 */
#include "client/records/inventory_preferences.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "support/catalog_builder.hpp"
#include "support/character_file_results.hpp"
#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;
using ostwend::fieldui::CharacterIdentity;
using ostwend::fieldui::InventoryPreferences;
using ostwend::fieldui::ItemMark;
using ostwend::fieldui::SortMode;
namespace fs = std::filesystem;
namespace support = ostwend::support;

constexpr CharacterIdentity PREFS_ID{0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0A, 0x0B};
// The same 16 bytes as PREFS_ID in lower-case hex. Both the file name and the character element
// use this form, so the two constants must change together.
constexpr const char* PREFS_HEX = "deadbeef000102030405060708090a0b";

// Equipment 0:900, 1:2 and 1:7, and items 10..13 with entries 0..511: 2,048 items that can be marked.
const ostwend::data::Catalog& prefs_catalog() {
    // Built on the first call and then shared, since it holds over two thousand rows. Key item
    // 14:0 is in it so that a mark on it is refused for its category and not for being unknown.
    static const ostwend::data::Catalog catalog = [] {
        std::vector<std::string> rows = {support::equipment_row(0, 900).text(), support::equipment_row(1, 2).text(),
                                         support::equipment_row(1, 7).text(), support::item_row(14, 0).text()};
        for (std::uint8_t category = 10; category <= 13; ++category)
            for (std::uint16_t entry = 0; entry < 512; ++entry) rows.push_back(support::item_row(category, entry).text());
        return ostwend::data::build_catalog(support::catalog_document(rows).text()).value();
    }();
    return catalog;
}

// The clock captures this, so a fixture must not be copied or moved: the copy's store would go on
// reading the first fixture's time.
struct PrefsFixture {
    fs::path root;
    MonotonicInstant now{};
    CharacterFileStore store;

    explicit PrefsFixture(const std::string& name) : root(support::scratch_dir("inventory-prefs-" + name)) {
        store.folder = root / "Data/InventoryPreferences";
        store.root = DataRoot{.path = root};
        store.clock = [this] { return now; };
    }
    fs::path file() const { return store.folder / (std::string(PREFS_HEX) + ".xml"); }
    // Repeats the writer's naming, with the process id in it. The tests use it to see whether the
    // temporary file was left behind and to block its place.
    fs::path temp() const { return store.folder / fmt::format("{}.{}.tmp", PREFS_HEX, ::getpid()); }
    void put(std::string_view text) const { support::write_text_file(file().string(), text); }
    std::expected<std::optional<InventoryPreferences>, CharacterFileError> read() {
        return read_inventory_preferences(store, PREFS_ID, prefs_catalog());
    }
};

// Character and version are plain text so that a test can put wrong ones in.
std::string prefs_document(std::string_view body, std::string_view character = PREFS_HEX, std::string_view version = "1") {
    return fmt::format("<inventory-preferences><version>{}</version><character>{}</character>{}</inventory-preferences>",
                       version, character, body);
}

std::string prefs_item(int category, int entry, int kind) {
    return fmt::format("<item><category>{}</category><entry>{}</entry><kind>{}</kind></item>", category, entry, kind);
}

// One sort for each of the four tabs, the only count the reader takes.
constexpr const char* FOUR_SORTS = "<sort>0</sort><sort>1</sort><sort>2</sort><sort>0</sort>";

// Needs xmllint on the path. If it can't be run, the exit code isn't 0 and the checks fail rather
// than pass unnoticed.
bool prefs_xmllint_accepts(const fs::path& path) {
    return support::run_command("xmllint --noout '" + path.string() + "' 2>/dev/null") == 0;
}

// The writer is given no separate identity, so the one set here decides which file is written. The
// sort modes come out as 1, 0, 2, 2 in the file.
InventoryPreferences prefs_with(std::map<std::pair<std::uint8_t, std::uint16_t>, ItemMark> marks,
                                std::uint64_t revision) {
    InventoryPreferences prefs;
    prefs.revision = revision;
    prefs.marks = std::move(marks);
    prefs.sort_modes = {SortMode::ByName, SortMode::Unsorted, SortMode::ByType, SortMode::ByType};
    prefs.valid = true;
    prefs.identity = PREFS_ID;
    return prefs;
}

TEST(InventoryPreferencesFile, WritesMarksInKeyOrderAndReadsThemBack) {
    PrefsFixture fx("round-trip");
    // The marks are listed out of order on purpose. The map sorts them by category and then entry,
    // so the file has 0:900, 1:2, 1:7, with Favorite as 1 and Junk as 2.
    const auto prefs = prefs_with({{{1, 7}, ItemMark::Junk}, {{0, 900}, ItemMark::Favorite}, {{1, 2}, ItemMark::Junk}}, 12);
    ASSERT_TRUE(write_inventory_preferences(fx.store, prefs).has_value());
    EXPECT_EQ(support::read_text_file(fx.file().string()),
              prefs_document("<sort>1</sort><sort>0</sort><sort>2</sort><sort>2</sort>" + prefs_item(0, 900, 1) +
                             prefs_item(1, 2, 2) + prefs_item(1, 7, 2)));
    EXPECT_TRUE(prefs_xmllint_accepts(fx.file()));
    EXPECT_FALSE(fs::exists(fx.temp()));
    // Once revision 12 is written it is no longer due, but a later change with revision 13 is.
    EXPECT_FALSE(save_due(fx.store, PREFS_ID, 12));
    EXPECT_TRUE(save_due(fx.store, PREFS_ID, 13));

    const auto read = fx.read();
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_TRUE(read->has_value());
    auto expected = prefs;
    // The revision isn't stored in the file, so preferences come back with 0. That revision isn't
    // due either, so loading alone doesn't cause a save.
    expected.revision = 0;
    EXPECT_EQ(**read, expected);
    EXPECT_FALSE(save_due(fx.store, PREFS_ID, 0));

    InventoryPreferences absent;
    absent.revision = 3;
    ASSERT_TRUE(write_inventory_preferences(fx.store, absent).has_value());
    EXPECT_FALSE(save_due(fx.store, PREFS_ID, 0));
}

// The messages also show the order of the checks. An item with kind 0 and an unknown category is
// refused for its kind, and a sort value of 3 fails as an entry although the number of sorts is
// right. Entry 65536 is one more than 16 bits hold and fails while the number is parsed.
TEST(InventoryPreferencesFile, ReadsEachDocumentToPreferencesOrOneMessage) {
    std::string all_items, too_many;
    for (int category = 10; category <= 13; ++category)
        for (int entry = 0; entry < 512; ++entry) all_items += prefs_item(category, entry, 1 + entry % 2);
    // The extra item is known and can be marked, so only the count of 2,049 can be the reason for
    // the refusal.
    too_many = all_items + prefs_item(0, 900, 1);
    const struct {
        const char* name;
        std::string document;
        std::optional<std::size_t> marks;  // none: refused with `message`
        std::string message;
    } cases[] = {
        {"sorts and no items", prefs_document(FOUR_SORTS), 0, ""},
        {"sorts 2, 2, 2, 2", prefs_document("<sort>2</sort><sort>2</sort><sort>2</sort><sort>2</sort>"), 0, ""},
        {"2,048 known items", prefs_document(FOUR_SORTS + all_items), 2048, ""},
        {"2,049 items", prefs_document(FOUR_SORTS + too_many), std::nullopt, "invalid inventory preferences entries"},
        {"no sort at all", prefs_document(""), std::nullopt, "invalid inventory sort tabs"},
        {"three sorts", prefs_document("<sort>0</sort><sort>0</sort><sort>0</sort>"), std::nullopt,
         "invalid inventory sort tabs"},
        {"five sorts", prefs_document("<sort>0</sort><sort>0</sort><sort>0</sort><sort>0</sort><sort>0</sort>"),
         std::nullopt, "invalid inventory sort tabs"},
        {"sort value 3", prefs_document("<sort>0</sort><sort>3</sort><sort>0</sort><sort>0</sort>"), std::nullopt,
         "invalid inventory preferences entries"},
        {"kind 0 before a bad category", prefs_document(FOUR_SORTS + prefs_item(20, 1, 0)), std::nullopt,
         "invalid item mark"},
        {"kind 3", prefs_document(FOUR_SORTS + prefs_item(0, 900, 3)), std::nullopt, "invalid item mark"},
        {"the same item with two kinds", prefs_document(FOUR_SORTS + prefs_item(1, 2, 1) + prefs_item(1, 2, 2)),
         std::nullopt, "invalid inventory preferences entries"},
        {"key item", prefs_document(FOUR_SORTS + prefs_item(14, 0, 1)), std::nullopt,
         "invalid inventory preferences entries"},
        {"item the catalogue lacks", prefs_document(FOUR_SORTS + prefs_item(1, 3, 1)), std::nullopt,
         "invalid inventory preferences entries"},
        {"entry beyond 16 bits", prefs_document(FOUR_SORTS + prefs_item(0, 65536, 1)), std::nullopt,
         "invalid value `65536` for `entry`: expected an unsigned 16-bit integer"},
        {"item without kind", prefs_document(std::string(FOUR_SORTS) + "<item><category>0</category><entry>900</entry></item>"),
         std::nullopt, "missing field `kind`"},
        {"version 2", prefs_document(FOUR_SORTS, PREFS_HEX, "2"), std::nullopt,
         "inventory preferences identity or format"},
        {"upper-case digits", prefs_document(FOUR_SORTS, "DEADBEEF000102030405060708090A0B"), std::nullopt,
         "inventory preferences identity or format"},
        {"no version", "<inventory-preferences><character>x</character></inventory-preferences>", std::nullopt,
         "missing field `version`"},
    };
    PrefsFixture fx("documents");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so no document is left over from the one before.
        fx.put(c.document);
        const auto read = fx.read();
        // Tests whether a count is given, not whether it is above zero: a document with 0 marks is
        // still a success.
        if (c.marks) {
            ASSERT_TRUE(read.has_value()) << read.error().message;
            ASSERT_TRUE(read->has_value());
            EXPECT_EQ((*read)->marks.size(), *c.marks);
            EXPECT_EQ((*read)->identity, PREFS_ID);
        } else {
            support::expect_character_file_read(read, c.message);
        }
    }
}

TEST(InventoryPreferencesFile, SizeIsCheckedOnTheFirstBytePastTheCapAfterUtf8) {
    const std::string body = prefs_document(FOUR_SORTS);
    // Line breaks after the root element keep the document well-formed while bringing it to
    // exactly the largest size.
    const std::string pad(INVENTORY_PREFERENCES_MAX_BYTES - body.size(), '\n');
    // In the last case a three-byte character starts just past the cap. The expected message is
    // about UTF-8 and not about size, which means that the reader stops inside the character and
    // checks the encoding first.
    const struct {
        const char* name;
        std::string file;
        std::optional<std::string> message;
    } cases[] = {
        {"exactly at the cap", body + pad, std::nullopt},
        {"one byte past it", body + pad + "\n", "inventory preferences too large"},
        {"a character cut by the cap", body + pad + "\xE2\x98\x85", "stream did not contain valid UTF-8"},
    };
    PrefsFixture fx("caps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.put(c.file);
        const auto read = fx.read();
        support::expect_character_file_read(read, c.message);
        if (!c.message) { EXPECT_TRUE(read.has_value() && read->has_value()); }
    }
    // A missing file is not an error: the read succeeds with an empty optional.
    std::filesystem::remove(fx.file());
    const auto none = fx.read();
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(InventoryPreferencesFile, AFailedWriteLeavesItsTemporaryFileAndWaitsFiveSeconds) {
    PrefsFixture fx("fail-rename");
    // A folder that isn't empty at the target path makes the final rename fail, after the
    // temporary file has been written in full.
    fs::create_directories(fx.file() / "inside");
    const auto prefs = prefs_with({{{0, 900}, ItemMark::Favorite}}, 2);
    const auto failed = write_inventory_preferences(fx.store, prefs);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, CharacterFileErrorKind::Io);
    ASSERT_TRUE(fs::is_regular_file(fx.temp()));
    EXPECT_TRUE(prefs_xmllint_accepts(fx.temp()));
    // The retry is held back for 5,000 ms from the failure: at 4,999 it isn't due, and one
    // millisecond later it is.
    fx.now += std::chrono::milliseconds(4999);
    EXPECT_FALSE(save_due(fx.store, PREFS_ID, 2));
    fx.now += std::chrono::milliseconds(1);
    EXPECT_TRUE(save_due(fx.store, PREFS_ID, 2));

    // A folder where the temporary file goes: the old file stays as it was.
    PrefsFixture blocked("fail-open");
    const std::string old_text = prefs_document(FOUR_SORTS);
    blocked.put(old_text);
    // The write now fails when it opens its temporary file, before the old file is touched.
    fs::create_directories(blocked.temp());
    ASSERT_FALSE(write_inventory_preferences(blocked.store, prefs).has_value());
    EXPECT_EQ(support::read_text_file(blocked.file().string()), old_text);
    fs::remove(blocked.temp());
    // The blocking folder is gone, but the wait still has to pass before a save is due again.
    blocked.now += std::chrono::seconds(5);
    ASSERT_TRUE(save_due(blocked.store, PREFS_ID, 2));
    ASSERT_TRUE(write_inventory_preferences(blocked.store, prefs).has_value());
    // A successful write clears the deadline, so later changes don't wait for an old failure.
    EXPECT_FALSE(blocked.store.retry_deadline.has_value());
    EXPECT_TRUE(prefs_xmllint_accepts(blocked.file()));
}

}  // namespace
