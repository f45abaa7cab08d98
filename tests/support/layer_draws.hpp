#pragma once

// The model commands a builder's finished list holds, in list order, and how many model and primitive commands
// a list holds. Header-only: only suites that link the desktop library include it.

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

struct ListCounts {
    std::size_t models = 0, prims = 0;
};

inline ListCounts list_counts(const draw::DrawList& list) {
    ListCounts out;
    for (const draw::Cmd& cmd : list.cmds) {
        out.models += std::holds_alternative<draw::Box<draw::ModelDraw>>(cmd) ? 1 : 0;
        out.prims += std::holds_alternative<draw::Prim>(cmd) ? 1 : 0;
    }
    return out;
}

}  // namespace ostwend::support
