#pragma once

// The synthetic sound disc opened with a revision that identifies exactly its files, and the root towns' containers,
// for the UI extractors' tests.

#include "support/archive_fixture.hpp"
#include "support/sound_release.hpp"
#include "support/ui_disc.hpp"
#include "support/wbx_builder.hpp"

#include <array>
#include <memory>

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

/// The containers of the root towns, "<town>.cmp", each naming the objects given.
inline std::shared_ptr<const data::Archive> synthetic_town_archive(const std::string& dir_name,
                                                                   const std::array<std::vector<std::string>, 5>& objects) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    for (std::size_t t = 0; t < objects.size(); ++t) {
        WbxBuilder container;
        container.name(SYNTHETIC_TOWN_TABLES[t].container);
        for (const auto& name : objects[t]) container.object(name);
        members.emplace_back(std::string(SYNTHETIC_TOWN_TABLES[t].container) + ".cmp", container.build());
    }
    return archive_of_members(dir_name, members);
}

/// The same with the names the synthetic towns refer to.
inline std::shared_ptr<const data::Archive> synthetic_town_archive(const std::string& dir_name) {
    std::array<std::vector<std::string>, 5> objects;
    for (std::size_t t = 0; t < objects.size(); ++t) objects[t] = synthetic_town(t).container_objects;
    return synthetic_town_archive(dir_name, objects);
}

}  // namespace ostwend::support
