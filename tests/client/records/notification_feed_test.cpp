/*
 * Exercises reading and writing a character's notification feed as an XML file, and the rule that
 * decides when a save is due. A FeedFixture gives a test its own scratch data root and a
 * CharacterFileStore whose clock the test moves by hand. Tests either put raw text at file() and
 * read it back as a feed, or write a feed and look at the file, and then ask save_due what the
 * store remembers. Reads and writes both change that memory (saved, identity, revision,
 * retry_deadline), so the order of calls inside a test matters.
 */
#include "client/records/notification_feed.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "support/character_file_results.hpp"
#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;
using ostwend::fieldui::CharacterIdentity;
using ostwend::fieldui::NotificationEntry;
using ostwend::fieldui::NotificationFeed;
namespace fs = std::filesystem;
namespace support = ostwend::support;

constexpr CharacterIdentity FEED_ID{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
// Differs from FEED_ID in its first byte, 9 against 0x00, so a store saved for one character is
// still due for the other.
constexpr CharacterIdentity FEED_OTHER_ID{9};
// The sixteen bytes of FEED_ID as lower-case hex. Change the two together: this text names the
// temporary file and fills the character element.
constexpr const char* FEED_HEX = "00112233445566778899aabbccddeeff";
// Holds no rows, so no notice can match a catalogue name and a read given this catalogue drops
// nothing on that ground.
const ostwend::data::Catalog NO_CATALOG;

// A data root with a hand-driven monotonic clock.
struct FeedFixture {
    fs::path root;
    // Moves only when a test adds to it, which lets the five-second wait be tested to the
    // millisecond without sleeping.
    MonotonicInstant now{};
    CharacterFileStore store;

    explicit FeedFixture(const std::string& name, std::optional<std::string> variant = std::nullopt)
        : root(support::scratch_dir("notification-feed-" + name)) {
        store.folder = root / "Data/Notifications";
        store.root = DataRoot{.path = root, .variant = std::move(variant)};
        // The lambda keeps the address of this fixture, so a copy would go on reading the clock of
        // the fixture it came from. Build fixtures in place and leave them there.
        store.clock = [this] { return now; };
    }
    // Worked out from the store at each call, so it follows a test that changes store.folder after
    // construction.
    fs::path file() const { return character_file_path(store.folder, FEED_ID, store.root); }
    fs::path temp() const { return store.folder / (std::string(FEED_HEX) + ".tmp"); }
    void put(std::string_view text) const { support::write_text_file(file().string(), text); }
};

// Tests that compare against a feed just read pass revision 0, because the document carries no
// revision. The default of 1 serves feeds that are about to be written.
NotificationFeed feed_with(std::vector<NotificationEntry> entries, std::uint64_t revision = 1,
                           const CharacterIdentity& id = FEED_ID) {
    return NotificationFeed{.entries = std::move(entries), .revision = revision, .has_identity = true, .identity = id};
}

// Items are inserted as raw XML, so callers escape names themselves. Overriding character or
// version gives a document that is still well-formed but must be refused.
std::string feed_document(std::string_view items, std::string_view character = FEED_HEX,
                          std::string_view version = "1") {
    return fmt::format("<notifications><version>{}</version><character>{}</character>{}</notifications>", version,
                       character, items);
}

// True when xmllint exits with status 0. The path stands between single quotes in a shell command,
// so it must not contain one itself.
bool feed_xmllint_accepts(const fs::path& path) {
    return support::run_command("xmllint --noout '" + path.string() + "' 2>/dev/null") == 0;
}

// Follows one store through a write and a read, checking save_due after both.
TEST(NotificationFeedFile, WritesOneCompactLineAndReadsItBack) {
    FeedFixture fx("round-trip");
    const auto feed = feed_with({{.name = "A<B & C>D \"x\" 'y'", .quantity = 9999},
                                 {.name = "Gale keyword", .quantity = 1, .keyword_server = 4}},
                                7);
    ASSERT_TRUE(write_notification_feed(fx.store, feed).has_value());
    // The markup characters in the name are escaped while both kinds of quote stay as they are,
    // and an entry without a keyword server gets no such element at all.
    EXPECT_EQ(support::read_text_file(fx.file().string()),
              feed_document("<item><name>A&lt;B &amp; C&gt;D \"x\" 'y'</name><quantity>9999</quantity></item>"
                            "<item><name>Gale keyword</name><quantity>1</quantity><keyword_server>4</keyword_server>"
                            "</item>"));
    EXPECT_TRUE(feed_xmllint_accepts(fx.file()));
    EXPECT_FALSE(fs::exists(fx.temp()));
    // The write recorded FEED_ID at revision 7. The same pair is not due, while a new revision or
    // another character is.
    EXPECT_FALSE(save_due(fx.store, FEED_ID, 7));
    EXPECT_TRUE(save_due(fx.store, FEED_ID, 8));
    EXPECT_TRUE(save_due(fx.store, FEED_OTHER_ID, 7));

    auto read = read_notification_feed(fx.store, FEED_ID, NO_CATALOG);
    // Two layers: the outer value says that nothing failed, the inner one that there was a file to
    // read.
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ(**read, feed_with(feed.entries, 0));
    // A read marks the file as on disk at revision 0, so nothing is written until the feed changes.
    EXPECT_FALSE(save_due(fx.store, FEED_ID, 0));
    EXPECT_TRUE(save_due(fx.store, FEED_ID, 1));
}

// Runs a table of documents through one store; each case overwrites the same file before reading
// it.
TEST(NotificationFeedFile, ReadsEachDocumentToAFeedOrOneMessage) {
    const std::string entry = "<item><name>Herb</name><quantity>3</quantity></item>";
    std::string many;
    // 201 entries is a count the reader refuses, although each entry is valid by itself.
    for (int i = 0; i < 201; ++i) many += entry;
    const std::vector<NotificationEntry> herb = {{.name = "Herb", .quantity = 3}};
    // The messages show three layers of checking. Structure and number errors name the field:
    // 4294967296 is 2^32, one more than 32 bits hold. A wrong version or character gives the
    // identity message, and upper-case digits count as wrong although they spell the same bytes.
    // Bad contents give the entries message: 80 bytes of name pass and 81 do not, keyword server 4
    // passes and 5 does not. The root element's name is not checked, as the accepted document with
    // a feed root shows.
    const struct {
        const char* name;
        std::string document;
        std::optional<std::vector<NotificationEntry>> entries;  // none: refused with `message`
        std::string message;
    } cases[] = {
        {"no items", feed_document(""), std::vector<NotificationEntry>{}, ""},
        {"fields in any order, blanks and comments",
         "<feed>\n <!-- kept -->\n <item><quantity> 3 </quantity><name>Herb</name></item>\n <character>" +
             std::string(FEED_HEX) + "</character><version>1</version>\n</feed>",
         herb, ""},
        {"nil keyword server",
         feed_document("<item><name>Herb</name><quantity>3</quantity><keyword_server "
                       "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:nil=\"true\">9</keyword_server></item>"),
         herb, ""},
        {"80-byte name, quantity 9999",
         feed_document("<item><name>" + std::string(80, 'n') + "</name><quantity>9999</quantity></item>"),
         std::vector<NotificationEntry>{{.name = std::string(80, 'n'), .quantity = 9999}}, ""},
        {"keyword server 4", feed_document("<item><name>Gale keyword</name><quantity>1</quantity><keyword_server>4</keyword_server></item>"),
         std::vector<NotificationEntry>{{.name = "Gale keyword", .quantity = 1, .keyword_server = 4}}, ""},
        {"no character", "<notifications><version>1</version></notifications>", std::nullopt, "missing field `character`"},
        {"no name", feed_document("<item><quantity>3</quantity></item>"), std::nullopt, "missing field `name`"},
        {"unknown element", feed_document("<level>1</level>"), std::nullopt,
         "unknown field `level`, expected one of `version`, `character`, `item`"},
        {"items interrupted", feed_document(entry + "<version>1</version>" + entry), std::nullopt,
         "duplicate field `version`"},
        {"quantity beyond 32 bits", feed_document("<item><name>Herb</name><quantity>4294967296</quantity></item>"),
         std::nullopt, "invalid value `4294967296` for `quantity`: expected an unsigned 32-bit integer"},
        {"version 2", feed_document(entry, FEED_HEX, "2"), std::nullopt, "notification feed identity or format"},
        {"upper-case digits", feed_document(entry, "00112233445566778899AABBCCDDEEFF"), std::nullopt,
         "notification feed identity or format"},
        {"another character", feed_document(entry, "ffeeddccbbaa99887766554433221100"), std::nullopt,
         "notification feed identity or format"},
        {"201 entries", feed_document(many), std::nullopt, "invalid notification feed entries"},
        {"81-byte name", feed_document("<item><name>" + std::string(81, 'n') + "</name><quantity>1</quantity></item>"),
         std::nullopt, "invalid notification feed entries"},
        {"quantity 0", feed_document("<item><name>Herb</name><quantity>0</quantity></item>"), std::nullopt,
         "invalid notification feed entries"},
        {"colour escape in a name", feed_document("<item><name>#RHerb</name><quantity>1</quantity></item>"),
         std::nullopt, "invalid notification feed entries"},
        {"keyword server 5", feed_document("<item><name>Gale keyword</name><quantity>1</quantity><keyword_server>5</keyword_server></item>"),
         std::nullopt, "invalid notification feed entries"},
        {"keyword server on a plain name", feed_document("<item><name>Gale</name><quantity>1</quantity><keyword_server>0</keyword_server></item>"),
         std::nullopt, "invalid notification feed entries"},
        {"not UTF-8", feed_document("<item><name>\xFF</name><quantity>1</quantity></item>"), std::nullopt,
         "stream did not contain valid UTF-8"},
    };
    FeedFixture fx("documents");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.put(c.document);
        const auto read = read_notification_feed(fx.store, FEED_ID, NO_CATALOG);
        if (c.entries) {
            ASSERT_TRUE(read.has_value()) << read.error().message;
            ASSERT_TRUE(read->has_value());
            // The expected revision is 0 whatever the document holds.
            EXPECT_EQ(**read, feed_with(*c.entries, 0));
        } else {
            support::expect_character_file_read(read, c.message);
        }
        // Even a refused file leaves the store saved for the character at revision 0.
        EXPECT_FALSE(save_due(fx.store, FEED_ID, 0));
    }
}

