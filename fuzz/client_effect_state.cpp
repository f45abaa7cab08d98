// Loads the field effect state over members cut from arbitrary bytes: each frame is a member number (its name
// from the list the state reads), a little-endian u32 length and that many bytes; the load gives a state or a
// message.
#include "client/effects/combat/field_effect_loading.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::string_view, 12> EFFECT_STATE_FUZZ_MEMBERS{
    "particle", "drain", "x703", "x104", "x204", "x304", "x404", "x504", "x604", "x704", "x706", "x705"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto members = std::make_shared<std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>>>();
    std::size_t at = 0;
    while (size - at >= 5) {
        const std::string_view name = EFFECT_STATE_FUZZ_MEMBERS[data[at] % EFFECT_STATE_FUZZ_MEMBERS.size()];
        const std::uint32_t length = std::uint32_t{data[at + 1]} | std::uint32_t{data[at + 2]} << 8 |
                                     std::uint32_t{data[at + 3]} << 16 | std::uint32_t{data[at + 4]} << 24;
        at += 5;
        const std::size_t taken = std::min<std::size_t>(length, size - at);
        (*members)[std::string{name}] = std::make_shared<const std::vector<std::uint8_t>>(data + at, data + at + taken);
        at += taken;
    }
    const ostwend::world::SceneSource source =
        [members](std::string_view name) -> std::expected<ostwend::data::SceneResource, ostwend::data::AssetError> {
        const auto found = members->find(name);
        if (found == members->end()) return std::unexpected(ostwend::data::AssetError::not_found(std::string{name}));
        ostwend::data::LoadProfile off("fuzz", found->first, false);
        return ostwend::data::build_scene_resource(found->first, found->second, off);
    };
    (void)ostwend::client::load_field_effect_state(source);
    return 0;
}
