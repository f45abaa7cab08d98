/*
 * Checks a log of pad input from recording to playback. Samples and console lines go into a
 * bounded history before a file is open; opening writes that history after a banner, and later
 * entries are added to the file live through a buffer. Reading goes the other way: one line is
 * parsed into a frame, a console line, nothing or an error, a whole log becomes a list of entries,
 * and a log can also be loaded as a queue of pad states and filtered console lines.
 */
#include "client/input/pad_log.hpp"

#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostwend::client {
namespace {

// Reads through a stream of its own, so it sees only what the log has already written out and not
// what is still buffered there; binary mode keeps line ends as they are.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opening for output empties an existing file, so the cases of a table can reuse one path. The
// stream closes on return, so the text is in the file before the next call reads it.
void put(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// These values appear in live lines alone. Kept lines drop them, so tests that look at the kept
// history can pass the same set for every frame.
const PadLogFrameValues LIVE{.step = 7,
                             .input_text = "pad0",
                             .left_value = -1.0f,
                             .left_byte = 3,
                             .right_value = 0.0f,
                             .right_byte = 0,
                             .direct = 0x12345,
                             .status = "title"};

TEST(PadLog, OpeningWritesTheHistorySincePowerOnThenLiveLines) {
    const auto path = support::scratch_dir("pad-log-open") / "deep" / "run.log";
    std::filesystem::remove_all(path.parent_path());
    PadLog log;
    ASSERT_TRUE(record_pad_log_frame(log, {65519, {128, 127, 255, 0}}, LIVE));
    // Frame 0 was recorded above, so this makes 600 frames, with a console line just before frame
    // 300. Two banner lines come first: frame n stands at line n + 2 up to 299 and at n + 3 from
    // 300 on, which puts the console line at 302 and frame 599 at 602.
    for (int i = 1; i < 600; ++i) {
        if (i == 300) {
            ASSERT_TRUE(record_pad_log_console_line(log, "aspect_mode 16:9"));
        }
        ASSERT_TRUE(record_pad_log_frame(log, {static_cast<std::uint32_t>(i == 1 ? 18 : 65536)}, LIVE));
    }
    // The result counts frames and leaves out the console line. The banner ends in a line feed of
    // its own, which produces the empty second line.
    EXPECT_EQ(open_pad_log(log, path, "Ostwend v0.1.423a (build 53273dd)\n"), 600u);
    ASSERT_TRUE(log.is_open());
    ASSERT_TRUE(record_pad_log_frame(log, {5, {1, 2, 3, 4}}, LIVE));
    ASSERT_TRUE(record_pad_log_console_line(log, ""));
    EXPECT_EQ(close_pad_log(log), path);
    EXPECT_EQ(close_pad_log(log), std::nullopt);

    const std::string text = slurp(path);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 605u);  // banner, empty controller line, 600 frames, a console line, two live lines
    EXPECT_EQ(lines[0], "Ostwend v0.1.423a (build 53273dd)");
    EXPECT_EQ(lines[1], "");
    // 65519 is 0xffef. The button word is padded to four hex digits but not cut, so 65536 takes
    // five, 10000.
    EXPECT_EQ(lines[2], "0 kept | bytes 128 127 255 0 buttons ffef |");
    EXPECT_EQ(lines[3], "1 kept | bytes 128 128 128 128 buttons 0012 |");
    EXPECT_EQ(lines[4], "2 kept | bytes 128 128 128 128 buttons 10000 |");
    EXPECT_EQ(lines[302], "console aspect_mode 16:9");
    EXPECT_EQ(lines[602], "599 kept | bytes 128 128 128 128 buttons 10000 |");
    EXPECT_EQ(lines[603], "7 pad0 | bytes 1 2 3 4 buttons 0005 | l -1.000 3 r 0.000 0 direct 12345 | title");
    EXPECT_EQ(lines[604], "console ");
    EXPECT_EQ(parse_pad_log(lines[2]), (PadLogLine{PadSample{65519, {128, 127, 255, 0}}}));
    EXPECT_EQ(parse_pad_log(lines[603]), (PadLogLine{PadSample{5, {1, 2, 3, 4}}}));
}

// Each kept frame's line reads as the format "{} kept | bytes {} {} {} {} buttons {:04x} |" gives it, over
// bytes and button words at every change of width and frame numbers past a change of digits.
TEST(PadLog, KeptLinesSpellEveryByteAndButtonWordAsTheFormatDoes) {
    const std::uint8_t bytes[] = {0, 1, 9, 10, 99, 100, 128, 255};
    const std::uint32_t words[] = {0,      1,       0xF,        0x10,       0xFFF,      0x1000,    0xFFFF,
                                   0x10000, 0xABCDE, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678};
    PadLog log;
    std::vector<PadSample> samples;
    // With 130 rounds the first two bytes run through all 64 pairs, and the 13 words, sharing no
    // factor with 8, meet each first byte within 104 rounds. The steps 3 and 5 are odd, so the
    // last two bytes also take all eight values. Frame numbers go up to 129, past two changes of
    // digits.
    for (std::size_t i = 0; i < 130; ++i) {
        const PadSample sample{words[i % std::size(words)],
                               {bytes[i % 8], bytes[(i / 8) % 8], bytes[(i * 3 + 1) % 8], bytes[(i * 5 + 7) % 8]}};
        samples.push_back(sample);
        ASSERT_TRUE(record_pad_log_frame(log, sample, LIVE));
    }
    const auto path = support::scratch_dir("pad-log-kept") / "run.log";
    ASSERT_EQ(open_pad_log(log, path, "h"), samples.size());
    close_pad_log(log);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(std::getline(in, line));
        const PadSample& s = samples[i];
        EXPECT_EQ(line, fmt::format("{} kept | bytes {} {} {} {} buttons {:04x} |", i, s.bytes[0], s.bytes[1],
                                    s.bytes[2], s.bytes[3], s.buttons));
    }
    EXPECT_FALSE(std::getline(in, line));
}

