#pragma once

// The chat drawers' walk over what they just added: every primitive of the groups pushed since a mark.

#include "desktop/layers.hpp"
#include "draw/draw_types.hpp"

#include <cstddef>
#include <variant>

namespace ostwend::fieldui {

template <typename Fn>
void for_each_chat_prim_since(desktop::Layers& layers, const desktop::LayerMark& mark, Fn&& fn) {
    layers.layers.for_each([&](std::int16_t key, desktop::Layer& layer) {
        std::size_t first = 0;  // a layer the mark does not list is new: all of its groups
        for (const desktop::LayerMarkEntry& entry : mark.layers)
            if (entry.key == key) first = static_cast<std::size_t>(entry.group_count);
        if (first > layer.groups.group_count()) return;
        for (desktop::LayerEntry& entry : layer.groups.groups_from(first))
            if (auto* prim = std::get_if<draw::Prim>(&entry.cmd)) fn(*prim);
    });
}

}  // namespace ostwend::fieldui
