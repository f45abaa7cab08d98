/*
 * Decides whether a disc image is one the release accepts, and checks one program file on an
 * opened volume. Admission parses the accepted rows from the release JSON, gathers candidates from
 * a single file or a folder, and tries them in order: open, compare the length, hash the whole
 * image, compare the digest. The source that was hashed travels on in the admission record, so
 * later reads can use it without opening the path again. Admission failures end as message text
 * for the user, while the release parsers and the program check return AssetError.
 */
#include "data/disc/lathrim_disc.hpp"

#include "data/disc/disc_source.hpp"
#include "data/core/load_profile.hpp"
#include "data/disc/release_data.hpp"
#include "data/core/sha256.hpp"

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/stat.h>


namespace ostwend::data {

namespace {

// One buffer of this size is reused for the whole image, so its memory stays fixed however long
// the file is.
constexpr std::size_t DISC_HASH_PIECE_BYTES = 1u << 20;

std::unexpected<AssetError> release_error(std::string_view file, std::string_view message) {
    return std::unexpected(AssetError::format("Lathrim release: " + std::string(file) + ": " + std::string(message)));
}

// Digests are later compared by plain string equality, so letter case matters and only the
// lower-case spelling is let through.
bool is_digest_text(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One {"expected_size"?: n, "expected_digest": "hex"} object; the key names come from the caller.
std::expected<std::pair<std::optional<std::uint64_t>, std::string>, std::string> size_and_digest(
    simdjson::dom::element value, std::string_view size_key, std::string_view digest_key) {
    simdjson::dom::object object;
    if (value.get(object) != simdjson::SUCCESS) return std::unexpected("expected an object");
    std::optional<std::uint64_t> size;
    std::optional<std::string> digest;
    // Keys may come in either order. A repeated key overwrites the earlier value, and an unknown
    // one refuses the object.
    for (const auto field : object) {
        if (field.key == size_key) {
            std::uint64_t n = 0;
            // The unsigned read fails on negative and fractional numbers as well as on
            // non-numbers.
            if (field.value.get(n) != simdjson::SUCCESS) return std::unexpected(std::string(size_key) + " must be a byte count");
            size = n;
        } else if (field.key == digest_key) {
            std::string_view text;
            if (field.value.get(text) != simdjson::SUCCESS || !is_digest_text(text))
                return std::unexpected(std::string(digest_key) + " must be 64 lower-case hexadecimal characters");
            digest.emplace(text);
        } else {
            return std::unexpected("unknown key " + std::string(field.key));
        }
    }
    // Only the digest is required here. A missing size is passed on empty, and the callers differ:
    // a disc row then accepts every length, while expected_gcmnf reports an error.
    if (!digest) return std::unexpected("missing " + std::string(digest_key));
    return std::pair{size, std::move(*digest)};
}

std::string display_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace

std::expected<std::vector<AcceptedDisc>, AssetError> accepted_discs(const ReleaseData& release) {
    constexpr std::string_view NAME = "discs.json";
    const auto text = release.text(NAME);
    // No file means an empty table, not an error; admit_disc_image then answers NoMatch for a file
    // it can open.
    if (!text) return std::vector<AcceptedDisc>{};
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(simdjson::padded_string(*text)).get(doc) != simdjson::SUCCESS)
        return release_error(NAME, "not a JSON document");
    simdjson::dom::object top;
    simdjson::dom::array rows;
    // The size test refuses extra keys beside accepted_discs.
    if (doc.get(top) != simdjson::SUCCESS || top.size() != 1 || top["accepted_discs"].get(rows) != simdjson::SUCCESS)
        return release_error(NAME, "expected one key accepted_discs holding an array");
    std::vector<AcceptedDisc> out;
    for (const auto row : rows) {
        auto parsed = size_and_digest(row, "expected_size", "expected_digest");
        // One bad row refuses the whole table, so a partly read list is never used.
        if (!parsed) return release_error(NAME, parsed.error());
        out.push_back(AcceptedDisc{parsed->first, std::move(parsed->second)});
    }
    return out;
}

std::expected<std::optional<ExpectedFile>, AssetError> expected_gcmnf(const ReleaseData& release) {
    constexpr std::string_view NAME = "gcmnf.json";
    const auto text = release.text(NAME);
    if (!text) return std::optional<ExpectedFile>{};
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(simdjson::padded_string(*text)).get(doc) != simdjson::SUCCESS)
        return release_error(NAME, "not a JSON document");
    auto parsed = size_and_digest(doc, "size", "sha256");
    if (!parsed) return release_error(NAME, parsed.error());
    // The size is mandatory because read_verified_gcmnf compares it first and then uses it as the
    // read length.
    if (!parsed->first) return release_error(NAME, "missing size");
    return std::optional<ExpectedFile>{ExpectedFile{*parsed->first, std::move(parsed->second)}};
}

std::string accepted_digest_list(std::span<const AcceptedDisc> rows) {
    std::string list;
    for (const AcceptedDisc& row : rows) {
        if (!list.empty()) list += " or ";
        list += row.expected_digest;
    }
    return list;
}

std::expected<std::string, AssetError> hash_whole_file(DiscFile& file) {
    // Hashing must start at byte 0, wherever earlier reads left the file position.
    auto seeked = file.seek(0);
    if (!seeked) return std::unexpected(std::move(seeked.error()));
    file.advise_sequential();
    std::vector<std::uint8_t> buffer(DISC_HASH_PIECE_BYTES);
    Sha256 sha;
    for (;;) {
        auto n = file.read_some(buffer);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) break;
        // A read may fill only part of the buffer, so just the n bytes it returned are hashed; a
        // read of 0 ends the loop.
        sha.update(Bytes{buffer.data(), *n});
    }
    return sha.hex_digest();
}

