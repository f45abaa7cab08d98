// Input: an MWo3 overlay; its placement tables are read at the start of its stored part with counts taken from
// the header's unused words, and each entry converted.

#include "gen/placement/drawmap_constants.hpp"
#include "gen/placement/overlay_image.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::gen;
    auto image = parse_overlay_image(std::vector<std::uint8_t>(data, data + size), "DATA/GCMNF.PRG");
    if (!image) return 0;
    const std::uint32_t base = image->load_address + 64;
    const auto count = [&](std::size_t at) { return static_cast<std::uint32_t>(image->bytes[at] % 8); };
    if (auto models = read_static_models(*image, base, count(24)))
        for (auto& m : *models) (void)convert_static_model(m);
    if (auto objects = read_static_objects(*image, base, count(25)))
        for (auto& o : *objects) (void)convert_static_object(o);
    (void)read_static_lights(*image, base, count(26));
    (void)read_map_icons(*image, base, count(27));
    (void)read_overlay_name(*image, image->end_address - 1);
    (void)extract_drawmap_constants(*image);
    return 0;
}
