#pragma once

// Archives holding the characters of town tests: for each body its container with the named motion clips (each
// name once) and the weapon containers, so that the real avatar builder loads them.

#include <memory>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {
class Archive;
}

namespace ostwend::support {

struct AvatarMembers {
    std::string model;               // the body's member
    std::vector<std::string> clips;  // one per motion state; repeats are stored once
    std::string weapon;              // the weapon's member
};

/// The body and weapon members of the avatars, each member once.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> avatar_members(const std::vector<AvatarMembers>& avatars);

std::shared_ptr<const data::Archive> avatar_archive(const std::string& dir_name,
                                                    const std::vector<AvatarMembers>& avatars);

}  // namespace ostwend::support
