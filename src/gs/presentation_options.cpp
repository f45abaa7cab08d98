/*
 * Turns option words into presentation enums, maps a window pointer back to frame coordinates and
 * formats the render statistics. The parsers share one lowering step and then compare whole words,
 * so surrounding spaces make a word unknown. The functions keep no state, and bad input gives an
 * empty optional instead of an error.
 */
#include "gs/presentation_options.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>

namespace ostwend::gs {

namespace {

// Only A-Z change; nothing is trimmed.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::optional<AspectMode> parse_aspect_mode(std::string_view text) {
    const std::string word = ascii_lower(text);
    if (word == "original" || word == "4:3" || word == "4x3") return AspectMode::Original;
    if (word == "widescreen" || word == "wide" || word == "16:9" || word == "auto") return AspectMode::Widescreen;
    if (word == "stretch" || word == "stretched") return AspectMode::Stretch;
    return std::nullopt;
}

std::optional<PresentationFilter> parse_presentation_filter(std::string_view text) {
    const std::string word = ascii_lower(text);
    if (word == "nearest") return PresentationFilter::Nearest;
    if (word == "linear") return PresentationFilter::Linear;
    return std::nullopt;
}

std::optional<GraphicsMode> parse_graphics_mode(std::string_view text) {
    const std::string word = ascii_lower(text);
    if (word == "original") return GraphicsMode::Original;
    if (word == "enhanced") return GraphicsMode::Enhanced;
    return std::nullopt;
}

std::optional<FramePoint> map_window_point(const WindowPoint& p) {
    // Zero sizes are refused before the divisions below; a NaN pointer would otherwise pass the
    // box test, as its comparisons are all false.
    if (p.window_width == 0 || p.window_height == 0 || !std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    const float w = static_cast<float>(p.window_width);
    const float h = static_cast<float>(p.window_height);
    float box_w = w, box_h = h;
    if (p.aspect != AspectMode::Stretch) {
        const float aspect = p.aspect == AspectMode::Widescreen ? 16.0f / 9.0f : 4.0f / 3.0f;
        if (w / h > aspect) {
            box_w = h * aspect;
        } else {
            box_h = w / aspect;
        }
    }
    const float left = (w - box_w) / 2.0f;
    const float top = (h - box_h) / 2.0f;
    // The left and top edges belong to the box, the right and bottom ones do not: at 4:3 in 1920 x
    // 1080, x = 240 is inside and x = 1680 is outside.
    if (p.x < left || p.x >= left + box_w || p.y < top || p.y >= top + box_h) return std::nullopt;
    const float u = (p.x - left) / box_w;
    const float v = (p.y - top) / box_h;
    // 0.75 is 4:3 divided by 16:9. In a 1920 x 1080 widescreen window x = 1680 gives u = 0.875,
    // then 0.375 / 0.75 + 0.5 = 1.0, frame x 512. Points further out give x below 0 or above 512,
    // as nothing is clamped.
    const float squeeze = p.aspect == AspectMode::Widescreen ? 0.75f : 1.0f;
    const float x = ((u - p.offset_x / 512.0f) - 0.5f) / squeeze + 0.5f;
    const float y = v - p.offset_y / 448.0f;
    return FramePoint{512.0f * x, 448.0f * y};
}

std::string format_render_stats(const RenderStats& s) {
    return fmt::format(
        "render CPU prepare {:.2f} ms; encode/submit {:.2f} ms; total {:.2f} ms; {} models ({} reused); {} draws; "
        "{} vertices; {} indices",
        s.prepare_ms, s.encode_submit_ms, s.total_ms, s.models, s.reused, s.draws, s.vertices, s.indices);
}

}  // namespace ostwend::gs
