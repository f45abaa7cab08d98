/*
 * Builds the map of flash sprites and turns one flash record of the frame into a sprite push.
 * Loading stores a sprite for both sets under seven element keys; drawing reduces the record's
 * element word to one of those same keys, so the lookup succeeds when the tag is 0 or 1. The map
 * has to be loaded before a visible record is drawn.
 */
#include "client/effects/actors/cast_flash_draw.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "client/effects/spells/spell_draw_pass.hpp"
#include "data/core/invariant.hpp"

#include <array>
#include <bit>
#include <optional>
#include <string_view>

namespace ostwend::client {

namespace {

struct FlashSet {
    std::string_view sprite;
    std::string_view fallback;  // the palette of an element word that is not a single bit
    std::array<std::optional<std::string_view>, 6> palettes;  // elements 0x04 .. 0x80
};

constexpr std::array<FlashSet, 2> FLASH_SETS{{
    {"EFF_x003", "CLT_x003c6",
     {"CLT_x003c5", "CLT_x003c1", "CLT_x003c2", std::nullopt, "CLT_x003c3", "CLT_x003c4"}},
    {"EFF_x047", "CLT_x031c5",
     {"CLT_x031c6", std::nullopt, "CLT_x031c1", "CLT_x031c3", "CLT_x031c2", "CLT_x031c4"}},
}};

constexpr std::array<std::uint8_t, 7> FLASH_ELEMENTS{0x00, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// The palette index is the bit number less 2: 0x04 is bit 2 and gives index 0, 0x80 is bit 7 and
// gives index 5. Bits 0 and 1 would wrap below the array, so pass only values from FLASH_ELEMENTS.
// An empty entry is returned as it is, not replaced by the fallback.
std::optional<std::string_view> flash_palette(const FlashSet& set, std::uint8_t element) {
    if (!std::has_single_bit(element)) return set.fallback;
    return set.palettes[static_cast<std::size_t>(std::countr_zero(element)) - 2];
}

}  // namespace

std::expected<CastFlashState, std::string> load_cast_flash_assets(const data::WbxIndex& container) {
    CastFlashState state;
    for (std::size_t s = 0; s < FLASH_SETS.size(); ++s)
        for (const std::uint8_t element : FLASH_ELEMENTS) {
            auto sprite = load_eff_resource(container, FLASH_SETS[s].sprite, flash_palette(FLASH_SETS[s], element));
            if (!sprite) return std::unexpected(std::move(sprite.error()));
            state.sprites.insert_or_assign({static_cast<std::uint8_t>(s), element},
                                           std::make_shared<const EffSprite>(std::move(*sprite)));
        }
    return state;
}

std::uint8_t cast_flash_element_key(std::uint32_t element_word) {
    // 0x06 gives 0x04; 0x0C keeps two bits and gives 0; 0x100 is a single bit but above 0x80 and
    // gives 0.
    const std::uint32_t bits = element_word & ~3u;
    return std::has_single_bit(bits) && bits <= 0x80u ? static_cast<std::uint8_t>(bits) : 0;
}

void draw_cast_flash(const CastFlashState& state, std::span<const CastFlashDraw> records, std::uint64_t index,
                     SpellDrawSink& sink, const data::NativeVec3& eye) {
    if (index >= records.size()) data::invariant_failure("cast flash index past the frame's flash records");
    const CastFlashDraw& record = records[index];
    if (!record.in_view) return;
    const NativeFloat fade = spell_piece_fade(eye, record.point);
    // Leaving before the lookup means that a fully faded record needs no sprite under its key.
    if (data::native_exponent(fade) == 0) return;
    const auto sprite = state.sprites.find({record.tag, cast_flash_element_key(record.value)});
    if (sprite == state.sprites.end()) data::invariant_failure("no entry found for key");
    sink.push_spell_sprite(*sprite->second, {.position = record.point,
                                             .frame = 0,
                                             .alpha = data::native_mul(record.alpha, fade),
                                             .scale = {record.scale, record.scale},
                                             .roll = data::NATIVE_ZERO});
}

}  // namespace ostwend::client
