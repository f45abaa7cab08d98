/*
 * Checks two bounded readers against real files, links, a FIFO and a device made in or reached
 * from a scratch folder. One reader refuses a file longer than its cap, the other returns the
 * first bytes up to the cap. Both refuse folders and devices, but they report a missing path with
 * different errors, which the tests compare as whole error values.
 */
#include "data/core/small_file.hpp"

#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ostwend::data {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the bytes can be read back by the
// next one.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(SmallFile, ReadsARegularFileUpToItsCap) {
    const auto dir = support::scratch_dir("small-file-ok");
    write_file(dir / "four", "abcd");
    write_file(dir / "empty", "");
    fs::create_symlink(dir / "four", dir / "link");
    // Four bytes under a cap of four: the cap is inclusive.
    EXPECT_EQ(read_small_file(dir / "four", 4).value(), "abcd");
    EXPECT_EQ(read_small_file(dir / "link", 4).value(), "abcd");
    EXPECT_EQ(read_small_file(dir / "empty", 0).value(), "");
}

// Devices and FIFOs would grow memory without end or block start-up; neither may be waited on.
TEST(SmallFile, RefusesWhatIsNotASmallRegularFile) {
    const auto dir = support::scratch_dir("small-file-bad");
    write_file(dir / "five", "abcde");
    // Nothing opens the write end, so a plain blocking open for reading would hang here instead of
    // failing.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero-link");
    const struct {
        const char* name;
        fs::path path;
        const char* text;
    } cases[] = {
        {"device", "/dev/zero", "not a regular file"},
        {"link to a device", dir / "zero-link", "not a regular file"},
        {"FIFO without a writer", dir / "fifo", "not a regular file"},
        {"folder", dir, "Is a directory"},
        {"missing", dir / "missing", "No such file or directory"},
        {"one byte over the cap", dir / "five", "larger than 4 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = read_small_file(c.path, 4);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error(), AssetError::io(c.text));
    }
}

// The head reader cuts instead of refusing, so that its caller sees whether the file went past the cap.
TEST(SmallFile, HeadStopsAtTheCapAndTellsAMissingFileApart) {
    const auto dir = support::scratch_dir("small-file-head");
    write_file(dir / "five", "abcde");
    write_file(dir / "big", std::string(40000, 'x') + "tail");
    EXPECT_EQ(read_small_file_head(dir / "five", 4).value(), "abcd");
    EXPECT_EQ(read_small_file_head(dir / "five", 9).value(), "abcde");
    // The cut falls one byte into "tail", at 40,001 of 40,004 bytes, so a long read must neither
    // stop early nor overrun.
    EXPECT_EQ(read_small_file_head(dir / "big", 40001).value(), std::string(40000, 'x') + "t");
    // The head reader reports absence as not_found with the path, where the full reader gives a
    // plain I/O error.
    EXPECT_EQ(read_small_file_head(dir / "missing", 4).error(), AssetError::not_found((dir / "missing").string()));
    EXPECT_EQ(read_small_file_head(dir, 4).error(), AssetError::io("Is a directory"));
    EXPECT_EQ(read_small_file_head("/dev/zero", 4).error(), AssetError::io("not a regular file"));
}

}  // namespace
}  // namespace ostwend::data
