#pragma once

// Stand-ins for the renderer's asset side in frame tests and benchmarks. Header-only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "data/scene/wbx_types.hpp"
#include "draw/draw_types.hpp"
#include "gs/gs_frame.hpp"
#include "gs/gs_renderer.hpp"

namespace ostwend::support {

/// Sprites as rectangles and triangles as they are, with vertex x and y taken as frame pixels; disc textures
/// and loaded scenes from tables; frame images of Direct32 pixels as they are; shadow runs only counted.
class FakeFrameServices : public gs::GsFrameServices {
public:
    void convert_primitive(const draw::Prim& prim, const gs::PrimitiveTarget& t,
                           std::vector<gs::GpuVertex>& out) override {
        const auto vertex = [&](float x, float y, float u, float v, const draw::Vertex& from) {
            gs::GpuVertex g{};
            g.clip[0] = x / t.frame_width * 2.0f - 1.0f;
            g.clip[1] = 1.0f - y / t.frame_height * 2.0f;
            g.clip[2] = static_cast<float>(from.z) / 4294967296.0f;
            g.clip[3] = 1.0f;
            g.uv[0] = t.texture_width > 0 ? u / t.texture_width : 0.0f;
            g.uv[1] = t.texture_height > 0 ? v / t.texture_height : 0.0f;
            for (int i = 0; i < 4; ++i) g.colour[i] = from.rgba[i];
            g.params = t.params;
            return g;
        };
        const auto& vs = prim.vertices;
        if (prim.kind == draw::PrimKind::Sprites) {
            for (std::size_t i = 0; i + 1 < vs.size(); i += 2) {
                const auto &a = vs[i], &b = vs[i + 1];
                const auto p = vertex(a.x, a.y, a.u, a.v, b), q = vertex(b.x, a.y, b.u, a.v, b),
                           r = vertex(a.x, b.y, a.u, b.v, b), s = vertex(b.x, b.y, b.u, b.v, b);
                out.insert(out.end(), {p, q, r, q, s, r});
            }
            return;
        }
        for (const auto& v : vs) out.push_back(vertex(v.x, v.y, v.u, v.v, v));
    }

    std::optional<gs::DecodedTexture> decode_disc_texture(std::string_view member, std::uint32_t texture,
                                                          std::uint32_t palette) override {
        ++decode_calls;
        const auto found = disc.find({std::string(member), texture, palette});
        if (found == disc.end()) return std::nullopt;
        return found->second;
    }

    bool follow_asset_source(std::shared_ptr<const void> source) override {
        if (source == followed) return false;
        followed = std::move(source);
        return true;
    }

    std::shared_ptr<const gs::LoadedScene> loaded_scene(std::string_view member) override {
        const auto found = scenes.find(std::string(member));
        return found == scenes.end() ? nullptr : found->second;
    }

    gs::DecodedTexture convert_frame_image(const draw::DrawTexture& image) override {
        ++image_conversions;
        return {image.width, image.height, image.pixels};
    }

    void start_shadow_frame(gs::GsRenderer&) override { ++shadow_frames; }

    void draw_shadow_pass(gs::GsRenderer&, const draw::ShadowRequest& shadow, const gs::RenderImage&,
                          std::uint32_t) override {
        shadows.push_back(shadow.width);
    }

    gs::RenderImage* prepare_hud_target(gs::GsRenderer&, std::uint32_t, std::uint32_t) override {
        ++hud_prepares;
        return hud;
    }
    void transfer_hud(gs::GsRenderer&) override { ++hud_transfers; }

    std::map<std::tuple<std::string, std::uint32_t, std::uint32_t>, gs::DecodedTexture> disc;
    std::shared_ptr<const void> followed;
    std::map<std::string, std::shared_ptr<const gs::LoadedScene>> scenes;
    gs::RenderImage* hud = nullptr;
    int decode_calls = 0;
    int image_conversions = 0;
    int shadow_frames = 0;
    int hud_prepares = 0;
    int hud_transfers = 0;
    std::vector<std::uint16_t> shadows;  // the width of each shadow run drawn, in order
};

/// A flat sprite over the frame pixels x0..x1, y0..y1.
inline draw::Prim frame_sprite(float x0, float y0, float x1, float y1, std::array<std::uint8_t, 4> rgba) {
    draw::Prim prim;
    prim.kind = draw::PrimKind::Sprites;
    prim.vertices.push_back(draw::Vertex{.x = x0, .y = y0, .u = 0.0f, .v = 0.0f, .rgba = rgba});
    prim.vertices.push_back(draw::Vertex{.x = x1, .y = y1, .u = x1 - x0, .v = y1 - y0, .rgba = rgba});
    return prim;
}

/// A rigid mesh of one quad over frame pixels x0..x1, y0..y1 with texture coordinates 0..1, for a model drawn
/// through MODEL_AT_W16.
inline data::ModelMesh quad_mesh(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1,
                                 std::array<std::uint8_t, 4> rgba) {
    data::ModelMesh mesh;
    mesh.kind = data::MeshKind::Rigid;
    mesh.positions = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
    mesh.colours.assign(4, rgba);
    mesh.uvs = {{0, 0}, {256, 0}, {0, 256}, {256, 256}};
    mesh.triangles = {{0, 1, 2}, {1, 3, 2}};
    return mesh;
}

/// Keeps frame pixels as they are at w = 16, where every vertex on the frame is visible.
inline constexpr draw::Matrix4 MODEL_AT_W16{16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 16};

/// A model of the given meshes whose positions are frame pixels.
inline data::WbxModel pixel_model(std::vector<data::ModelMesh> meshes) {
    data::WbxModel model;
    model.meshes = std::move(meshes);
    model.vertex_scale = data::NativeFloat{0x45800000};  // 4096
    return model;
}

/// A model command drawing parts 0..parts-1 of the model through MODEL_AT_W16, without depth.
inline draw::ModelDraw pixel_model_draw(std::string member, std::uint32_t model, std::uint32_t parts) {
    draw::ModelDraw d;
    d.source = std::move(member);
    d.clump_id = model;
    d.model_view = MODEL_AT_W16;
    for (std::uint32_t i = 0; i < parts; ++i) d.parts.push_back({.part_index = i, .alpha = 1.0f});
    return d;
}

/// The GS SCISSOR word of the inclusive pixel rectangle.
inline std::uint64_t scissor_word(std::uint64_t x0, std::uint64_t x1, std::uint64_t y0, std::uint64_t y1) {
    return x0 | x1 << 16 | y0 << 32 | y1 << 48;
}

}  // namespace ostwend::support
