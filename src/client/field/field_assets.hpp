#pragma once

// The avatar clips a field needs: the body's field clip slots, 19 for one class and 22 for the others.

#include "client/town/town_avatars.hpp"
#include "protocol/admission/appearance.hpp"

#include <array>
#include <cstddef>
#include <expected>
#include <string>

namespace ostwend::client {

inline constexpr std::size_t FIELD_CLIP_SLOTS = 22;
/// The appearance class whose bodies have no slots past 18.
inline constexpr std::uint8_t SHORT_CLIP_CLASS = 5;

struct FieldAvatarClips {
    AvatarAssetNames names;
    std::array<std::string, FIELD_CLIP_SLOTS> clips;  // slots past the last stay empty
    std::size_t filled = 0;
};

/// The clip suffix of a field clip slot (0..21).
std::string_view field_clip_suffix(std::size_t slot);

/// The avatar's asset names and its filled field clip slots; the names' failure is passed on.
std::expected<FieldAvatarClips, std::string> avatar_clip_set(const protocol::Appearance& appearance);

}  // namespace ostwend::client
