#pragma once

// What a player's look and holdings become before an avatar can be built: the body model, its 26 motion clips
// and the weapon model, either the class's starter weapon or the equipped one from the catalogue.

#include "protocol/admission/appearance.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::client {

inline constexpr std::size_t TOWN_MOTION_STATES = 26;

struct AvatarAssetNames {
    std::string model;
    std::array<std::string, TOWN_MOTION_STATES> clips;  // one per motion state
    std::string weapon;
    std::uint8_t character_class = 0;
    friend bool operator==(const AvatarAssetNames&, const AvatarAssetNames&) = default;
};

/// The clips of a body model "<stem>_..." whose stem ends in "b": "ANM_" + the stem without that letter + the
/// state's suffix; "invalid Lathrim body resource {}" otherwise.
std::expected<std::array<std::string, TOWN_MOTION_STATES>, std::string> body_clip_names(std::string_view model);

/// The body, clips and starter weapon of an appearance.
std::expected<AvatarAssetNames, std::string> avatar_asset_names(const protocol::Appearance& appearance);

/// The first equipment entry at position 4.
std::expected<protocol::ItemRef, std::string> loadout_weapon(const protocol::Holdings& holdings);

/// The weapon's render resource in the catalogue.
std::expected<std::string, std::string> equipped_weapon_resource(const data::Catalog& catalog, std::uint16_t entry,
                                                                 std::uint8_t category);
/// The same in the program's one catalogue, built on first use; its build failure is the error.
std::expected<std::string, std::string> equipped_weapon_resource(std::uint16_t entry, std::uint8_t category);

/// The program's one catalogue, from the release it was built with; its build failure is the error.
std::expected<const data::Catalog*, std::string> program_catalog();

}  // namespace ostwend::client