TEST(PadLog, LiveFramesReachTheFileEverySixtyEntriesConsoleLinesAtOnce) {
    const auto path = support::scratch_dir("pad-log-flush") / "run.log";
    std::filesystem::remove(path);
    PadLog log;
    // The open gives a count of frames, here 0, but is tested for success and not for its value,
    // so an empty history passes.
    ASSERT_TRUE(open_pad_log(log, path, "h"));
    const auto lines = [&] {
        const std::string text = slurp(path);
        return std::count(text.begin(), text.end(), '\n');
    };
    for (int i = 0; i < 59; ++i) ASSERT_TRUE(record_pad_log_frame(log, {}, LIVE));
    EXPECT_EQ(lines(), 1);
    ASSERT_TRUE(record_pad_log_console_line(log, "x"));  // the 60th entry, flushed with everything before
    // One banner line and 60 entries. The next 59 frames stay in the buffer again, and the 60th
    // brings the file to 61 + 60 = 121.
    EXPECT_EQ(lines(), 61);
    for (int i = 0; i < 59; ++i) ASSERT_TRUE(record_pad_log_frame(log, {}, LIVE));
    EXPECT_EQ(lines(), 61);
    ASSERT_TRUE(record_pad_log_frame(log, {}, LIVE));
    EXPECT_EQ(lines(), 121);
}

// A run killed at any moment leaves what the file held after its last write: each write ends at a line end, also
// when the lines outgrow what is left of the buffer between two flushes (long status texts here), and console lines
// come between them.
TEST(PadLog, EveryWriteLeavesTheFileAtALineEnd) {
    const auto path = support::scratch_dir("pad-log-whole-lines") / "run.log";
    PadLog log;
    ASSERT_TRUE(open_pad_log(log, path, "h"));
    std::size_t lines = 1;
    for (int i = 0; i < 400; ++i) {
        // Multiplication and remainder go left to right, so the length is 40 plus the remainder of
        // i * 37 by 300: 40 at i = 0, 77 at i = 1 and at most 339. Uneven lengths keep the buffer
        // from filling at the same place in a line.
        const std::string status(static_cast<std::size_t>(40 + i * 37 % 300), static_cast<char>('a' + i % 26));
        PadLogFrameValues values = LIVE;
        values.step = static_cast<std::uint64_t>(i);
        values.status = status;
        ASSERT_TRUE(record_pad_log_frame(log, {}, values));
        // Console lines come at 0, 97, 194, 291 and 388, and are flushed at once. The one at 388
        // alone leaves 1 + 389 + 5 = 395 lines in the file, so the bound of 300 at the end holds
        // even with frames still buffered.
        if (i % 97 == 0) ASSERT_TRUE(record_pad_log_console_line(log, "line " + std::to_string(i)));
        const std::string text = slurp(path);
        ASSERT_TRUE(text.ends_with('\n')) << "after entry " << i << ": " << text.substr(text.size() - 40);
        const auto now = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        ASSERT_GE(now, lines) << i;
        lines = now;
    }
    EXPECT_GT(lines, 300u) << "the file took its lines along the way";
}

