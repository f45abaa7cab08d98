/*
 * Checks the loaders for the tables a release carries as text: names, descriptions, a digest, area
 * server texts and word lists. Most tests follow one pattern: a TestRelease gets one file, or none
 * for the absent case, the loader runs on it, and the values or the error message are compared.
 * Where the build embeds release files, several loaders also run on those. The first test instead
 * compares embedded files with text generated from the synthetic disc, then loads them.
 */
#include "data/tables/tables_release.hpp"

#include "data/disc/release_data.hpp"
#include "support/archive_fixture.hpp"
#include "support/iso_builder.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"
#include "support/test_paths.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace ostwend::data {
namespace {

// When the synthetic tables change, the expected files are written to the named folder, to put into
// tests/support/release/.
TEST(TablesRelease, SyntheticReleaseMatchesTheSyntheticDisc) {
    const auto release = embedded_release();
    // The word names file stands for the whole set: without it there is nothing to compare, and
    // the test is skipped rather than failed.
    if (!release.text(WORD_NAMES_RELEASE_FILE)) GTEST_SKIP() << "this build embeds no game-table release files";
    const auto& files = support::default_sound_disc_files();
    const auto dir = support::scratch_dir("tables_release");
    const std::pair<std::string_view, std::string> expected[] = {
        {WORD_NAMES_RELEASE_FILE, support::word_names_json(files.offline_tables)},
        {ENEMY_RECORDS_RELEASE_FILE, support::enemy_records_json(files.offline_tables)},
    };
    for (const auto& [name, text] : expected) {
        const auto embedded = release.text(name);
        // Written before any check on this file, so the expected text is on disk even when the
        // embedded file is absent or differs.
        support::write_file((dir / name).string(), {text.begin(), text.end()});
        ASSERT_TRUE(embedded.has_value()) << name;
        EXPECT_EQ(*embedded, text) << "expected " << name << " written to " << dir.string();
    }
    // Equal text alone doesn't show that the loaders can read it, so the embedded files are also
    // parsed and compared with the model they were generated from.
    const auto names = load_word_names(release);
    ASSERT_TRUE(names.has_value()) << names.error().message;
    EXPECT_EQ(*names, files.offline_tables.word_names);
    const auto locations = load_enemy_record_locations(release);
    ASSERT_TRUE(locations.has_value()) << locations.error().message;
    EXPECT_EQ(*locations, files.offline_tables.record_locations);
}


// Builds a list of count names in which only the last one is chosen by the caller. With 307 names
// the others are Enemy 0 to Enemy 305 and the last has index 306, the number seen in the error
// messages. The last name is pasted in without escaping, so a caller can pass a JSON escape
// through.
std::string enemy_names_json(std::size_t count, const std::string& last) {
    std::string text = "[";
    for (std::size_t i = 0; i + 1 < count; ++i) text += fmt::format("\"Enemy {}\",", i);
    return text + "\"" + last + "\"]";
}

TEST(EnemyNames, ReadsTheSyntheticReleasePlaceholders) {
    const auto release = embedded_release();
    // The placeholders exist only in builds that embed release files.
    if (!release.text(ENEMY_NAMES_RELEASE_FILE)) GTEST_SKIP() << "this build embeds no game-table release files";
    const auto names = load_enemy_names(release);
    ASSERT_TRUE(names.has_value()) << names.error().message;
    ASSERT_EQ(names->size(), 307u);
    EXPECT_EQ(names->front(), "Enemy 0");
    EXPECT_EQ(names->back(), "Enemy 306");
}

TEST(EnemyNames, RefusesAMalformedList) {
    // Exactly 48 bytes, the longest name accepted; one more x makes the 49 bytes that are refused.
    const std::string longest(48, 'x');
    // Each bad list breaks one rule. The counts 306 and 308 lie on either side of 307, and the
    // lone surrogate is written as a JSON escape, so it is the JSON reader that refuses it before
    // any name is checked.
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::string message;  // empty: accepted
    } cases[] = {
        {"307 names, the last at the cap", enemy_names_json(307, longest), ""},
        {"accented names are UTF-8", enemy_names_json(307, "Gr\u00fcn"), ""},
        {"absent", std::nullopt, "Lathrim release: enemy_names.json: not in this release"},
        {"short", enemy_names_json(306, "last"), "Lathrim release: enemy_names.json: expected 307 names, found 306"},
        {"long", enemy_names_json(308, "last"), "Lathrim release: enemy_names.json: expected 307 names, found 308"},
        {"empty name", enemy_names_json(307, ""), "Lathrim release: enemy_names.json: name 306 is empty"},
        {"over the cap", enemy_names_json(307, longest + "x"),
         "Lathrim release: enemy_names.json: name 306 is longer than 48 bytes"},
        {"a lone surrogate is refused by the reader", enemy_names_json(307, "\\ud800"),
         "Lathrim release: enemy_names.json: Problem while parsing a string"},
        {"not a list", "{}", "Lathrim release: enemy_names.json: invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new release for each case keeps a file added by one case from being found by the next.
        support::TestRelease release;
        // A case without text adds no file, which is how the absent case differs from an empty
        // one.
        if (c.text) release.add("enemy_names.json", *c.text);
        const auto names = load_enemy_names(release.data());
        if (c.message.empty()) {
            ASSERT_TRUE(names.has_value()) << names.error().message;
            EXPECT_EQ(names->size(), 307u);
            // Accepted cases end here; the checks below expect an error.
            continue;
        }
        ASSERT_FALSE(names.has_value());
        EXPECT_EQ(names.error().message, c.message);
    }
}

TEST(ClassNames, ReadsSixNamesAndRefusesAnyOtherList) {
    // The cap for class names is 24 bytes, half that of enemy names. The over the cap case adds an
    // x to reach 25.
    const std::string longest(24, 'x');
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::string message;  // empty: accepted
    } cases[] = {
        {"six names, the last at the cap", R"(["a","b","c","d","e",")" + longest + R"("])", ""},
        {"absent", std::nullopt, "Lathrim release: class_names.json: not in this release"},
        {"five", R"(["a","b","c","d","e"])", "Lathrim release: class_names.json: expected 6 names, found 5"},
        {"over the cap", R"(["a","b","c","d","e",")" + longest + R"(x"])",
         "Lathrim release: class_names.json: name 5 is longer than 24 bytes"},
        {"an empty name", R"(["a","","c","d","e","f"])", "Lathrim release: class_names.json: name 1 is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestRelease release;
        if (c.text) release.add("class_names.json", *c.text);
        const auto names = load_class_names(release.data());
        if (c.message.empty()) {
            ASSERT_TRUE(names.has_value()) << names.error().message;
            // The name at the cap must come back whole, not cut short.
            EXPECT_EQ(names->back(), longest);
            continue;
        }
        ASSERT_FALSE(names.has_value());
        EXPECT_EQ(names.error().message, c.message);
    }
    const auto synthetic = load_class_names(embedded_release());
    // The enemy names file tells whether the build embeds release files at all. Without it the
    // load above may fail, and its result is ignored.
    if (embedded_release().text(ENEMY_NAMES_RELEASE_FILE)) EXPECT_TRUE(synthetic.has_value());
}

TEST(ClassDescriptions, ReadsSixLinesBesideTheNames) {
    const std::string longest(64, 'x');
    support::TestRelease release;
    release.add("class_descriptions.json", R"(["a","b","c","d","e",")" + longest + R"(x"])");
    const auto over = load_class_descriptions(release.data());
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message, "Lathrim release: class_descriptions.json: name 5 is longer than 64 bytes");
    // Returns instead of skipping, because the check of the cap has already run and should count
    // as a pass.
    if (!embedded_release().text(CLASS_DESCRIPTIONS_RELEASE_FILE)) return;
    const auto synthetic = load_class_descriptions(embedded_release());
    ASSERT_TRUE(synthetic.has_value()) << synthetic.error().message;
    EXPECT_EQ(synthetic->size(), 6u);
}

