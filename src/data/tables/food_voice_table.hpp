#pragma once

// Where each food voice clip lies in VOICE/FOOD.BIN, from the table in the offline overlay.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>

namespace ostwend::data {

struct DiscImage;
struct DiscRevision;

inline constexpr std::size_t FOOD_VOICE_COUNT = 16;

struct FoodVoiceEntry {
    std::int32_t offset = -1;  // into VOICE/FOOD.BIN; -1: no clip
    std::uint32_t size = 0;
    friend bool operator==(const FoodVoiceEntry&, const FoodVoiceEntry&) = default;
};

using FoodVoiceTable = std::array<FoodVoiceEntry, FOOD_VOICE_COUNT>;

/// The 16 entries from DATA/GCMNF.PRG once its length and FNV-1a digest are the revision's: Format error "food voice
/// table requires authenticated Lathrim GCMNF"; disc, overlay and read errors pass through.
std::expected<FoodVoiceTable, AssetError> load_food_voice_table(const DiscImage& disc, const DiscRevision& revision);

}  // namespace ostwend::data
