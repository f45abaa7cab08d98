#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "draw/draw_callback.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::draw {

struct PrimCallback {
    std::uint64_t index = 0;  // position in cmds
    DrawCallback callback;
    friend bool operator==(const PrimCallback&, const PrimCallback&) = default;
};

struct FrameRect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 512;
    std::uint16_t height = 448;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

/// One picture at the console's resolution, in drawing order. Copying it deep-copies the commands and
/// textures and shares the callbacks.
struct DrawList {
    std::vector<std::uint64_t> flagged;        // overlay (HUD) entries, ascending
    std::vector<PrimCallback> prim_callbacks;  // ascending by index
    std::vector<DrawCallback> model_callbacks;
    std::vector<DrawCallback> rebuild_jobs;
    std::vector<DrawTexture> textures;
    std::vector<Cmd> cmds;
    FrameRect frame_rect;
    std::array<std::uint8_t, 3> clear_colour{};  // R, G, B the frame starts from
    bool no_deflicker = false;
    friend bool operator==(const DrawList&, const DrawList&) = default;
};

/// True when blending the list for a factor can change it: a prim callback or a model with a callback index.
bool needs_interpolation(const DrawList& list);

/// True when a primitive of the list samples the whole picture drawn so far (`FrameTexture`): the frame driver
/// then draws the previous list first, so that the picture holds it.
bool draws_previous_first(const DrawList& list);

/// A copy of the list rewritten by its callbacks for the factor t; t not finite or not above 0 gives a plain
/// copy (callbacks kept), t above 1 counts as 1. The result carries no callbacks. Never changes `list`.
DrawList interpolate_draw_list(const DrawList& list, float t);

/// The same into `out` (which must not be `list`), whose storage is reused.
void interpolate_draw_list_into(const DrawList& list, float t, DrawList& out);

}  // namespace ostwend::draw
