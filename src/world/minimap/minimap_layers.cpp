/*
 * Carries minimap sprites from a plan to the draw groups. A push copies the plan's current request
 * into its rotated or flat list, collect_minimap_plan turns the lists into layers and empties
 * them, and emit_minimap_layers builds the primitives of each layer under the key its binding
 * gives. Markers have to be merged between collecting and emitting, as they go into a layer that
 * already exists. Scaling works on finished primitives, so it runs after emitting, with a mark
 * taken before it to tell the new groups from the old.
 */
#include "world/minimap/minimap_layers.hpp"

#include <algorithm>
#include <cmath>

#include "data/native/native_float.hpp"
#include "data/native/native_trig.hpp"
#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "world/minimap/minimap_cells.hpp"

namespace ostwend::world {
namespace {

constexpr std::uint64_t MINIMAP_LABEL_SHEET_ROWS = 64;  // four lines of the small font
constexpr std::uint64_t MINIMAP_LABEL_SPRITES = 16;

// A refused push is dropped without a sign to the caller, and a limit of 0 refuses every push, so
// limits must be set before pushing.
bool minimap_push_refused(std::uint8_t cell, const std::vector<MinimapRequest>& list, std::size_t limit) {
    return cell == 0xFE || cell == 0xFF || list.size() >= limit;
}

// Pulls both ends of a texel span half a texel toward its centre, unless the span is a texel or less.
void minimap_pull_span(float& first, float& second) {
    // Half keeps the sign of the span, so a flipped one shrinks as well: 10 to 26 becomes 10.5 to
    // 25.5, and 26 to 10 becomes 25.5 to 10.5. The negated test below also returns on NaN.
    const float half = (second - first) / 2.0f;
    if (!(std::fabs(half) > 0.5f)) return;
    const float centre = first + half;
    const float reach = half - 0.5f * (half < 0.0f ? -1.0f : 1.0f);
    first = centre - reach;
    second = centre + reach;
}

std::uint64_t minimap_scissor_field(float v, int shift) {
    const float held = v >= 0.0f ? std::min(v, 4095.0f) : 0.0f;  // NaN counts as 0
    return static_cast<std::uint64_t>(held) << shift;
}

}  // namespace

MinimapPlan new_minimap_plan(std::uint8_t layer, std::size_t flat_limit, std::size_t rotated_limit) {
    MinimapPlan plan;
    plan.flat_limit = flat_limit;
    plan.rotated_limit = rotated_limit;
    plan.current.columns = 1;
    plan.current.layer = layer;
    return plan;
}

void push_minimap_request(MinimapPlan& plan, std::uint8_t cell) {
    push_minimap_request_at(plan, cell, plan.current.pen);
}

void push_flat_minimap_request(MinimapPlan& plan, std::uint8_t cell) {
    push_flat_minimap_request_at(plan, cell, plan.current.pen);
}

void push_minimap_request_at(MinimapPlan& plan, std::uint8_t cell, const std::array<NativeFloat, 2>& pen) {
    if (minimap_push_refused(cell, plan.rotated, plan.rotated_limit)) return;
    // Set in place: a copy changed field by field and then copied again would be read back through the stores.
    MinimapRequest& r = plan.rotated.emplace_back(plan.current);
    r.pen = pen;
    r.cell_size[1] = static_cast<std::uint32_t>(data::native_f32_to_i32(r.size[1]));
    // Clears the low four bits, the sixteenths of a texel: 1283 becomes 1280, texel 80. The flat
    // push keeps them.
    r.origin = {r.origin[0] & ~15u, r.origin[1] & ~15u};
    r.flags &= MINIMAP_REQUEST_FLAGS;
    r.cell = cell;
    r.rotated = 1;
}

void push_flat_minimap_request_at(MinimapPlan& plan, std::uint8_t cell, const std::array<NativeFloat, 2>& pen) {
    if (minimap_push_refused(cell, plan.flat, plan.flat_limit)) return;
    MinimapRequest& r = plan.flat.emplace_back(plan.current);
    r.pen = pen;
    r.flags &= MINIMAP_REQUEST_FLAGS;
    r.cell = cell;
    r.rotated = 0;
}

// The caller keeps the phase between calls. The alpha runs from 16 at cosine -1 through 80 at 0,
// and is held at 128 once the cosine reaches 0.75, since 0.75 * 64 + 80 is 128. It therefore
// always fits the byte.
std::uint8_t advance_minimap_blink(NativeFloat& phase) {
    constexpr NativeFloat step{0x3EA0D97Cu};   // π/10
    phase = data::native_plus(phase, step);
    if (data::native_less(data::NATIVE_PI, phase)) phase = data::native_minus(phase, data::NATIVE_TWO_PI);
    const NativeFloat cos = data::native_sin_cos(phase).cos;
    const std::int32_t alpha = data::native_f32_to_i32(data::native_mul(cos, NativeFloat{0x42800000u})) + 80;
    return static_cast<std::uint8_t>(std::min(alpha, 128));
}

// Layers are added even for empty lists. That gives merge_marker_requests a rotated layer to fill
// when the plan itself pushed nothing, and keeps the number of layers steady from step to step,
// which the position-based cache in emit_minimap_layers relies on to match up.
void collect_minimap_plan(MinimapPlan& plan, std::vector<MinimapLayer>& out) {
    // Copies, so that the plan's lists keep their storage for the next step's pushes.
    if (plan.rotated_limit != 0)
        out.emplace_back(MinimapRequestLayer{.rotated = 1, .layer = plan.current.layer, .requests = plan.rotated});
    out.emplace_back(MinimapRequestLayer{.rotated = 0, .layer = plan.current.layer, .requests = plan.flat});
    plan.rotated.clear();
    plan.flat.clear();
}

std::uint32_t register_minimap_picture(desktop::Layers& out, const std::vector<std::uint8_t>& pixels,
                                       const std::vector<std::uint32_t>& palette) {
    std::vector<std::array<std::uint8_t, 4>> colours;
    colours.reserve(palette.size());
    for (const std::uint32_t w : palette)
        colours.push_back({static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                           static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)});
    // The whole picture is its tell: a buffer the last finish took back is used again only holding these pixels.
    return desktop::push_kept_indexed_texture(out, {.pixels = pixels, .generation = 0, .tell_offset = 0,
                                                    .tell_size = pixels.size()},
                                              256, 256, std::move(colours));
}

