#pragma once

// Admission of the user's disc image by its SHA-256 fingerprint, and the offline overlay's identity check.

#include "data/core/asset_error.hpp"
#include "data/disc/iso.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {

class DiscFile;
class ReleaseData;

/// One accepted disc: its SHA-256 text and, when the row fixes one, its byte size.
struct AcceptedDisc {
    std::optional<std::uint64_t> expected_size;
    std::string expected_digest;
    friend bool operator==(const AcceptedDisc&, const AcceptedDisc&) = default;
};

/// The expected byte size and SHA-256 text of one file of the disc.
struct ExpectedFile {
    std::uint64_t size = 0;
    std::string digest;
    friend bool operator==(const ExpectedFile&, const ExpectedFile&) = default;
};

/// The result of trying one candidate file.
struct AdmissionOutcome {
    enum class Kind : std::uint8_t { Admitted, NoMatch, Failed };
    Kind kind = Kind::NoMatch;
    std::optional<AdmittedDisc> admitted;  // set for Admitted
    std::string failure;                   // the error's display text for Failed
};

/// The accepted discs of a release ("discs.json"); none when the release has no such file.
/// A malformed file gives a "Lathrim release: " Format error.
std::expected<std::vector<AcceptedDisc>, AssetError> accepted_discs(const ReleaseData& release);
/// The expected size and digest of DATA/GCMNF.PRG ("gcmnf.json"); nothing when the release has no such file.
std::expected<std::optional<ExpectedFile>, AssetError> expected_gcmnf(const ReleaseData& release);

/// The digest list of the messages: every row's digest in table order, joined with " or ".
std::string accepted_digest_list(std::span<const AcceptedDisc> rows);

/// Finds and admits the disc at path (an image file or a folder) against this build's release,
/// inside a "disc-admission" load profile; the message text to show when no disc is admitted.
std::expected<AdmittedDisc, std::string> run_disc_admission(const std::filesystem::path& path);
/// Finds the one image at path whose fingerprint a row accepts; the message text otherwise.
std::expected<AdmittedDisc, std::string> find_admitted_disc_image(const std::filesystem::path& path,
                                                                  std::span<const AcceptedDisc> rows);
/// Opens and hashes one candidate against the rows.
AdmissionOutcome admit_disc_image(const std::filesystem::path& candidate, std::span<const AcceptedDisc> rows);

/// Hashes a whole open file from its start with SHA-256 in 1 MiB pieces; Io errors of the reads.
std::expected<std::string, AssetError> hash_whole_file(DiscFile& file);

/// Success when DATA/GCMNF.PRG has this build's expected size and digest; "Lathrim disc: " Format errors
/// "unrecognized DATA/GCMNF.PRG size" and "unrecognized DATA/GCMNF.PRG SHA-256 <digest>", lookup errors.
std::expected<void, AssetError> read_verified_gcmnf(const DiscImage& image);
/// The same check against a given expectation (none: no size is recognised).
std::expected<void, AssetError> read_verified_gcmnf(const DiscImage& image, const std::optional<ExpectedFile>& expected);

}  // namespace ostwend::data
