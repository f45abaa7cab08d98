#include "gen/placement/drawmap_constants.hpp"

#include "data/core/byte_read.hpp"
#include "gen/code_checks.hpp"
#include "gen/placement/overlay_image.hpp"

#include <fmt/format.h>

namespace ostwend::gen {
namespace {

// A 140 by 160 map, a 16-wide arrow whose height a call sets, and the five icons of the table at 0x0063A7E0.
constexpr CodeCheck DRAWMAP_CHECKS[] = {
    {"DrawMap prologue", 0x55C580, 0x27BDFF40},
    {"town-map mode check", 0x55C5DC, 0x108302A7},
    {"map width", 0x55C724, 0x2405008C},
    {"map height", 0x55C72C, 0x240600A0},
    {"arrow width", 0x55C7AC, 0x24050010},
    {"arrow height setter", 0x55C7C0, 0x0C157450},
    {"Lathrim icon table high address", 0x55C854, 0x3C020064},
    {"Lathrim icon table low address", 0x55C85C, 0x2442A7E0},
    {"five-entry icon loop", 0x55CF08, 0x2EA20005},
};

}  // namespace

std::expected<void, std::string> extract_drawmap_constants(const OverlayImage& image) {
    return run_code_checks(DRAWMAP_CHECKS, "Lathrim Delta", [&](const CodeCheck& check) -> std::expected<std::uint32_t, std::string> {
        auto bytes = read_overlay_bytes(image, check.address, 4);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return data::load_le_u32(*bytes, 0);
    });
}

}  // namespace ostwend::gen
