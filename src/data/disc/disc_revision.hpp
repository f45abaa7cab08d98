#pragma once

// The values that identify the one disc revision the readers of the game's files support, from the release folder:
// the length and FNV-1a digest of each file they read, the guard words the sound tables are checked against, and
// the offline overlay's SHA-256 expectation.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/disc/lathrim_disc.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace ostwend::data {

class ReleaseData;

inline constexpr std::string_view REVISION_RELEASE_FILE = "revision.json";

/// A file's byte length and 64-bit FNV-1a digest.
struct FileIdentity {
    std::uint64_t size = 0;
    std::uint64_t fnv1a = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct DiscRevision {
    FileIdentity main_executable;     // QUIL_00.ELF
    FileIdentity offline_executable;  // QUIL_01.ELF
    FileIdentity offline_overlay;     // DATA/GCMNF.PRG
    FileIdentity matching_overlay;    // DATA/MATCHING.PRG
    FileIdentity sound_archive;       // DATA/SNDDATA.BIN
    std::array<std::uint32_t, 3> common_effects{};      // offset, HD size, body size
    std::uint32_t default_desktop_track = 0;
    std::array<std::uint32_t, 4> file_selection_cue{};  // kind, group, entry, parameter
    std::optional<ExpectedFile> gcmnf;                  // gcmnf.json, for `read_verified_gcmnf`
    friend bool operator==(const DiscRevision&, const DiscRevision&) = default;
};

/// The identity of bytes.
FileIdentity identify_file(Bytes bytes);
/// True when bytes have exactly this length and digest (the length is compared first).
bool file_matches(Bytes bytes, const FileIdentity& expected);

/// The revision of a release ("revision.json" with "gcmnf.json" when present); a "Lathrim release: " Format error
/// when revision.json is absent or malformed.
std::expected<DiscRevision, AssetError> load_disc_revision(const ReleaseData& release);

}  // namespace ostwend::data
