// Clones of one bundle extended on several threads at once: the shared blocks and glyph map are only counted,
// and each clone's install stays its own.

#include "desktop/font_text.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/font_blocks.hpp"
#include "support/font_bundle.hpp"

namespace ostwend::desktop {
namespace {

// An install must give the clone a map of its own. If it added to the shared map, four threads
// would write to one map at once.
TEST(FontBundleThreads, ClonesInstallIndependently) {
    const FontBundle& shared = support::synthetic_font_bundle();
    constexpr int FONT_THREADS = 4;
    // Sized before the threads start, so the elements never move. Thread t writes only element t,
    // which is why no lock is needed.
    std::vector<FontBundle> results(FONT_THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < FONT_THREADS; ++t)
        threads.emplace_back([&shared, &results, t] {
            for (int round = 0; round < 50; ++round) {
                // Copying and dropping a clone in each round keeps the shared reference counts
                // changing on several threads at once.
                FontBundle clone = shared;
                const auto code = static_cast<std::uint16_t>(0x8140 + t);
                const std::vector<GlyphRecord> glyph{{code, support::synthetic_extra_glyph(code)}};
                if (!install_online_glyph_geometry(clone, glyph)) return;
                results[static_cast<std::size_t>(t)] = std::move(clone);
            }
        });
    // The results may be read only after the joins, which also make the threads' writes visible
    // here.
    for (std::thread& thread : threads) thread.join();

    EXPECT_TRUE(shared.extra_glyphs->empty());
    for (int t = 0; t < FONT_THREADS; ++t) {
        SCOPED_TRACE(t);
        const FontBundle& clone = results[static_cast<std::size_t>(t)];
        ASSERT_TRUE(clone.extra_glyphs);
        // Each thread installs one code of its own, 0x8140 + t, so a second entry would have come
        // from another thread.
        EXPECT_EQ(clone.extra_glyphs->size(), 1u);
        EXPECT_EQ(clone.sheets, shared.sheets);
        const auto glyph = find_glyph(clone, static_cast<std::uint16_t>(0x8140 + t));
        ASSERT_TRUE(glyph.has_value());
        EXPECT_EQ(glyph_pixel(*glyph, 3, 5),
                  support::font_cell_pixel(support::FontBlockId::ExtraGlyph, 0x8140u + static_cast<std::uint32_t>(t), 3, 5));
    }
}

}  // namespace
}  // namespace ostwend::desktop
