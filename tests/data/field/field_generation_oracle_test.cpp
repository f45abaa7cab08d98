// Generated normal fields checked against tools/field_generation_oracle.py, a second model of the same rules written
// apart from the generator: every draw, hill, height word, footprint, record, cover, the start cell and ground
// heights must agree bit for bit.
#include "data/field/field_ground_height.hpp"
#include "data/field/field_placement.hpp"
#include "data/tables/keyword_area.hpp"

#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace ostwend::data {
namespace {

// Without OSTWEND_SOURCE_DIR the script is looked up relative to the working directory, so the
// test then has to run from the source root.
std::filesystem::path field_oracle_script() {
    const char* source = std::getenv("OSTWEND_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tools" / "field_generation_oracle.py";
}

struct FieldRow {
    std::uint32_t width = 1, height = 1, flags = 0;
};

// One input for both models: field_case_line writes it for the script and field_case_tables turns
// it into generator tables. The order of the six lists is shared by both, so a new list must be
// added in the same place in each.
struct FieldCase {
    std::uint32_t seed = 0, field_type = 0, weather = 0, ground = 0, density = 0;
    std::array<std::vector<FieldRow>, 6> lists;  // entrance, lake, key, sub, base, tree
    std::uint32_t covers = 1;
    std::vector<std::uint32_t> positions;  // px, py words
};

// One FNV-1a step: xor first, then multiply modulo 2^64. Swapping the two gives a different hash
// and breaks agreement with the script.
std::uint64_t field_fnv(std::uint64_t h, std::uint8_t byte) { return (h ^ byte) * 0x100000001B3u; }

// The sixteen digits keep leading zeros, since the digests are compared as text. An empty range
// gives the starting value, cbf29ce484222325.
template <typename Range>
std::string field_byte_digest(const Range& bytes) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (const std::uint8_t b : bytes) h = field_fnv(h, b);
    return fmt::format("{:016x}", h);
}

// Words are hashed low byte first whatever the host order: 0x11223344 feeds 44, 33, 22, 11.
std::string field_word_digest(const std::vector<std::uint32_t>& words) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (const std::uint32_t w : words)
        for (int k = 0; k < 4; ++k) h = field_fnv(h, static_cast<std::uint8_t>(w >> (8 * k)));
    return fmt::format("{:016x}", h);
}

// An empty list still writes its bar, so the fields keep their places. Seed 5, type 3, weather 0,
// ground 1, density 2, one entrance 2x3 without flags, four covers and one position word give "5 3
// 0 1 2 | 2,3,0 | | | | | | 4 @ 3f800000". Positions go out as hex bits, so no decimal rounding
// gets between the two models.
std::string field_case_line(const FieldCase& c) {
    std::string line = fmt::format("{} {} {} {} {}", c.seed, c.field_type, c.weather, c.ground, c.density);
    for (const auto& list : c.lists) {
        line += " |";
        for (const FieldRow& r : list) line += fmt::format(" {},{},{}", r.width, r.height, r.flags);
    }
    line += fmt::format(" | {} @", c.covers);
    for (const std::uint32_t w : c.positions) line += fmt::format(" {:x}", w);
    return line;
}

// The same six lists are copied into the slot of each field type, so the rows found do not depend
// on the type a case asks for.
AreaDirectories field_case_tables(const FieldCase& c) {
    AreaDirectories d;
    const auto rows = [](const std::vector<FieldRow>& list) {
        std::vector<ObjectRow> out;
        for (const FieldRow& r : list) out.push_back(ObjectRow{.name = {'o'}, .values = {0, r.width, r.height, r.flags, 0}});
        return out;
    };
    // These pointers follow the order of FieldCase::lists; index k below pairs the two.
    const std::array tables{&d.entrance_rows, &d.lake_rows, &d.key_rows, &d.sub_rows, &d.base_rows, &d.tree_rows};
    for (std::size_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
        for (std::size_t k = 0; k < 6; ++k) tables[k]->lists[t] = rows(c.lists[k]);
        // The cover names are identical, so a case varies just their number.
        d.cover_mesh_names.lists[t].assign(c.covers, TableText{'c'});
    }
    return d;
}