void merge_marker_requests(std::vector<MinimapLayer>& layers, std::uint8_t layer_id,
                           std::vector<MinimapRequest>&& markers) {
    // The markers are taken over even when no layer matches. The layer's own requests are appended
    // behind them, and the joined list replaces the old one.
    std::vector<MinimapRequest> taken = std::move(markers);
    for (MinimapLayer& layer : layers) {
        auto* requests = std::get_if<MinimapRequestLayer>(&layer);
        if (!requests || requests->layer != layer_id || requests->rotated != 1) continue;
        taken.insert(taken.end(), requests->requests.begin(), requests->requests.end());
        requests->requests = std::move(taken);
        return;
    }
}

void emit_minimap_layers(std::span<const MinimapLayer> layers, const MinimapBindingFn& binding,
                         const MinimapLabelFn& label, const desktop::FontBundle* font, desktop::Layers& out,
                         MinimapCellCache* cache) {
    std::size_t bound_layers = 0;
    for (const MinimapLayer& layer : layers) {
        if (const auto* requests = std::get_if<MinimapRequestLayer>(&layer)) {
            const std::optional<MinimapLayerBinding> bound = binding(requests->layer);
            if (!bound) continue;
            if (cache != nullptr) {
                // Kept cells are found by position among the bound layers, so a layer without a
                // binding uses no slot. The list grows before the reference is taken, because a
                // resize may move its elements.
                if (cache->layers.size() <= bound_layers) cache->layers.resize(bound_layers + 1);
                MinimapKeptCells& kept = cache->layers[bound_layers++];
                build_minimap_cells_kept(requests->requests, *bound, kept);
                desktop::push_layer_group_copies(out, bound->key, kept.prims);
                continue;
            }
            build_minimap_cells_into(requests->requests, *bound, out.prim_scratch);
            desktop::push_layer_group(out, bound->key, std::span<draw::Prim>{out.prim_scratch});
            continue;
        }
        const auto& text = std::get<MinimapLabel>(layer);
        if (font == nullptr) continue;
        const std::optional<MinimapLabelPlacement> place = label(text.anchor);
        if (!place) continue;
        desktop::KanjiText style = desktop::new_kanji_text(MINIMAP_LABEL_SHEET_ROWS);
        style.sprite_limit = MINIMAP_LABEL_SPRITES;
        style.x = text.x;
        style.y = text.y;
        style.colour = {static_cast<std::uint8_t>(text.rgba), static_cast<std::uint8_t>(text.rgba >> 8),
                        static_cast<std::uint8_t>(text.rgba >> 16), static_cast<std::uint8_t>(text.rgba >> 24)};
        style.fade = text.fade;
        desktop::push_text(out, *font, style, place->key, place->scissor, text.text,
                           desktop::default_name_substitution());
    }
}

