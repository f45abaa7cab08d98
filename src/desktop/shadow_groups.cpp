/*
 * Finds the caster of matching weight in the current shadow set, appends a model's volume to its
 * polygons, and records which range of them a blend must rebuild. Placement runs first, and the
 * rebuild job is added straight after it, because the job's range ends where the caster's polygons
 * end at that moment. Casters that are emptied or not needed go to a spare list in the builder,
 * from which later steps open new ones.
 */
#include "desktop/shadow_groups.hpp"

#include <algorithm>
#include <utility>

#include "desktop/layers.hpp"

namespace ostwend::desktop {
namespace {

// Once a set holds this many casters, further weights share an existing one, so the polygons may
// be drawn at a slightly different weight.
constexpr std::size_t SHADOW_GROUP_MAX_CASTERS = 15;

// The caster of this weight in a list ordered heaviest first: found, new at its place, or, once the list is
// full, the neighbour of the nearer weight (the heavier on a tie).
draw::ShadowCaster& shadow_group_caster(std::vector<draw::ShadowCaster>& casters, std::uint8_t weight,
                                        std::vector<draw::ShadowCaster>& spare) {
    // The comparison is reversed for descending order, so the result is the first caster not
    // heavier than the weight.
    const auto at = std::lower_bound(casters.begin(), casters.end(), weight,
                                     [](const draw::ShadowCaster& c, std::uint8_t w) { return c.weight > w; });
    if (at != casters.end() && at->weight == weight) return *at;
    if (casters.size() < SHADOW_GROUP_MAX_CASTERS) {
        draw::ShadowCaster fresh;
        if (!spare.empty()) {
            fresh = std::move(spare.back());
            spare.pop_back();
        }
        // A spare still carries the weight of its former use, so it is overwritten before the
        // insert.
        fresh.weight = weight;
        return *casters.insert(at, std::move(fresh));
    }
    if (at == casters.end()) return casters.back();
    if (at == casters.begin()) return casters.front();
    const auto heavier = std::prev(at);
    // With neighbours 100 and 60, weight 80 is 20 from both and goes to 100, while 79 goes to 60.
    return heavier->weight - weight <= weight - at->weight ? *heavier : *at;
}

}  // namespace

std::optional<ShadowPlacement> place_shadow_volume(Layers& layers, const ShadowMesh& mesh, float scale,
                                                   const draw::Matrix4& model) {
    if (!layers.shadow_view || layers.shadow_weight == 0 || !layers.shadow_spec ||
        *layers.shadow_spec >= layers.shadow_specs.size())
        return std::nullopt;
    ShadowSpec& spec = layers.shadow_specs[*layers.shadow_spec];
    if (spec.mode == 0) return std::nullopt;
    const ShadowView& view = *layers.shadow_view;
    ShadowPlacement placed{.params = {.model = model,
                                      .view_projection = view.view_projection,
                                      .window = view.window,
                                      .light = layers.light,
                                      .scale = scale,
                                      .near = view.near,
                                      .second_view_value = view.second_view_value,
                                      .extrusion = layers.extrusion,
                                      .image_width = spec.width,
                                      .image_height = spec.height,
                                      .mode = spec.mode}};
    const std::uint8_t weight = std::min<std::uint8_t>(layers.shadow_weight, 128);
    draw::ShadowCaster& caster = shadow_group_caster(spec.casters, weight, layers.spare_casters);
    const std::uint64_t before = caster.polygons.size();
    // Room for the caps and a quarter of the edges as sides, growing geometrically as casters fill up.
    const std::size_t needed = before + mesh.triangles.size() + mesh.edges.size() / 4;
    // Reserving only what is needed would reallocate on nearly every volume. With capacity 100 and
    // 110 needed, it reserves 200.
    if (caster.polygons.capacity() < needed) caster.polygons.reserve(std::max(needed, 2 * caster.polygons.capacity()));
    append_shadow_volume(mesh, placed.params, caster.polygons);
    // This points into the set's caster vector, so it holds only until a caster is inserted or
    // erased there.
    placed.caster = &caster;
    placed.begin = before;
    return placed;
}

void add_shadow_rebuild(Layers& layers, const ShadowPlacement& placed, draw::DrawCallback job) {
    // Taken before the push, so it is the job's own index.
    const std::uint64_t index = layers.rebuild_jobs.size();
    layers.rebuild_jobs.push_back(std::move(job));
    placed.caster->rebuild_items.push_back({placed.begin, placed.caster->polygons.size(), index});
}

draw::CallbackPool& shadow_callback_pool(Layers& layers) { return layers.callbacks; }

void cache_shadow_group(Layers& layers, const ShadowMesh& mesh, float scale, const draw::Matrix4& model,
                        ShadowUpdater updater) {
    if (updater) {
        const std::optional<ShadowPlacement> placed = place_shadow_volume(layers, mesh, scale, model);
        if (!placed) return;
        add_shadow_rebuild(layers, *placed,
                           draw::DrawCallback::for_rebuild(
                               [mesh_copy = mesh, updater = std::move(updater), params = placed->params](
                                   float t, std::vector<draw::ShadowPolygon>& out) {
                                   // The recorded parameters are copied on each call, so a blend
                                   // never starts from the result of an earlier one.
                                   ShadowParams blended = params;
                                   (*updater)(t, blended);
                                   out = build_shadow_volume(mesh_copy, blended);
                               }));
        return;
    }
    // These are the same conditions place_shadow_volume tests, so the set can be read here and the
    // placement below always has a value.
    if (!layers.shadow_view || layers.shadow_weight == 0 || !layers.shadow_spec ||
        *layers.shadow_spec >= layers.shadow_specs.size())
        return;
    ShadowSpec& spec = layers.shadow_specs[*layers.shadow_spec];
    if (spec.mode == 0) return;
    const std::size_t casters_before = spec.casters.size();
    const std::optional<ShadowPlacement> placed = place_shadow_volume(layers, mesh, scale, model);
    // Nothing to draw and nothing to rebuild: a caster opened for it goes again.
    if (placed->caster->polygons.size() == placed->begin && spec.casters.size() != casters_before) {
        // Searched by address, since the placement keeps a pointer and erasing needs an iterator.
        const auto opened = std::find_if(spec.casters.begin(), spec.casters.end(),
                                         [&](const draw::ShadowCaster& c) { return &c == placed->caster; });
        layers.spare_casters.push_back(std::move(*opened));
        spec.casters.erase(opened);
    }
}

void keep_shadow_casters(Layers& layers, draw::ShadowRequest& request) {
    for (draw::ShadowCaster& caster : request.casters) {
        // Clearing a vector keeps its capacity, which is what makes the spare worth keeping.
        caster.polygons.clear();
        caster.rebuild_items.clear();
        layers.spare_casters.push_back(std::move(caster));
    }
    request.casters.clear();
}

}  // namespace ostwend::desktop
