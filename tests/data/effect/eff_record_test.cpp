/*
 * Checks how EFF sprite records are found in a WBX member, decoded, and projected to screen quads.
 * The record tests build small members in memory from eff_payload and look records up by id,
 * including ones that are cut short or out of reach. The projection tests first fix the arithmetic
 * and the limits with simple views. Seeded random sprites then go through the single and the batch
 * projection, and each quad must equal the one from project_eff_sprite_per_value. That function is
 * the reference, so a change to it shifts what the random tests accept.
 */
#include "data/effect/eff_record.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <random>
#include <vector>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

// Writes the low byte first, whatever the host's byte order. The buffer must already reach past at
// + 1, since nothing here grows it.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct EffFixture {
    std::uint32_t id = 1;
    std::uint32_t texture = 0x30;
    std::uint16_t blend = 0x0B;
    std::vector<EffPattern> patterns{{0, 0, 4096}};
    std::uint16_t count = 0xFFFF;  // the pattern list's size unless set
    std::size_t cut = 0;            // bytes left off the end
};

// Lays out a 36-byte header followed by 8 bytes for each pattern. Fields that are not written,
// such as bytes 10 to 13 and the last two of each pattern, stay zero. The offsets here mirror what
// the reader expects, so the two must change together.
std::vector<std::uint8_t> eff_payload(const EffFixture& x) {
    std::vector<std::uint8_t> b(36 + 8 * x.patterns.size(), 0);
    put32(b, 0, x.id);
    put32(b, 4, x.texture);
    put16(b, 8, x.blend);
    // 0xFFFF means that the count follows the list, so a fixture cannot ask for a stored count of
    // 0xFFFF itself.
    put16(b, 14, x.count == 0xFFFF ? static_cast<std::uint16_t>(x.patterns.size()) : x.count);
    put32(b, 16, f(-10).bits);
    put32(b, 20, f(-20).bits);
    put32(b, 24, f(10).bits);
    put32(b, 28, f(20).bits);
    put16(b, 32, 64);
    put16(b, 34, 32);
    for (std::size_t i = 0; i < x.patterns.size(); ++i) {
        put16(b, 36 + 8 * i, x.patterns[i].u);
        put16(b, 38 + 8 * i, x.patterns[i].v);
        put16(b, 40 + 8 * i, x.patterns[i].level);
    }
    // The count was written before the cut, so a shortened payload still claims all its patterns.
    // The cut must not exceed the payload size, or the unsigned subtraction wraps.
    b.resize(b.size() - x.cut);
    return b;
}

WbxIndex member_of(const support::WbxBuilder& b) { return parse_wbx_index(b.shared()).value(); }

TEST(EffRecord, FindsTheFirstRecordOfTheIdOutsideFrames) {
    // Each record sets up one outcome: id 7 sits under another kind, id 2 appears twice so that
    // the first must win, id 3 is cut short, id 4 has no patterns, and id 5 comes after the frame
    // record, where the search no longer looks.
    support::WbxBuilder b;
    b.object("ROOT");
    b.record(WBX_KIND_0D00, eff_payload({.id = 7, .texture = 0x99}))  // another kind
        .record(WBX_KIND_0E00, eff_payload({.id = 2, .texture = 0x21, .patterns = {{1, 2, 3}, {4, 5, 6}}}))
        .record(WBX_KIND_0E00, eff_payload({.id = 2, .texture = 0x22}))
        .record(WBX_KIND_0E00, eff_payload({.id = 3, .patterns = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}, .cut = 4}))
        .record(WBX_KIND_0E00, eff_payload({.id = 4, .count = 0}))
        .record(WBX_KIND_0E00, eff_payload({.id = 6, .texture = 0x60}))
        .record(WBX_KIND_FRAME, {})
        .record(WBX_KIND_0E00, eff_payload({.id = 5}));
    const WbxIndex member = member_of(b);
    const struct {
        std::uint32_t id;
        const char* text;
        std::uint32_t texture;
    } cases[] = {
        {2, "ok", 0x21},
        {6, "ok", 0x60},
        // Four bytes short of the third pattern: refused before any pattern is read.
        {3, "format: Lathrim EFF has missing or truncated patterns", 0},
        {4, "format: Lathrim EFF has missing or truncated patterns", 0},
        {5, "format: missing Lathrim EFF object 5", 0},
        {7, "format: missing Lathrim EFF object 7", 0},
    };
    for (const auto& c : cases) {
        const auto record = find_eff_record(member, c.id);
        EXPECT_EQ(support::error_text(record), c.text) << c.id;
        if (record) {
            EXPECT_EQ(record->texture, c.texture) << c.id;
        }
    }
    const auto first = find_eff_record(member, 2).value();
    // Comparing the whole record catches fields read from swapped offsets, since the four
    // rectangle values all differ, as do width and height.
    EXPECT_EQ(first, (EffRecord{.patterns = {{1, 2, 3}, {4, 5, 6}},
                                .x0 = f(-10),
                                .y0 = f(-20),
                                .x1 = f(10),
                                .y1 = f(20),
                                .id = 2,
                                .texture = 0x21,
                                .width = 64,
                                .height = 32,
                                .blend = 0x0B}));
}

