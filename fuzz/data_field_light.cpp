// The field light of a background container over arbitrary bytes, and the relighting of its bytes as normals.
#include "data/field/field_light.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Indexes the input as a container, extracts a field light from its records and, if there is one,
// relights normals and colours taken from the same raw bytes. A failed index or a light that is
// not found ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    const WbxSection section = parse_record_section(*index);
    const auto name = [](std::string_view s) { return Bytes{reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; };
    const auto light = extract_field_light(*index, section.records, name("ANM_bg"), name("LIGHT_sun"));
    if (!light) return 0;
    std::vector<std::array<std::int8_t, 4>> normals;
    std::vector<std::uint32_t> colours;
    // Each four-byte step adds one normal and one colour, so the lists stay equal in length, up to
    // 256 pairs; a shorter tail is skipped.
    for (std::size_t at = 0; at + 4 <= size && normals.size() < 256; at += 4) {
        // The bytes are read as signed, so 0xFF becomes -1.
        normals.push_back({static_cast<std::int8_t>(data[at]), static_cast<std::int8_t>(data[at + 1]),
                           static_cast<std::int8_t>(data[at + 2]), 0});
        colours.push_back(load_le_u32(Bytes{data, size}, at));
    }
    (void)relight_object_colours(*light, normals, colours);
    return 0;
}
