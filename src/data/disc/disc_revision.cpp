/*
 * Loads the expected file identities and sound-related values of a release from its JSON document,
 * and compares file bytes with such an identity. The document is first decoded into plain text
 * structures, whose digests are still strings; load_disc_revision then converts them to integers
 * and copies the rest. The separate overlay expectation is added last. An error at one of these
 * steps ends the load, so no partly filled revision reaches the caller.
 */
#include "data/disc/disc_revision.hpp"

#include "data/archive/json_document.hpp"
#include "data/core/fnv1a.hpp"
#include "data/disc/release_data.hpp"

#include <string>

namespace ostwend::data {
namespace {

// The digest stays text at this stage, because its exact form is checked by revision_digest and
// not by the number type.
struct RevisionFileText {
    std::uint64_t size = 0;
    std::string fnv1a64;
};

struct RevisionFilesText {
    RevisionFileText main_executable;
    RevisionFileText offline_executable;
    RevisionFileText offline_overlay;
    RevisionFileText matching_overlay;
    RevisionFileText sound_archive;
};

struct RevisionText {
    RevisionFilesText files;
    std::array<std::uint32_t, 3> common_effects{};
    std::uint32_t default_desktop_track = 0;
    std::array<std::uint32_t, 4> file_selection_cue{};
};

std::unexpected<AssetError> revision_error(std::string_view message) {
    return std::unexpected(
        AssetError::format("Lathrim release: " + std::string(REVISION_RELEASE_FILE) + ": " + std::string(message)));
}

// Sixteen lower-case hexadecimal digits, most significant first.
std::optional<std::uint64_t> revision_digest(std::string_view text) {
    // Sixteen digits fill 64 bits exactly, so the shifts below lose nothing. Leading zeros are
    // required: "00000000000000ff" gives 255, while "ff" is refused.
    if (text.size() != 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        // Upper-case letters, signs and prefixes such as "0x" fall through to the refusal.
        int digit = 0;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        // The shift binds tighter than the or, so each digit enters as the new lowest nibble: 0xa
        // followed by 5 gives 0xa5.
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

}  // namespace

namespace json {

// These specialisations must come before load_disc_revision decodes a RevisionText, since a
// template has to be specialised before its first use.
template <>
struct JsonShape<RevisionFileText> {
    static constexpr std::string_view name = "RevisionFile";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    static constexpr auto fields = json_fields<RevisionFileText>(json_field<&RevisionFileText::size>("size"),
                                                                 json_field<&RevisionFileText::fnv1a64>("fnv1a64"));
};

template <>
struct JsonShape<RevisionFilesText> {
    static constexpr std::string_view name = "RevisionFiles";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    // The keys are the files' names on the disc, while the members are named by role; changing a
    // key changes which documents can be read.
    static constexpr auto fields = json_fields<RevisionFilesText>(
        json_field<&RevisionFilesText::main_executable>("QUIL_00.ELF"),
        json_field<&RevisionFilesText::offline_executable>("QUIL_01.ELF"),
        json_field<&RevisionFilesText::offline_overlay>("DATA/GCMNF.PRG"),
        json_field<&RevisionFilesText::matching_overlay>("DATA/MATCHING.PRG"),
        json_field<&RevisionFilesText::sound_archive>("DATA/SNDDATA.BIN"));
};

template <>
struct JsonShape<RevisionText> {
    static constexpr std::string_view name = "Revision";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::Reject;
    static constexpr auto fields =
        json_fields<RevisionText>(json_field<&RevisionText::files>("files"),
                                  json_field<&RevisionText::common_effects>("common_effects"),
                                  json_field<&RevisionText::default_desktop_track>("default_desktop_track"),
                                  json_field<&RevisionText::file_selection_cue>("file_selection_cue"));
};

}  // namespace json

FileIdentity identify_file(Bytes bytes) { return FileIdentity{bytes.size(), fnv1a_64(bytes)}; }

bool file_matches(Bytes bytes, const FileIdentity& expected) {
    // The length test short-circuits, so a file of the wrong size is turned down without hashing
    // all its bytes.
    return bytes.size() == expected.size && fnv1a_64(bytes) == expected.fnv1a;
}

std::expected<DiscRevision, AssetError> load_disc_revision(const ReleaseData& release) {
    const auto text = release.text(REVISION_RELEASE_FILE);
    if (!text) return revision_error("not in this release");
    auto decoded = json::decode_document<RevisionText>(*text);
    // The decoder's message is wrapped again so that the error also names the release file it came
    // from.
    if (!decoded) return revision_error(decoded.error().message);
    DiscRevision revision;
    // Pairs each decoded entry with its destination, so all five go through the same digest check.
    // A new file needs a row here as well as a member in both structures and a JSON key; without
    // the row its identity would stay at size 0 and digest 0.
    const std::pair<const RevisionFileText*, FileIdentity*> files[] = {
        {&decoded->files.main_executable, &revision.main_executable},
        {&decoded->files.offline_executable, &revision.offline_executable},
        {&decoded->files.offline_overlay, &revision.offline_overlay},
        {&decoded->files.matching_overlay, &revision.matching_overlay},
        {&decoded->files.sound_archive, &revision.sound_archive},
    };
    for (const auto& [from, to] : files) {
        const auto digest = revision_digest(from->fnv1a64);
        if (!digest) return revision_error("fnv1a64 must be 16 lower-case hexadecimal characters");
        *to = FileIdentity{from->size, *digest};
    }
    revision.common_effects = decoded->common_effects;
    revision.default_desktop_track = decoded->default_desktop_track;
    revision.file_selection_cue = decoded->file_selection_cue;
    // An error from this step is passed on as it is, without the prefix that names revision.json.
    auto gcmnf = expected_gcmnf(release);
    if (!gcmnf) return std::unexpected(std::move(gcmnf.error()));
    revision.gcmnf = std::move(*gcmnf);
    return revision;
}

}  // namespace ostwend::data
