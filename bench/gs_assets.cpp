// A warm frame's asset side: the primitives of a busy 2D frame converted, and its glyph sheets hashed and
// found among the uploaded images.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "draw/draw_types.hpp"
#include "gs/assets.hpp"
#include "gs/convert.hpp"

namespace {

using namespace ostwend;

constexpr std::size_t PRIMS = 5000;
constexpr std::size_t SHEETS = 40;

// One prim in five holds six vertices and the other four hold a sprite's two corners, so the frame
// has 1,000 x 6 + 4,000 x 2 = 14,000 vertices before conversion. Neighbouring prims name different
// sheets.
std::vector<draw::Prim> busy_prims() {
    std::vector<draw::Prim> prims(PRIMS);
    for (std::size_t i = 0; i < PRIMS; ++i) {
        draw::Prim& p = prims[i];
        const float x = static_cast<float>(i % 500), y = static_cast<float>(i % 400);
        p.state.texture = draw::GeneratedTexture{static_cast<std::uint32_t>(i % SHEETS)};
        p.state.fog = {.mode = static_cast<std::uint8_t>(i % 2), .factor = 0x40};
        if (i % 5 == 4) {
            p.kind = draw::PrimKind::Triangles;
            for (int k = 0; k < 6; ++k)
                p.vertices.push_back({.x = x + k, .y = y + 2 * k, .z = 7, .u = 1, .v = 2, .rgba = {128, 128, 128, 128}});
        } else {
            p.kind = draw::PrimKind::Sprites;
            p.vertices.push_back({.x = x, .y = y, .u = 0, .v = 0, .rgba = {128, 128, 128, 128}});
            p.vertices.push_back({.x = x + 14, .y = y + 16, .u = 14, .v = 16, .rgba = {128, 128, 128, 128}});
        }
    }
    return prims;
}

std::vector<draw::DrawTexture> glyph_sheets() {
    std::vector<draw::DrawTexture> sheets(SHEETS);
    for (std::size_t i = 0; i < SHEETS; ++i) {
        auto& s = sheets[i];
        s.id = static_cast<std::uint32_t>(i);
        s.width = 128;
        s.height = 128;
        // Two pixels share a byte, so 128 x 128 / 2 = 8,192 bytes; the resize below must follow
        // any change of size.
        s.format = draw::DrawTextureFormat::Indexed4;  // 8 KiB of pixels
        s.pixels.resize(8192);
        // The sheet's index shifts every byte, so the 40 sheets differ in content as well as in
        // id: byte 0 is 0 in sheet 0 and 39 in sheet 39.
        for (std::size_t k = 0; k < s.pixels.size(); ++k) s.pixels[k] = static_cast<std::uint8_t>(k * 31 + i);
        s.palette.assign(16, {255, 255, 255, 128});
    }
    return sheets;
}

void BM_WarmFrameAssetSide(benchmark::State& state) {
    const auto prims = busy_prims();
    const auto sheets = glyph_sheets();
    std::unordered_set<std::uint64_t> uploaded;
    // The hashes are stored before the timing starts, so each lookup in the loop is a hit, as in a
    // frame that uploads nothing new.
    for (const auto& s : sheets) uploaded.insert(gs::draw_texture_hash(s));
    std::vector<gs::GpuVertex> out;
    const gs::PrimTexture texture{.has_size = true, .width = 128, .height = 128};
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& s : sheets) found += uploaded.contains(gs::draw_texture_hash(s)) ? 1 : 0;
        // Clearing keeps the capacity, so once the first iteration has grown the vector, later
        // ones convert without growing it again.
        out.clear();
        for (const auto& p : prims) gs::convert_prim_vertices(p, texture, {512, 448, 2}, gs::params::TEXTURED, out);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (PRIMS + SHEETS)));
    // The vector was cleared at the start of each iteration, so its size here is one frame's
    // output and not a sum.
    state.counters["vertices"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WarmFrameAssetSide)->Unit(benchmark::kMicrosecond);

}  // namespace
