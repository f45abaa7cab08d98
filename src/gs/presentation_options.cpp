#include "gs/presentation_options.hpp"

#include <string>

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

}  // namespace ostwend::gs