TEST(CreationDigest, TakesSixtyFourLowerCaseDigits) {
    const std::string digits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string upper = digits;
    // Position 10 holds an a, so the upper-case text has the same value and is refused for its
    // case alone.
    upper[10] = 'A';
    // The line end in the first case is dropped by the loader: the digest must equal the 64 digits
    // without it. The short case has 63 digits.
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::string message;  // empty: accepted
    } cases[] = {
        {"with a line end", digits + "\n", ""},
        {"absent", std::nullopt, "Lathrim release: creation/xdttopen0.sha256: not in this release"},
        {"short", digits.substr(1), "Lathrim release: creation/xdttopen0.sha256: not 64 lower-case hexadecimal digits"},
        {"upper case", upper, "Lathrim release: creation/xdttopen0.sha256: not 64 lower-case hexadecimal digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestRelease release;
        if (c.text) release.add("creation/xdttopen0.sha256", *c.text);
        const auto digest = load_creation_digest(release.data());
        if (c.message.empty()) {
            ASSERT_TRUE(digest.has_value()) << digest.error().message;
            EXPECT_EQ(*digest, digits);
            continue;
        }
        ASSERT_FALSE(digest.has_value());
        EXPECT_EQ(digest.error().message, c.message);
    }
}

TEST(AreaServerTexts, ReadsSixTownsWithTwoLinesEach) {
    const std::string towns = R"("towns": ["T1","T2","T3","T4","T5","T6"])";
    const std::string lines = R"(["a","b"])";
    // Puts five valid pairs before the given one, so the sixth description is the only one that
    // varies.
    const auto descriptions = [&](std::string last) {
        // The bracket added here closes the list when the argument is a complete pair. The six
        // towns case passes its pair without the closing bracket, so there this one closes the
        // pair and the case adds another for the list.
        return R"("descriptions": [)" + lines + "," + lines + "," + lines + "," + lines + "," + lines + "," + last + "]";
    };
    // Messages count towns, descriptions and lines from 1, unlike the names above: an empty second
    // town is town 2. The long texts are one byte over their caps, 25 against 24 and 73 against
    // 72. An empty town is refused, but an empty description line is accepted.
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::string message;  // empty: accepted
    } cases[] = {
        {"six towns", "{" + towns + "," + descriptions(R"(["Warp","")") + "]}", ""},
        {"absent", std::nullopt, "Lathrim release: area_servers.json: not in this release"},
        {"five towns", R"({"towns": ["T1","T2","T3","T4","T5"],)" + descriptions(lines) + "}",
         "Lathrim release: area_servers.json: expected 6 towns, found 5"},
        {"an empty town", R"({"towns": ["T1","","T3","T4","T5","T6"],)" + descriptions(lines) + "}",
         "Lathrim release: area_servers.json: town 2 is empty"},
        {"a long town", R"({"towns": ["T1","T2","T3","T4","T5",")" + std::string(25, 'x') + R"("],)" + descriptions(lines) + "}",
         "Lathrim release: area_servers.json: town 6 is not UTF-8 of at most 24 bytes"},
        {"one line", "{" + towns + "," + descriptions(R"(["a"])") + "}",
         "Lathrim release: area_servers.json: description 6 has 1 lines, expected 2"},
        {"a long line", "{" + towns + "," + descriptions(R"(["a",")" + std::string(73, 'y') + R"("])") + "}",
         "Lathrim release: area_servers.json: description 6 line 2 is not UTF-8 of at most 72 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestRelease release;
        if (c.text) release.add("area_servers.json", *c.text);
        const auto texts = load_area_server_texts(release.data());
        if (c.message.empty()) {
            ASSERT_TRUE(texts.has_value()) << texts.error().message;
            EXPECT_EQ(texts->town_names[5], "T6");
            // The empty second line must be kept as an empty string.
            EXPECT_EQ(texts->descriptions[5], (std::array<std::string, 2>{"Warp", ""}));
            continue;
        }
        ASSERT_FALSE(texts.has_value());
        EXPECT_EQ(texts.error().message, c.message);
    }
    if (embedded_release().text(AREA_SERVERS_RELEASE_FILE)) {
        EXPECT_TRUE(load_area_server_texts(embedded_release()).has_value());
    }
}