// The beginning of the file goes through a temporary beside it: where the temporary cannot be made the open fails
// and the earlier pad log stays as it was; once opened, no temporary is left.
TEST(PadLog, AnOpenGoesThroughATemporaryAndLeavesTheEarlierLogWholeWhenItCannot) {
    const auto dir = support::scratch_dir("pad-log-replace");
    const std::string old_log = "Ostwend v0.0.1 (build 0)\n0 kept | bytes 1 2 3 4 buttons 0000 |\n";
    // The earlier content starts like a pad log, so the refusal below comes from the temporary and
    // not from the check that protects other files.
    put(dir / "old.log", old_log);
    // A folder with something in it takes the temporary's name, so it can neither be opened as a
    // file nor removed as an empty folder.
    std::filesystem::create_directories(dir / "old.log.tmp" / "blocker");
    PadLog log;
    ASSERT_TRUE(record_pad_log_frame(log, {}, LIVE));
    const auto opened = open_pad_log(log, dir / "old.log", "h");
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), (dir / "old.log").string() + ": Is a directory");
    EXPECT_EQ(slurp(dir / "old.log"), old_log);
    EXPECT_FALSE(log.is_open());

    std::filesystem::remove_all(dir / "old.log.tmp");
    ASSERT_TRUE(open_pad_log(log, dir / "old.log", "h"));
    // The frame recorded before the failed open is still in the history and is written now. An
    // empty sample means sticks at 128 and no buttons.
    EXPECT_EQ(slurp(dir / "old.log"), "h\n0 kept | bytes 128 128 128 128 buttons 0000 |\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "old.log.tmp"));
    ASSERT_TRUE(record_pad_log_console_line(log, "after"));
    EXPECT_EQ(slurp(dir / "old.log"), "h\n0 kept | bytes 128 128 128 128 buttons 0000 |\nconsole after\n");
}

TEST(PadLog, OpenFailuresLeaveTheRecordAsItWas) {
    const auto dir = support::scratch_dir("pad-log-fail");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    put(dir / "plain.txt", "notes I keep\n");
    put(dir / "old.log", "Ostwend v0.0.1 (build 0)\n0 kept | bytes 1 2 3 4 buttons 0000 |\n");
    put(dir / "empty.log", "");
    std::filesystem::create_directories(dir / "folder.log");

    PadLog log;
    ASSERT_TRUE(record_pad_log_frame(log, {}, LIVE));
    ASSERT_EQ(open_pad_log(log, dir / "first.log", "h"), 1u);
    const struct {
        const char* name;
        std::filesystem::path path;
        std::string error;
    } cases[] = {
        {"a file where a folder must be", dir / "plain.txt" / "x.log",
         (dir / "plain.txt" / "x.log").string() + ": Not a directory"},
        {"a file that is no pad log", dir / "plain.txt",
         (dir / "plain.txt").string() + ": not a pad log, so it is not replaced"},
        {"a folder", dir / "folder.log", (dir / "folder.log").string() + ": not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = open_pad_log(log, c.path, "h");
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(), c.error);
        EXPECT_EQ(log.path(), dir / "first.log");
    }
    EXPECT_EQ(slurp(dir / "plain.txt"), "notes I keep\n");

    // An earlier pad log or an empty file is replaced, and the earlier open log closed.
    ASSERT_TRUE(open_pad_log(log, dir / "old.log", "h"));
    // The frame already went to first.log; it appears here again because an open writes the
    // history without using it up.
    EXPECT_EQ(slurp(dir / "old.log"), "h\n0 kept | bytes 128 128 128 128 buttons 0000 |\n");
    ASSERT_TRUE(open_pad_log(log, dir / "empty.log", "h"));
    EXPECT_EQ(log.path(), dir / "empty.log");
}

