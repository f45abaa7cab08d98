#pragma once

// Byte changes of the synthetic QUIL_01.ELF and DATA/GCMNF.PRG at console addresses (below the overlay's load
// address the executable, above it the overlay), and the combined image of the changed files, for the table
// readers' case tables.

#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace ostwend::support {

/// A free overlay region for the texts a case needs.
inline constexpr std::uint32_t OFFLINE_PATCH_SCRATCH = 0x6C2600;

struct OfflinePatch {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

inline OfflinePatch patch_u32(std::uint32_t address, std::uint32_t value) {
    return {address, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}
inline OfflinePatch patch_u16(std::uint32_t address, std::uint16_t value) {
    return {address, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}};
}
/// The text's bytes and a NUL.
inline OfflinePatch patch_text(std::uint32_t address, std::string_view text) {
    OfflinePatch p{address, {text.begin(), text.end()}};
    p.bytes.push_back(0);
    return p;
}

/// The images of the default disc's two files with the patches applied in order.
inline OfflineTableImages patched_offline_images(const SoundDiscFiles& files, const std::vector<OfflinePatch>& patches) {
    std::vector<std::uint8_t> executable = files.offline_executable;
    std::vector<std::uint8_t> overlay = files.offline_overlay;
    for (const OfflinePatch& p : patches)
        patch_program(p.address < SOUND_DISC_OFFLINE_OVERLAY_ADDRESS ? executable : overlay, p.address, p.bytes);
    return offline_table_images(executable, overlay);
}

}  // namespace ostwend::support