// Runs the generator and writes its outcome as the one line the script must print for the same
// case. Spacing, order and number bases are part of the comparison, and a refusal becomes "error"
// plus its message, so the wording of refusals has to agree too.
std::string field_case_result(const FieldCase& c) {
    KeywordArea keyword;
    keyword.field_seed = c.seed;
    keyword.attrs.field_type = static_cast<std::int32_t>(c.field_type);
    keyword.attrs.weather = static_cast<std::int32_t>(c.weather);
    keyword.attrs.ground = static_cast<std::int32_t>(c.ground);
    keyword.attrs.object = static_cast<std::int32_t>(c.density);
    const auto made = generate_field_surface(field_case_tables(c), keyword);
    if (!made) return "error " + made.error().message;
    const LathrimFieldPlacement& p = *made;
    const LathrimFieldTerrain& t = p.terrain;
    std::string out = fmt::format("rng {} {} init {} hills {}", t.rng.seed, t.rng.count, t.init_draws, t.hills.size());
    for (const LathrimTerrainHill& h : t.hills) out += fmt::format(" {} {} {}", h.size, h.x, h.y);
    std::vector<std::uint32_t> map;
    // Raw bits go into the digest, which keeps +0 and -0 apart.
    for (const NativeFloat v : t.map) map.push_back(v.bits);
    std::vector<std::uint32_t> covers;
    std::string objects;
    std::size_t object_count = 0;
    // Objects are spelled out in record order, so a mismatch shows which one differs. Covers enter
    // the line as a count and a digest.
    for (const FieldPlacementRecord& r : p.records) {
        if (const auto* o = std::get_if<FieldObjectRecord>(&r)) {
            ++object_count;
            objects += fmt::format(" {} {} {} {} {} {} {:x} {:x} {:x} {}", static_cast<int>(o->kind), o->index, o->x, o->y,
                                   o->width, o->height, o->world[0].bits, o->world[1].bits, o->world[2].bits,
                                   o->level ? 1 : 0);
        } else {
            // std::get throws if the record is neither an object nor a cover, so a third record
            // kind cannot slip by unnoticed.
            const auto& cover = std::get<FieldCoverRecord>(r);
            covers.insert(covers.end(), {cover.mesh_index, cover.x, cover.y, cover.quadrant});
        }
    }
    out += fmt::format(" map {} mount {} check {} holes {} objects {}{}", field_word_digest(map),
                       field_byte_digest(t.mount), field_byte_digest(p.check), field_byte_digest(p.check3), object_count,
                       objects);
    // A cover adds four words, so the size divided by four is the number of covers.
    out += fmt::format(" covers {} {}", covers.size() / 4, field_word_digest(covers));
    out += fmt::format(" start {} {} {:x} {:x} {:x} heights", p.start[0], p.start[1], p.start_world[0].bits,
                       p.start_world[1].bits, p.start_world[2].bits);
    // Testing i + 1 avoids both a lone last word and the unsigned wrap that size() - 1 would have
    // on an empty list.
    for (std::size_t i = 0; i + 1 < c.positions.size(); i += 2)
        out += fmt::format(" {:x}", field_ground_height(t.map, p.check3, NativeFloat{c.positions[i]},
                                                        NativeFloat{c.positions[i + 1]})
                                        .bits);
    return out;
}

