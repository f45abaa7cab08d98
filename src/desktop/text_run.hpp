#pragma once

// A text canvas drawn once: its laid-out sheet moves into the frame's texture instead of being copied.

#include "desktop/kanji.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::desktop {

struct FontBundle;
struct Layers;

/// The font's palette as the RGBA entries of a text texture.
std::vector<std::array<std::uint8_t, 4>> text_run_palette(const FontBundle& font);

/// `new_text_run` for a canvas used once: the canvas's pixels become the texture's (the canvas keeps none).
draw::DrawTexture take_text_run(KanjiText&& text, std::uint32_t id, const FontBundle& font);

/// `push_text` for a canvas used once: the same sprites and texture, the sheet moved rather than copied.
void push_text_once(Layers& layers, const FontBundle& font, KanjiText&& text, std::int16_t key,
                    const Scissor& scissor, std::span<const std::uint8_t> bytes, const NameSubstitution& names);

}  // namespace ostwend::desktop
