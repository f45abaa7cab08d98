#pragma once

// A primitive of many sprites as the GS draws it: the sprites one primitive each would have drawn, in order.

#include "draw/draw_list.hpp"
#include "draw/draw_types.hpp"

#include <variant>
#include <vector>

namespace ostwend::support {

/// Appends the primitive, a sprite primitive of more than one sprite split into one primitive a sprite.
inline void push_single_sprites(std::vector<draw::Prim>& out, const draw::Prim& prim) {
    if (prim.kind != draw::PrimKind::Sprites || prim.vertices.size() <= 2) {
        out.push_back(prim);
        return;
    }
    for (std::size_t i = 0; i + 1 < prim.vertices.size(); i += 2) {
        draw::Prim one = prim;
        one.vertices = {prim.vertices[i], prim.vertices[i + 1]};
        out.push_back(std::move(one));
    }
}

/// Every primitive of the list, sprites one a primitive.
inline std::vector<draw::Prim> single_sprite_prims(const draw::DrawList& list) {
    std::vector<draw::Prim> out;
    for (const draw::Cmd& cmd : list.cmds)
        if (const auto* prim = std::get_if<draw::Prim>(&cmd)) push_single_sprites(out, *prim);
    return out;
}

}  // namespace ostwend::support
