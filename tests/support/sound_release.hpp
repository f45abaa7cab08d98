#pragma once

// The release values of the synthetic sound disc: revision.json and gcmnf.json made from the files it holds.

#include "data/core/sha256.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "support/archive_fixture.hpp"
#include "support/sound_disc.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>

namespace ostwend::support {

/// The revision.json text that identifies files and expects guards.
inline std::string sound_revision_json(const SoundDiscFiles& files, const SoundDiscGuards& guards) {
    const auto entry = [](const char* path, const std::vector<std::uint8_t>& bytes) {
        const data::FileIdentity id = data::identify_file(bytes);
        return fmt::format("    \"{}\": {{\"size\": {}, \"fnv1a64\": \"{:016x}\"}}", path, id.size, id.fnv1a);
    };
    return fmt::format(
        "{{\n  \"files\": {{\n{},\n{},\n{},\n{},\n{}\n  }},\n  \"common_effects\": [{}],\n"
        "  \"default_desktop_track\": {},\n  \"file_selection_cue\": [{}]\n}}\n",
        entry("QUIL_00.ELF", files.main_executable), entry("QUIL_01.ELF", files.offline_executable),
        entry("DATA/GCMNF.PRG", files.offline_overlay), entry("DATA/MATCHING.PRG", files.matching_overlay),
        entry("DATA/SNDDATA.BIN", files.sound_archive), fmt::join(guards.common_effects, ", "),
        guards.default_desktop_track, fmt::join(guards.file_selection_cue, ", "));
}

/// A release whose revision accepts exactly these files with the given guard values (the files' own by default).
inline TestRelease sound_release(const SoundDiscFiles& files, const SoundDiscGuards& guards) {
    TestRelease release;
    release.add("revision.json", sound_revision_json(files, guards));
    release.add("gcmnf.json", fmt::format("{{\"size\": {}, \"sha256\": \"{}\"}}", files.offline_overlay.size(),
                                          data::sha256_hex(files.offline_overlay)));
    return release;
}
inline TestRelease sound_release(const SoundDiscFiles& files) { return sound_release(files, files.guards); }

/// The revision of sound_release, loaded as the readers take it.
inline data::DiscRevision sound_revision(const SoundDiscFiles& files, const SoundDiscGuards& guards) {
    auto revision = data::load_disc_revision(sound_release(files, guards).data());
    EXPECT_TRUE(revision.has_value()) << revision.error().text();
    return revision.value_or(data::DiscRevision{});
}
inline data::DiscRevision sound_revision(const SoundDiscFiles& files) { return sound_revision(files, files.guards); }

/// The files on a disc image written to a scratch folder of that name, opened.
inline data::DiscImage open_sound_disc(const SoundDiscFiles& files, const std::string& name) {
    const auto path = scratch_dir(name) / "sound.iso";
    write_sound_disc_iso(path.string(), files);
    auto image = data::open_disc_image_at(path);
    EXPECT_TRUE(image.has_value()) << image.error().text();
    return std::move(image).value_or(data::DiscImage{});
}

}  // namespace ostwend::support
