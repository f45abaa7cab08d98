#pragma once

// The sprite effects of the two special delayed spells (effects 166 and 167): the EFF object each one draws,
// loaded through the caller's effect loader and held to the pattern count the spell plays.

#include <concepts>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "data/core/asset_error.hpp"

namespace ostwend::data {

inline constexpr std::uint32_t SPECIAL_DELAYED_PLAYBACK = 0x003C0100u;
inline constexpr std::string_view SPECIAL_DELAYED_COUNT_ERROR = "unexpected Lathrim special charge pattern count";

/// The EFF object and pattern count of one of the two effects.
struct SpecialDelayedObject {
    std::string_view name;
    std::uint16_t pattern_count = 0;
};

/// Reads the next effect number and moves the cursor past it; a number other than 166 or 167, or an empty
/// cursor, is an internal fault (the callers list only those two).
SpecialDelayedObject take_special_delayed_object(std::span<const std::uint16_t>& cursor);

/// A loaded sprite effect as the effect loader answers it: its pattern count and its last word.
template <class Sprite>
concept SpecialDelayedSprite = requires(const Sprite& sprite) {
    { sprite.pattern_count() } -> std::convertible_to<std::uint16_t>;
    { sprite.last_word() } -> std::convertible_to<std::uint32_t>;
};

template <SpecialDelayedSprite Sprite>
struct SpecialDelayedEffect {
    Sprite effect;
    std::uint32_t playback_word = SPECIAL_DELAYED_PLAYBACK;
    std::uint32_t last_word = 0;  // the effect's own last word, unchanged
};

/// The effect of the next number of the cursor, loaded by name with load (name -> std::expected<Sprite,
/// AssetError>); the loader's errors come back unchanged, a pattern count other than the effect's is the
/// format error SPECIAL_DELAYED_COUNT_ERROR.
template <class Load>
auto decode_special_delayed(std::span<const std::uint16_t>& cursor, Load&& load)
    -> std::expected<SpecialDelayedEffect<typename std::invoke_result_t<Load&, std::string_view>::value_type>,
                     AssetError> {
    const SpecialDelayedObject object = take_special_delayed_object(cursor);
    auto loaded = load(object.name);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (loaded->pattern_count() != object.pattern_count)
        return std::unexpected(AssetError::format(std::string(SPECIAL_DELAYED_COUNT_ERROR)));
    const std::uint32_t last = loaded->last_word();
    return SpecialDelayedEffect<typename std::invoke_result_t<Load&, std::string_view>::value_type>{
        .effect = std::move(*loaded), .playback_word = SPECIAL_DELAYED_PLAYBACK, .last_word = last};
}

}  // namespace ostwend::data