TEST(EffRecord, ReadsPastTheMemberReportTheRead) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::uint64_t count, back;  // the failing read: its size and how far before the member's end it starts
    } cases[] = {
        {"no room for the id", {}, 4, 0},
        {"no room for the count", {0x01, 0x00, 0x00, 0x00}, 2, 0},
    };
    for (const auto& c : cases) {
        support::WbxBuilder b;
        b.object("ROOT");
        // The word count matches the short payload, so the record itself is well formed and ends
        // the member. A read beyond the payload therefore runs past the member's end.
        b.record_with_words(WBX_KIND_0E00, static_cast<std::uint32_t>(c.payload.size() / 4), c.payload);
        const WbxIndex member = member_of(b);
        const std::uint64_t end = member.member().size();
        // An empty payload puts the id read right at the end. With four bytes the id is 1 and
        // matches, and the count is then read 14 bytes into the payload, which is end - 4 + 14,
        // ten bytes past the end.
        const std::uint64_t at = c.count == 4 ? end : end - 4 + 14;
        EXPECT_EQ(support::error_text(find_eff_record(member, 1)),
                  fmt::format("format: read of {} bytes at 0x{:x} runs past the end (0x{:x})", c.count, at, end))
            << c.name;
    }
}

TEST(EffRecord, TheWalkPassesOverPayloadsTooShortForTheCaller) {
    support::WbxBuilder b;
    b.object("ROOT");
    // This payload has the right id but only 8 bytes, so it is found without a minimum size and
    // passed over when the caller asks for 16.
    b.record(WBX_KIND_0E00, {0x09, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA})
        .record(WBX_KIND_0E00, eff_payload({.id = 9, .texture = 0x77}));
    const WbxIndex member = member_of(b);
    const WbxSection section = parse_record_section(member);
    std::vector<const WbxRecord*> effs;
    // The pointers lead into section.records, so the section must stay alive and unchanged while
    // they are compared.
    for (const WbxRecord& r : section.records)
        if (r.kind == WBX_KIND_0E00) effs.push_back(&r);
    ASSERT_EQ(effs.size(), 2u);
    const auto any = find_eff_frame(section.records, member.member(), 9);
    const auto long_enough = find_eff_frame(section.records, member.member(), 9, 16);
    ASSERT_TRUE(any && long_enough);
    EXPECT_EQ(*any, effs[0]);
    EXPECT_EQ(*long_enough, effs[1]);
    // An id that is not there is a successful search with a null pointer here, whereas
    // find_eff_record reports it as an error.
    EXPECT_EQ(find_eff_frame(section.records, member.member(), 8).value(), nullptr);
}

