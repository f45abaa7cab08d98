/*
 * Covers two separate things: how draw_trail_strips turns strips of points into triangles, and
 * when accept_character_list lets a received list replace the stored one. The strip tests draw
 * into empty layers and read the result back through strip_layer(), with values from strip_point()
 * that tell each vertex's edge and point apart. The list test marks the stored and received
 * records differently, so that an accepted list is seen to be taken over and a refused one to
 * change nothing.
 */
#include "client/town/trail_strips.hpp"

#include "client/town/character_list_check.hpp"
#include "desktop/layers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::client {
namespace {

// The depth names the vertex: 102 is edge a of the point with shade 2, and 202 is its edge b. Red
// carries an extra 0x100 so that a colour not cut to 8 bits would show.
TrailPoint strip_point(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::uint32_t shade,
                       bool broken = false) {
    return TrailPoint{.edge_a = {ax, ay}, .depth_a = 100 + shade, .edge_b = {bx, by}, .depth_b = 200 + shade,
                      .red = 0x100 | shade, .green = shade + 1, .blue = shade + 2, .alpha = 0x80,
                      .broken = static_cast<std::uint8_t>(broken)};
}

/// The sorted entries of layer 6, as (sort key, prim).
std::vector<std::pair<float, draw::Prim>> strip_layer(desktop::Layers& layers) {
    std::vector<std::pair<float, draw::Prim>> out;
    // A layer that was never created gives an empty result, just like one without entries.
    // std::get throws if an entry holds some other command, so anything but a primitive fails the
    // test.
    if (desktop::Layer* layer = layers.layers.find(TRAIL_STRIP_LAYER))
        for (const desktop::SortedEntry& e : layer->sorted)
            out.emplace_back(std::bit_cast<float>(e.key.bits), std::get<draw::Prim>(e.entry.cmd));
    return out;
}

TEST(TrailStrips, TwoTrianglesPerJoinedPairInOnePrimitive) {
    desktop::Layers layers;
    // Positions are in sixteenths, with 0x7000 and 0x7200 as the origin: 0x7100 gives x = 0x100 /
    // 16 = 16, and the last point gives 0x2000 / 16 = 512 and 0x1C00 / 16 = 448.
    const std::vector<TrailStrip> strips{
        {.state = 0,
         .points = {strip_point(0x7000, 0x7200, 0x7010, 0x7200, 1), strip_point(0x7100, 0x7300, 0x7110, 0x7300, 2),
                    strip_point(0x9000, 0x8E00, 0x9010, 0x8E00, 3)},
         .sort_key = 2.5f}};
    draw_trail_strips(strips, layers);
    const auto drawn = strip_layer(layers);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, 2.5f);
    const draw::Prim& prim = drawn[0].second;
    // Three points make two joined pairs, each with two triangles of three vertices: 2 * 2 * 3 =
    // 12.
    ASSERT_EQ(prim.vertices.size(), 12u);

    // (A q, B q, A q') then (B q, A q', B q'); each edge with its depth, each point with its colour.
    struct Expected {
        float x, y;
        std::uint32_t z;
        std::uint8_t shade;
    };
    // Each row of three is one triangle. The middle point is written out for both pairs, since the
    // triangles share no vertices.
    const std::vector<Expected> expected{{0, 0, 101, 1},       {1, 0, 201, 1},       {16, 16, 102, 2},
                                         {1, 0, 201, 1},       {16, 16, 102, 2},     {17, 16, 202, 2},
                                         {16, 16, 102, 2},     {17, 16, 202, 2},     {512, 448, 103, 3},
                                         {17, 16, 202, 2},     {512, 448, 103, 3},   {513, 448, 203, 3}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const draw::Vertex& v = prim.vertices[i];
        EXPECT_EQ(v.x, expected[i].x) << i;
        EXPECT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.z, expected[i].z) << i;
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.v, 0.0f);
        // Only the low 8 bits of a channel count: red 0x101 is 1.
        const std::uint8_t s = expected[i].shade;
        EXPECT_EQ(v.rgba, (std::array<std::uint8_t, 4>{s, static_cast<std::uint8_t>(s + 1),
                                                      static_cast<std::uint8_t>(s + 2), 0x80}))
            << i;
    }

    // The seven state words as the list holds them.
    EXPECT_FALSE(prim.state.texture.has_value());
    EXPECT_EQ(prim.state.scissor, 0x01BF000001FF0000ull);
    EXPECT_EQ(prim.state.depth, (draw::Depth{.write = false, .test = 3}));
    EXPECT_EQ(prim.state.fog, draw::Fog{});
    EXPECT_EQ(prim.state.blend, (draw::Blend{.a = 0, .b = 1, .c = 0, .d = 1, .fix = 0}));
    EXPECT_EQ(prim.state.scale_class, draw::ScaleClass::Centre);
    EXPECT_EQ(prim.state.alpha_test, (draw::AlphaTest{.fail = 3, .method = 0, .reference = 0}));
    EXPECT_TRUE(prim.gouraud);
    EXPECT_EQ(prim.kind, draw::PrimKind::Triangles);
}

