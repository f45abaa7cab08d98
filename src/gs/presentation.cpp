#include "gs/presentation.hpp"

#include <algorithm>

namespace ostwend::gs {

Viewport present_viewport(AspectMode aspect, std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(std::max<std::uint32_t>(width, 1));
    const float h = static_cast<float>(std::max<std::uint32_t>(height, 1));
    if (aspect == AspectMode::Stretch) return {0.0f, 0.0f, w, h};
    const float ratio = aspect == AspectMode::Widescreen ? 16.0f / 9.0f : 4.0f / 3.0f;
    const float box_w = w / h > ratio ? h * ratio : w;
    const float box_h = w / h > ratio ? h : w / ratio;
    return {(w - box_w) / 2.0f, (h - box_h) / 2.0f, box_w, box_h};
}

std::array<float, 4> shift_uniform(const DisplayCircuits& c, bool frame_allows_deflicker) {
    const float share = c.deflicker && frame_allows_deflicker ? 127.0f / 255.0f : 0.0f;
    return {c.offset_x * (1.0f / 512.0f), c.offset_y / 448.0f, share, 1.0f / 448.0f};
}

std::array<float, 8> effects_uniform(const PresentationEffects& e) {
    return {e.edge_aa ? 1.0f : 0.0f, e.bloom, e.tone_mapping ? e.exposure : 0.0f, e.ambient_occlusion,
            e.crt ? e.crt_thickness : 0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace ostwend::gs
