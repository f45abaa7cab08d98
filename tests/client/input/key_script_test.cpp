/*
 * Checks a text format that scripts key presses and typed text by frame number, from reading it to
 * playing it into a mode. Parsed entries are turned back into lines so that a whole script
 * compares as a list of strings. For playback a mode records the calls it gets, while the caller
 * keeps a cursor between frames that marks the next entry to type.
 */
#include "client/input/key_script.hpp"

#include "support/recording_mode.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;
using ostwend::support::RecordingMode;

/// An entry as a line of text: "FRAME name" for a key, "FRAME text TEXT" for typed text.
std::string key_script_entry_text(const ScriptedKey& k) {
    // An entry without a key carries typed text, so this test must come before the key is
    // dereferenced in the switch.
    if (!k.key) {
        const auto b = k.text.bytes();
        return fmt::format("{} text {}", k.frame, std::string(b.begin(), b.end()));
    }
    switch (*k.key) {
        case RoutedKey::Enter: return fmt::format("{} enter", k.frame);
        case RoutedKey::Tab: return fmt::format("{} tab", k.frame);
        case RoutedKey::Backspace: return fmt::format("{} backspace", k.frame);
        case RoutedKey::Escape: return fmt::format("{} escape", k.frame);
        default: return fmt::format("{} key {}", k.frame, static_cast<std::uint32_t>(*k.key));
    }
}

TEST(KeyScript, ReadsEntriesInFrameOrderOrRefusesTheFirstBadLine) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> entries;
        std::string error;
    } cases[] = {
        {"keys and text", "3 text user\n3 tab\n3 text pass word \n4 enter\n", {"3 text user", "3 tab",
                                                                                "3 text pass word ", "4 enter"}, ""},
        {"CRLF, blank and comment lines, no final LF", "# login\r\n\r\n+0 backspace\r\n1 escape",
         {"0 backspace", "1 escape"}, ""},
        {"a frame's entries keep their order among later frames", "9 enter\n2 text a\n9 tab\n2 text b\n",
         {"2 text a", "2 text b", "9 enter", "9 tab"}, ""},
        {"a CR inside a line stays", "1 text a\rb\n", {}, "keys.txt: line 1: the text holds a control character"},
        {"a tab in the text", "1 text a\tb\n", {}, "keys.txt: line 1: the text holds a control character"},
        {"no key", "1\n", {}, "keys.txt: line 1: want FRAME KEY or FRAME text TEXT"},
        {"empty text", "1 text \n", {}, "keys.txt: line 1: want FRAME KEY or FRAME text TEXT"},
        {"unknown key, upper case", "1 enter\n2 Enter\n", {}, "keys.txt: line 2: want FRAME KEY or FRAME text TEXT"},
        {"two spaces", "1  enter\n", {}, "keys.txt: line 1: want FRAME KEY or FRAME text TEXT"},
        {"bad frame", "\n\nx enter\n", {}, "keys.txt: line 3: bad frame"},
        {"frame past 32 bits", "4294967296 enter\n", {}, "keys.txt: line 1: bad frame"},
        {"negative frame", "-1 tab\n", {}, "keys.txt: line 1: bad frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto script = parse_key_script(c.text, "keys.txt");
        if (!c.error.empty()) {
            ASSERT_FALSE(script);
            EXPECT_EQ(script.error(), c.error);
            continue;
        }
        ASSERT_TRUE(script) << script.error();
        std::vector<std::string> seen;
        for (const ScriptedKey& k : *script) seen.push_back(key_script_entry_text(k));
        EXPECT_EQ(seen, c.entries);
    }
}

TEST(KeyScript, AFileThatCannotBeReadNamesItsPath) {
    const auto dir = ostwend::support::scratch_dir("key-script");
    const auto missing = load_key_script(dir / "none.txt");
    ASSERT_FALSE(missing);
    // A search backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with the path; the reason after it is left open.
    EXPECT_EQ(missing.error().rfind((dir / "none.txt").string() + ": ", 0), 0u) << missing.error();
    // The unnamed stream is destroyed at the end of this statement, which puts the text in the
    // file before it is loaded.
    std::ofstream(dir / "keys.txt") << "5 text secret\n";
    const auto read = load_key_script(dir / "keys.txt");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(key_script_entry_text(read->front()), "5 text secret");
}

TEST(KeyScript, EachFrameTypesItsEntriesAsTheWindowsKeysWould) {
    auto script = parse_key_script("1 text ab\n1 tab\n1 text c\n3 backspace\n3 enter\n5 escape\n", "k");
    ASSERT_TRUE(script);
    const struct {
        const char* name;
        bool typing;
        bool accept_cancel;
        std::vector<std::string> calls;
    } cases[] = {
        {"the mode takes text", true, false, {"insert ab", "tab", "insert c", "erase", "submit", "cancel"}},
        // Without a text field, Enter asks to open one and text goes nowhere.
        {"the mode takes no text", false, true, {"begin", "cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMode mode;
        mode.typing = c.typing;
        mode.accept_cancel = c.accept_cancel;
        std::size_t cursor = 0;
        std::vector<std::size_t> cursors;
        // Frames 0, 2, 4 and 6 have no entries, so the cursor must stay where it was: it rises by
        // 3 at frame 1, by 2 at frame 3 and by 1 at frame 5.
        for (std::uint32_t frame = 0; frame < 7; ++frame) {
            type_scripted_keys(mode, *script, cursor, frame);
            cursors.push_back(cursor);
        }
        EXPECT_EQ(mode.calls, c.calls);
        // The cursors are the same in both cases: an entry the mode has no use for is still
        // passed, so it cannot turn up in a later frame.
        EXPECT_EQ(cursors, (std::vector<std::size_t>{0, 3, 3, 5, 5, 6, 6}));
    }
    // A cursor behind the frame passes over the entries of frames already gone.
    RecordingMode late;
    late.typing = true;
    std::size_t cursor = 0;
    // Starting at entry 0 in frame 3, the three entries of frame 1 are skipped, backspace and
    // enter are typed, and escape waits for frame 5.
    type_scripted_keys(late, *script, cursor, 3);
    EXPECT_EQ(late.calls, (std::vector<std::string>{"erase", "submit"}));
}

}  // namespace
