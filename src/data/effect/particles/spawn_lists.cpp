/*
 * Picks particle ids by kind, element, support id or frame and turns them into spec lists. The
 * selecting functions choose ids and resources, then mostly hand them to four small builders,
 * which differ in the height factor and offset they set. The builders look each id up through one
 * checked helper, so an id without a definition is reported rather than passed on quietly. One
 * element table supplies resources both to the ground kinds and to the online track table, so a
 * change to it shows in both. No state is kept between calls.
 */
#include "data/effect/particles/spawn_lists.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_words.hpp"
#include "data/effect/particles/particle_definitions.hpp"

#include <array>
#include <bit>

namespace ostwend::data {
namespace {

using namespace particle_words;


constexpr NativeFloat TWENTY{0x41A00000u};

ParticleDefinition defined(std::uint16_t particle) {
    const ParticleDefinition d = particle_resource_for(particle);
    if (d.none()) invariant_failure("spawn list names a particle without a definition");
    return d;
}

// Ground kinds 13..18 and 29..34 read rows 0 and 1 here, with columns 0..5 taken directly from the
// kind. The track table names a row for each entry and gets its column from KIND_COLUMNS, which
// can also give column 6.
constexpr std::array<std::array<std::uint16_t, 7>, 5> ELEMENT_COLUMNS{{
    {107, 0, 102, 104, 103, 105, 106},
    {202, 198, 199, 43, 200, 201, 203},
    {123, 2, 120, 119, 121, 122, 123},
    {136, 5, 135, 137, 136, 138, 136},
    {114, 110, 111, 112, 114, 113, 1},
}};

// Indexed by kind 0..34. Kinds 13..18 and 29..34 map to columns 0..5, the same columns
// particle_resources_for_type computes for them, so the two must change together. The entry for 19
// only holds its place, as the track table rejects that kind before reading here.
constexpr std::array<std::uint8_t, 35> KIND_COLUMNS{5, 5, 6, 6, 5, 6, 5, 6, 6, 6, 6, 6, 6, 0, 1, 2, 3, 4,
                                                    5, 6, 3, 1, 6, 6, 6, 6, 6, 6, 6, 0, 1, 2, 3, 4, 5};

struct TrackEntry {
    std::uint8_t row;
    std::uint16_t particle;
    NativeFloat offset;
};

}  // namespace

std::vector<ParticleSpec> specs_from_entries(std::span<const SpecEntry> entries) {
    std::vector<ParticleSpec> out;
    out.reserve(entries.size());
    for (const SpecEntry& e : entries)
        out.push_back({e.height_factor, NATIVE_ZERO, with_resource(defined(e.particle), e.resource)});
    return out;
}

std::vector<ParticleSpec> specs_with_resources(std::span<const SpecResource> pairs) {
    std::vector<ParticleSpec> out;
    out.reserve(pairs.size());
    for (const SpecResource& p : pairs)
        out.push_back({NATIVE_HALF, NATIVE_ZERO, with_resource(defined(p.particle), p.resource)});
    return out;
}

std::vector<ParticleSpec> specs_at_height_20(std::span<const std::uint16_t> ids) {
    std::vector<ParticleSpec> out;
    out.reserve(ids.size());
    for (const std::uint16_t id : ids) out.push_back({NATIVE_ONE, TWENTY, defined(id)});
    return out;
}

std::vector<ParticleSpec> specs_at_offset(std::span<const std::uint16_t> ids, NativeFloat offset) {
    std::vector<ParticleSpec> out;
    out.reserve(ids.size());
    for (const std::uint16_t id : ids) out.push_back({NATIVE_ZERO, offset, defined(id)});
    return out;
}

std::vector<ParticleSpec> particle_resources_for_type(std::uint8_t k) {
    const NativeFloat one = NATIVE_ONE;
    const NativeFloat half = NATIVE_HALF;
    // specs_from_entries sets a resource on every entry, so an entry that should keep its
    // particle's own resource has to pass that same value back in.
    const auto own = [](std::uint16_t id) { return defined(id).resource(); };
    switch (k) {
    case 0: {
        const SpecEntry e[] = {{197, own(197), one}, {198, own(198), half}};
        return specs_from_entries(e);
    }
    case 1: {
        const SpecEntry e[] = {{198, 158, half}, {198, 143, half}};
        return specs_from_entries(e);
    }
    case 2: case 4: case 6: case 22: {
        // These four kinds share one five-entry shape: particle 200, the second particle three
        // times, then 198. Kinds 4 and 6 replace the resources of the first four with 18 and 36,
        // while 2 and 22 keep the particles' own; 22 also swaps 201 for 202.
        const std::uint16_t r = k == 4 ? 18 : k == 6 ? 36 : own(200);
        const std::uint16_t second = k == 22 ? 202 : 201;
        const std::uint16_t second_resource = k == 4 ? 18 : k == 6 ? 36 : own(second);
        const std::uint16_t last = k == 6 ? 147 : 145;
        const SpecEntry e[] = {{200, r, one}, {second, second_resource, one}, {second, second_resource, one},
                               {second, second_resource, one}, {198, last, half}};
        return specs_from_entries(e);
    }
    case 3: {
        const SpecEntry e[] = {{197, 17, one}, {198, 144, half}};
        return specs_from_entries(e);
    }
    case 5: {
        const SpecEntry e[] = {{199, own(199), one}, {198, 145, half}};
        return specs_from_entries(e);
    }
    case 20: case 21: {
        // Particle 205 gets its definition built here instead of looked up, so the
        // missing-definition check does not apply to it. The four ids after it are 15..18 for kind
        // 20 and 19..22 for kind 21.
        const ParticleDefinition first = make_particle_definition(205, k == 20 ? 119 : 118, false, true);
        std::vector<ParticleSpec> out{{one, NATIVE_ZERO, first}};
        const std::uint16_t base = k == 20 ? 15 : 19;
        const std::uint16_t ids[] = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                     static_cast<std::uint16_t>(base + 3)};
        for (const ParticleSpec& s : specs_at_height_20(ids)) out.push_back(s);
        return out;
    }
    default: break;
    }
    if ((k >= 7 && k <= 12) || (k >= 23 && k <= 28)) {
        const bool first_set = k <= 12;
        // Each set of six splits into two threes: a is 23 for the first three and 27 for the rest,
        // while b cycles through three ids. Kind 11 gives 27 and 25; kind 27 gives 27 and 29.
        const std::uint16_t a = (first_set ? k < 10 : k < 26) ? 23 : 27;
        const auto b = static_cast<std::uint16_t>(first_set ? 24 + (k - 7) % 3 : 28 + (k - 23) % 3);
        const std::uint16_t ids[] = {a, b};
        return specs_at_height_20(ids);
    }
    if ((k >= 13 && k <= 18) || (k >= 29 && k <= 34)) {
        const bool first_set = k <= 18;
        // Kind 15 gives column 2: particle 31 with resource 102 and particle 204 with 199. Kind 31
        // uses the same column with particles 37 and 203.
        const std::size_t c = first_set ? k - 13u : k - 29u;
        const SpecResource p[] = {{static_cast<std::uint16_t>(first_set ? 31 : 37), ELEMENT_COLUMNS[0][c]},
                                  {static_cast<std::uint16_t>(first_set ? 204 : 203), ELEMENT_COLUMNS[1][c]}};
        return specs_with_resources(p);
    }
    return {};
}

