/*
 * Gets reference zlib streams and checksums by running command-line programs through the shell.
 * Each function writes the given bytes to a scratch file, lets the tool read it, takes the answer
 * from a redirected file or from captured output, and removes what it wrote. A tool that exits
 * with an error fails the test through a non-fatal expectation, so the function still runs on.
 */
#include "support/zlib_tools.hpp"

#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace ostwend::support {

namespace {

std::filesystem::path zlib_tools_file() {
    static const std::filesystem::path dir = scratch_dir("zlib-tools");
    static std::atomic<unsigned> next{0};
    // The counter is atomic and only goes up, so two calls get different files: input0.bin, then
    // input1.bin.
    return dir / fmt::format("input{}.bin", next++);
}

}  // namespace

std::vector<std::uint8_t> pigz_zlib_stream(const std::vector<std::uint8_t>& bytes) {
    const auto input = zlib_tools_file();
    write_file(input.string(), bytes);
    const auto output = input.string() + ".zz";
    const int status = run_command(fmt::format("pigz -z -9 -c '{}' > '{}'", input.string(), output));
    EXPECT_EQ(status, 0);
    auto stream = read_file(output);
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    return stream;
}

std::uint32_t crc32_tool(const std::vector<std::uint8_t>& bytes) {
    const auto input = zlib_tools_file();
    write_file(input.string(), bytes);
    const auto result = run_capture(fmt::format("crc32 '{}'", input.string()));
    std::filesystem::remove(input);
    EXPECT_EQ(result.status, 0);
    // Eight hex digits hold the 32 bits; cutting there drops whatever the tool prints after them.
    return static_cast<std::uint32_t>(std::stoul(result.output.substr(0, 8), nullptr, 16));
}

}  // namespace ostwend::support

namespace ostwend::support {

std::vector<std::uint8_t> python_zlib_stream(const std::vector<std::uint8_t>& bytes) {
    const auto input = zlib_tools_file();
    write_file(input.string(), bytes);
    const auto output = input.string() + ".zlib";
    // The script sits in single quotes for the shell, hence the double quotes inside it; the path
    // arrives as sys.argv[1].
    const int status = run_command(fmt::format(
        "python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1], \"rb\").read(), 9))' "
        "'{}' > '{}'",
        input.string(), output));
    EXPECT_EQ(status, 0);
    auto stream = read_file(output);
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    return stream;
}

}  // namespace ostwend::support
