#pragma once

// The synthetic release of tests/support/release read from the source tree, for programs (the benchmarks) whose
// build embeds another release.

#include "support/archive_fixture.hpp"
#include "support/iso_builder.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ostwend::support {

/// The release's files; none when the folder is not there (run from the source root, or set OSTWEND_SOURCE_DIR).
inline std::optional<TestRelease> source_synthetic_release() {
    const char* root = std::getenv("OSTWEND_SOURCE_DIR");
    const std::filesystem::path dir = std::filesystem::path(root ? root : ".") / "tests/support/release";
    std::error_code missing;
    if (!std::filesystem::is_directory(dir, missing)) return std::nullopt;
    TestRelease release;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const auto bytes = read_file(entry.path().string());
        release.add(entry.path().lexically_relative(dir).generic_string(), std::string(bytes.begin(), bytes.end()));
    }
    return release;
}

}  // namespace ostwend::support
