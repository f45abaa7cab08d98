/*
 * Checks the console's text model without any drawing: cleaning of text, the output buffer, line
 * editing, history with its file, and Tab completion. The functions under test all work on one
 * ConsoleModel and share its input, cursor and browsing position, so an edit also ends browsing.
 * load_console_history records the path that console_submit later writes to, which is why the
 * submit tests load before they submit.
 */
#include "client/console/console_model.hpp"

#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace ostwend::client {
namespace {

// Binary mode keeps line endings as they are, so the tests compare the exact bytes of the file.
std::string console_model_read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void console_model_write(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, so the text is on file before
    // a test loads it.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> output_of(const ConsoleModel& m) { return {m.output.begin(), m.output.end()}; }

TEST(ConsoleText, FilterDropsAndSanitizeReplaces) {
    struct Case {
        std::string text;
        std::string filtered;   // limit 120
        std::string sanitized;  // limit 4096
    };
    // Literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: "\xA9d" would be read as one escape. The filter drops control and non-ASCII
    // characters, while sanitizing puts one question mark for each, so the two bytes of one letter
    // give a single mark.
    const std::vector<Case> cases = {
        {"ab\tc\xC3\xA9" "d", "abcd", "ab?c?d"},
        {"x\ry", "xy", "x?y"},
        {"a\x7F" "b", "ab", "a?b"},
        {"\xFF\xFE" "z", "z", "??z"},  // a bad byte counts as one character
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filter_console_text(c.text, 120), c.filtered);
        EXPECT_EQ(sanitize_console_line(c.text, 4096), c.sanitized);
    }
    // Limits count characters: two-byte letters are one each.
    EXPECT_EQ(sanitize_console_line("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "??");
    // Dropped characters do not use up the limit: the accented letter goes, and a, b and c fill
    // the three places.
    EXPECT_EQ(filter_console_text("a\xC3\xA9" "bcd", 3), "abc");
}

TEST(ConsoleOutput, LinesSplitAtLineFeedsAndKeepTheNewestThousand) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A carriage return before a line feed belongs to the line end, but one inside a line becomes
    // a question mark. A line feed at the end opens no further line, so "\n" alone is one empty
    // line and an empty text is none.
    const std::vector<Case> cases = {
        {"x\r\ny\n", {"x", "y"}},
        {"x\rz", {"x?z"}},
        {"", {}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConsoleModel m;
        // Starts scrolled back to show that a push returns to the newest row, even when the text
        // adds no line.
        m.scroll = 7;
        push_console_lines(m, c.text);
        EXPECT_EQ(output_of(m), c.lines);
        EXPECT_EQ(m.scroll, 0u);
    }

    ConsoleModel m;
    push_console_lines(m, std::string(5000, 'q'));
    EXPECT_EQ(m.output.back().size(), 4096u);
    // With the long line above, 1002 lines go in and 1000 stay, so the long line and "0" are
    // dropped and "1" is the oldest.
    for (int i = 0; i < 1001; ++i) push_console_lines(m, std::to_string(i));
    EXPECT_EQ(m.output.size(), 1000u);
    EXPECT_EQ(m.output.front(), "1");
    const auto before = m.generation;
    console_queue_text(m, "more");
    EXPECT_EQ(m.generation, before + 1);
}

TEST(ConsoleInput, InsertAndDeleteFollowTheCursor) {
    ConsoleModel m;
    // The cursor moves by the characters kept, not by the bytes offered.
    console_insert_text(m, "ab\tc\xC3\xA9" "d");
    EXPECT_EQ(m.input, "abcd");
    EXPECT_EQ(m.cursor, 4u);

    struct Case {
        std::string input;
        std::uint64_t cursor;
        bool backward, word;
        std::string after;
        std::uint64_t cursor_after;
    };
    // Deleting a word backward first takes the spaces before the cursor, then the word: from 9 in
    // "one two  " it stops at 4. Inside a word only the part before the cursor goes, so from 5 in
    // "one two" just the "t" is removed. At either end of the line nothing is deleted.
    const std::vector<Case> cases = {
        {"abc", 3, true, false, "ab", 2},
        {"abc", 0, true, false, "abc", 0},
        {"one two  ", 9, true, true, "one ", 4},
        {"one two", 5, true, true, "one wo", 4},
        {"word", 4, true, true, "", 0},
        {"abc", 1, false, false, "ac", 1},
        {"abc", 3, false, false, "abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " at " + std::to_string(c.cursor));
        ConsoleModel d;
        d.input = c.input;
        d.cursor = c.cursor;
        // Set so that each case, including those that delete nothing, has to end browsing.
        d.browsing = 0;
        console_delete(d, c.backward, c.word);
        EXPECT_EQ(d.input, c.after);
        EXPECT_EQ(d.cursor, c.cursor_after);
        EXPECT_FALSE(d.browsing);
    }

    ConsoleModel full;
    full.input = std::string(120, 'a');
    // The line is at its limit of 120 characters, so an insertion in the middle is refused and
    // does not push text off the end.
    full.cursor = 60;
    full.browsing = 0;
    console_insert_text(full, "b");
    EXPECT_EQ(full.input, std::string(120, 'a'));
    EXPECT_FALSE(full.browsing);  // ended although nothing went in

    ConsoleModel near;
    // 118 characters leave room for two, so "xy" goes in, "z" is dropped and the cursor moves by
    // two.
    near.input = std::string(118, 'a');
    near.cursor = 0;
    console_insert_text(near, "xyz");
    EXPECT_EQ(near.input, "xy" + std::string(118, 'a'));
    EXPECT_EQ(near.cursor, 2u);
}

TEST(ConsoleHistory, StepsThroughEntriesAndRestoresTheStash) {
    ConsoleModel m;
    // With no history both directions leave the empty line as it is.
    console_history_step(m, false);
    console_history_step(m, true);
    EXPECT_EQ(m.input, "");
    EXPECT_EQ(m.cursor, 0u);

    m.history = {"first", "second"};
    m.input = "live";
    m.cursor = 2;
    console_history_step(m, false);  // not browsing: only the cursor moves
    EXPECT_EQ(m.input, "live");
    EXPECT_EQ(m.cursor, 4u);

    // The first step up stashes "live" before showing the newest entry. The stash is what the
    // steps down return to at the end.
    console_history_step(m, true);
    EXPECT_EQ(m.input, "second");
    console_history_step(m, true);
    console_history_step(m, true);  // stops at the oldest
    EXPECT_EQ(m.input, "first");
    EXPECT_EQ(m.browsing, 0u);
    console_history_step(m, false);
    console_history_step(m, false);  // past the newest: the stash
    EXPECT_EQ(m.input, "live");
    EXPECT_FALSE(m.browsing);
    EXPECT_EQ(m.cursor, 4u);

    // An edit ends browsing: Down then keeps the edited line.
    console_history_step(m, true);
    // "second" loses its last letter and is now an ordinary line. Down then only moves the cursor,
    // and the stashed "live" does not replace the edit.
    console_delete(m, true, false);
    console_history_step(m, false);
    EXPECT_EQ(m.input, "secon");
}

TEST(ConsoleHistory, LoadsTheFileAndNeverWaitsOnAFifo) {
    const auto dir = support::scratch_dir("console_history_load");
    // mkfifo fails if the path exists, so whatever an earlier run left has to go first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, so the lines are written out before the load.
        std::ofstream out(dir / "console_history.txt", std::ios::binary);
        out << "fps on\r\nhud off\n";
    }
    ConsoleModel m;
    load_console_history(m, dir / "console_history.txt");
    EXPECT_EQ(m.history, (std::deque<std::string>{"fps on", "hud off"}));

    // A FIFO nobody writes: opening it for reading as a stream would wait for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    // The FIFO is not read and the history stays, but its path still becomes the history file.
    load_console_history(m, dir / "fifo.txt");
    EXPECT_EQ(m.history, (std::deque<std::string>{"fps on", "hud off"}));
    EXPECT_EQ(m.history_file, dir / "fifo.txt");
}

TEST(ConsoleHistory, SubmitTrimsDedupsAndRewritesTheFile) {
    const auto dir = support::scratch_dir("console_submit");
    ConsoleModel m;
    // There is nothing to read yet. The call is needed to set the path that console_submit saves
    // to.
    load_console_history(m, dir / "console_history.txt");

    m.input = "   ";
    m.cursor = 3;
    // Spaces only count as no command: the line is cleared, but nothing is added or saved.
    EXPECT_FALSE(console_submit(m));
    EXPECT_EQ(m.input, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "console_history.txt"));

    m.input = "  fps on ";
    const auto first = console_submit(m);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->line, "fps on");
    EXPECT_FALSE(first->history_error);
    EXPECT_EQ(console_model_read(dir / "console_history.txt"), "fps on\n");
    // The file is removed so that its return can only come from the repeated submit.
    std::filesystem::remove(dir / "console_history.txt");
    m.input = "fps on";
    ASSERT_TRUE(console_submit(m));  // a repeat: not added, but the file is written again
    EXPECT_EQ(m.history.size(), 1u);
    EXPECT_EQ(console_model_read(dir / "console_history.txt"), "fps on\n");
    m.input = "x";
    console_submit(m);
    EXPECT_EQ(console_model_read(dir / "console_history.txt"), "fps on\nx\n");
    // No temporary file stays beside the history after a save.
    EXPECT_FALSE(std::filesystem::exists(dir / "console_history.txt.tmp"));

    // History holds "fps on" and "x", so 201 more make 203. The limit of 200 drops those two and
    // "c0", which leaves "c1" as the oldest in memory and in the file.
    for (int i = 0; i < 201; ++i) {
        m.input = "c" + std::to_string(i);
        console_submit(m);
    }
    EXPECT_EQ(m.history.size(), 200u);
    EXPECT_EQ(m.history.front(), "c1");
    const std::string saved = console_model_read(dir / "console_history.txt");
    EXPECT_TRUE(saved.starts_with("c1\nc2\n"));
    EXPECT_TRUE(saved.ends_with("c200\n"));

    // A folder where the file should be: the error, the history kept.
    ConsoleModel blocked;
    // A directory already has the file's name, so the save fails. The submitted line still comes
    // back, with the error beside it, so a failed save does not lose the command.
    std::filesystem::create_directories(dir / "taken" / "console_history.txt");
    load_console_history(blocked, dir / "taken" / "console_history.txt");
    blocked.input = "y";
    const auto s = console_submit(blocked);
    ASSERT_TRUE(s && s->history_error);
    EXPECT_TRUE(s->history_error->starts_with("History could not be saved: ")) << *s->history_error;
    EXPECT_EQ(blocked.history, std::deque<std::string>{"y"});
}

TEST(ConsoleHistory, LoadFiltersLinesAndStopsAtTheReadCap) {
    const auto dir = support::scratch_dir("console_load");
    const auto path = dir / "console_history.txt";
    // Covers the load rules in one file: the blank line and the repeated "two" are dropped, the
    // 300 letters are cut to 120, and the accented letter and the bad byte vanish, leaving "te".
    console_model_write(path, "one\r\n\r\ntwo\ntwo\n" + std::string(300, 'L') + "\n\xC3\xA9t\xFF" "e\n");
    ConsoleModel m;
    // An old entry and a browsing position are set to show that a successful load replaces the
    // history and ends browsing.
    m.history = {"old"};
    m.browsing = 0;
    load_console_history(m, path);
    EXPECT_EQ(m.history, (std::deque<std::string>{"one", "two", std::string(120, 'L'), "te"}));
    EXPECT_FALSE(m.browsing);

    // Only the first 524,288 bytes count: a line cut there loads cut.
    std::string big(CONSOLE_HISTORY_READ_BYTES - 3, 'a');
    // The text stops three bytes short of the cap. The next line feed takes the first of them and
    // "ab" the other two, so "cdef" is never read.
    big[100] = '\n';
    big += "\nabcdef\n";
    console_model_write(path, big);
    load_console_history(m, path);
    EXPECT_EQ(m.history.back(), "ab");

    // A missing file is no reason to forget entries: the history stays and the path is kept for
    // later saves.
    ConsoleModel missing;
    missing.history = {"kept"};
    load_console_history(missing, dir / "none.txt");
    EXPECT_EQ(missing.history, std::deque<std::string>{"kept"});
    EXPECT_EQ(missing.history_file, dir / "none.txt");
}

TEST(ConsoleCompletion, WordsFromHelpAndTabExtension) {
    struct WordCase {
        std::string line;
        std::optional<std::string> word;
    };
    // The word counts only if a double space follows it somewhere in the line. One leading space
    // is skipped, but two at the start are themselves the first double space and leave no word
    // before them. Non-ASCII words and one of 121 characters are refused.
    const std::vector<WordCase> words = {
        {"aa [on|off]  edge anti-aliasing", "aa"},
        {" story N  again", "story"},
        {"  story N  again", std::nullopt},  // the first double space leads
        {"no double space", std::nullopt},
        {"   x", std::nullopt},
        {"\xC3\xA9t\xC3\xA9  accent", std::nullopt},
        {std::string(121, 'w') + "  long", std::nullopt},
    };
    for (const WordCase& c : words) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(completion_word(c.line), c.word);
    }