std::vector<ParticleSpec> particle_pair_for_bit(std::uint32_t mask, std::uint8_t single) {
    constexpr std::array<std::uint16_t, 6> first{136, 130, 131, 133, 132, 134};
    constexpr std::array<std::uint16_t, 6> second{140, 137, 139, 138, 140, 141};
    // Bits 2 to 7 are the six the tables cover, so this test also keeps the index below in range.
    // Mask 32 is bit 5, index 3: particle 133 at offset 20 and, when single is 0, 138 at offset 0.
    if (!std::has_single_bit(mask) || mask < 4 || mask > 128) return {};
    const auto c = static_cast<std::size_t>(std::countr_zero(mask) - 2);
    std::vector<ParticleSpec> out{{NATIVE_ZERO, TWENTY, defined(first[c])}};
    if (single == 0) out.push_back({NATIVE_ZERO, NATIVE_ZERO, defined(second[c])});
    return out;
}

std::optional<std::vector<ParticleSpec>> support_effect_particles(std::uint16_t a, std::int16_t f, NativeFloat v) {
    if (a >= 150 && a <= 155) {
        // No value means the effect is over; an empty list means only that nothing is due on this
        // frame. Id 150 spawns on frame 0 alone, while 155 runs to frame 23 and spawns six times,
        // on 0, 4, 8, 12, 16 and 20.
        if (f >= 4 * (a - 149)) return std::nullopt;
        if (f >= 0 && f % 4 == 0) {
            const std::uint16_t ids[] = {211};
            return specs_at_offset(ids, NATIVE_ZERO);
        }
        return std::vector<ParticleSpec>{};
    }
    if (a < 178 || a > 180 || f > 120) return std::nullopt;
    const std::size_t i = a - 178u;
    constexpr std::array<std::uint16_t, 3> start{107, 108, 61};
    constexpr std::array<std::uint16_t, 3> later{99, 103, 95};
    constexpr std::array<std::uint16_t, 3> last{100, 104, 96};
    const NativeFloat h = native_mul(v, NATIVE_HALF);
    // The ids for frames 12 and 30 are counted from this one: support 178 spawns 99 and 101 on
    // frame 12, then 102 on frame 30. Its frame 55 id, 100, comes from the separate table.
    const std::uint16_t l = later[i];
    switch (f) {
    case -1: {
        const std::uint16_t ids[] = {start[i]};
        return specs_at_offset(ids, native_plus(v, nf(100.0f)));
    }
    case 12: {
        const std::uint16_t ids[] = {l, static_cast<std::uint16_t>(l + 2)};
        return specs_at_offset(ids, h);
    }
    case 30: {
        const std::uint16_t ids[] = {static_cast<std::uint16_t>(l + 3)};
        return specs_at_offset(ids, h);
    }
    case 55: {
        const std::uint16_t ids[] = {last[i]};
        return specs_at_offset(ids, h);
    }
    default: return std::vector<ParticleSpec>{};
    }
}

