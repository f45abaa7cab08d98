/*
 * Turns effect commands into impact requests appended to the state's impact list. One entry point
 * reads a fixed table by selector, the other chooses kinds from the block's selector and the
 * element. Combinations that match no case add nothing and report nothing.
 */
#include "client/effects/combat/impact_queues.hpp"

namespace ostwend::client {
namespace {

// Both values are single-precision bit patterns kept in integers, the form in which a request
// stores them.
constexpr std::uint32_t IMPACT_VALUE_40 = 0x42200000u;  // 40.0
constexpr std::uint32_t IMPACT_VALUE_45 = 0x42340000u;  // 45.0
constexpr NativeVec4 IMPACT_DOWNWARD{NativeFloat{0xBFC90FDBu}, data::NATIVE_ZERO, data::NATIVE_ZERO,
                                     data::NATIVE_ONE};  // (−π/2, 0, 0, 1)

// The kinds stand in the order the three requests are pushed, with counts 2, 4 and 6.
struct ImpactTripleRow {
    std::uint32_t element;
    std::array<std::uint8_t, 3> kinds;
};
constexpr std::array<ImpactTripleRow, 2> IMPACT_TRIPLES{{{4, {6, 0, 7}}, {32, {8, 0, 9}}}};

}  // namespace

void queue_impact_triple(FieldEffectState& state, std::uint32_t selector, const NativeVec4& a, const NativeVec4& b) {
    if (selector >= IMPACT_TRIPLES.size()) return;
    const ImpactTripleRow& row = IMPACT_TRIPLES[selector];
    state.impacts.push_back({.count = 2, .a = a, .b = b, .element = row.element, .value = IMPACT_VALUE_40,
                             .kind = row.kinds[0]});
    state.impacts.push_back({.count = 4, .a = a, .b = b, .element = row.element, .value = IMPACT_VALUE_45,
                             .kind = row.kinds[1]});
    state.impacts.push_back({.count = 6, .a = a, .b = IMPACT_DOWNWARD, .element = row.element,
                             .value = IMPACT_VALUE_40, .kind = row.kinds[2]});
}

void queue_command_impacts(FieldEffectState& state, std::uint32_t element, std::uint8_t parameter,
                           const ImpactCommandBlock& block) {
    // Widened before multiplying, then halved with the remainder dropped: 3 gives 15 / 2 = 7, and
    // 255 gives 637, which would not fit a byte. A parameter of 0 still queues a request, with
    // count 0.
    const std::uint64_t count = std::uint64_t{parameter} * 5 / 2;
    const auto push = [&](std::uint8_t kind, std::uint64_t n) {
        state.impacts.push_back(
            {.count = n, .a = block.a, .b = block.b, .element = element, .value = IMPACT_VALUE_45, .kind = kind});
    };
    if (block.selector == 4) {
        if (element == 8 || element == 64 || element == 128) push(1, count);
    } else if (block.selector == 3) {
        if (element == 8) {
            push(0, count);
        } else if (element == 16) {
            // Element 16 ignores the computed count and queues one impact of each kind, kind 2
            // ahead of kind 0.
            push(2, 1);
            push(0, 1);
        }
    }
}

}  // namespace ostwend::client
