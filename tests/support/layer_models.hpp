#pragma once

// The model commands pushed into each layer's groups, in ascending layer order and push order, with the fields
// the scene presenters choose. Header-only: only suites that link the desktop library include it.

#include <array>
#include <cstdint>
#include <ostream>
#include <variant>
#include <vector>

#include "desktop/layers.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::support {

struct LayerModel {
    std::int16_t layer = 0;
    std::uint32_t clump = 0;
    std::array<float, 3> at{};  // the model-view matrix's translation row
    draw::ModelFog fog;
    std::uint16_t offset = 0;  // the first part's texture-scroll override, v in the high byte
    std::vector<draw::WordPair> swaps;
    bool lit = false;
    friend bool operator==(const LayerModel&, const LayerModel&) = default;
    friend void PrintTo(const LayerModel& m, std::ostream* os) {
        os->precision(9);
        *os << "{layer " << m.layer << ", clump " << m.clump << ", at (" << m.at[0] << ", " << m.at[1] << ", "
            << m.at[2] << "), fog " << m.fog.present << " " << m.fog.slope << " " << m.fog.offset << " " << m.fog.min
            << " " << m.fog.max << " " << std::hex << m.fog.colour << ", offset " << m.offset << std::dec << ", swaps "
            << m.swaps.size() << ", lit " << m.lit << "}";
    }
};

inline std::vector<LayerModel> layer_models(const desktop::Layers& layers) {
    std::vector<LayerModel> out;
    layers.layers.for_each([&](std::int16_t key, const desktop::Layer& layer) {
        for (std::size_t g = 0; g < layer.groups.group_count(); ++g)
            for (const desktop::LayerEntry& entry : layer.groups.group(g))
                if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&entry.cmd)) {
                    const draw::ModelDraw& d = **model;
                    const auto offset = d.parts.empty()
                                            ? std::uint16_t{0}
                                            : static_cast<std::uint16_t>(d.parts[0].override_low |
                                                                         d.parts[0].override_high << 8);
                    out.push_back({.layer = key,
                                   .clump = d.clump_id,
                                   .at = {d.model_view[12], d.model_view[13], d.model_view[14]},
                                   .fog = d.fog,
                                   .offset = offset,
                                   .swaps = d.palette_bindings,
                                   .lit = d.lights.has_value()});
                }
    });
    return out;
}

}  // namespace ostwend::support
