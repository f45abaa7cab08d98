#include "data/effect/cinematic_commands.hpp"

namespace ostwend::data {

std::vector<CinematicCommand> lay_out_cinematic_commands(std::span<const CinematicCommand> leading,
                                                         std::span<const std::uint64_t> values,
                                                         std::span<const CinematicCommand> trailing) {
    std::vector<CinematicCommand> out;
    out.reserve(leading.size() + 2 * values.size() + trailing.size());
    out.insert(out.end(), leading.begin(), leading.end());
    for (const std::uint64_t value : values) {
        out.push_back({CINEMATIC_VALUE_FIRST, value});
        out.push_back({CINEMATIC_VALUE_SECOND, value});
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

}  // namespace ostwend::data
