/*
 * Checks how the path of the executable decides the folder for a program's files and the variant
 * that keeps installations apart. The first test feeds paths to data_root_for_executable, the
 * second passes hand-made DataRoot values to the functions that build folder and file names, and
 * the last asks for the root of the running test binary.
 */
#include "client/shell/data_root.hpp"

#include "client/settings/settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace ostwend::client;

TEST(DataRoot, PlacesFilesBesideTheExecutableOrAboveAVariantsDataFolder) {
    // A variant needs both a parent folder called data and a file name of ostwend or ostwend ptr,
    // in any letter case, with at most one .exe. Only then does the root move up past the data
    // folder; otherwise it is the folder holding the executable. The relative data/ostwend has a
    // variant but no folder above data to name, so its root stays data.
    const struct {
        const char* name;
        std::optional<std::string> executable;
        std::string root;
        std::optional<std::string> variant;
    } cases[] = {
        {"any other name", "/games/x/client", "/games/x", std::nullopt},
        {"Windows name in capitals in Data", "/games/x/Data/OSTWEND.EXE", "/games/x", "Public"},
        {"Linux binary in data", "/games/x/data/ostwend", "/games/x", "Public"},
        {"PTR in mixed case", "/games/x/DATA/Ostwend PTR.exe", "/games/x", "PTR"},
        {"PTR without extension", "/games/x/data/ostwend ptr", "/games/x", "PTR"},
        {"other name in data", "/games/x/data/client", "/games/x/data", std::nullopt},
        {"folder only begins with data", "/games/x/database/ostwend", "/games/x/database", std::nullopt},
        {"name only begins with the variant", "/games/x/data/ostwend2.exe", "/games/x/data", std::nullopt},
        {"something before the extension", "/games/x/data/ostwend-old.exe", "/games/x/data", std::nullopt},
        {"two extensions", "/games/x/data/ostwend.exe.exe", "/games/x/data", std::nullopt},
        {"data folder at the top", "/data/ostwend", "/", "Public"},
        {"relative data folder", "data/ostwend", "data", "Public"},
        {"name not UTF-8", "/games/x/data/ostwend\xFF", "/games/x/data", std::nullopt},
        {"path unknown", std::nullopt, ".", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On Linux a path keeps the bytes of its string unchanged, so the 0xFF of the non-UTF-8
        // case reaches the function.
        const std::optional<std::filesystem::path> exe =
            c.executable ? std::optional<std::filesystem::path>(*c.executable) : std::nullopt;
        const DataRoot root = data_root_for_executable(exe);
        EXPECT_EQ(root.path, std::filesystem::path(c.root));
        EXPECT_EQ(root.variant, c.variant);
    }
}

TEST(DataRoot, FoldersAndFileNamesCarryTheVariant) {
    const DataRoot plain{.path = "/r", .variant = std::nullopt};
    const DataRoot ptr{.path = "/r", .variant = "PTR"};
    // Folders take the variant as a subfolder, while character files take it as a prefix with a
    // hyphen.
    EXPECT_EQ(resolve_logs_dir(plain.path, plain), "/r/Logs");
    EXPECT_EQ(resolve_logs_dir(ptr.path, ptr), "/r/Logs/PTR");
    EXPECT_EQ(resolve_settings_dir(plain.path, plain), "/r/Settings");
    EXPECT_EQ(resolve_settings_dir(ptr.path, ptr), "/r/Settings/PTR");
    const std::string hex = "00112233445566778899aabbccddeeff";
    EXPECT_EQ(character_file_name(hex, plain), hex + ".xml");
    EXPECT_EQ(character_file_name(hex, ptr), "PTR-" + hex + ".xml");
    // These sixteen bytes spell the hex string above: two lowercase digits each, in order, so 0xAA
    // becomes aa.
    const std::array<std::uint8_t, 16> id{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                          0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const DataRoot windows{.path = "/g/x", .variant = "Public"};
    EXPECT_EQ(character_file_path("/g/x/Data/Notifications", id, windows), "/g/x/Data/Notifications/Public-" + hex + ".xml");
    EXPECT_EQ(character_file_path("Data/InventoryPreferences", id, plain), "Data/InventoryPreferences/" + hex + ".xml");
}

TEST(DataRoot, TheRunningProgramKeepsItsFilesInItsOwnFolder) {
    const DataRoot root = resolve_data_root();
    // Linux links /proc/self/exe to the running binary. The expectation holds while the test
    // binary's own name and folder select no variant.
    EXPECT_EQ(root.path, std::filesystem::read_symlink("/proc/self/exe").parent_path());
    EXPECT_FALSE(root.variant.has_value());
}

}  // namespace
