#pragma once

// A canonical text of what a drawing put into a `Layers`, for golden comparisons: one line a generated texture
// and one line an entry, layers by ascending key and, inside a layer, groups, sorted entries, post groups and
// final groups in that order. Floats print in their shortest exact form, so any change of a bit shows.
// Header-only: only suites that link the desktop library include it.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "desktop/layers.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::support {

inline std::string dump_texture_ref(const std::optional<draw::TextureRef>& texture) {
    if (!texture) return "-";
    if (const auto* d = std::get_if<draw::DiscTexture>(&*texture)) {
        return fmt::format("{}:{}:{}", d->member, d->texture, d->palette);
    }
    if (const auto* g = std::get_if<draw::GeneratedTexture>(&*texture)) return fmt::format("gen{}", g->id);
    if (const auto* b = std::get_if<draw::DiscBlendTexture>(&*texture)) {
        return fmt::format("blend:{}:{}:{}", b->member, b->texture, b->palette);
    }
    if (const auto* r = std::get_if<draw::FrameRegionTexture>(&*texture)) {
        return fmt::format("frame:{},{},{}x{}", r->x, r->y, r->width, r->height);
    }
    return "frame";
}

/// One primitive: kind, texture, blend, alpha test, scissor, scale class, then every vertex
/// (x,y z u,v #rgba).
inline std::string dump_prim(const draw::Prim& p) {
    const draw::GsState& s = p.state;
    std::string line = fmt::format("prim{}{} {} b{}{}{}{}/{} t{}/{}/{} sc{:x} c{}{}{}", static_cast<int>(p.kind),
                                   p.gouraud ? "g" : "", dump_texture_ref(s.texture), s.blend.a, s.blend.b, s.blend.c,
                                   s.blend.d, s.blend.fix, s.alpha_test.fail, s.alpha_test.method,
                                   s.alpha_test.reference, s.scissor, static_cast<int>(s.scale_class),
                                   s.tcc ? "" : " rgb", s.bilinear ? " lin" : "");
    for (const draw::Vertex& v : p.vertices) {
        line += fmt::format(" ({},{} {} {},{} #{:02x}{:02x}{:02x}{:02x})", v.x, v.y, v.z, v.u, v.v, v.rgba[0],
                            v.rgba[1], v.rgba[2], v.rgba[3]);
    }
    return line;
}

inline std::string dump_cmd(const draw::Cmd& cmd) {
    if (const auto* prim = std::get_if<draw::Prim>(&cmd)) return dump_prim(*prim);
    if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd)) {
        return fmt::format("model {} parts {}", (*model)->source, (*model)->parts.size());
    }
    return "shadow";
}

inline std::vector<std::string> dump_layers(const desktop::Layers& layers) {
    std::vector<std::string> out;
    for (const draw::DrawTexture& t : layers.textures) {
        // FNV-1a of the pixels and the palette, so that a changed glyph sheet shows without printing it.
        std::uint64_t hash = 0xcbf29ce484222325ull;
        const auto mix = [&hash](std::uint8_t b) { hash = (hash ^ b) * 0x100000001b3ull; };
        for (const std::uint8_t b : t.pixels) mix(b);
        for (const auto& colour : t.palette) {
            for (const std::uint8_t b : colour) mix(b);
        }
        out.push_back(fmt::format("texture {} {}x{} f{} {:016x}", t.id, t.width, t.height, static_cast<int>(t.format),
                                  hash));
    }
    layers.layers.for_each([&out](std::int16_t key, const desktop::Layer& layer) {
        const auto groups = [&](const desktop::GroupList& list, const char* part) {
            for (std::size_t g = 0; g < list.group_count(); ++g) {
                for (const desktop::LayerEntry& e : list.group(g)) {
                    out.push_back(fmt::format("L{} {}{}{}: {}", key, part, g, e.overlay ? " hud" : "", dump_cmd(e.cmd)));
                }
            }
        };
        groups(layer.groups, "g");
        for (const desktop::SortedEntry& e : layer.sorted) {
            out.push_back(fmt::format("L{} k{:08x}{}: {}", key, e.key.bits, e.entry.overlay ? " hud" : "",
                                      dump_cmd(e.entry.cmd)));
        }
        groups(layer.post_groups, "p");
        groups(layer.final_groups, "f");
    });
    return out;
}

}  // namespace ostwend::support