TEST(PadLog, AHugeFileIsJudgedByItsHeadAlone) {
    // Sparse files: only their first bytes are ever on disk, so the test costs no space. A reader of the whole
    // first line would take gigabytes of memory here.
    const auto dir = support::scratch_dir("pad-log-huge");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // This is 3 GiB. The braces make the shift happen in the wide type, since 3 shifted by 30 does
    // not fit a 32-bit int.
    const std::uintmax_t huge = std::uintmax_t{3} << 30;
    put(dir / "notes.bin", "x");
    // Zero bytes without a line feed follow the x, so the first line is the whole file; in old.log
    // below, the line feed ends it after the banner.
    std::filesystem::resize_file(dir / "notes.bin", huge);
    put(dir / "old.log", "Ostwend v0.0.1 (build 0)\n");
    std::filesystem::resize_file(dir / "old.log", huge);

    PadLog log;
    const auto refused = open_pad_log(log, dir / "notes.bin", "h");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (dir / "notes.bin").string() + ": not a pad log, so it is not replaced");
    EXPECT_EQ(std::filesystem::file_size(dir / "notes.bin"), huge);
    ASSERT_TRUE(open_pad_log(log, dir / "old.log", "h"));
    close_pad_log(log);
    EXPECT_EQ(slurp(dir / "old.log"), "h\n");
}

TEST(PadLog, TheHistoryDropsItsOldestEntriesPastTheCap) {
    PadLog log;
    ASSERT_TRUE(record_pad_log_console_line(log, "first"));
    // Console lines share the cap with frames. One line and PAD_HISTORY_CAP + 1 frames are two
    // entries too many, so the console line and the frame with button word 0 drop out.
    for (std::size_t i = 0; i < PAD_HISTORY_CAP + 1; ++i)
        ASSERT_TRUE(record_pad_log_frame(log, {static_cast<std::uint32_t>(i)}, LIVE));
    EXPECT_EQ(log.size(), PAD_HISTORY_CAP);
    EXPECT_EQ(log.dropped(), 2u);

    const auto path = support::scratch_dir("pad-log-cap") / "run.log";
    std::filesystem::remove(path);
    ASSERT_EQ(open_pad_log(log, path, "h"), PAD_HISTORY_CAP);
    close_pad_log(log);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line, "2 earlier entries were dropped from the pad history");
    std::getline(in, line);
    // Numbering starts at the oldest frame still held, so the frame recorded with button word 1 is
    // number 0 after the drop.
    EXPECT_EQ(line, "0 kept | bytes 128 128 128 128 buttons 0001 |");
}

