/*
 * Turns a list of avatars into named body and weapon containers and opens them as an archive. One
 * set of names covers bodies and weapons, so the first use of a name decides what is stored under
 * it. The names carry no suffix here; scanned_archive adds ".wbx" before packing.
 */
#include "support/avatar_archive.hpp"

#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"

#include <algorithm>
#include <set>

namespace ostwend::support {

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> avatar_members(const std::vector<AvatarMembers>& avatars) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    std::set<std::string> stored;
    for (const AvatarMembers& a : avatars) {
        // A later avatar with the same model adds no clips, so the first one must list all that
        // are needed.
        if (stored.insert(a.model).second) {
            BodyScene body{.name = a.model, .model_name = "CMP_trall", .material_name = "MAT_clut"};
            for (const std::string& clip : a.clips)
                if (std::find(body.motion_clip_names.begin(), body.motion_clip_names.end(), clip) ==
                    body.motion_clip_names.end())
                    body.motion_clip_names.push_back(clip);
            body.motion_clips = static_cast<std::uint32_t>(body.motion_clip_names.size());
            // One bit per clip: three clips give (1 << 3) - 1 = 7. The shift needs fewer than 32
            // clips.
            body.motion_loop_mask = (1u << body.motion_clips) - 1;
            members.emplace_back(a.model, body_scene(body).build());
        }
        if (stored.insert(a.weapon).second) members.emplace_back(a.weapon, weapon_scene().build());
    }
    return members;
}

std::shared_ptr<const data::Archive> avatar_archive(const std::string& dir_name,
                                                    const std::vector<AvatarMembers>& avatars) {
    return scanned_archive(dir_name, avatar_members(avatars));
}

}  // namespace ostwend::support