// Runs the script once for the whole batch; the answers are matched to the cases by line order.
std::vector<std::string> field_oracle_lines(const std::vector<FieldCase>& cases) {
    const auto input = support::scratch_dir("field-generation-oracle") / "cases.txt";
    {
        // The inner scope closes the stream, which flushes the cases to disk before the script
        // reads them.
        std::ofstream out(input);
        for (const FieldCase& c : cases) out << field_case_line(c) << '\n';
    }
    const auto result =
        support::run_capture(fmt::format("python3 '{}' < '{}'", field_oracle_script().string(), input.string()));
    // An ASSERT cannot be used in a function that returns a value. After a failure the lines are
    // still returned, and the caller's size check stops a short batch.
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Rows drawn for one case: an entrance that flattens half the time, small lakes, and keys, subs, bases and trees
// with every flag the placement reads (free of hills, flat, flattened and holed); field type 1 takes tree lines
// from the first five tree rows.
FieldCase field_random_case(std::mt19937& rng, std::uint32_t field_type) {
    // Both bounds are included: pick(1, 3) is 1 + rng() % 3. The plain remainder gives the same
    // numbers with any standard library, which the standard distributions do not promise.
    const auto pick = [&rng](std::uint32_t lo, std::uint32_t hi) {
        return static_cast<std::uint32_t>(lo + rng() % (hi - lo + 1));
    };
    const auto rows = [&](std::uint32_t count, std::uint32_t side, std::initializer_list<std::uint32_t> flags) {
        std::vector<FieldRow> out;
        // Braces evaluate left to right, so width, height and flags are drawn in a fixed order.
        for (std::uint32_t k = 0; k < count; ++k)
            out.push_back({pick(1, side), pick(1, side), *(flags.begin() + rng() % flags.size())});
        return out;
    };
    FieldCase c;
    c.seed = static_cast<std::uint32_t>(rng());
    c.field_type = field_type;
    c.weather = pick(0, 9);
    c.ground = pick(0, 2);
    c.density = pick(0, 2);
    // The draws in this braced list also run in order, and an added draw shifts the cases after
    // it. At least five tree rows are made because tree lines need the first five.
    c.lists = {rows(1, 4, {0, 2}),           rows(pick(1, 3), 3, {0}),       rows(pick(1, 4), 3, {0, 2, 4, 8}),
               rows(pick(1, 4), 3, {0, 2, 4, 8}), rows(pick(1, 4), 4, {0, 2, 8}), rows(pick(5, 6), 2, {0, 2, 8})};
    c.covers = pick(1, 5);
    return c;
}

TEST(FieldGenerationOracle, FieldsAgreeWithTheSecondModelBitForBit) {
    ASSERT_TRUE(std::filesystem::exists(field_oracle_script())) << field_oracle_script();
    // The fixed seed repeats the same batch: 12 types twice, then four refused cases, 28 in all.
    std::mt19937 rng{6151};
    std::vector<FieldCase> cases;
    for (std::uint32_t field_type = 0; field_type < 12; ++field_type)
        for (int k = 0; k < 2; ++k) cases.push_back(field_random_case(rng, field_type));
    // Refused by the terrain and by the placement.
    for (const auto& [type, weather, ground, density] :
         {std::array<std::uint32_t, 4>{12, 0, 0, 0}, {3, 10, 0, 0}, {3, 0, 3, 0}, {3, 0, 0, 3}}) {
        // One value per case lies just past the range used above: type 12, weather 10, ground 3 or
        // density 3.
        FieldCase c = field_random_case(rng, 0);
        c.field_type = type;
        c.weather = weather;
        c.ground = ground;
        c.density = density;
        cases.push_back(c);
    }
    // Ground heights at random points, at the wrapping last cells, on a cell's diagonal and at
    // coarse cells' centres (holes, flattened and raised ground).
    for (FieldCase& c : cases) {
        // 24 points in steps of a thousandth, from 0 up to 48000.
        for (int k = 0; k < 24; ++k)
            for (int axis = 0; axis < 2; ++axis)
                c.positions.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(rng() % 48'000'000) / 1000.0f));
        // Read in pairs, these are the points (47999.5, 47400), (0, 300), (900, 300) and
        // (11000.25, 11000.25).
        for (const float v : {47'999.5f, 47'400.0f, 0.0f, 300.0f, 900.0f, 300.0f, 11'000.25f, 11'000.25f})
            c.positions.push_back(std::bit_cast<std::uint32_t>(v));
        // 20 points whose coordinates are 600 + 1200k with k from 0 to 39, the highest being
        // 47400.
        for (int k = 0; k < 40; ++k)
            c.positions.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(600 + 1200 * (rng() % 40))));
    }
    const auto oracle = field_oracle_lines(cases);
    // The loop below indexes the script's lines by case, so a different count has to stop the test
    // here.
    ASSERT_EQ(oracle.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FieldCase& c = cases[i];
        SCOPED_TRACE(fmt::format("seed {} type {} weather {} ground {} density {}", c.seed, c.field_type, c.weather,
                                 c.ground, c.density));
        EXPECT_EQ(field_case_result(c), oracle[i]);
    }
}

}  // namespace
}  // namespace ostwend::data
