#pragma once

// The first root town's map routine DrawMap in DATA/GCMNF.PRG: the instructions that carry the town map's size,
// its arrow and its five icons must be the ones the client's own town map was made for.

#include <expected>
#include <string>

namespace ostwend::gen {

struct OverlayImage;

/// Success when the nine instruction words match; "Lathrim Delta {label} at {address} is {found}, expected {word}"
/// for the first that differs, or the overlay read's text.
std::expected<void, std::string> extract_drawmap_constants(const OverlayImage& image);

}  // namespace ostwend::gen