// Pins two things at once: how much of a large file is looked at, and that the UTF-8 check comes
// before the size check.
TEST(NotificationFeedFile, SizeIsCheckedOnTheFirstBytePastTheCapAfterUtf8) {
    const std::string body = feed_document("");
    // Brings body plus pad to exactly the cap. Blanks after the root element do not disturb the
    // reader. The body must stay shorter than the cap, or the unsigned subtraction would wrap to a
    // huge length.
    const std::string pad(NOTIFICATION_FEED_MAX_BYTES - body.size(), ' ');
    // The last case is valid UTF-8 as a whole. With a cap of N bytes, C3 is byte N+1 and A9 is
    // byte N+2, so a read that stops at the first byte past the cap sees C3 alone and reports bad
    // UTF-8 instead of the size.
    const struct {
        const char* name;
        std::string file;
        std::optional<std::string> message;
    } cases[] = {
        {"exactly at the cap", body + pad, std::nullopt},
        {"one byte past it", body + pad + " ", "notification feed too large"},
        {"far past it", body + pad + std::string(70000, ' '), "notification feed too large"},
        {"a character cut by the cap", body + pad + "\xC3\xA9", "stream did not contain valid UTF-8"},
    };
    FeedFixture fx("caps");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.put(c.file);
        const auto read = read_notification_feed(fx.store, FEED_ID, NO_CATALOG);
        support::expect_character_file_read(read, c.message);
        // A file at the cap must yield a feed, not merely the absence of an error.
        if (!c.message) { EXPECT_TRUE(read.has_value() && read->has_value()); }
    }
}

