/*
 * Reads one whole file from the disc and hands out its bytes only when their identity equals the
 * expected one, turning each failure on the way into display text.
 */
#include "gen/disc_files.hpp"

#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/lathrim_disc.hpp"

#include <fmt/format.h>

namespace ostwend::gen {

std::string asset_error_text(data::AssetError&& error) { return std::move(error).text(); }

std::expected<std::vector<std::uint8_t>, std::string> read_identified_file(const data::DiscImage& disc,
                                                                          const data::DiscRevision& revision,
                                                                          std::string_view path,
                                                                          const data::FileIdentity& expected) {
    // Serves only as a gate: the verified result is not used further, but its failure stops the
    // read before the path is looked up.
    auto verified = data::read_verified_gcmnf(disc, revision.gcmnf);
    if (!verified) return std::unexpected(asset_error_text(std::move(verified.error())));
    auto file = data::find_indexed_file(disc, path);
    if (!file) return std::unexpected(fmt::format("{}: {}", path, asset_error_text(std::move(file.error()))));
    auto bytes = data::read_indexed_file(disc, *file, 0, file->size);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", path, asset_error_text(std::move(bytes.error()))));
    // Computed from the bytes just read, so the comparison covers exactly what the caller
    // receives.
    const data::FileIdentity found = data::identify_file(*bytes);
    if (found != expected)
        return std::unexpected(fmt::format("{} fingerprint changed: {} bytes, FNV-1a {:#018x}; expected {} bytes, {:#018x}",
                                           path, found.size, found.fnv1a, expected.size, expected.fnv1a));
    // Moves the vector out of the expected, which a plain return would copy.
    return std::move(*bytes);
}

}  // namespace ostwend::gen
