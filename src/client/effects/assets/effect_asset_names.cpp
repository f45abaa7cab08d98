/*
 * Turns a base name and a range of numbers into assets of a container. One group of functions
 * finds object indices by exact name and the other loads sprites; both go through their numbers in
 * rising order and hand back either the whole list, in that order, or the first error. The public
 * functions mostly choose the base name, how the number is joined to it, and the message. The rain
 * range leaves its end out, while the other ranges include it.
 */
#include "client/effects/assets/effect_asset_names.hpp"

#include <fmt/format.h>

namespace ostwend::client {
namespace {

constexpr std::string_view ASSET_NAMES_FALLING_BASE = "CLT_x037";
constexpr std::string_view ASSET_NAMES_THUNDER_BASE = "EFF_sfp8thu";
constexpr std::string_view ASSET_NAMES_RAIN_BASE = "EFF_sfp8rai";
constexpr std::uint32_t ASSET_NAMES_RAIN_KIND = 2;

// The number follows the base directly, with no "c" between: EFF_sfp8thu and 3 ask for
// EFF_sfp8thu3. A loader error passes through unchanged.
std::expected<SharedEffSprite, std::string> asset_names_sprite(const data::WbxIndex& container, std::string_view base,
                                                               std::uint32_t n) {
    auto sprite = load_eff_resource(container, fmt::format("{}{}", base, n));
    if (!sprite) return std::unexpected(std::move(sprite.error()));
    return std::make_shared<const EffSprite>(std::move(*sprite));
}

// Walks lo..hi in order, naming each number and looking it up; the first missing name ends the walk with
// its message and drops what was found.
template <typename NameFn>
std::expected<std::vector<std::uint32_t>, std::string> asset_names_walk(const data::WbxIndex& container,
                                                                        std::uint32_t lo, std::uint32_t hi,
                                                                        std::string_view message, NameFn&& name_of) {
    // Entry k of the result belongs to number lo + k, since a gap ends the walk instead of being
    // skipped.
    std::vector<std::uint32_t> found;
    // Needed because the loop below stops only when n equals hi; with lo above hi it would run on
    // past the top of the range.
    if (lo > hi) return found;
    for (std::uint32_t n = lo;; ++n) {
        const std::string name = name_of(n);
        const auto index = find_object_name(container, name);
        if (!index) return std::unexpected(fmt::format("{}{}", message, name));
        found.push_back(*index);
        if (n == hi) break;  // an inclusive end, safe at the top of the range
    }
    return found;
}

}  // namespace

// Searches from the front on each call, so of two objects with the same name the lower index wins.
std::optional<std::uint32_t> find_object_name(const data::WbxIndex& container, std::string_view name) {
    for (std::size_t i = 0; i < container.objects.size(); ++i)
        if (container.objects[i].name == name) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

// Number 0 means the base object itself, so CLT_x037 gives CLT_x037, CLT_x037c1 and CLT_x037c2 for
// 0 to 2.
std::string spell_clump_asset_name(std::string_view base, std::uint32_t n) {
    return n == 0 ? std::string{base} : fmt::format("{}c{}", base, n);
}

// Differs from the spell form only at 0, which here gives the base plus c0.
std::string cast_clump_asset_name(std::string_view base, std::uint32_t n) { return fmt::format("{}c{}", base, n); }

std::string falling_spell_asset_name(std::uint32_t n) { return spell_clump_asset_name(ASSET_NAMES_FALLING_BASE, n); }

std::expected<std::vector<std::uint32_t>, std::string> spell_clump_assets(const data::WbxIndex& container,
                                                                          std::string_view base, std::uint32_t lo,
                                                                          std::uint32_t hi) {
    return asset_names_walk(container, lo, hi, "missing Lathrim spell asset ",
                            [base](std::uint32_t n) { return spell_clump_asset_name(base, n); });
}

std::expected<std::vector<std::uint32_t>, std::string> cast_clump_assets(const data::WbxIndex& container,
                                                                         std::string_view base, std::uint32_t lo,
                                                                         std::uint32_t hi) {
    return asset_names_walk(container, lo, hi, "missing Lathrim cast asset ",
                            [base](std::uint32_t n) { return cast_clump_asset_name(base, n); });
}

std::expected<std::vector<std::uint32_t>, std::string> falling_spell_assets(const data::WbxIndex& container,
                                                                            std::uint32_t lo, std::uint32_t hi) {
    return asset_names_walk(container, lo, hi, "missing Lathrim falling-spell asset ", falling_spell_asset_name);
}

// Uses the cast form of the name, so 0 looks for CLT_x037c0, where falling_spell_asset_name would
// give CLT_x037. The companion is not checked and only travels along as the first of the pair.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> ground_spray_part(const data::WbxIndex& container,
                                                                                      std::uint32_t n,
                                                                                      std::uint32_t companion) {
    const std::string name = cast_clump_asset_name(ASSET_NAMES_FALLING_BASE, n);
    const auto index = find_object_name(container, name);
    if (!index) return std::unexpected(fmt::format("missing Lathrim {}", name));
    return std::pair{companion, *index};
}

// Loads the sprites one after another; a failure drops those already loaded.
std::expected<std::vector<SharedEffSprite>, std::string> weather_sprites(const data::WbxIndex& container,
                                                                         std::string_view base, std::uint32_t lo,
                                                                         std::uint32_t hi) {
    std::vector<SharedEffSprite> sprites;
    if (lo > hi) return sprites;
    for (std::uint32_t n = lo;; ++n) {
        auto sprite = asset_names_sprite(container, base, n);
        if (!sprite) return std::unexpected(std::move(sprite.error()));
        sprites.push_back(std::move(*sprite));
        // Stopping here, before the increment, lets hi be the largest 32-bit value without the
        // number wrapping round.
        if (n == hi) break;
    }
    return sprites;
}

std::expected<std::vector<SharedEffSprite>, std::string> thunder_sprites(const data::WbxIndex& container,
                                                                         std::uint32_t lo, std::uint32_t hi) {
    return weather_sprites(container, ASSET_NAMES_THUNDER_BASE, lo, hi);
}

// The shift turns the range into asset numbers: with begin 0 and end 6, kind 2 loads numbers 1 to
// 6 and another kind loads 7 to 12. A begin at or above end gives an empty list.
std::expected<std::vector<SharedEffSprite>, std::string> rain_sprites(const data::WbxIndex& container,
                                                                      std::uint32_t kind, std::uint32_t begin,
                                                                      std::uint32_t end) {
    const std::uint32_t shift = kind == ASSET_NAMES_RAIN_KIND ? 1 : 7;
    std::vector<SharedEffSprite> sprites;
    for (std::uint32_t i = begin; i < end; ++i) {
        auto sprite = asset_names_sprite(container, ASSET_NAMES_RAIN_BASE, i + shift);
        if (!sprite) return std::unexpected(std::move(sprite.error()));
        sprites.push_back(std::move(*sprite));
    }
    return sprites;
}

}  // namespace ostwend::client