TEST(NotificationFeedFile, AMissingFileIsNothingAndOtherFailuresAreIoErrors) {
    FeedFixture fx("missing");
    // Set to values that a read has to change, so the checks below can tell a reset from fields
    // that were never touched.
    fx.store.revision = 5;
    fx.store.retry_deadline = fx.now + std::chrono::seconds(3);
    const auto none = read_notification_feed(fx.store, FEED_ID, NO_CATALOG);
    ASSERT_TRUE(none.has_value());
    // Success with an empty inner value is how a missing file is told apart from a failed read.
    EXPECT_FALSE(none->has_value());
    // A missing file still counts as the saved state at revision 0, which keeps an unchanged feed
    // from being written out. The read also cancels the pending retry.
    EXPECT_TRUE(fx.store.saved);
    EXPECT_EQ(fx.store.identity, FEED_ID);
    EXPECT_EQ(fx.store.revision, 0u);
    EXPECT_FALSE(fx.store.retry_deadline.has_value());

    // Puts a folder at the file's own path. Something exists there but cannot be read as a file,
    // so the result is an Io error carrying the system's text and not the missing-file result.
    fs::create_directories(fx.file());
    const auto folder = read_notification_feed(fx.store, FEED_ID, NO_CATALOG);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), (CharacterFileError{CharacterFileErrorKind::Io, "Is a directory"}));
}