// The word lists as JSON, every list of its own length with ids 0, 1, 2, ...; `edit` changes them first.
std::string area_word_json(const std::function<void(std::vector<std::vector<std::vector<std::uint32_t>>>&)>& edit) {
    std::vector<std::vector<std::vector<std::uint32_t>>> servers(AREA_WORD_SERVER_COUNT);
    for (std::size_t s = 0; s < servers.size(); ++s) {
        for (std::size_t l = 0; l < AREA_WORD_LIST_COUNT; ++l) {
            // The length depends on both server and list, so the generated text follows the size
            // table when it changes.
            std::vector<std::uint32_t> words(AREA_WORD_LIST_SIZES[s][l]);
            // Ids that count up from 0 are strictly ascending, as the loader demands, so a case
            // fails only through its own edit.
            for (std::size_t n = 0; n < words.size(); ++n) words[n] = static_cast<std::uint32_t>(n);
            servers[s].push_back(std::move(words));
        }
    }
    // Passing {} gives an empty function, and calling that would throw, so it means no change.
    if (edit) edit(servers);
    std::vector<std::string> server_texts;
    for (const auto& lists : servers) {
        std::vector<std::string> list_texts;
        // The JSON is joined from the inside out: words into a list, lists into a server, servers
        // into the whole text.
        for (const auto& words : lists) list_texts.push_back(fmt::format("[{}]", fmt::join(words, ",")));
        server_texts.push_back(fmt::format("[{}]", fmt::join(list_texts, ",")));
    }
    return fmt::format("[{}]", fmt::join(server_texts, ","));
}

