#pragma once

// The creation screens' disc data: the synthetic disc's DATA.BIN containers (the "xdttopen0" scene with the
// creation animations, the sheets, "xwin_f00") with the bodies, weapons and portraits of the appearances a test
// visits, and a release that names the scene's digest. Header-only; its users link the client library.

#include "data/core/sha256.hpp"
#include "data/tables/lathrim_creation.hpp"
#include "protocol/admission/appearance.hpp"
#include "support/archive_fixture.hpp"
#include "support/avatar_archive.hpp"
#include "support/screen_scenes.hpp"
#include "support/selector_scene.hpp"

#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

/// The body, idle clip, weapon and portrait of each appearance code, as the creation preview loads them.
inline SelectorMembers creation_avatar_members(const std::vector<data::AppearanceCode>& codes) {
    std::vector<AvatarMembers> avatars;
    std::vector<std::pair<std::string, std::string>> portraits;
    for (const data::AppearanceCode& code : codes) {
        const protocol::Appearance a{.character_class = code[0], .colour = code[1], .variant = code[2], .model = code[3]};
        const std::string model = *protocol::appearance_model_name(a);
        avatars.push_back({.model = model,
                           .clips = {*data::creation_idle_clip_name(model)},
                           .weapon = std::string(*data::starter_weapon_name(code[0], code[3]))});
        portraits.push_back(*protocol::appearance_texture_name(a, 'f'));
    }
    SelectorMembers members = avatar_members(avatars);
    for (auto& [name, bytes] : creation_portrait_members(portraits))
        if (name != "xwin_f00") members.emplace_back(name, std::move(bytes));
    return members;
}

/// The release files the creation screens read: the digest of `scene` and six class descriptions.
inline TestRelease creation_release(const std::vector<std::uint8_t>& scene = top_page_member()) {
    TestRelease release;
    release.add("creation/xdttopen0.sha256", data::sha256_hex(scene) + "\n");
    release.add("class_descriptions.json",
                R"(["Zero: quick.", "One: steady.", "Two: strong.", "Three: hard.", "Four: long.", "Five: magic."])");
    return release;
}

}  // namespace ostwend::support