// Breaks the write at two different steps, then removes the obstacle and checks that the same
// store recovers.
TEST(NotificationFeedFile, AFailedWriteKeepsTheOldFileRemovesItsTemporaryAndWaitsFiveSeconds) {
    const auto old_text = feed_document("<item><name>Old</name><quantity>1</quantity></item>");
    const struct {
        const char* name;
        bool folder_at_target;  // else a folder in the temporary file's place
    } cases[] = {{"the rename meets a folder", true}, {"the temporary file cannot be made", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two cases use differently named scratch folders, so the obstacle of one cannot
        // affect the other.
        FeedFixture fx(c.folder_at_target ? "fail-rename" : "fail-open");
        if (c.folder_at_target) {
            // A file cannot be renamed over a folder, so the temporary file is written but the
            // last step fails.
            fs::create_directories(fx.file() / "inside");
        } else {
            fx.put(old_text);
            // With a folder in its place the temporary file cannot be opened, so the write fails
            // before it gets near the old file.
            fs::create_directories(fx.temp());
        }
        const auto feed = feed_with({{.name = "New", .quantity = 2}}, 3);
        const auto failed = write_notification_feed(fx.store, feed);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().kind, CharacterFileErrorKind::Io);
        if (c.folder_at_target) {
            // The write made this temporary file, so it has to clear it away after the failed
            // rename.
            EXPECT_FALSE(fs::exists(fx.temp()));
        } else {
            // The target changes only through the final rename, so an earlier failure leaves the
            // old text whole.
            EXPECT_EQ(support::read_text_file(fx.file().string()), old_text);
            EXPECT_TRUE(fs::is_directory(fx.temp()));  // not a file of ours: left alone
        }
        EXPECT_FALSE(fx.store.saved);

        // One millisecond short of the deadline. The wait holds for a newer revision too, so a
        // feed that keeps changing cannot cause a write attempt on each change.
        fx.now += std::chrono::milliseconds(4999);
        EXPECT_FALSE(save_due(fx.store, FEED_ID, 3));
        EXPECT_FALSE(save_due(fx.store, FEED_ID, 4));
        // The clock now stands exactly at 5000 ms, and the deadline itself already counts as due.
        fx.now += std::chrono::milliseconds(1);
        EXPECT_TRUE(save_due(fx.store, FEED_ID, 3));

        fs::remove_all(c.folder_at_target ? fx.file() : fx.temp());
        ASSERT_TRUE(write_notification_feed(fx.store, feed).has_value());
        // A successful write clears the deadline and records revision 3, so the last check finds
        // nothing left to save.
        EXPECT_FALSE(fx.store.retry_deadline.has_value());
        EXPECT_TRUE(feed_xmllint_accepts(fx.file()));
        EXPECT_FALSE(save_due(fx.store, FEED_ID, 3));
    }
}

// Without an identity there is no file to name. The write reports success but makes no folder and
// does not mark the store as saved.
TEST(NotificationFeedFile, AFeedWithoutIdentityWritesNothing) {
    FeedFixture fx("absent");
    NotificationFeed absent;
    absent.revision = 4;
    ASSERT_TRUE(write_notification_feed(fx.store, absent).has_value());
    EXPECT_FALSE(fs::exists(fx.store.folder));
    EXPECT_FALSE(fx.store.saved);
}

