#pragma once

// The release folder embedded at build time: every value that belongs to one disc release (accepted
// disc fingerprints, overlay digests, archive indexes, catalogue, trust anchor), asked for by file name.

#include "data/core/byte_read.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace ostwend::data {

/// One embedded file: its path relative to the release folder and its bytes (a zero byte follows them).
struct ReleaseFile {
    std::string_view name;
    Bytes bytes;
};

/// A set of release files; the embedded one comes from `embedded_release`, tests may build their own.
class ReleaseData {
public:
    ReleaseData() = default;
    explicit ReleaseData(std::span<const ReleaseFile> files) : files_(files) {}

    /// The bytes of the named file, or nothing when the release has no such file.
    std::optional<Bytes> file(std::string_view name) const;
    /// The named file as text, or nothing when the release has no such file.
    std::optional<std::string_view> text(std::string_view name) const;
    /// True when the release holds no file at all (a build made without a release folder).
    bool empty() const { return files_.empty(); }
    std::span<const ReleaseFile> files() const { return files_; }

private:
    std::span<const ReleaseFile> files_;
};

/// The release folder this build was made with (`OSTWEND_RELEASE_DIR`); empty when none was given.
ReleaseData embedded_release();

/// The start-up log line of a build that carries no release data.
inline constexpr std::string_view NO_RELEASE_LOG_LINE =
    "this build carries no release data: no disc image can be admitted (build with OSTWEND_RELEASE_DIR "
    "set to a release folder)";

/// The start-up log line for a build without release data, or nothing when the build has some.
inline std::optional<std::string_view> no_release_notice(const ReleaseData& release) {
    if (!release.empty()) return std::nullopt;
    return NO_RELEASE_LOG_LINE;
}

/// The generated table of embedded files, sorted by name.
std::span<const ReleaseFile> embedded_release_files();

}  // namespace ostwend::data