// The coordinates are divided by 4096 by taking 12 off the float's exponent: 1 is 0x3F800000 and
// becomes 0x39800000. Zero has no exponent to lower, so its row makes sure that the word stays 0
// and does not wrap into a huge value.
TEST(EffRecord, PatternCoordsLowerTheExponent) {
    const struct {
        std::int32_t u, v;
        NativeFloat s, t;
    } cases[] = {
        {64, 0, f(0.015625f), f(0)},
        {4096, 8192, f(1), f(2)},
        {-4096, 96, f(-1), f(0.0234375f)},
        {1, -1, w(0x39800000), w(0xB9800000)},  // 2^-12
        {0, 0, w(0x00000000), w(0x00000000)},
    };
    for (const auto& c : cases) {
        const auto [s, t] = pattern_coords(c.u, c.v);
        EXPECT_EQ(s, c.s) << c.u;
        EXPECT_EQ(t, c.t) << c.v;
    }
}

// x' = x·a + tx, y' = y·a + ty, W = m33 everywhere: screen = (x' / m33, y' / m33).
NativeMat4 flat_view(float a, float tx, float ty, float m33, float m32 = 4) {
    // Points are row vectors, so the translation sits in the last row. The entries left at zero
    // keep W free of x and y, which gives all four corners the same divisor.
    NativeMat4 m{};
    m[0][0] = f(a);
    m[1][1] = f(a);
    m[3] = {f(tx), f(ty), f(m32), f(m33)};
    return m;
}

EffRecord sprite(std::uint16_t level) {
    // The pattern starts at (128, 256) on the sheet and spans 64 by 32, while the drawn rectangle
    // is 20 by 40, so mixing up the two sizes shows in the results.
    return EffRecord{.patterns = {{128, 256, level}},
                     .x0 = f(-10),
                     .y0 = f(-20),
                     .x1 = f(10),
                     .y1 = f(20),
                     .width = 64,
                     .height = 32};
}

// Edge words for the seeded sprite cases: signed zeros, zero-exponent words, exponent 255, the largest words,
// the corner pass's input bound and depths past 2^31.
constexpr std::uint32_t SPRITE_EDGE_WORDS[] = {
    0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x7F800000u, 0xFF800001u, 0x7FFFFFFFu, 0x7F7FFFFFu,
    0xFF7FFFFFu, 0x5EFFFFFFu, 0xDF000000u, 0x5F000000u, 0x4F000000u, 0xCF000000u, 0x3F800000u, 0x45800000u, 0x0C000000u};

// The standard fixes the engine's numbers but not how a distribution turns them into floats, so
// another standard library may give other sprites from the same seed. The random tests therefore
// ask only for minimum counts.
float uniform_float(std::mt19937& engine, float lo, float hi) { return std::uniform_real_distribution<float>{lo, hi}(engine); }

// A perspective view that puts most sprites on screen, its third row any words.
NativeMat4 random_sprite_view(std::mt19937& engine) {
    const auto uniform = [&](float lo, float hi) { return uniform_float(engine, lo, hi); };
    // Depths from 6 up include some below 8, the nearest depth that the projection accepts.
    const float depth = uniform(6.0f, 3000.0f);
    const float scale = uniform(0.25f, 40.0f);
    NativeMat4 m{};
    // A braced list is evaluated from left to right, so the draws are taken in a fixed order; as
    // plain function arguments they could be taken in any order.
    m[0] = {f(scale * uniform(-1.2f, 1.2f)), f(scale * uniform(-0.3f, 0.3f)), f(uniform(-8e3f, 8e3f)),
            f(uniform(-0.05f, 0.05f))};
    m[1] = {f(scale * uniform(-0.3f, 0.3f)), f(scale * uniform(-1.2f, 1.2f)), f(uniform(-8e3f, 8e3f)),
            f(uniform(-0.05f, 0.05f))};
    // Corners have only x and y, so this row should not affect them. Arbitrary words here make a
    // pass that mixes the row in stand out against one that does not.
    m[2] = {w(static_cast<std::uint32_t>(engine())), w(static_cast<std::uint32_t>(engine())),
            w(static_cast<std::uint32_t>(engine())), w(static_cast<std::uint32_t>(engine()))};
    // Multiplying by the depth cancels the later division, so the sprite's centre lands between
    // 1500 and 2600 on both screen axes at whatever depth was drawn.
    m[3] = {f(depth * uniform(1500.0f, 2600.0f)), f(depth * uniform(1500.0f, 2600.0f)), f(uniform(-1e9f, 1e9f)),
            f(depth)};
    return m;
}