std::vector<ParticleSpec> support_effect_spawn(const SupportEffectRecord& record) {
    if (record.kind == 1) {
        // This range check is what makes the dereference below valid: for 178..180 the frame −1
        // always yields a list, while other ids could yield no value.
        if (record.support < 178 || record.support > 180) invariant_failure("internal error: entered unreachable code");
        return *support_effect_particles(record.support, -1, record.value);
    }
    const std::uint16_t ids[] = {2};
    return specs_at_offset(ids, NATIVE_ZERO);
}

std::vector<ParticleSpec> particle_id_pair(std::uint32_t pair) {
    // The cast drops the high half, so 0x00050003 gives ids 3 and 5 in that order.
    const std::uint16_t ids[] = {static_cast<std::uint16_t>(pair), static_cast<std::uint16_t>(pair >> 16)};
    return specs_at_offset(ids, nf(900.0f));
}

std::uint16_t element_column_resource(std::uint32_t row, std::uint32_t column) {
    if (row >= ELEMENT_COLUMNS.size() || column >= ELEMENT_COLUMNS[0].size())
        invariant_failure("element column outside the table");
    return ELEMENT_COLUMNS[row][column];
}

std::vector<ParticleSpec> online_particle_track_table(std::uint8_t kind, std::int16_t particle, std::int16_t frame) {
    // Must come before the column lookup, since KIND_COLUMNS ends at 34.
    if (kind == 19 || kind > 34) return {};
    const std::uint8_t column = KIND_COLUMNS[kind];
    const NativeFloat fifty = nf(50.0f);
    // Three is the largest number of entries a branch below adds; a branch adding more needs a
    // larger array, as add does not check the count.
    std::array<TrackEntry, 3> entries{};
    std::size_t count = 0;
    const auto add = [&](std::uint8_t row, std::uint16_t id, NativeFloat offset) { entries[count++] = {row, id, offset}; };
    // The ids are negative numbers seen as unsigned: 65514 is −22, 65515 is −21, 65516 is −20 and
    // 65535 is −1.
    switch (static_cast<std::uint16_t>(particle)) {
    case 65514:
        if (frame % 30 == 0) {
            add(0, 220, NATIVE_ZERO);
            add(4, 221, NATIVE_ZERO);
            add(1, 219, fifty);
        }
        break;
    case 65515: {
        // Gives 0 on frames 30, 75, 120 and 20 on frames 50, 95. The remainder keeps the sign of a
        // negative left side, so frames 0 to 29 give −30 to −1 and match neither case; frame 10
        // gives −20, not 20.
        const std::int32_t r = (std::int32_t{frame} - 30) % 45;
        if (r == 0) {
            add(0, 212, NATIVE_ZERO);
            add(1, 213, fifty);
        } else if (r == 20) {
            add(2, 214, NATIVE_ZERO);
        }
        break;
    }
    case 65516:
        if (frame == 4) add(2, 214, NATIVE_ZERO);
        else if (frame == 10) add(3, 215, NATIVE_ZERO);
        break;
    case 65535:
        // There is no frame test for this id, so its entries are returned on every frame asked
        // for.
        if (kind < 19) {
            add(0, 217, NATIVE_ZERO);
            add(4, 218, NATIVE_ZERO);
            add(4, 219, NATIVE_ZERO);
        } else {
            add(0, 212, NATIVE_ZERO);
            add(1, 213, fifty);
        }
        break;
    default: break;
    }
    std::vector<ParticleSpec> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({NATIVE_ZERO, entries[i].offset,
                       with_resource(defined(entries[i].particle), element_column_resource(entries[i].row, column))});
    return out;
}

}  // namespace ostwend::data
