#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::client {

/// The folder under which the client keeps every file it writes, and the installation's variant.
struct DataRoot {
    std::filesystem::path path = ".";
    std::optional<std::string> variant;  // "Public" or "PTR"

    bool operator==(const DataRoot&) const = default;
};

/// The data root of an executable at `executable` (none: its path is unknown). An executable named
/// "ostwend" or "ostwend ptr" (letter case and a trailing ".exe" aside) inside a folder named "data"
/// keeps its files one level up, marked "Public" or "PTR"; any other keeps them in its own folder.
DataRoot data_root_for_executable(const std::optional<std::filesystem::path>& executable);

/// The data root of the running executable. It cannot fail.
DataRoot resolve_data_root();

/// `base`/Logs, with the variant of `root` as one more level.
std::filesystem::path resolve_logs_dir(const std::filesystem::path& base, const DataRoot& root);

/// The per-character file name of an identity's 32 hexadecimal digits: "{hex}.xml", or
/// "{variant}-{hex}.xml" for a variant installation.
std::string character_file_name(std::string_view hex, const DataRoot& root);

/// `folder` joined with the file name of a 16-byte character identity (its lower-case hexadecimal digits).
std::filesystem::path character_file_path(const std::filesystem::path& folder,
                                          const std::array<std::uint8_t, 16>& identity, const DataRoot& root);

}  // namespace ostwend::client