AdmissionOutcome admit_disc_image(const std::filesystem::path& candidate, std::span<const AcceptedDisc> rows) {
    const auto failed = [](const AssetError& e) { return AdmissionOutcome{AdmissionOutcome::Kind::Failed, std::nullopt, e.text()}; };
    auto file = DiscFile::open(candidate);
    if (!file) return failed(file.error());
    auto source = open_disc_source(std::move(*file));
    if (!source) return failed(source.error());
    const std::uint64_t length = (*source)->length();
    // A row without a size accepts every length.
    const auto accepts_size = [&](const AcceptedDisc& row) { return !row.expected_size || *row.expected_size == length; };
    // The length is tested before hashing because hashing reads the whole image. An empty table
    // also ends here, as no row accepts anything.
    if (std::none_of(rows.begin(), rows.end(), accepts_size)) return AdmissionOutcome{};
    auto digest = (*source)->with_source([](DiscFile& f) { return hash_whole_file(f); });
    if (!digest) return failed(digest.error());
    for (const AcceptedDisc& row : rows) {
        // Size and digest must match in the same row. With rows (100, A) and (200, B), a 100-byte
        // file whose digest is B is not admitted.
        if (accepts_size(row) && row.expected_digest == *digest)
            return AdmissionOutcome{AdmissionOutcome::Kind::Admitted,
                                    AdmittedDisc{candidate, std::move(*digest), std::move(*source)}, {}};
    }
    return AdmissionOutcome{};
}