TEST(TrailStrips, EmptySlotsBreaksAndLonePointsPushNothing) {
    struct StripCase {
        const char* name;
        TrailStrip strip;
        std::size_t vertices;  // 0: nothing pushed
    };
    const TrailPoint p = strip_point(0x7000, 0x7200, 0x7010, 0x7200, 1);
    const TrailPoint broken = strip_point(0x7100, 0x7300, 0x7110, 0x7300, 2, true);
    const TrailPoint joined = strip_point(0x7200, 0x7400, 0x7210, 0x7400, 3);
    // A broken point isn't joined to the one before it but can still start the next segment. In
    // the last case p to broken is dropped and broken to joined is drawn, which leaves 6 vertices.
    // The empty slot has two points that would join, so its state alone keeps it from being drawn.
    for (const StripCase& c : {StripCase{"one point", {.state = 0, .points = {p}}, 0},
                               StripCase{"no points", {.state = 0}, 0},
                               StripCase{"every later point broken", {.state = 0, .points = {p, broken, broken}}, 0},
                               StripCase{"empty slot", {.state = TRAIL_STRIP_EMPTY, .points = {p, joined}}, 0},
                               StripCase{"a break in the middle", {.state = 5, .points = {p, broken, joined}}, 6}}) {
        desktop::Layers layers;
        draw_trail_strips({c.strip}, layers);
        const auto drawn = strip_layer(layers);
        if (c.vertices == 0) {
            EXPECT_TRUE(drawn.empty()) << c.name;
        } else {
            ASSERT_EQ(drawn.size(), 1u) << c.name;
            EXPECT_EQ(drawn[0].second.vertices.size(), c.vertices) << c.name;
            // The segment joins the broken point to the one after it.
            EXPECT_EQ(drawn[0].second.vertices[0].z, 102u) << c.name;
        }
    }
}

// The tag is both the only byte of the first buffer and the count, so one number tells which
// record the contents came from.
CharacterListRecord character_list(std::uint64_t sequence, std::uint8_t tag) {
    CharacterListRecord r;
    r.sequence = sequence;
    r.buffers[0] = std::vector<std::uint8_t>{tag};
    r.count = tag;
    return r;
}

TEST(CharacterListCheck, ReplacesOnlyWhileShownOrAllowedAndNeverWithAnOlderList) {
    struct ListCase {
        const char* name;
        std::uint8_t screen_state, allow;
        std::uint64_t received;
        bool accepted;
    };
    // The stored sequence is 7, and an equal one is accepted while 6 and 2 are refused. State 4
    // needs no permission, state 3 needs allow set, and states 2 and 5 refuse even a newer list
    // with allow set.
    for (const ListCase& c : {ListCase{"shown, same sequence", 4, 0, 7, true},
                              ListCase{"shown, newer", 4, 0, 9, true},
                              ListCase{"shown, older", 4, 0, 6, false},
                              ListCase{"waiting and allowed", 3, 1, 8, true},
                              ListCase{"waiting, not allowed", 3, 0, 8, false},
                              ListCase{"waiting and allowed, older", 3, 1, 2, false},
                              ListCase{"another state", 2, 1, 8, false},
                              ListCase{"state 5", 5, 1, 8, false}}) {
        CharacterListRecord stored = character_list(7, 1);
        stored.screen_state = c.screen_state;
        stored.allow_replacement = c.allow;
        // A marker: an accepted list sets it to 3, a refused one must leave the 9.
        stored.sub_state = 9;
        EXPECT_EQ(accept_character_list(stored, character_list(c.received, 2)), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(stored.sequence, c.received) << c.name;
            EXPECT_EQ(stored.buffers[0], (std::vector<std::uint8_t>{2})) << c.name;
            EXPECT_EQ(stored.count, 2u) << c.name;
            EXPECT_EQ(stored.sub_state, 3) << c.name;
            // Accepting a list also shows it, which matters for the waiting case that started in
            // state 3.
            EXPECT_EQ(stored.screen_state, CHARACTER_LIST_SHOWN) << c.name;
        } else {
            EXPECT_EQ(stored.sequence, 7u) << c.name;
            EXPECT_EQ(stored.buffers[0], (std::vector<std::uint8_t>{1})) << c.name;
            EXPECT_EQ(stored.sub_state, 9) << c.name;
            EXPECT_EQ(stored.screen_state, c.screen_state) << c.name;
        }
    }
}

}  // namespace
}  // namespace ostwend::client
