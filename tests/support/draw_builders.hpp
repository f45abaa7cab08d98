#pragma once

// Small draw-list fixtures shared by the draw and desktop suites and benchmarks. Header-only, so that the
// support library does not link the draw library.

#include <cstdint>
#include <string>
#include <utility>

#include "draw/draw_types.hpp"

namespace ostwend::support {

/// A flat untextured 2D sprite whose two vertices carry `tag` as their depth word, so tests can tell
/// entries apart after flattening.
inline draw::Prim tagged_sprite(std::uint32_t tag) {
    draw::Prim prim;
    prim.kind = draw::PrimKind::Sprites;
    prim.vertices.push_back(draw::Vertex{.x = 0.0f, .y = 0.0f, .z = tag, .rgba = {128, 128, 128, 128}});
    prim.vertices.push_back(draw::Vertex{.x = 16.0f, .y = 16.0f, .z = tag, .rgba = {128, 128, 128, 128}});
    return prim;
}

/// A model command of the named member whose clump id is `tag`.
inline draw::Cmd tagged_model(std::uint32_t tag, std::string member = "CMP_test") {
    draw::ModelDraw model;
    model.source = std::move(member);
    model.clump_id = tag;
    model.state.depth = draw::Depth{true, 2};
    return draw::Cmd{draw::Box<draw::ModelDraw>{std::move(model)}};
}

/// The tag of a command built by `tagged_sprite` or `tagged_model` (shadow commands give their width).
inline std::uint32_t cmd_tag(const draw::Cmd& cmd) {
    if (const auto* prim = std::get_if<draw::Prim>(&cmd)) return prim->vertices.empty() ? 0 : prim->vertices[0].z;
    if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd)) return (*model)->clump_id;
    return std::get<draw::Box<draw::ShadowRequest>>(cmd)->width;
}

/// A shadow polygon of three vertices at depth `tag`.
inline draw::ShadowPolygon tagged_polygon(float tag) {
    return draw::ShadowPolygon{.vertices = {{0.0f, 0.0f, tag}, {1.0f, 0.0f, tag}, {0.0f, 1.0f, tag}}, .front = true};
}

}  // namespace ostwend::support
