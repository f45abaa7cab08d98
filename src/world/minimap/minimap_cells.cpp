#include "world/minimap/minimap_cells.hpp"

#include <bit>
#include <string>

#include "data/core/invariant.hpp"
#include "data/native/native_float.hpp"
#include "desktop/sprite.hpp"

namespace ostwend::world {
namespace {

constexpr std::uint32_t MINIMAP_CELLS_PER_REQUEST = 2;  // a cell and its drop shadow

desktop::SpriteCursor minimap_cell_cursor(const MinimapRequest& r) {
    desktop::SpriteCursor c;
    c.colour = {r.colour[0], r.colour[1], r.colour[2], r.colour[3]};
    c.cell_width = r.size[0];
    c.cell_height = r.size[1];
    c.texel_width = r.cell_size[0];
    c.texel_height = r.cell_size[1];
    c.origin_u = r.origin[0];
    c.origin_v = r.origin[1];
    c.offset_x = r.offset[0];
    c.offset_y = r.offset[1];
    c.columns = r.columns;
    c.fade = r.fade;
    c.x = r.pen[0];
    c.y = r.pen[1];
    c.enabled = true;
    c.flip_u = (r.flags & MINIMAP_MIRROR_FLAG) != 0;
    c.flip_v = (r.flags & MINIMAP_FLIP_FLAG) != 0;
    c.shadow = (r.flags & MINIMAP_SHADOW_FLAG) != 0;
    return c;
}

}  // namespace

void build_minimap_cells_into(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding,
                              std::vector<draw::Prim>& prims) {
    const std::int32_t h = binding.texture_height;
    if (h < 1 || (h & (h - 1)) != 0) data::invariant_failure("invalid Lathrim minimap texture height");
    const auto height_code = static_cast<std::uint64_t>(std::countr_zero(static_cast<std::uint32_t>(h)));
    prims.clear();
    prims.reserve(requests.size());
    // The walk's host arithmetic only turns GS integers into desktop units, so the whole batch runs on the host
    // unit set to the console's rules (a texel word past 2^24 converts rounded toward zero).
    const data::NativeHostUnit unit;
    for (const MinimapRequest& r : requests) {
        desktop::SpriteCursor cursor = minimap_cell_cursor(r);
        desktop::CellBatch batch{.texture = binding.texture, .texture_word = height_code << 30,
                                 .limit = MINIMAP_CELLS_PER_REQUEST};
        desktop::CellTransform transform;
        if (r.rotated != 0) {
            transform.rotate = 1;
            transform.angle = r.angle;
        }
        const std::array<std::uint8_t, 2> cells{r.cell, 0xFF};
        const auto made =
            desktop::build_cell_sprites(unit, prims, batch, cursor, transform, cells, true, binding.scissor);
        if (!made) {
            const std::string text = "validated Lathrim minimap cell: " + made.error().message;
            data::invariant_failure(text.c_str());
        }
    }
}

std::vector<draw::Cmd> build_minimap_cells(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding) {
    std::vector<draw::Prim> prims;
    build_minimap_cells_into(requests, binding, prims);
    std::vector<draw::Cmd> out;
    out.reserve(prims.size());
    for (draw::Prim& p : prims) out.emplace_back(std::move(p));
    return out;
}

std::array<std::array<float, 3>, 3> scaled_triangle(const std::array<std::uint32_t, 3>& indices,
                                                    std::span<const std::array<std::int16_t, 3>> vertices,
                                                    float scale) {
    std::array<std::array<float, 3>, 3> out{};
    for (std::size_t k = 0; k < 3; ++k) {
        if (indices[k] >= vertices.size()) data::invariant_failure("index out of bounds");
        const auto& v = vertices[indices[k]];
        out[k] = {static_cast<float>(v[0]) * scale, static_cast<float>(v[1]) * scale, static_cast<float>(v[2]) * scale};
    }
    return out;
}

std::pair<std::int32_t, std::int32_t> player_cell_300(NativeFloat x, NativeFloat y) {
    constexpr NativeFloat cell{0x43960000u};  // 300.0
    return {data::native_f32_to_i32(data::native_div(x, cell)), data::native_f32_to_i32(data::native_div(y, cell))};
}

}  // namespace ostwend::world