    ConsoleModel m;
    // The set merges the two fps lines, and "plain" is left out because it has no double space.
    set_console_completions(m, "fps_cap [N]  cap\nfps [on|off]  counter\nfps [on|off]  again\nplain\n");
    EXPECT_EQ(m.completions, (std::set<std::string>{"fps", "fps_cap"}));

    struct TabCase {
        std::string input;
        std::uint64_t cursor;
        std::string after;
        std::vector<std::string> found;
    };
    // Tab works only with the cursor at the end of a single first word, so "fp" at 1 and "f x"
    // find nothing. Several matches extend the input to their common start, here "fps". A single
    // match is completed with a space after it.
    const std::vector<TabCase> tabs = {
        {"fp", 2, "fps", {"fps", "fps_cap"}},
        {"fps_", 4, "fps_cap ", {"fps_cap"}},
        {"fp", 1, "fp", {}},
        {"f x", 3, "f x", {}},
        {"", 0, "", {}},
        {"zz", 2, "zz", {}},
    };
    for (const TabCase& c : tabs) {
        SCOPED_TRACE(c.input);
        m.input = c.input;
        m.cursor = c.cursor;
        EXPECT_EQ(console_complete(m), c.found);
        EXPECT_EQ(m.input, c.after);
    }
}

}  // namespace
}  // namespace ostwend::client
