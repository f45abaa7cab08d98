/*
 * Works out from the executable's path where the client's files go; apart from reading the
 * /proc/self/exe link, this is path arithmetic that does not touch the disk. The resulting
 * DataRoot is handed to the log folder and character file helpers, which put its variant, if any,
 * into the folder or file name, so that two variants sharing one root keep their files apart.
 */
#include "client/shell/data_root.hpp"

#include "client/settings/utf8.hpp"
#include "data/core/hex_text.hpp"
#include "data/core/utf8.hpp"

#include <system_error>

namespace ostwend::client {

namespace {

// The variant an executable name stands for. The Linux binary has no ".exe", so a trailing one is
// dropped before the comparison.
std::optional<std::string> variant_of(std::string_view name) {
    if (!data::is_valid_utf8(name)) return std::nullopt;
    if (ends_with_ignoring_ascii_case(name, ".exe")) name.remove_suffix(4);
    if (equals_ignoring_ascii_case(name, "ostwend ptr")) return "PTR";
    if (equals_ignoring_ascii_case(name, "ostwend")) return "Public";
    return std::nullopt;
}

}  // namespace

DataRoot data_root_for_executable(const std::optional<std::filesystem::path>& executable) {
    const std::filesystem::path exe = executable.value_or("./ostwend-client");
    std::filesystem::path folder = exe.parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    if (folder.empty()) folder = ".";
    const std::filesystem::path last = folder.filename();
    const std::string last_text = last.string();
    const bool in_data_folder = !last.empty() && last_text != "." && last_text != ".." && last_text.size() == 4 &&
                                data::is_valid_utf8(last_text) && equals_ignoring_ascii_case(last_text, "data");
    // Folder and file name must both match: /games/data/Ostwend.exe gives /games with "Public",
    // while /games/bin/ostwend gives /games/bin with no variant.
    if (in_data_folder) {
        if (auto variant = variant_of(exe.filename().string())) {
            std::filesystem::path root = folder.parent_path();
            if (root.empty()) root = folder;
            return DataRoot{.path = root, .variant = std::move(variant)};
        }
    }
    return DataRoot{.path = folder, .variant = std::nullopt};
}

DataRoot resolve_data_root() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The error_code overload reports failure without throwing; an unreadable link then ends up as
    // the root "." with no variant.
    if (ec || exe.empty()) return data_root_for_executable(std::nullopt);
    return data_root_for_executable(exe);
}

std::filesystem::path resolve_logs_dir(const std::filesystem::path& base, const DataRoot& root) {
    std::filesystem::path dir = base / "Logs";
    if (root.variant) dir /= *root.variant;
    return dir;
}

std::string character_file_name(std::string_view hex, const DataRoot& root) {
    if (root.variant) return *root.variant + "-" + std::string(hex) + ".xml";
    return std::string(hex) + ".xml";
}

std::filesystem::path character_file_path(const std::filesystem::path& folder,
                                          const std::array<std::uint8_t, 16>& identity, const DataRoot& root) {
    return folder / character_file_name(data::to_hex_string(identity), root);
}

}  // namespace ostwend::client
