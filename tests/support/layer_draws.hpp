#pragma once

// The model commands a builder's finished list holds, in list order. Header-only: only suites that link the
// desktop library include it.

#include <variant>
#include <vector>

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"

namespace ostwend::support {

inline std::vector<draw::ModelDraw> finished_model_draws(desktop::Layers& layers) {
    draw::DrawList list;
    desktop::finish_layers_into(layers, list);
    std::vector<draw::ModelDraw> out;
    for (const draw::Cmd& cmd : list.cmds)
        if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd)) out.push_back(**model);
    return out;
}

}  // namespace ostwend::support
