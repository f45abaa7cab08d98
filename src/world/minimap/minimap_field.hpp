#pragma once

// The field map's layers: the terrain picture of the wrapping field (local or whole), its landmark, the
// fountain lake, live actors, the player's blinking arrow, the frame and the title; the other players'
// markers on the same grid; and the drawing of the layers with the field's run-time terrain texture.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "world/minimap/minimap_layers.hpp"
#include "world/minimap/minimap_types.hpp"

namespace ostwend::desktop {
struct FontBundle;
struct Layers;
}  // namespace ostwend::desktop

namespace ostwend::world {

struct FieldMinimap;

/// A live actor's cell; with `flag` 1 its icon fades by one a drawn copy.
struct FieldMinimapActor {
    std::int32_t cell_x = 0;
    std::int32_t cell_y = 0;
    std::int32_t fade = 0;
    std::uint32_t flag = 0;
    friend bool operator==(const FieldMinimapActor&, const FieldMinimapActor&) = default;
};

struct FieldMinimapStep {
    std::span<FieldMinimapActor> actors;
    std::array<NativeFloat, 4> player{};  // ground x, y
    std::array<NativeFloat, 4> second{};  // word 2: heading
    std::uint32_t mode = 0;               // 0 local, 1 whole field, 2 none
    NativeFloat fade;
    NativeFloat spare;
    std::uint8_t lake = 0;                // not 0: the fountain lake is drawn
};

/// The field map's layers, the title label first; none in mode 2. A lake index past the icon list is a broken
/// invariant.
std::vector<MinimapLayer> plan_field_minimap(FieldMinimap& field, const FieldMinimapStep& step);

/// The other players' markers on the map of the mode (nine copies each on the whole field).
std::vector<MinimapRequest> plan_field_markers(std::uint32_t mode, NativeFloat fade,
                                               const std::array<NativeFloat, 4>& player,
                                               std::span<const MinimapMarker> markers);

/// The binding of a layer id: a copy of its entry, entry 0 on the run-time texture `source`; none past the
/// list. The entries are borrowed for the callable's life.
MinimapBindingFn minimap_entry_at(std::span<const MinimapLayerBinding> entries, std::uint32_t source);

/// The label placement of every anchor: key 50 with a copy of the scissor.
MinimapLabelFn minimap_fixed_entry(const desktop::Scissor& scissor);

/// Registers the terrain picture as a run-time texture and draws the layers (through the cache when given):
/// layer id 0 on that texture, labels on key 50 clipped to the first binding. Nothing without layers.
void emit_field_minimap_layers(const FieldMinimap& field, std::span<const MinimapLayer> layers,
                               const desktop::FontBundle* font, desktop::Layers& out,
                               MinimapCellCache* cache = nullptr);

/// `count` records of three u16 each at base + 8i + 36 of the data; "{item} read at 0x{offset} runs past the
/// WBX data" for one that does not fit.
std::expected<std::vector<std::array<std::uint16_t, 3>>, data::AssetError> read_u16_triples(std::string_view item,
                                                                                          data::Bytes data,
                                                                                          std::uint64_t base,
                                                                                          std::uint64_t count);

/// An i16 sample as f32 times the scale (native multiply).
NativeFloat scale_i16_sample(std::int16_t value, NativeFloat scale);

}  // namespace ostwend::world
