#pragma once

// Numbered effect assets of a scene container: a base name and a number per asset of a range. A walk stops at
// the first name the container lacks, and that name's message is the walk's answer.

#include "client/effects/combat/spell_sprite.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::client {

/// The position of the first object of the container whose name is exactly `name`.
std::optional<std::uint32_t> find_object_name(const data::WbxIndex& container, std::string_view name);

/// The base alone for 0, else base + "c" + n.
std::string spell_clump_asset_name(std::string_view base, std::uint32_t n);
/// base + "c" + n, 0 included.
std::string cast_clump_asset_name(std::string_view base, std::uint32_t n);
/// "CLT_x037" for 0, else "CLT_x037c" + n.
std::string falling_spell_asset_name(std::uint32_t n);

/// Name indices of lo..hi (both ends included; lo above hi gives an empty list), or "missing Lathrim spell
/// asset {name}" for the first name missing.
std::expected<std::vector<std::uint32_t>, std::string> spell_clump_assets(const data::WbxIndex& container,
                                                                          std::string_view base, std::uint32_t lo,
                                                                          std::uint32_t hi);
/// The same with the cast names and "missing Lathrim cast asset {name}".
std::expected<std::vector<std::uint32_t>, std::string> cast_clump_assets(const data::WbxIndex& container,
                                                                         std::string_view base, std::uint32_t lo,
                                                                         std::uint32_t hi);
/// The same with the falling-spell names and "missing Lathrim falling-spell asset {name}".
std::expected<std::vector<std::uint32_t>, std::string> falling_spell_assets(const data::WbxIndex& container,
                                                                            std::uint32_t lo, std::uint32_t hi);

/// One ground spray part "CLT_x037c{n}": the companion value with the name index, or "missing Lathrim {name}".
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> ground_spray_part(const data::WbxIndex& container,
                                                                                      std::uint32_t n,
                                                                                      std::uint32_t companion);

/// The sprites base + n over lo..hi, each loaded with `load_eff_resource` (its message ends the walk).
std::expected<std::vector<SharedEffSprite>, std::string> weather_sprites(const data::WbxIndex& container,
                                                                         std::string_view base, std::uint32_t lo,
                                                                         std::uint32_t hi);
/// weather_sprites of "EFF_sfp8thu".
std::expected<std::vector<SharedEffSprite>, std::string> thunder_sprites(const data::WbxIndex& container,
                                                                         std::uint32_t lo, std::uint32_t hi);
/// "EFF_sfp8rai" + m for i over begin..end (end left out): m = i + 1 for weather kind 2, else i + 7.
std::expected<std::vector<SharedEffSprite>, std::string> rain_sprites(const data::WbxIndex& container,
                                                                      std::uint32_t kind, std::uint32_t begin,
                                                                      std::uint32_t end);

}  // namespace ostwend::client
