/*
 * Produces the in-between picture of a draw list for a blend factor. The list is copied first,
 * then the callbacks rewrite the copy: primitives through their recorded index, then shadow
 * requests and models in command order. The result is stripped of callbacks, so it is final and
 * needs no further blending. Two queries tell the caller whether blending or a previous picture is
 * needed.
 */
#include "draw/draw_list.hpp"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ostwend::draw {
namespace {

[[noreturn]] void bounds_failure(const char* what) {
    std::fprintf(stderr, "ostwend draw: %s\n", what);
    std::abort();
}

// Replaces each listed polygon range with what its job makes for the factor f. The new range may
// be longer or shorter than the old one.
void rebuild_shadow(ShadowRequest& request, float f, const std::vector<DrawCallback>& jobs,
                    std::vector<ShadowPolygon>& scratch) {
    for (ShadowCaster& caster : request.casters) {
        // Last item first: replacing a range never moves the ranges still to be handled.
        for (auto item = caster.rebuild_items.rbegin(); item != caster.rebuild_items.rend(); ++item) {
            if (item->job >= jobs.size()) bounds_failure("shadow rebuild item names a missing job");
            if (item->first > item->end || item->end > caster.polygons.size())
                bounds_failure("shadow rebuild item lies outside its caster's polygons");
            // Jobs expect an empty list; clearing also removes the moved-from polygons of the
            // previous item while keeping the storage.
            scratch.clear();
            jobs[item->job](f, scratch);
            auto& polygons = caster.polygons;
            const auto first = polygons.begin() + static_cast<std::ptrdiff_t>(item->first);
            const auto end = polygons.begin() + static_cast<std::ptrdiff_t>(item->end);
            // erase returns the place where the range began, so the new polygons keep its position
            // among the others. An empty range simply inserts.
            const auto kept = polygons.erase(first, end);
            polygons.insert(kept, std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
        }
        // The ranges no longer match the polygons once their lengths have changed.
        caster.rebuild_items.clear();
    }
}

}  // namespace

bool needs_interpolation(const DrawList& list) {
    if (!list.prim_callbacks.empty()) return true;
    for (const Cmd& cmd : list.cmds) {
        if (const auto* model = std::get_if<Box<ModelDraw>>(&cmd); model && (*model)->callback) return true;
    }
    return false;
}

bool draws_previous_first(const DrawList& list) {
    for (const Cmd& cmd : list.cmds) {
        const auto* prim = std::get_if<Prim>(&cmd);
        // Only FrameTexture counts; the region and scaled frame textures do not.
        if (prim && prim->state.texture && std::holds_alternative<FrameTexture>(*prim->state.texture)) return true;
    }
    return false;
}

DrawList interpolate_draw_list(const DrawList& list, float t) {
    DrawList out;
    interpolate_draw_list_into(list, t, out);
    return out;
}

void interpolate_draw_list_into(const DrawList& list, float t, DrawList& out) {
    assert(&out != &list);
    out = list;
    // A NaN would pass through the comparisons below, so it is stopped here.
    if (!std::isfinite(t)) return;
    // Clamps the factor: 1.5 becomes 1, while -0.25 becomes 0 and returns the plain copy.
    float f = t < 0.0f ? 0.0f : t;
    if (f > 1.0f) {
        f = 1.0f;
    } else if (!(f > 0.0f)) {
        return;
    }

    for (const PrimCallback& pc : out.prim_callbacks) {
        if (pc.index >= out.cmds.size()) continue;
        auto* prim = std::get_if<Prim>(&out.cmds[pc.index]);
        if (!prim) continue;
        // A callback may rewrite the whole primitive, but its scale class is put back afterwards.
        const ScaleClass kept = prim->state.scale_class;
        pc.callback(f, *prim);
        prim->state.scale_class = kept;
    }

    std::vector<ShadowPolygon> scratch;
    for (Cmd& cmd : out.cmds) {
        if (auto* shadow = std::get_if<Box<ShadowRequest>>(&cmd)) {
            rebuild_shadow(**shadow, f, out.rebuild_jobs, scratch);
        } else if (auto* model = std::get_if<Box<ModelDraw>>(&cmd)) {
            ModelDraw& draw = **model;
            if (draw.callback && *draw.callback < out.model_callbacks.size()) {
                const ScaleClass kept = draw.state.scale_class;
                out.model_callbacks[*draw.callback](f, draw);
                draw.state.scale_class = kept;
            }
            // Reset even when the index was out of range, because the callbacks it refers to are
            // cleared below.
            draw.callback.reset();
        }
    }

    out.model_callbacks.clear();
    out.rebuild_jobs.clear();
    out.prim_callbacks.clear();
}

}  // namespace ostwend::draw
