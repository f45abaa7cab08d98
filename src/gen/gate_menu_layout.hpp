#pragma once

// The Gate and New Keyword window check of the offline overlay, and the Gate menu's rows read from it.

#include "gen/code_checks.hpp"

#include <cstdint>
#include <span>
#include <expected>
#include <string>
#include <vector>

namespace ostwend::data {
struct DiscImage;
struct DiscRevision;
}  // namespace ostwend::data

namespace ostwend::gen {

struct GateRow {
    std::uint32_t source_pointer = 0;
    std::uint16_t menu_id = 0;
    std::uint8_t row = 0;  // 0 to 4
    friend bool operator==(const GateRow&, const GateRow&) = default;
};

struct GateMenuLayout {
    std::vector<GateRow> rows;
    std::uint32_t element_address = 0;
    std::uint32_t data_address = 0;
    std::uint8_t display = 0;
    std::uint8_t width = 0;
    friend bool operator==(const GateMenuLayout&, const GateMenuLayout&) = default;
};

struct OfflineOverlayView;

/// Success when each row's word is at its address in the overlay; the first failure's message otherwise.
std::expected<void, std::string> run_offline_code_checks(const OfflineOverlayView& view, std::span<const CodeCheck> checks);

/// The Gate menu once the overlay's window code and Gate records are the expected ones; the overlay view's texts,
/// "Lathrim offline {label} address {address} is below the overlay", "... at {address} is outside GCMNF.PRG",
/// "... at {address} is {found}, expected {word}", or the Gate record messages.
std::expected<GateMenuLayout, std::string> extract_gate_menu_layout(const data::DiscImage& disc,
                                                                    const data::DiscRevision& revision);

}  // namespace ostwend::gen