TEST(PadLogLine, ParsesConsoleLinesFramesAndNothingElse) {
    // Apart from console lines, the mark "| bytes " decides: a line without it is passed over, and
    // a line with it must parse or is unreadable. Numbers may have leading blanks and one plus
    // sign but no minus, and hex digits take no 0x. 256 is past a byte and 100000000 needs 33
    // bits. The word console counts only with the space after it.
    const struct {
        const char* line;
        PadLogLine result;
    } cases[] = {
        {"console pad_log stop", PadLogConsoleLine{"pad_log stop"}},
        {"console ", PadLogConsoleLine{""}},
        {"consoles", PadLogNoFrame{}},
        {"Ostwend v0.1.423a (build 53273dd)", PadLogNoFrame{}},
        {"", PadLogNoFrame{}},
        {"0 kept | bytes 128 127 255 0 buttons ffef |", PadSample{0xffef, {128, 127, 255, 0}}},
        {"| bytes +1 2 3 4 buttons +FF and more", PadSample{0xff, {1, 2, 3, 4}}},
        {"x | bytes \t1  2 3 4 buttons ffffffff", PadSample{0xffffffff, {1, 2, 3, 4}}},
        {"| bytes 1 2 3 4 buttons", PadLogUnreadable{}},
        {"| bytes 1 2 3 4 button ff", PadLogUnreadable{}},
        {"| bytes 256 2 3 4 buttons ff", PadLogUnreadable{}},
        {"| bytes -1 2 3 4 buttons ff", PadLogUnreadable{}},
        {"| bytes x 2 3 4 buttons ff", PadLogUnreadable{}},
        {"| bytes ++1 2 3 4 buttons ff", PadLogUnreadable{}},
        {"| bytes 1 2 3 4 buttons 0x1f", PadLogUnreadable{}},
        {"| bytes 1 2 3 4 buttons 100000000", PadLogUnreadable{}},
        {"| bytes 1 2 3 4 buttons fg", PadLogUnreadable{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse_pad_log(c.line), c.result);
    }
}

// A log is read whole or not at all: header lines vanish, and one bad line gives an error with
// that line's text in place of the entries. The byte ff cannot occur in UTF-8, and it fails the
// read even in a line that would be skipped.
TEST(PadReplay, ReadsTheFramesAndConsoleLinesOfALog) {
    const auto dir = support::scratch_dir("pad-replay");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const struct {
        const char* name;
        std::string text;
        std::expected<std::vector<PadLogEntry>, std::string> result;
    } cases[] = {
        {"header lines skipped, CR LF ends",
         "Ostwend v0.1.423a (build 53273dd)\r\n\r\n0 kept | bytes 1 2 3 4 buttons 0040 |\r\nconsole hud off\r\n"
         "5  | bytes 9 9 9 9 buttons 0001 | l 0.000 0 r 0.000 0 direct 0001 | title",
         std::vector<PadLogEntry>{PadSample{0x40, {1, 2, 3, 4}}, PadLogConsoleLine{"hud off"},
                                  PadSample{1, {9, 9, 9, 9}}}},
        {"empty", "", std::vector<PadLogEntry>{}},
        {"an unreadable line", "h\n| bytes 1 2 3 buttons 0\n",
         std::unexpected((dir / "case.log").string() + ": a pad line I cannot read: | bytes 1 2 3 buttons 0")},
        {"not UTF-8", "h\n\xff\n",
         std::unexpected((dir / "case.log").string() + ": stream did not contain valid UTF-8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(dir / "case.log", c.text);
        EXPECT_EQ(read_pad_replay(dir / "case.log"), c.result);
    }
    EXPECT_EQ(read_pad_replay(dir / "absent.log"),
              (std::expected<std::vector<PadLogEntry>, std::string>(
                  std::unexpected((dir / "absent.log").string() + ": No such file or directory"))));
}

TEST(PadReplay, LineEndsBlankLinesAndTheFirstUnreadableLine) {
    const std::string deflicker = "console deflicker on";
    const std::string neutral = "| bytes 128 128 128 128 buttons 0000";
    const std::vector<PadLogEntry> two{PadLogConsoleLine{"deflicker on"}, PadSample{0, {128, 128, 128, 128}}};
    const auto unreadable = [](std::string line) -> std::expected<std::vector<PadLogEntry>, std::string> {
        return std::unexpected("run.log: a pad line I cannot read: " + line);
    };
    const struct {
        const char* name;
        std::string text;
        std::expected<std::vector<PadLogEntry>, std::string> result;
    } cases[] = {
        {"blank lines only", "\n\r\n\n", std::vector<PadLogEntry>{}},
        {"no final line feed", deflicker + "\n" + neutral, two},
        {"CR LF throughout", deflicker + "\r\n" + neutral + "\r\n", two},
        {"a final line feed makes no empty third line", deflicker + "\n" + neutral + "\n", two},
        {"one CR is cut before the LF, a second stays", "console a\r\r\n",
         std::vector<PadLogEntry>{PadLogConsoleLine{"a\r"}}},
        {"a CR inside a line stays", "console a\rb\n", std::vector<PadLogEntry>{PadLogConsoleLine{"a\rb"}}},
        {"headers, the bare word and lines without the mark are passed over",
         "Ostwend v0.1\nconsole\nbytes 1 2 3 4 buttons 0\n" + neutral,
         std::vector<PadLogEntry>{PadSample{0, {128, 128, 128, 128}}}},
        {"three stick bytes end the reading; nothing read before is kept",
         neutral + "\r\n| bytes 128 128 128 buttons 0000\r\n" + deflicker,
         unreadable("| bytes 128 128 128 buttons 0000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_pad_replay(c.text, "run.log"), c.result);
    }
}

TEST(PadReplay, LinesCutByTheReadersPiecesReadWhole) {
    // The file is read in pieces of 16 KiB: a line may run across several, and a line end may be cut between
    // its carriage return and its line feed.
    const auto dir = support::scratch_dir("pad-replay-pieces");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string crlf_cut = "| bytes 1 2 3 4 buttons 0\r";  // its carriage return ends the first piece
    // A header of 101 bytes, then 16257 blanks and the 26 bytes of crlf_cut make exactly 16384, so
    // the carriage return is the last byte of the first piece and the line feed the first of the
    // second. The blanks belong to the frame's line, in front of its mark.
    const std::string first = std::string(100, 'h') + "\n" + std::string(16384 - 101 - crlf_cut.size(), ' ');
    const std::string long_console = "console " + std::string(40000, 'c');
    // The byte c3 opens a two-byte character that is never finished, and this error wins over an
    // unreadable line far before it. The rest of the text thus has to be checked before an
    // unreadable line is reported.
    const struct {
        const char* name;
        std::string text;
        std::expected<std::vector<PadLogEntry>, std::string> result;
    } cases[] = {
        {"a line end cut between CR and LF",
         first + crlf_cut + "\n" + long_console + "\n| bytes 5 6 7 8 buttons ff",
         std::vector<PadLogEntry>{PadSample{0, {1, 2, 3, 4}}, PadLogConsoleLine{std::string(40000, 'c')},
                                  PadSample{0xff, {5, 6, 7, 8}}}},
        {"a carriage return at the very end stays in the line", long_console + "\r",
         std::vector<PadLogEntry>{PadLogConsoleLine{std::string(40000, 'c') + "\r"}}},
        {"not UTF-8 after an unreadable line, pieces later", "| bytes 1 buttons 0\n" + long_console + "\xc3",
         std::unexpected((dir / "case.log").string() + ": stream did not contain valid UTF-8")},
        {"an unreadable line after a long one", long_console + "\n| bytes 1 buttons 0\n" + long_console,
         std::unexpected((dir / "case.log").string() + ": a pad line I cannot read: | bytes 1 buttons 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(dir / "case.log", c.text);
        EXPECT_EQ(read_pad_replay(dir / "case.log"), c.result);
        // The same text read from memory must give the same result; passing the path as the name
        // makes the error texts match too.
        EXPECT_EQ(parse_pad_replay(c.text, (dir / "case.log").string()), c.result);
    }
}

TEST(PadReplay, TheQueueGivesBackWhatWasPutInOrder) {
    const input::PadState pressed{.buttons = 0x10, .pressure_flag = 1, .pressures = {9}};
    ReplayQueue queue{ReplayConsole{"one"}, ReplayPad{}, ReplayLive{}, ReplayPad{pressed}, ReplayConsole{""},
                      ReplayPad{input::PadState{.buttons = 3, .left_x = 0, .right_y = 255}}};
    // Three entries are pad states; the console lines and the live entry do not count as frames.
    EXPECT_EQ(count_replay_frames(queue), 3u);
    const ReplayEntry expected[] = {ReplayConsole{"one"}, ReplayPad{}, ReplayLive{}, ReplayPad{pressed},
                                    ReplayConsole{""}, ReplayPad{input::PadState{.buttons = 3, .left_x = 0, .right_y = 255}}};
    for (const ReplayEntry& entry : expected) {
        ASSERT_FALSE(queue.empty());
        EXPECT_EQ(queue.front(), entry);
        queue.pop_front();
    }
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(count_replay_frames(queue), 0u);
}

TEST(PadReplay, TheQueueHoldsPadStatesAndFilteredConsoleLines) {
    const auto path = support::scratch_dir("pad-replay-queue") / "run.log";
    const std::string long_line(130, 'a');
    // The literal is split after a9 because the hex escape would otherwise take the c as another
    // digit. The tab and the two bytes of the accented letter are filtered out, leaving abc, and
    // the 130 letters are cut to 120.
    put(path, "h\n0 kept | bytes 1 2 3 4 buttons 0040 |\nconsole a\tb\xc3\xa9" "c\nconsole " + long_line +
                  "\n1 kept | bytes 128 128 128 128 buttons 0000 |\n");
    const auto queue = load_pad_log(path);
    ASSERT_TRUE(queue.has_value()) << queue.error();
    // The four bytes fill left x, left y, right x and right y in that order; 128 on all four with
    // no buttons equals the default state. The header line h leaves no entry.
    const ReplayQueue expected{
        ReplayPad{input::PadState{.buttons = 0x40, .left_x = 1, .left_y = 2, .right_x = 3, .right_y = 4}},
        ReplayConsole{"abc"}, ReplayConsole{std::string(120, 'a')}, ReplayPad{input::PadState{}}};
    EXPECT_EQ(*queue, expected);
    EXPECT_EQ(count_replay_frames(*queue), 2u);
}

}  // namespace
}  // namespace ostwend::client