void scale_minimap_prim(draw::Cmd& cmd, float s, std::array<float, 2> pivot) {
    auto* prim = std::get_if<draw::Prim>(&cmd);
    if (!prim) return;
    // Only two-corner sprites are adjusted, and before scaling, so the sixteenth of a pixel added
    // to the right and lower edges is scaled too. A second call on the same primitive would pull
    // and widen it again.
    if (prim->kind == draw::PrimKind::Sprites && prim->vertices.size() == 2) {
        draw::Vertex& a = prim->vertices[0];
        draw::Vertex& b = prim->vertices[1];
        if (prim->state.texture) {
            minimap_pull_span(a.u, b.u);
            minimap_pull_span(a.v, b.v);
        }
        (a.x > b.x ? a.x : b.x) += 1.0f / 16.0f;
        (a.y > b.y ? a.y : b.y) += 1.0f / 16.0f;
    }
    for (draw::Vertex& v : prim->vertices) {
        v.x = (v.x - pivot[0]) * s + pivot[0];
        v.y = (v.y - pivot[1]) * s + pivot[1];
    }
    const std::uint64_t reg = prim->state.scissor;
    const auto edge = [reg](int shift) { return static_cast<float>((reg >> shift) & 0xFFFFu); };
    const float px = pivot[0];
    const float py = pivot[1];
    // The register packs left, right, top and bottom as 16-bit fields, with right and bottom
    // inclusive, hence the + 1 before scaling and the - 1 after. About pivot x 512 with s 2, edges
    // 340 and 499 become 168 and 487, so 160 pixels become 320. Floor and ceil round outwards.
    prim->state.scissor = minimap_scissor_field(std::floor((edge(0) - px) * s + px), 0) |
                          minimap_scissor_field(std::ceil((edge(16) + 1.0f - px) * s + px) - 1.0f, 16) |
                          minimap_scissor_field(std::floor((edge(32) - py) * s + py), 32) |
                          minimap_scissor_field(std::ceil((edge(48) + 1.0f - py) * s + py) - 1.0f, 48);
}

void scale_minimap_since(desktop::Layers& layers, const desktop::LayerMark& mark, float scale) {
    layers.layers.for_each([&](std::int16_t key, desktop::Layer& layer) {
        // A key that the mark does not hold stays at 0, so all of that layer's groups count as
        // new.
        std::size_t before = 0;
        for (const desktop::LayerMarkEntry& entry : mark.layers)
            if (entry.key == key) before = static_cast<std::size_t>(entry.group_count);
        if (before >= layer.groups.group_count()) return;
        for (desktop::LayerEntry& entry : layer.groups.groups_from(before))
            scale_minimap_prim(entry.cmd, scale, {512.0f, 0.0f});
    });
}

}  // namespace ostwend::world
