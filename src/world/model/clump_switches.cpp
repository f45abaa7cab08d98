/*
 * Copies a clip's weight states into lists of word pairs, then gathers, for one drawn clump, the
 * pairs of those switches whose object the map ties to it.
 */
#include "world/model/clump_switches.hpp"

#include "data/scene/animation_pose.hpp"

namespace ostwend::world {

std::vector<ClumpSwitch> own_keyed_states(std::span<const data::MorphState> states) {
    std::vector<ClumpSwitch> switches;
    switches.reserve(states.size());
    for (const data::MorphState& state : states) {
        ClumpSwitch s{.object = state.object, .words = {}};
        s.words.reserve(state.weights.size());
        // The weight goes over as its raw bits, not as a converted number.
        for (const data::MorphWeight& weight : state.weights) s.words.push_back({weight.target, weight.weight.bits});
        switches.push_back(std::move(s));
    }
    return switches;
}

std::vector<draw::WordPair> collect_switched_clumps(std::span<const ClumpSwitch> switches,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& pairs,
                                                    std::uint32_t clump_id) {
    std::vector<draw::WordPair> words;
    if (pairs.empty()) return words;
    // Objects the map lacks, or ties to another clump, add nothing; when two switches match, both
    // lists are kept, repeats included.
    for (const ClumpSwitch& s : switches)
        if (auto found = pairs.find(s.object); found != pairs.end() && found->second == clump_id)
            words.insert(words.end(), s.words.begin(), s.words.end());
    return words;
}

}  // namespace ostwend::world