std::expected<AdmittedDisc, std::string> find_admitted_disc_image(const std::filesystem::path& path,
                                                                  std::span<const AcceptedDisc> rows) {
    const std::string list = accepted_digest_list(rows);
    std::error_code ec;
    // This status follows links, so a path that is itself a link to an image is tried as a file. A
    // missing path falls through to the folder branch, which reports the error.
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_regular_file(status)) {
        AdmissionOutcome outcome = admit_disc_image(path, rows);
        switch (outcome.kind) {
        case AdmissionOutcome::Kind::Admitted: return std::move(*outcome.admitted);
        case AdmissionOutcome::Kind::NoMatch:
            return std::unexpected(display_path(path) + " does not match an accepted Lathrim disc SHA-256 (" + list + ").");
        case AdmissionOutcome::Kind::Failed:
            return std::unexpected("Cannot verify " + display_path(path) + ": " + outcome.failure);
        }
    }

    std::filesystem::directory_iterator it(path, ec);
    if (ec)
        return std::unexpected("Cannot read disc folder " + display_path(path) + ": " + ec.message() +
                               ". Place your Lathrim disc image in the Iso folder; its filename does not matter.");
    const bool any_size = std::any_of(rows.begin(), rows.end(), [](const AcceptedDisc& r) { return !r.expected_size; });
    std::vector<std::filesystem::path> candidates;
    // When increment fails it sets ec and turns the iterator into the end iterator, so the loop
    // can finish with an error pending; ec is therefore tested again after it.
    for (; it != std::filesystem::directory_iterator{}; it.increment(ec)) {
        if (ec) break;
        const auto kind = it->symlink_status(ec);
        if (ec) break;
        // The search stays in this one folder and skips links, unlike the single-path case above.
        if (std::filesystem::is_directory(kind) || std::filesystem::is_symlink(kind)) continue;
        bool accepted = any_size;
        if (!accepted) {
            // The listed size of any kind of entry, as the listing gives it (no link is followed).
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0) {
                ec = std::error_code(errno, std::generic_category());
                break;
            }
            const auto size = static_cast<std::uint64_t>(st.st_size);
            // A row without a size never equals a number here, but any_size has already accepted
            // every entry in that case.
            accepted = std::any_of(rows.begin(), rows.end(), [&](const AcceptedDisc& r) { return r.expected_size == size; });
        }
        if (accepted) candidates.push_back(it->path());
    }
    // A listing that broke off is refused as a whole; the candidates gathered so far are not
    // tried.
    if (ec) return std::unexpected("Cannot read disc folder: " + ec.message());

    // Directory order is unspecified, so sorting makes the choice repeatable when several images
    // would match.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        AdmissionOutcome outcome = admit_disc_image(candidate, rows);
        if (outcome.kind == AdmissionOutcome::Kind::Admitted) return std::move(*outcome.admitted);
        // A candidate that cannot be opened or read ends the search with its error, while a mere
        // mismatch moves on to the next.
        if (outcome.kind == AdmissionOutcome::Kind::Failed)
            return std::unexpected("Cannot verify " + display_path(candidate) + ": " + outcome.failure);
    }
    return std::unexpected("No matching Lathrim disc image was found in " + display_path(path) +
                           ". Keep any filename; the image must match SHA-256 " + list + ".");
}

std::expected<AdmittedDisc, std::string> run_disc_admission(const std::filesystem::path& path) {
    LoadProfile profile("disc-admission", "client");
    auto rows = accepted_discs(embedded_release());
    if (!rows) return std::unexpected(rows.error().text());
    return find_admitted_disc_image(path, *rows);
}

std::expected<void, AssetError> read_verified_gcmnf(const DiscImage& image, const std::optional<ExpectedFile>& expected) {
    constexpr std::string_view PATH = "DATA/GCMNF.PRG";
    auto entry = find_indexed_file(image, PATH);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // The indexed size is checked before anything is read. Without an expectation every size
    // counts as unrecognized.
    if (!expected || entry->size != expected->size)
        return std::unexpected(AssetError::format("Lathrim disc: unrecognized DATA/GCMNF.PRG size"));
    // Both sizes are equal by now, so this asks for the whole file.
    auto bytes = read_indexed_file(image, *entry, 0, expected->size);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const std::string digest = sha256_hex(*bytes);
    if (digest != expected->digest)
        return std::unexpected(AssetError::format("Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 " + digest));
    return {};
}

std::expected<void, AssetError> read_verified_gcmnf(const DiscImage& image) {
    auto expected = expected_gcmnf(embedded_release());
    if (!expected) return std::unexpected(std::move(expected.error()));
    return read_verified_gcmnf(image, *expected);
}

}  // namespace ostwend::data