// Runs each rule of the word table through one edit of a valid table, then looks at the embedded
// table where there is one.
TEST(TablesRelease, AreaWordListsAreCheckedWhole) {
    using Servers = std::vector<std::vector<std::vector<std::uint32_t>>>;
    // Servers, lists and words count from 0 in the messages. Setting word 5 to 4 gives 0, 1, 2, 3,
    // 4, 4, which shows that a repeat is refused as well as a step down. The value 480 is the
    // first one out of range.
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::string message;  // empty: accepted
    } cases[] = {
        {"every list", area_word_json({}), ""},
        {"absent", std::nullopt, "Lathrim release: area_word_table.json: not in this release"},
        {"four servers", area_word_json([](Servers& s) { s.pop_back(); }),
         "Lathrim release: area_word_table.json: expected 5 servers, found 4"},
        {"five lists", area_word_json([](Servers& s) { s[2].pop_back(); }),
         "Lathrim release: area_word_table.json: server 2 has 5 lists, expected 6"},
        {"a short list", area_word_json([](Servers& s) { s[4][1].pop_back(); }),
         "Lathrim release: area_word_table.json: server 4 list 1 has 35 words, expected 36"},
        {"word 480", area_word_json([](Servers& s) { s[1][2].back() = 480; }),
         "Lathrim release: area_word_table.json: server 1 list 2 word 480 is not below 480"},
        {"a repeated word", area_word_json([](Servers& s) { s[3][0][5] = 4; }),
         "Lathrim release: area_word_table.json: server 3 list 0 is not strictly ascending at word 4"},
        {"a negative word", "[[[-1]]]", "Lathrim release: area_word_table.json: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestRelease release;
        if (c.text) release.add("area_word_table.json", *c.text);
        const auto lists = load_area_word_lists(release.data());
        if (c.message.empty()) {
            ASSERT_TRUE(lists.has_value()) << lists.error().message;
            // List 3 of server 0 has three words, so the generated ids are 0, 1 and 2.
            EXPECT_EQ((*lists)[0][3], (std::vector<std::uint32_t>{0, 1, 2}));
            EXPECT_EQ((*lists)[4][1].size(), 36u);
            continue;
        }
        ASSERT_FALSE(lists.has_value());
        // Compares only the start, because for the negative word the case gives just the file name
        // and leaves the reader's own wording open.
        EXPECT_TRUE(lists.error().message.starts_with(c.message)) << lists.error().message;
    }
    if (!embedded_release().text(AREA_WORD_TABLE_RELEASE_FILE)) return;
    const auto embedded = load_area_word_lists(embedded_release());
    ASSERT_TRUE(embedded.has_value()) << embedded.error().message;
    // Only the ends of the first embedded list are fixed here; the order and range of the rest are
    // checked by the loader.
    EXPECT_EQ((*embedded)[0][0].front(), 0u);
    EXPECT_EQ((*embedded)[0][0].back(), 323u);
}

}  // namespace
}  // namespace ostwend::data