// The older folder is renamed when three things hold together: the store has no variant, the new
// folder does not exist yet, and its name is exactly Notifications, case included. The last three
// cases each break one of them.
TEST(NotificationFeedFile, TheOlderFolderMovesOnlyWithoutVariantAndOnlyWhenNeeded) {
    const std::string stored = feed_document("<item><name>Herb</name><quantity>3</quantity></item>");
    const struct {
        const char* name;
        std::optional<std::string> variant;
        bool new_folder_exists;
        const char* folder_name;
        bool moved;
    } cases[] = {
        {"no variant, only the older folder", std::nullopt, false, "Notifications", true},
        {"both folders", std::nullopt, true, "Notifications", false},
        {"Public variant", "Public", false, "Notifications", false},
        {"folder of another name", std::nullopt, false, "notifications", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance of c from the start of the table is its index, which gives the three kept
        // cases separate scratch folders.
        FeedFixture fx(std::string("loot-logs-") + (c.moved ? "moved" : "kept") + std::to_string(&c - cases), c.variant);
        fx.store.folder = fx.root / "Data" / c.folder_name;
        const fs::path older = fx.root / "Data/LootLogs";
        // The file name is built with the store's root, so in the variant case the stored file
        // bears the variant's name. A wrongly moved folder would therefore yield a feed and fail
        // the check below.
        support::write_text_file((older / character_file_name(FEED_HEX, fx.store.root)).string(), stored);
        if (c.new_folder_exists) fs::create_directories(fx.store.folder);

        const auto read = read_notification_feed(fx.store, FEED_ID, NO_CATALOG);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        // When the folder stays where it is, the read finds no file and succeeds with nothing.
        EXPECT_EQ(read->has_value(), c.moved);
        // The move leaves no copy behind, and a read that does not move anything does not create
        // the new folder either.
        EXPECT_EQ(fs::exists(older), !c.moved);
        EXPECT_EQ(fs::exists(fx.store.folder), c.moved || c.new_folder_exists);
    }
}

TEST(NotificationFeedFile, AVariantNamesTheFileAndAWriteMovesTheOlderFolder) {
    FeedFixture variant("variant-name", "Public");
    fs::create_directories(variant.root / "Data/LootLogs");
    ASSERT_TRUE(write_notification_feed(variant.store, feed_with({{.name = "Herb", .quantity = 1}})).has_value());
    // The variant is a prefix of the file name, joined to the hex digits by a hyphen.
    EXPECT_EQ(variant.file(), variant.store.folder / (std::string("Public-") + FEED_HEX + ".xml"));
    EXPECT_TRUE(feed_xmllint_accepts(variant.file()));
    EXPECT_TRUE(fs::exists(variant.root / "Data/LootLogs"));

    FeedFixture plain("write-moves");
    // An unrelated file in the older folder shows that the whole folder moves, not just the
    // current character's file. The move has to come before the write creates the new folder,
    // since an existing new folder stops it in the read test above.
    support::write_text_file((plain.root / "Data/LootLogs/keep.xml").string(), "kept");
    ASSERT_TRUE(write_notification_feed(plain.store, feed_with({{.name = "Herb", .quantity = 1}})).has_value());
    EXPECT_FALSE(fs::exists(plain.root / "Data/LootLogs"));
    EXPECT_EQ(support::read_text_file((plain.store.folder / "keep.xml").string()), "kept");
    EXPECT_TRUE(feed_xmllint_accepts(plain.file()));
}

// A notice is dropped when the text after its prefix, such as "Found: ", equals the English name
// of a catalogue row. The bare "Healing Herb" has no prefix and stays, and "Chest: iron helm"
// stays because case matters.
TEST(NotificationFeedFile, LeavesOutNoticesThatNameACatalogueRow) {
    FeedFixture fx("catalogue-names");
    // One row in items and one in equipment, since names from both lists are matched.
    ostwend::data::Catalog catalog;
    catalog.items.emplace_back().english_name = "Healing Herb";
    catalog.equipment.emplace_back().english_name = "Iron Helm";
    const auto feed = feed_with({{.name = "Found: Healing Herb", .quantity = 1},
                                 {.name = "Healing Herb", .quantity = 2},
                                 {.name = "Chest: Iron Helm", .quantity = 1},
                                 {.name = "Chest: iron helm", .quantity = 1}});
    // The write is given no catalogue, so the two notices that are absent below were left out by
    // the read.
    ASSERT_TRUE(write_notification_feed(fx.store, feed).has_value());
    const auto read = read_notification_feed(fx.store, FEED_ID, catalog);
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ((*read)->entries, (std::vector<NotificationEntry>{{.name = "Healing Herb", .quantity = 2},
                                                               {.name = "Chest: iron helm", .quantity = 1}}));
}

}  // namespace
