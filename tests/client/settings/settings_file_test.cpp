/*
 * Runs load_settings and save_settings against real files and compares the results byte for byte
 * where the text matters. Loading may also write: it creates a missing file, repairs an old HUD
 * scale or adds missing HUD keys, and these edits must leave the rest of the text as it was.
 * Writes go to a sibling file ending in .tmp that is then renamed into place, and several tests
 * put a folder in the way of one of those two steps to make it fail. A failed load or save must
 * report an error and keep the previous content.
 */
#include "client/settings/settings.hpp"

#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using namespace ostwend::client;
using ostwend::support::minimal_settings_xml;
using ostwend::support::read_text_file;
using ostwend::support::scratch_dir;
using ostwend::support::write_text_file;
namespace fs = std::filesystem;

// Goes through resolve_settings_dir, so that the variant folder is chosen the same way as in the
// code under test.
std::string settings_file(const DataRoot& root) { return (resolve_settings_dir(root.path, root) / "settings.xml").string(); }

// The first load finds no file, writes the default text and returns the matching record. The
// second load must read that file back without changing it.
TEST(LoadSettings, CreatesTheDefaultFileOnce) {
    for (const std::optional<std::string>& variant : {std::optional<std::string>{}, std::optional<std::string>{"PTR"}}) {
        SCOPED_TRACE(variant.value_or("no variant"));
        const DataRoot root{.path = scratch_dir("settings-default"), .variant = variant};
        const auto settings = load_settings(root);
        ASSERT_TRUE(settings.has_value()) << settings.error();
        const std::string path = settings_file(root);
        // Without a variant the middle part is empty and the file sits directly in Settings; with
        // PTR it sits in Settings/PTR.
        EXPECT_EQ(path, (root.path / "Settings" / (variant ? "PTR" : "") / "settings.xml").lexically_normal().string());
        const std::string text = read_text_file(path);
        EXPECT_EQ(text, default_settings_text());
        // Fixes the exact length of the default text, so any edit to it, even in whitespace, has
        // to be made here too.
        EXPECT_EQ(text.size(), 823u);
        Settings expected;
        expected.notification_routing = NotificationRouting{};
        EXPECT_EQ(*settings, expected);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        // A second load reads the same file and leaves it alone.
        EXPECT_EQ(load_settings(root).value(), expected);
        EXPECT_EQ(read_text_file(path), text);
    }
    EXPECT_NE(default_settings_text("lathrim.example:24801").find("<server_address>lathrim.example:24801<"),
              std::string::npos);
}

