#pragma once

// A parsed HD bank header: one optional record per entry index of each of its four record chunks.

#include "data/sound/hd_bank_records.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::data::sound {

struct HdBank {
    std::vector<std::optional<HdProgram>> programs;
    std::vector<std::optional<HdSampleSet>> sample_sets;
    std::vector<std::optional<HdSample>> samples;
    std::vector<std::optional<HdVagInfo>> vag_infos;
    std::uint32_t header_size = 0;
    std::uint32_t body_size = 0;
    std::uint32_t extension_word = 0xFFFFFFFF;
    std::uint8_t version = 1;

    friend bool operator==(const HdBank&, const HdBank&) = default;
};

}  // namespace ostwend::data::sound
