#pragma once

// Reading one of the disc's program files for the UI extractors: behind the offline overlay's disc check, and only
// when its length and FNV-1a digest are the supported revision's.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct DiscImage;
struct FileIdentity;
struct DiscRevision;
}  // namespace ostwend::data

namespace ostwend::gen {

/// The display text of a data reader's error.
std::string asset_error_text(data::AssetError&& error);

/// The whole file at path, read after DATA/GCMNF.PRG passed the disc's identity check; fails with that check's text,
/// "<path>: <error>" when the file cannot be found or read, or "<path> fingerprint changed: {} bytes, FNV-1a {:#018x};
/// expected {} bytes, {:#018x}".
std::expected<std::vector<std::uint8_t>, std::string> read_identified_file(const data::DiscImage& disc,
                                                                          const data::DiscRevision& revision,
                                                                          std::string_view path,
                                                                          const data::FileIdentity& expected);

}  // namespace ostwend::gen