// A sprite record of a random level with a second random pattern and a random rectangle about its centre.
EffRecord random_sprite_record(std::mt19937& engine) {
    EffRecord r = sprite(static_cast<std::uint16_t>(engine()));
    // The record now has two patterns, so of the indices 0 to 2 that the tests draw, 2 is past the
    // list and must be refused.
    r.patterns.push_back({static_cast<std::uint16_t>(engine()), static_cast<std::uint16_t>(engine()), 0xFFFF});
    r.x0 = f(uniform_float(engine, -60.0f, 0.0f));
    r.x1 = f(uniform_float(engine, 0.0f, 60.0f));
    r.y0 = f(uniform_float(engine, -60.0f, 0.0f));
    r.y1 = f(uniform_float(engine, 0.0f, 60.0f));
    return r;
}

TEST(EffRecord, ProjectsCornersInOrderWithSheetCoordinates) {
    // The level 4096 gives an alpha of 128, one for every 32, and the depth ratio is m33 / m32 = 8
    // / 4 = 2.
    const auto quad = project_eff_sprite(sprite(4096), 0, flat_view(8, 16000, 16000, 8), f(1));
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->alpha, 128);
    EXPECT_EQ(quad->depth_ratio, f(2));
    // Corners run left to right along y0, then along y1. The first x is (-10 × 8 + 16000) / 8 =
    // 1990, stored in sixteenths; s runs from 128 / 4096 to (128 + 64) / 4096.
    const EffSpriteCorner expected[] = {
        {f(0.03125f), f(0.0625f), 1990 * 16, 1980 * 16, 8},
        {f(0.046875f), f(0.0625f), 2010 * 16, 1980 * 16, 8},
        {f(0.03125f), f(0.0703125f), 1990 * 16, 2020 * 16, 8},
        {f(0.046875f), f(0.0703125f), 2010 * 16, 2020 * 16, 8},
    };
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(quad->corners[k], expected[k]) << k;
}

