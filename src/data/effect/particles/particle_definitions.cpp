/*
 * Turns particle ids, resources and element masks into packed ParticleDefinition words, then
 * derives sheet names, clump names and spawn parameters from those words. The id table is expanded
 * at compile time into an array indexed by id, so a table lookup is one bounds check and one read.
 * The other definition functions pair a fixed or record id with a resource chosen by their
 * argument. Unknown table ids and unused records come back as NO_PARTICLE_DEFINITION, while
 * arguments outside an accepted set stop in invariant_failure. Nothing here keeps mutable state,
 * so the functions can be called in any order.
 */
#include "data/effect/particles/particle_definitions.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/emitter_tables.hpp"

#include <array>

namespace ostwend::data {
namespace {

// One resource with the ids that draw it; the sheet flag applies to both id lists of the row.
struct DefinitionRow {
    std::uint16_t resource = 0;
    bool sheet = false;
    std::array<std::uint16_t, 10> ids{};  // 0 ends the list
    // These ids draw the same resource with the variant byte set; unused places stay 0 and are
    // skipped.
    std::array<std::uint16_t, 2> variant_ids{};
};

// The game's id table; ids 150..184 run through seven element columns (see the hit sparks).
constexpr DefinitionRow DEFINITION_ROWS[] = {
    {0, false, {2, 151, 158, 205, 212, 217, 220, 238}, {172}},
    {1, false, {87, 110, 189, 196, 218, 221}, {}},
    {2, true, {137, 165, 214}, {179}},
    {3, false, {203, 204}, {}},
    {5, false, {215}, {}},
    {11, false, {191}, {}},
    {16, false, {200, 201, 202}, {}},
    {19, false, {199}, {}},
    {20, false, {108}, {}},
    {21, false, {23, 28}, {}},
    {22, false, {24}, {}},
    {23, false, {27}, {}},
    {25, false, {29}, {}},
    {26, false, {25}, {}},
    {27, false, {30}, {}},
    {28, false, {26}, {}},
    {29, false, {61}, {}},
    {31, false, {146, 188}, {}},
    {42, false, {130}, {}},
    {43, false, {213, 219}, {}},
    {86, false, {240, 243}, {}},
    {101, false, {105, 106, 118, 120}, {}},
    {102, false, {89, 93, 152, 159}, {173}},
    {103, false, {97, 98, 123, 125, 154, 161, 190, 222, 224}, {175}},
    {104, false, {101, 102, 153, 160}, {174}},
    {105, false, {122, 155, 162}, {176}},
    {106, false, {156, 163}, {177}},
    {107, false, {31, 37, 150, 157, 187}, {171}},
    {110, false, {145}, {}},
    {112, false, {113}, {}},
    {113, false, {114}, {}},
    {114, false, {85, 144, 185}, {}},
    {118, true, {103, 119, 121}, {}},
    {119, true, {99, 138, 167}, {181}},
    {120, true, {139, 166}, {180}},
    {121, true, {94, 95, 124, 140, 164, 168, 225}, {178, 182}},
    {122, true, {141, 169}, {183}},
    {123, true, {170}, {184}},
    {125, false, {15, 16, 17, 18}, {}},
    {126, false, {19, 20, 21, 22}, {}},
    {128, false, {223}, {}},
    {133, false, {241}, {}},
    {136, false, {226}, {}},
    {141, false, {107}, {}},
    {142, false, {197}, {}},
    {144, false, {1}, {}},
    {151, true, {65, 66, 86, 88}, {}},
    {152, true, {186}, {}},
    {155, false, {91, 239, 242}, {}},
    {191, false, {131}, {}},
    {192, false, {132}, {}},
    {193, false, {133}, {}},
    {194, false, {134}, {}},
    {196, false, {136}, {}},
    {197, false, {100}, {}},
    {198, false, {104, 211}, {}},
    {200, false, {96}, {}},
    {235, false, {198}, {}},
};

// One more than the highest id in the rows, 243. A row with a larger id would index past the array
// during constant evaluation and fail to compile, so this grows together with the rows.
constexpr std::size_t TABLE_IDS = 244;

// Inverts the rows from resource-to-ids into id-to-definition. For example, id 165 stands in the
// sheet row of resource 2 and becomes 165 | 2 << 16 | 1 << 40, while variant id 172 of resource 0
// becomes 172 | 1 << 32.
constexpr std::array<ParticleDefinition, TABLE_IDS> DEFINITIONS = [] {
    std::array<ParticleDefinition, TABLE_IDS> table{};
    // The fill has to come first: a zero word would read as a valid definition of particle 0 with
    // resource 0, because none() looks for a sheet byte of 2.
    table.fill(NO_PARTICLE_DEFINITION);
    for (const DefinitionRow& row : DEFINITION_ROWS) {
        // Zeros are skipped, so entry 0 keeps the none marker. An id repeated in a later row would
        // silently replace the earlier definition.
        for (const std::uint16_t id : row.ids)
            if (id != 0) table[id] = make_particle_definition(id, row.resource, false, row.sheet);
        for (const std::uint16_t id : row.variant_ids)
            if (id != 0) table[id] = make_particle_definition(id, row.resource, true, row.sheet);
    }
    return table;
}();

struct NamedResource {
    std::uint16_t resource;
    std::string_view name;
};

// Names are not unique: 125 and 197 both give CLT_x003, and 147 and 235 both give CLT_x007c4. A
// name therefore can't be mapped back to one resource.
constexpr NamedResource CLT_NAMES[] = {
    {101, "CLT_x000"}, {102, "CLT_x000c1"}, {103, "CLT_x000c2"}, {104, "CLT_x000c3"}, {105, "CLT_x000c4"},
    {106, "CLT_x000c5"}, {107, "CLT_x000c6"}, {109, "CLT_x001"}, {110, "CLT_x001c1"}, {111, "CLT_x001c2"},
    {112, "CLT_x001c3"}, {113, "CLT_x001c4"}, {114, "CLT_x001c5"}, {115, "CLT_x001c6"}, {116, "CLT_x001c7"},
    {117, "CLT_x001c8"}, {118, "CLT_x002"}, {119, "CLT_x002c1"}, {120, "CLT_x002c2"}, {121, "CLT_x002c3"},
    {122, "CLT_x002c4"}, {123, "CLT_x002c5"}, {125, "CLT_x003"}, {126, "CLT_x003c1"}, {128, "CLT_x003c3"},
    {132, "CLT_x004"}, {133, "CLT_x004c1"}, {135, "CLT_x005c1"}, {136, "CLT_x005c2"}, {137, "CLT_x005c3"},
    {138, "CLT_x005c4"}, {141, "CLT_x006"}, {142, "CLT_x006c1"}, {143, "CLT_x007"}, {144, "CLT_x007c1"},
    {145, "CLT_x007c2"}, {147, "CLT_x007c4"}, {151, "CLT_x009c1"}, {152, "CLT_x009c2"}, {153, "CLT_x009c3"},
    {155, "CLT_x010c1"}, {156, "CLT_x011"}, {158, "CLT_x011c2"}, {190, "CLT_x037"}, {191, "CLT_x037c1"},
    {192, "CLT_x037c2"}, {193, "CLT_x037c3"}, {194, "CLT_x037c4"}, {195, "CLT_x037c5"}, {196, "CLT_x037c6"},
    {197, "CLT_x003"}, {198, "CLT_x003c1"}, {199, "CLT_x003c2"}, {200, "CLT_x003c3"}, {201, "CLT_x003c4"},
    {202, "CLT_x003c5"}, {203, "CLT_x003c6"}, {204, "CLT_x039"}, {205, "CLT_x039c1"}, {206, "CLT_x039c2"},
    {207, "CLT_x039c3"}, {208, "CLT_x039c4"}, {209, "CLT_x039c5"}, {235, "CLT_x007c4"},
};

// Resources known to have no clump. Keeping them listed lets clt_sheet_name tell an expected
// absence from a resource it does not know, such as 108.
constexpr bool without_clump(std::uint16_t r) {
    return r <= 2 || r == 4 || r == 5 || r == 8 || r == 10 || r == 11 || (r >= 16 && r <= 23) || (r >= 25 && r <= 29) ||
           r == 31 || r == 36 || (r >= 42 && r <= 44) || (r >= 68 && r <= 74) || r == 82 || r == 86 || r == 91;
}

// Both ends are inclusive.
constexpr bool in(std::uint16_t r, std::uint16_t first, std::uint16_t last) { return r >= first && r <= last; }

}  // namespace

ParticleDefinition particle_resource_for(std::uint16_t particle) {
    // The bound is tested before the read, so ids from 244 on give the none marker just like gaps
    // inside the table, for example id 3.
    return particle < TABLE_IDS ? DEFINITIONS[particle] : NO_PARTICLE_DEFINITION;
}

ParticleDefinition direct_dust_definition(std::uint16_t resource) {
    if (resource != 4 && resource != 133) invariant_failure("assertion failed: matches!(resource, 4 | 133)");
    // Both dust resources share one id, so code that must tell them apart has to look at the
    // resource bits.
    return make_particle_definition(DIRECT_DUST_ID, resource, false, false);
}

ParticleDefinition resource_particle_definition(std::uint16_t resource) {
    if (resource != 44 && resource != 110 && resource != 116 && resource != 117 && resource != 132 &&
        !in(resource, 204, 209))
        invariant_failure("assertion failed: matches!(resource, 44 | 110 | 116 | 117 | 132 | 204..=209)");
    return make_particle_definition(RESOURCE_PARTICLE_ID, resource, false, false);
}

namespace {

/// 0..4 for the single element bit 4..64 of the mask; -1 for any other mask.
int element_column(std::uint32_t mask) {
    // The whole mask is compared, not its lowest bit: 16 gives column 2, but 4 | 8 = 12 gives -1,
    // as does 0.
    switch (mask) {
    case 4: return 0;
    case 8: return 1;
    case 16: return 2;
    case 32: return 3;
    case 64: return 4;
    default: return -1;
    }
}

}  // namespace

ParticleDefinition element_hit_definition(std::uint32_t element_mask) {
    // Indexed by element column, so the order matters: mask 16 is column 2 and gives resource 8,
    // the one column here with the sheet flag.
    constexpr std::array<std::uint16_t, 5> resources{114, 110, 8, 112, 11};
    const int c = element_column(element_mask);
    // Must precede the indexing, since -1 cast to size_t would become a huge index.
    if (c < 0) invariant_failure("internal error: entered unreachable code");
    return make_particle_definition(196, resources[static_cast<std::size_t>(c)], false, c == 2);
}

ParticleDefinition ground_element_definition(std::uint32_t element_mask) {
    // Same columns as the hit table but not in numeric order at the end: mask 32 gives 153 and
    // mask 64 gives 152. The sheet flag starts at column 2.
    constexpr std::array<std::uint16_t, 5> resources{114, 110, 151, 153, 152};
    const int c = element_column(element_mask);
    if (c < 0) invariant_failure("native ground element");
    return make_particle_definition(193, resources[static_cast<std::size_t>(c)], false, c >= 2);
}

ParticleDefinition record_particle_definition(std::uint16_t index) {
    // The index is compared with the slot count before the in-use flags are read.
    if (index >= 24) return NO_PARTICLE_DEFINITION;
    // A null record means the slot is not in use, which is reported as no definition rather than
    // as a failure.
    const EmitterRecord* r = emitter_record_for(record_particle_id(index));
    if (r == nullptr) return NO_PARTICLE_DEFINITION;
    // The resource comes from the record, but the sheet flag comes from the slot position: slots
    // 18 to 23 set it, 0 to 17 do not.
    return make_particle_definition(record_particle_id(index), r->resource, false, index >= 18);
}

// Resources with a sheet of their own are matched first, and the definition's sheet flag counts
// only in the final default. Id 165 (resource 2, sheet set) ends at EFF_x002, id 2 (resource 0,
// not set) at EFF_x000. The none marker also reads as resource 0 and yields EFF_x000, so callers
// test none() beforehand. The returned view refers to a string literal and stays valid.
std::string_view eff_sheet_name(ParticleDefinition definition) {
    const std::uint16_t r = definition.resource();
    if (r == 86) invariant_failure("animation particle requires its ANM asset");
    if (r == 1 || in(r, 109, 117)) return "EFF_x001";
    if (r == 4 || r == 132 || r == 133) return "EFF_x004";
    if (r == 5 || in(r, 134, 140)) return "EFF_x005";
    if (r == 8) return "EFF_x008";
    if (r == 9 || in(r, 151, 153)) return "EFF_x009";
    if (r == 10 || r == 155) return "EFF_x010";
    if (r == 11 || r == 156 || r == 158) return "EFF_x011";
    if (r == 125 || r == 126 || r == 128) return "EFF_x003";
    if (r == 141 || r == 142) return "EFF_x006";
    if (in(r, 143, 147)) return "EFF_x007";
    if (r == 44 || in(r, 204, 209)) return "EFF_x039";
    switch (r) {
    case 16: return "EFF_x014";
    case 17: return "EFF_x015";
    case 18: return "EFF_x016";
    case 19: return "EFF_x017";
    case 20: return "EFF_x018";
    case 21: return "EFF_x019";
    case 22: return "EFF_x020";
    case 23: return "EFF_x021";
    case 25: return "EFF_x023";
    case 26: return "EFF_x024";
    case 27: return "EFF_x025";
    case 28: return "EFF_x026";
    case 29: return "EFF_x027";
    case 31: return "EFF_x029";
    case 36: return "EFF_x034";
    case 91: return "EFF_x402";
    case 235: return "EFF_x054";
    default: return definition.sheet() ? "EFF_x002" : "EFF_x000";
    }
}

std::optional<std::string_view> clt_sheet_name(std::uint16_t resource) {
    // A listed name takes precedence over the no-clump test: 125 returns CLT_x003, 86 returns
    // nullopt, and 108 is in neither list and fails.
    for (const NamedResource& n : CLT_NAMES)
        if (n.resource == resource) return n.name;
    if (without_clump(resource)) return std::nullopt;
    invariant_failure("internal error: entered unreachable code");
}

SpawnParams particle_spawn_params(ParticleDefinition definition) {
    // Checked before the descriptor lookup, because this particle has no emitter rate to read.
    if (definition.particle() == DIRECT_SPARK_ID) invariant_failure("direct spark has no emitter");
    const NativeFloat rate = particle_emitter_descriptor(definition.word).rate;
    const NativeFloat q = native_div(rate, NativeFloat{0x41F00000u});  // 30.0
    // The factor is 1 - rate / 30, held at zero or above: a rate of 15 gives 0.5, a rate of 30
    // gives 0, and a rate of 60 would give -1 and becomes 0.
    NativeFloat factor = native_minus(NATIVE_ONE, q);
    if (!native_less(NATIVE_ZERO, factor)) factor = NATIVE_ZERO;
    return {.factor = factor,
            .second = NATIVE_ZERO,
            .definition = definition,
            .kind_flag = emitter_bound_particle(definition.particle()),
            .bytes = {0, 0}};
}

}  // namespace ostwend::data