// Each row must fail with its exact message and leave the file's bytes alone, even when a repair
// was tried first. The repair looks for the HUD scale tags by their exact spelling, so a blank
// inside a tag, though legal XML, is reported as a missing tag. A scale of 1.6 lies beyond what is
// repaired and is refused as out of range.
TEST(LoadSettings, ReportsFilesThatCannotBeLoadedAndLeavesThemAlone) {
    const struct {
        const char* name;
        std::string text;
        std::string error;  // "{path}" stands for the file's path
    } cases[] = {
        {"empty", "", "Invalid settings.xml: the document ends before its root element"},
        {"missing key", minimal_settings_xml("", "vsync"), "Invalid settings.xml: missing field `vsync`"},
        {"out of range", minimal_settings_xml("<bgm_volume>2</bgm_volume>"), std::string(INVALID_SETTINGS_VALUE)},
        {"not UTF-8", minimal_settings_xml("<!-- \xFF -->"), "Cannot read {path}: stream did not contain valid UTF-8"},
        {"scale too large to repair", minimal_settings_xml("<hud_scale>1.6</hud_scale>"),
         std::string(INVALID_SETTINGS_VALUE)},
        {"scale end tag with a blank", minimal_settings_xml("<hud_scale>1.25</hud_scale >"), "Missing HUD scale end"},
        {"scale start tag with a blank", minimal_settings_xml("<hud_scale >1.25</hud_scale>"), "Missing HUD scale"},
        {"repair that still fails", minimal_settings_xml("<hud_scale>1.25</hud_scale><se_volume>3</se_volume>"),
         std::string(INVALID_SETTINGS_VALUE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataRoot root{.path = scratch_dir("settings-bad"), .variant = std::nullopt};
        const std::string path = settings_file(root);
        write_text_file(path, c.text);
        std::string error = c.error;
        // The marker is six characters long. Rows without it keep their message as written.
        if (const auto at = error.find("{path}"); at != std::string::npos) error.replace(at, 6, path);
        const auto settings = load_settings(root);
        ASSERT_FALSE(settings.has_value());
        EXPECT_EQ(settings.error(), error);
        // In the row where the scale could be repaired but se_volume is still invalid, this shows
        // that the repaired text is not written until the whole document is accepted.
        EXPECT_EQ(read_text_file(path), c.text);
    }
}

TEST(LoadSettings, ReportsFoldersAndFilesItCannotUse) {
    const DataRoot blocked{.path = scratch_dir("settings-blocked"), .variant = std::nullopt};
    // A plain file takes the name Settings, so the folder cannot be created.
    write_text_file((blocked.path / "Settings").string(), "a file where the folder belongs");
    const auto no_folder = load_settings(blocked);
    ASSERT_FALSE(no_folder.has_value());
    // Only the start is compared, because the rest of the message comes from the system.
    EXPECT_TRUE(no_folder.error().starts_with("Cannot create Settings: ")) << no_folder.error();

    const DataRoot unreadable{.path = scratch_dir("settings-unreadable"), .variant = std::nullopt};
    const std::string path = settings_file(unreadable);
    // Makes settings.xml itself a folder. It exists, so no default is created, but reading it
    // fails.
    fs::create_directories(path);
    EXPECT_EQ(load_settings(unreadable).error(), "Cannot read " + path + ": Is a directory");
}

// Scales of 1.25 and 1.5 are rewritten to 1.0 in the file, while 1.0 and 0.75 are within range and
// stay as they are.
TEST(LoadSettings, RepairsOldHudScalesInPlace) {
    const struct {
        const char* value;
        bool repaired;
    } cases[] = {{"1.25", true}, {"1.5", true}, {"1.0", false}, {"0.75", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const DataRoot root{.path = scratch_dir("settings-repair"), .variant = std::nullopt};
        const std::string path = settings_file(root);
        // The Windows line ends and the comment would be lost if the document were parsed and
        // written out again, so they show that the repair edits just the number in the text.
        const std::string before = "<?xml version=\"1.0\"?>\r\n<!-- keep me -->\r\n" +
                                   minimal_settings_xml(std::string("\r\n<hud_scale>") + c.value + "</hud_scale>\r\n");
        write_text_file(path, before);
        const auto settings = load_settings(root);
        ASSERT_TRUE(settings.has_value()) << settings.error();
        std::string expected = before;
        // The declaration also contains 1.0, but the search runs only for 1.25 and 1.5, so it
        // cannot hit that spot. Replacing 1.25 with 1.0 makes the file one byte shorter.
        if (c.repaired) expected.replace(expected.find(c.value), std::string_view(c.value).size(), "1.0");
        EXPECT_EQ(read_text_file(path), expected);
        // The record returned by the same load must already hold the repaired value, not the one
        // first read from disk.
        EXPECT_EQ(settings->hud_scale, c.repaired ? 1.0f : std::stof(c.value));
        EXPECT_FALSE(fs::exists(path + ".tmp"));
    }
}

// A file that mentions neither HUD key is treated as old: both keys are added before the closing
// tag and a render scale of 1 becomes 4. Other render scales stay, so 2 is still 2 afterwards.
TEST(LoadSettings, UpgradesFilesWithoutHudKeys) {
    // Builds the expected text by replacing the last closing settings tag, 11 characters long,
    // with the two keys and the same tag. The added lines end in a plain newline even where the
    // document uses Windows line ends.
    const auto with_hud_keys = [](std::string doc) {
        doc.replace(doc.rfind("</settings>"), 11,
                    "  <hud_scale>0.50</hud_scale>\n  <hud_render_scale>4</hud_render_scale>\n</settings>");
        return doc;
    };
    // Leaves the stock render_scale out of the minimal document and supplies its own, so the key
    // appears once.
    const auto render = [](const char* value) {
        return minimal_settings_xml(std::string("<render_scale>") + value + "</render_scale>\r\n", "render_scale");
    };
    // One of the two keys is enough to count as upgraded, so the file stays untouched and the
    // missing hud_scale loads as 0.5.
    const std::string hud_render_only = minimal_settings_xml("<hud_render_scale>2</hud_render_scale>");
    // The keys are looked for in the raw text, so a mention inside a comment also stops the
    // upgrade. The loaded record still gets 0.5 and 4 for the absent keys.
    const std::string in_comment = minimal_settings_xml("<!-- <hud_scale> -->");
    // The root is named config, so there is no closing settings tag to insert before. The render
    // scale still changes from 1 to 4, but no keys are added.
    const std::string other_root = minimal_settings_xml("<render_scale>1</render_scale>", "render_scale", "config");
    const struct {
        const char* name;
        std::string before;
        std::string after;
        std::uint32_t render_scale;
        std::uint32_t hud_render_scale;
    } cases[] = {
        {"render scale 1 becomes 4", render("1"), with_hud_keys(render("4")), 4, 4},
        {"render scale 2 stays", render("2"), with_hud_keys(render("2")), 2, 4},
        {"hud render scale alone is enough", hud_render_only, hud_render_only, 4, 2},
        {"a comment counts", in_comment, in_comment, 4, 4},
        {"another root is read but not extended", other_root,
         minimal_settings_xml("<render_scale>4</render_scale>", "render_scale", "config"), 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataRoot root{.path = scratch_dir("settings-upgrade"), .variant = std::nullopt};
        const std::string path = settings_file(root);
        write_text_file(path, c.before);
        const auto settings = load_settings(root);
        ASSERT_TRUE(settings.has_value()) << settings.error();
        EXPECT_EQ(read_text_file(path), c.after);
        EXPECT_EQ(settings->render_scale, c.render_scale);
        // The same in each row, whether the key was just added to the file or is absent and filled
        // in by the loader.
        EXPECT_EQ(settings->hud_scale, 0.5f);
        EXPECT_EQ(settings->hud_render_scale, c.hud_render_scale);
        // An upgraded file is not upgraded again.
        EXPECT_EQ(load_settings(root).value(), *settings);
        EXPECT_EQ(read_text_file(path), c.after);
    }
}

// Covers both kinds of write done while loading: changing an existing file and creating the
// default one. In both cases the load itself fails instead of returning settings that were never
// stored.
TEST(LoadSettings, AFailedWriteNeverLeavesAShortenedFile) {
    // A folder where the temporary file belongs makes every write fail before the file is touched.
    const DataRoot upgrade{.path = scratch_dir("settings-upgrade-fails"), .variant = std::nullopt};
    const std::string path = settings_file(upgrade);
    // A scale of 1.25 needs repair, which forces this load to write.
    const std::string old_file = minimal_settings_xml("<hud_scale>1.25</hud_scale>");
    write_text_file(path, old_file);
    // Creating a file below the temporary name turns that name into a folder, so it cannot be
    // opened for writing.
    write_text_file(path + ".tmp/blocker", "");
    EXPECT_EQ(load_settings(upgrade).error(), "Cannot update " + path + ": Is a directory");
    EXPECT_EQ(read_text_file(path), old_file);

    const DataRoot fresh{.path = scratch_dir("settings-default-fails"), .variant = std::nullopt};
    const std::string new_path = settings_file(fresh);
    write_text_file(new_path + ".tmp/blocker", "");
    EXPECT_EQ(load_settings(fresh).error(), "Cannot create " + new_path + ": Is a directory");
    // The final name must not appear at all, because a partial file there would be read as real
    // settings by the next load.
    EXPECT_FALSE(fs::exists(new_path));
}

// Loads a file with old keys and values, saves it, loads it again and saves once more. The two
// records and the two saved texts must match, so repeated saving does not drift.
TEST(SaveSettings, RoundTripsThroughACompactFileThatARealParserAccepts) {
    const DataRoot root{.path = scratch_dir("settings-save"), .variant = "Public"};
    const std::string path = settings_file(root);
    // Old names and values are translated while loading: the normal colour of 255 is saved as the
    // system colour, and the display mode fullscreen as borderless. Having hud_scale in the text
    // keeps the upgrade step out of this test.
    write_text_file(path, minimal_settings_xml("<alternate_item_notifications>true</alternate_item_notifications>"
                                               "<chat_log_normal_color>255</chat_log_normal_color>"
                                               "<chat_log_smooth_font>1</chat_log_smooth_font>"
                                               "<display_mode>fullscreen</display_mode><hud_scale>0.50</hud_scale>"));
    // A stale temporary file must neither block the save nor survive it.
    write_text_file(path + ".tmp", "left over from a failed save");
    const auto first = load_settings(root);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(save_settings(*first, root).has_value());
    const std::string saved = read_text_file(path);
    EXPECT_TRUE(saved.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings><server_address>"));
    // One newline follows the declaration and one ends the file, so the whole settings element is
    // on a single line.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2);
    EXPECT_TRUE(saved.ends_with("</settings>\n"));
    EXPECT_NE(saved.find("<chat_log_system_color>255</chat_log_system_color>"), std::string::npos);
    EXPECT_NE(saved.find("<display_mode>borderless</display_mode>"), std::string::npos);
    EXPECT_NE(saved.find("<chests>true</chests>"), std::string::npos);
    for (const char* gone : {"alternate_item_notifications", "chat_log_normal_color", "chat_log_smooth_font"})
        EXPECT_EQ(saved.find(gone), std::string::npos) << gone;
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    const auto second = load_settings(root);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(*second, *first);
    ASSERT_TRUE(save_settings(*second, root).has_value());
    EXPECT_EQ(read_text_file(path), saved);

    // Skipping returns from the test at this point, so checks that do not need xmllint have to
    // stay above it.
    if (!ostwend::support::have_program("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(ostwend::support::run_command("xmllint --noout '" + path + "'"), 0);
}

// The record is checked before anything touches the disk, so a refused save leaves neither
// settings.xml nor a temporary file. Otherwise a save could succeed and the next start could not
// load its result.
TEST(SaveSettings, NeverWritesARecordThatWouldNotLoad) {
    const DataRoot root{.path = scratch_dir("settings-save-invalid"), .variant = std::nullopt};
    Settings settings;
    // The chat position is valid only as a pair, so one coordinate alone makes the record invalid.
    settings.chat_log_x = 10.0f;  // without chat_log_y
    EXPECT_EQ(save_settings(settings, root).error(), INVALID_SETTINGS_VALUE);
    Settings not_utf8;
    not_utf8.server_address = "host\xFF:24801";  // would pass the checks but fail the next load
    EXPECT_EQ(save_settings(not_utf8, root).error(), SETTINGS_NOT_UTF8);
    EXPECT_FALSE(fs::exists(settings_file(root)));
    EXPECT_FALSE(fs::exists(settings_file(root) + ".tmp"));
}

// Here the temporary file can be written and only the last step, the rename, fails. The error has
// to reach the caller and the old content has to stay in place.
TEST(SaveSettings, AFailedRenameLeavesTheOldFileAndSaysSo) {
    const DataRoot root{.path = scratch_dir("settings-save-rename"), .variant = std::nullopt};
    const std::string path = settings_file(root);
    // A non-empty folder in the file's place cannot be renamed over.
    write_text_file(path + "/old", "old content");
    Settings settings;
    const auto saved = save_settings(settings, root);
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().starts_with("Could not save options: ")) << saved.error();
    EXPECT_EQ(read_text_file(path + "/old"), "old content");
    // The new text stays behind in the temporary file after the failed rename. A later save can
    // replace it, as the round trip test shows with its leftover file.
    EXPECT_TRUE(read_text_file(path + ".tmp").starts_with("<?xml"));
}

}  // namespace