TEST(EffRecord, ProjectionRefusesWhatCannotBeDrawn) {
    const NativeMat4 centred = flat_view(8, 16000, 16000, 8);
    const struct {
        const char* name;
        std::uint16_t level;
        std::size_t pattern;
        NativeMat4 matrix;
        NativeFloat level_scale;
        // Empty means that no quad is made. The depth limits 8 and 1048576 are themselves allowed,
        // but the screen limits 0 and 4095 are not: (80 + 32680) / 8 is exactly 4095 and is
        // refused. At x = 0.01 a whole number of sixteenths would be 0 just as at x = 0, so the
        // limit must be tested before that conversion.
        std::optional<std::uint8_t> alpha;
    } cases[] = {
        {"level 0x7FFF clamps to 255", 0x7FFF, 0, centred, f(1), 255},
        {"level scaled down", 4096, 0, centred, f(0.5f), 64},
        {"negative alpha", 4096, 0, centred, f(-1), std::nullopt},
        {"pattern past the list", 4096, 1, centred, f(1), std::nullopt},
        {"m33 at the near end", 4096, 0, flat_view(8, 16000, 16000, 8), f(1), 128},
        {"m33 below 8", 4096, 0, flat_view(7.9f, 15800, 15800, 7.9f), f(1), std::nullopt},
        {"m33 at the far end", 4096, 0, flat_view(1048576, 1048576 * 2000, 1048576 * 2000, 1048576), f(1), 128},
        {"m33 beyond the far end", 4096, 0, flat_view(2097152, 2097152.0f * 2000, 2097152.0f * 2000, 2097152),
         f(1), std::nullopt},
        // Left corners at sx = 0 exactly, then just inside.
        {"corner at x 0", 4096, 0, flat_view(8, 80, 16000, 8), f(1), std::nullopt},
        {"corner at x 0.01", 4096, 0, flat_view(8, 80.08f, 16000, 8), f(1), 128},
        {"corner at x 4095", 4096, 0, flat_view(8, 32680, 16000, 8), f(1), std::nullopt},
        {"corner at y 4095", 4096, 0, flat_view(8, 16000, 32600, 8), f(1), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto quad = project_eff_sprite(sprite(c.level), c.pattern, c.matrix, c.level_scale);
        // Both must be present or both empty before the alpha is read, because the comparison
        // below dereferences c.alpha.
        ASSERT_EQ(quad.has_value(), c.alpha.has_value()) << c.name;
        if (quad) {
            EXPECT_EQ(quad->alpha, *c.alpha) << c.name;
        }
    }
}

TEST(EffRecord, ACornerWhoseDepthIsZeroIsDropped) {
    // W = x·0.5 + 8 is 0 at the left corners: 1 / 0 saturates, and so does x·r, which the host reads as no
    // number; such a corner is not inside the drawing area.
    NativeMat4 m = flat_view(8, 16000, 16000, 8);
    m[0][3] = f(0.5f);
    EffRecord r = sprite(4096);
    r.x0 = f(-16);
    // At the right corners W is 10 × 0.5 + 8 = 13, which puts them well inside the screen, so the
    // refusal rests on the left corners: one bad corner drops the whole quad.
    EXPECT_EQ(project_eff_sprite(r, 0, m, f(1)), std::nullopt);
}

// The corner pass on the host unit against the quad made one value at a time: perspective views that put most
// sprites on screen, and views with an edge word planted in the matrix, the rectangle or the level scale
// (signed zeros, zero-exponent words, exponent 255, the corner pass's input bound, depths past 2^31 and past
// the largest word).
TEST(EffRecord, TheCornerPassGivesWhatOneValueAtATimeGives) {
    std::mt19937 engine{10311};
    const auto uniform = [&](float lo, float hi) { return uniform_float(engine, lo, hi); };
    const auto any_word = [&] { return w(static_cast<std::uint32_t>(engine())); };
    const auto edge = [&] { return w(SPRITE_EDGE_WORDS[engine() % std::size(SPRITE_EDGE_WORDS)]); };
    std::size_t drawn = 0, refused = 0;
    for (int round = 0; round < 40000; ++round) {
        NativeMat4 m = random_sprite_view(engine);
        // The depth words reach from tiny to saturating depths.
        if (round % 7 == 0)
            m[3][2] = w(static_cast<std::uint32_t>(engine() % 0x7F000000u) | (engine() % 2 ? 0x80000000u : 0u));
        EffRecord r = random_sprite_record(engine);
        r.width = static_cast<std::uint16_t>(engine());
        r.height = static_cast<std::uint16_t>(engine());
        // The range starts a little below zero, so some sprites get a negative alpha and are
        // refused for that reason.
        NativeFloat level_scale = f(uniform(-0.1f, 2.0f));
        // Plants none, one or two odd words per round; rounds without any keep ordinary sprites in
        // the mix.
        for (unsigned planted = engine() % 3; planted-- > 0;) {
            switch (engine() % 4) {
                case 0: m[engine() % 4][engine() % 4] = edge(); break;
                case 1: (engine() % 2 ? r.x0 : r.y1) = edge(); break;
                case 2: level_scale = edge(); break;
                default: m[3][engine() % 4] = any_word(); break;
            }
        }
        const std::size_t pattern = engine() % 3;
        // The reference is made before either fast call, from the same inputs, and has to agree on
        // refusals as well as on every field of a drawn quad.
        const auto expected = project_eff_sprite_per_value(r, pattern, m, level_scale);
        // The words are printed as hex because a decimal print would hide signed zeros and special
        // bit patterns that decide the outcome.
        const std::string where = fmt::format("round {} m {:08X} {:08X} {:08X} {:08X} / {:08X} {:08X} {:08X} {:08X}",
                                              round, m[0][0].bits, m[0][3].bits, m[1][1].bits, m[1][3].bits,
                                              m[3][0].bits, m[3][1].bits, m[3][2].bits, m[3][3].bits);
        ASSERT_EQ(project_eff_sprite(r, pattern, m, level_scale), expected) << where;
        {
            // The overload that takes a unit works within one held by the caller. The block ends
            // the unit's life before the next round's reference is computed.
            const NativeHostUnit unit;
            const auto within = project_eff_sprite(unit, r, pattern, m, level_scale);
            ASSERT_EQ(within, expected) << where;
        }
        (expected ? drawn : refused) += 1;
    }
    // Both outcomes are common, so the pass is checked where it draws as well as where it refuses.
    EXPECT_GT(drawn, 10000u);
    // Without a floor on both counts, a generator that drew only refused sprites would still pass,
    // since two empty results compare equal.
    EXPECT_GT(refused, 5000u);
}

// Runs of sprites of one record, two a pass where the host has AVX2, against each quad made one value at a time:
// each sprite its own matrix, so a pass holds a drawn sprite beside a refused or an unusual one.
TEST(EffRecord, ARunOfSpritesGivesWhatEachSpriteGivesAlone) {
    std::mt19937 engine{27183};
    const auto uniform = [&](float lo, float hi) { return uniform_float(engine, lo, hi); };
    const auto edge = [&] { return w(SPRITE_EDGE_WORDS[engine() % std::size(SPRITE_EDGE_WORDS)]); };
    const auto matrix = [&] {
        NativeMat4 m = random_sprite_view(engine);
        if (engine() % 7 == 0)
            m[3][2] = w(static_cast<std::uint32_t>(engine() % 0x7F000000u) | (engine() % 2 ? 0x80000000u : 0u));
        if (engine() % 4 == 0) m[engine() % 4][engine() % 4] = edge();
        return m;
    };
    std::size_t drawn = 0, refused = 0;
    for (int round = 0; round < 6000; ++round) {
        SCOPED_TRACE(round);
        EffRecord r = random_sprite_record(engine);
        // The rectangle is shared by the whole run, so an edge word here reaches every sprite in
        // it, unlike the words planted in a single matrix.
        if (engine() % 16 == 0) (engine() % 2 ? r.x1 : r.y0) = edge();
        r.width = static_cast<std::uint16_t>(engine());
        r.height = static_cast<std::uint16_t>(engine());
        const NativeFloat level_scale = engine() % 16 == 0 ? edge() : f(uniform(-0.1f, 2.0f));
        // Runs of 1 to 9 sprites cover both odd and even lengths, so a pass that takes two at a
        // time also has to deal with a last sprite on its own.
        const std::size_t count = 1 + engine() % 9;
        std::vector<NativeMat4> matrices;
        std::vector<std::size_t> patterns;
        for (std::size_t i = 0; i < count; ++i) {
            matrices.push_back(matrix());
            patterns.push_back(engine() % 3);
        }
        // The output is sized before the call, one slot for each matrix and pattern. Slots start
        // empty, so a sprite that the run skipped looks refused and fails wherever the reference
        // draws it.
        std::vector<std::optional<EffSpriteQuad>> quads(count);
        {
            const NativeHostUnit unit;
            project_eff_sprites(unit, r, patterns, matrices, level_scale, quads);
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Worked out after the unit's block has closed, from the sprite's own matrix and
            // pattern, so a result written to a neighbour's slot shows up as a mismatch.
            const auto expected = project_eff_sprite_per_value(r, patterns[i], matrices[i], level_scale);
            ASSERT_EQ(quads[i], expected) << "sprite " << i << " of " << count;
            (expected ? drawn : refused) += 1;
        }
    }
    EXPECT_GT(drawn, 8000u);
    EXPECT_GT(refused, 4000u);
}

}  // namespace
}  // namespace ostwend::data
