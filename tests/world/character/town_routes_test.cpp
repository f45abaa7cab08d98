/*
 * Plans walks through small hand-built route networks and compares the resulting bytes. A network
 * holds nodes, the low ids being landmarks, and lines stored as byte records that name their
 * junctions and nodes. Planning finds the landmark nearest to either end, goes from the first to
 * its main node, follows a shared line or searches across junctions, and comes back down to the
 * second; neighbouring landmarks are joined directly. The route opens with 254, closes with 255
 * and has node ids between. Nodes, lines and landmark_count must be set before a plan is made.
 */
#include "world/character/town_routes.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "support/native_words.hpp"
#include "world/collision/collision_world.hpp"

namespace ostwend::world {
namespace {

using support::f;

data::NativeVec4 route_point(float x, float y, float z = 0.0f) { return {f(x), f(y), f(z), f(1.0f)}; }

struct RouteNetworkBuilder {
    RouteNetwork network;

    // Stores a node at its id and grows the table as needed, so nodes can be added in any order.
    // The returned reference holds until a later call grows the table. The lists are not checked
    // for length and must fit the node's arrays.
    RouteNode& node(std::uint8_t id, float x, float y, std::int8_t main, std::initializer_list<std::int8_t> neighbours,
                    std::initializer_list<std::int8_t> lines) {
        if (network.nodes.size() <= id) network.nodes.resize(id + 1u);
        RouteNode& n = network.nodes[id];
        n.position = route_point(x, y);
        n.main_node = main;
        // Differs from node to node, so a test can tell where a value came from: landmark 2 gives
        // 0x102.
        n.end_value = static_cast<std::uint16_t>(0x100 + id);
        std::size_t k = 0;
        for (const std::int8_t v : neighbours) n.neighbours[k++] = v;
        k = 0;
        for (const std::int8_t v : lines) n.lines[k++] = v;
        return n;
    }
    void line(std::uint8_t id, std::initializer_list<RouteJunction> junctions, std::initializer_list<std::uint8_t> nodes) {
        // Skipped ids get four zero bytes, which read as a record with no junctions and no nodes.
        if (network.lines.size() <= id) network.lines.resize(id + 1u, std::vector<std::uint8_t>{0, 0, 0, 0});
        std::vector<std::uint8_t> bytes{0, 0, static_cast<std::uint8_t>(junctions.size())};
        for (const RouteJunction& j : junctions) {
            bytes.push_back(j.line);
            bytes.push_back(j.node);
        }
        bytes.push_back(static_cast<std::uint8_t>(nodes.size()));
        bytes.insert(bytes.end(), nodes);
        network.lines[id] = std::move(bytes);
    }
};

// Landmarks 1 to 4; main line 0 through 5, 4, 6 and 7, 1000 apart; 1 and 3 hang from 5, 2 from 7.
RouteNetwork route_street() {
    RouteNetworkBuilder b;
    b.node(1, 0, 200, 5, {5, 3}, {});
    b.node(2, 3000, 200, 7, {7}, {});
    b.node(3, 0, 400, 5, {1}, {});
    b.node(4, 1000, 0, 4, {5, 6}, {0});
    b.node(5, 0, 0, 5, {1, 4}, {0});
    b.node(6, 2000, 0, 6, {4, 7}, {0});
    b.node(7, 3000, 0, 7, {2, 6}, {0});
    b.line(0, {}, {5, 4, 6, 7});
    // One more than the highest landmark id, so nodes 5 to 7 are not candidates when the nearest
    // landmark is sought.
    b.network.landmark_count = 5;
    return b.network;
}

// Landmark 1 hangs from node 10 on line 0 and landmark 2 from the last node on line n - 1; consecutive lines
// meet at junction nodes 11, 12, ... 1000 apart.
RouteNetwork route_chain(std::uint8_t lines) {
    RouteNetworkBuilder b;
    const auto last = static_cast<std::uint8_t>(10 + lines);
    b.node(1, 0, 100, 10, {10}, {});
    b.node(2, 1000.0f * lines, 100, static_cast<std::int8_t>(last), {static_cast<std::int8_t>(last)}, {});
    b.node(10, 0, 0, 10, {1}, {0});
    for (std::uint8_t i = 1; i < lines; ++i)
        b.node(static_cast<std::uint8_t>(10 + i), 1000.0f * i, 0, static_cast<std::int8_t>(10 + i), {},
               {static_cast<std::int8_t>(i - 1), static_cast<std::int8_t>(i)});
    b.node(last, 1000.0f * lines, 0, static_cast<std::int8_t>(last), {2}, {static_cast<std::int8_t>(lines - 1)});
    for (std::uint8_t i = 0; i < lines; ++i) {
        std::vector<RouteJunction> junctions;
        if (i > 0) junctions.push_back({static_cast<std::uint8_t>(i - 1), static_cast<std::uint8_t>(10 + i)});
        if (i + 1 < lines) junctions.push_back({static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(11 + i)});
        b.line(i, {}, {static_cast<std::uint8_t>(10 + i), static_cast<std::uint8_t>(11 + i)});
        std::vector<std::uint8_t>& bytes = b.network.lines[i];
        bytes[2] = static_cast<std::uint8_t>(junctions.size());
        std::vector<std::uint8_t> pairs;
        for (const RouteJunction& j : junctions) pairs.insert(pairs.end(), {j.line, j.node});
        bytes.insert(bytes.begin() + 3, pairs.begin(), pairs.end());
    }
    b.network.landmark_count = 3;
    return b.network;
}

std::vector<std::uint8_t> route_bytes(const TownRoute& route) {
    // length is the index of the closing 255, so one byte more is copied to include it.
    return {route.route.begin(), route.route.begin() + route.length + 1};
}

TownRoute plan_route(const RouteNetwork& network, data::NativeVec4 start, data::NativeVec4 end) {
    const CollisionWorld world;
    TownRoute route;
    // Fills the whole array with a mark, so bytes the planner leaves alone can be recognised
    // afterwards.
    route.route.fill(0xAA);
    plan_town_route(route, network, start, end, world);
    return route;
}

TEST(TownRoutes, StreetRoutes) {
    const RouteNetwork street = route_street();
    struct Case {
        data::NativeVec4 start;
        data::NativeVec4 end;
        std::vector<std::uint8_t> route;
    };
    const Case cases[] = {
        {route_point(5, 210), route_point(-5, 190), {254, 1, 255}},                 // one landmark
        {route_point(5, 210), route_point(0, 410), {254, 1, 3, 255}},               // neighbours
        {route_point(5, 210), route_point(3000, 210), {254, 1, 5, 4, 6, 7, 2, 255}},  // along the shared line
        {route_point(3000, 210), route_point(5, 210), {254, 2, 7, 6, 4, 5, 1, 255}},  // backwards
        {route_point(1000, 10), route_point(3000, 210), {254, 4, 6, 7, 2, 255}},      // a landmark on the line
    };
    for (const Case& c : cases) {
        const TownRoute route = plan_route(street, c.start, c.end);
        EXPECT_EQ(route_bytes(route), c.route);
        EXPECT_EQ(route.length, c.route.size() - 1);
    }
    EXPECT_EQ(plan_route(street, route_point(5, 210), route_point(5, 210)).route[3], 0xAA);  // the rest is kept
    // The start at y 230 is 30 from landmark 1 at y 200. The end point is kept as given, with its
    // height of 7, while the end value comes from landmark 2.
    const TownRoute route = plan_route(street, route_point(0, 230), route_point(3000, 210, 7));
    EXPECT_EQ(route.end_value, 0x102);
    EXPECT_EQ(route.zero, 0);
    EXPECT_EQ(route.one, 1);
    EXPECT_EQ(route.end_point, route_point(3000, 210, 7));
    EXPECT_EQ(route.distance, f(30.0f));
    EXPECT_EQ(route.heading, f(0.0f));  // the first node lies straight along -y
}

TEST(TownRoutes, NearestLandmarkTiesAndHeightReach) {
    const RouteNetwork street = route_street();
    struct Case {
        data::NativeVec4 point;
        std::int32_t landmark;
    };
    const Case cases[] = {
        {route_point(0, 300), 1},          // equal distance to 1 and 3: the lower id
        {route_point(0, 200, 301.0f), 1},  // 301 above still counts
        {route_point(0, 200, 301.5f), -1},
        {route_point(20000, 0), -1},  // beyond 10000 in the plane
    };
    // -1 stands for no landmark within reach, a case that makes the planner stop the program, as
    // the death test shows.
    for (const Case& c : cases) EXPECT_EQ(nearest_landmark(street, c.point), c.landmark);
}

TEST(TownRoutes, JunctionSearchUpToFourLines) {
    struct Case {
        std::uint8_t lines;
        std::vector<std::uint8_t> route;
    };
    // Four lines is the deepest chain that still joins up. With five, the route jumps from main
    // node 10 to main node 15 and leaves out 11 to 14.
    const Case cases[] = {
        {3, {254, 1, 10, 11, 12, 13, 2, 255}},
        {4, {254, 1, 10, 11, 12, 13, 14, 2, 255}},
        {5, {254, 1, 10, 15, 2, 255}},  // too deep: from the first main node straight on to the last
    };
    for (const Case& c : cases) {
        const RouteNetwork chain = route_chain(c.lines);
        EXPECT_EQ(route_bytes(plan_route(chain, route_point(0, 90), route_point(1000.0f * c.lines, 90))), c.route)
            << int{c.lines};
    }
}

TEST(TownRoutes, SearchTakesTheCheaperPathAndTreatsLinesModThirtyTwoAsOne) {
    // From node 10 (line 0) to node 20 (line 2): via line 1 or via line 3, dearer beyond line 0. Line 32 would
    // be the cheapest of all but shares its visited bit with line 0.
    RouteNetworkBuilder b;
    b.node(1, 0, 100, 10, {10}, {});
    b.node(2, 4000, 100, 20, {20}, {});
    b.node(10, 0, 0, 10, {1}, {0});
    b.node(11, 1000, 0, 11, {}, {0, 1});
    b.node(12, 2000, 3000, 12, {}, {1, 2});
    b.node(13, 0, 5000, 13, {}, {0, 3});
    b.node(14, 4000, 9000, 14, {}, {3, 2});
    b.node(15, 100, 0, 15, {}, {0, 32});
    b.node(16, 200, 0, 16, {}, {32, 2});
    b.node(20, 4000, 0, 20, {2}, {2});
    b.line(0, {{32, 15}, {3, 13}, {1, 11}}, {10, 15, 11, 13});
    b.line(1, {{0, 11}, {2, 12}}, {11, 12});
    b.line(2, {{1, 12}, {3, 14}, {32, 16}}, {12, 16, 20, 14});
    b.line(3, {{0, 13}, {2, 14}}, {13, 14});
    b.line(32, {{0, 15}, {2, 16}}, {15, 16});
    b.network.landmark_count = 3;
    EXPECT_EQ(route_bytes(plan_route(b.network, route_point(0, 90), route_point(4000, 90))),
              (std::vector<std::uint8_t>{254, 1, 10, 15, 11, 12, 16, 20, 2, 255}));

    RouteSearch search{b.network, 1u << 0};
    const RoutePath path = search_line_path(search, 0, 0, 2, 10, 20);
    ASSERT_EQ(path.size, 4u);
    // The path is stored from the end backwards and holds the end nodes and junctions. The nodes
    // passed on the way, 15 and 16, appear in the planned route but not here.
    EXPECT_EQ((std::vector<std::uint8_t>{path.nodes.begin(), path.nodes.begin() + 4}),
              (std::vector<std::uint8_t>{20, 12, 11, 10}));
    // The cost follows the nodes of a line, not the straight distance: 12 to 20 goes by way of 16,
    // which adds 3498.57 + 3800.
    EXPECT_NEAR(std::bit_cast<float>(path.cost.bits), 1000.0f + 3162.28f + 3498.57f + 3800.0f, 0.05f);
}

TEST(TownRoutesDeathTest, BrokenGraphsStop) {
    const RouteNetwork street = route_street();
    EXPECT_DEATH(plan_route(street, route_point(50000, 0), route_point(0, 200)),
                 "town route endpoints require an authored nearby landmark");
    RouteNetwork unlinked = street;
    unlinked.nodes[1].neighbours = {3, -1, -1, -1, -1, -1, -1, -1};  // hangs from 5 without a link to it
    EXPECT_DEATH(plan_route(unlinked, route_point(5, 210), route_point(3000, 210)), "authored junction connection");
    RouteNetwork short_line = street;
    // The full record has 8 bytes. Cutting it to 6 keeps the node count of 4 but leaves just the
    // ids 5 and 4 after it.
    short_line.lines[0].resize(6);  // declares four nodes, holds two
    EXPECT_DEATH(plan_route(short_line, route_point(5, 210), route_point(3000, 210)),
                 "town route line record shorter than its counts");
}

}  // namespace
}  // namespace ostwend::world
