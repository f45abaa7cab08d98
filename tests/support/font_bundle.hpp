#pragma once

// A font bundle of the synthetic blocks, for suites that link the desktop library; header only, because the
// support library does not.

#include "desktop/font_text.hpp"
#include "support/font_blocks.hpp"

namespace ostwend::support {

/// The synthetic blocks and palette installed as a bundle; built once.
inline const desktop::FontBundle& synthetic_font_bundle() {
    static const desktop::FontBundle bundle = [] {
        FontBlocks blocks = synthetic_font_blocks();
        return *desktop::install_font_sheets(std::move(blocks.small_font), std::move(blocks.sheets),
                                             std::move(blocks.extra_sheet), blocks.palette);
    }();
    return bundle;
}

}  // namespace ostwend::support
