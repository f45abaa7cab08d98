#pragma once

// The synthetic sound disc opened with a revision that identifies exactly its files, for the UI extractors' tests.

#include "support/sound_release.hpp"

#include <string>

namespace ostwend::support {

struct IdentifiedDisc {
    data::DiscImage disc;
    data::DiscRevision revision;
};

/// The files on a disc image in a scratch folder of that name, with the revision of these very files.
inline IdentifiedDisc open_identified_disc(const SoundDiscFiles& files, const std::string& name) {
    return IdentifiedDisc{open_sound_disc(files, name), sound_revision(files)};
}

}  // namespace ostwend::support
