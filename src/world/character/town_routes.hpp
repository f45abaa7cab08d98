#pragma once

// Routes of the town's crowd walkers over the authored landmark graph: endpoints snap to landmarks, main-line
// nodes are joined along shared lines or by a bounded search over line junctions, and the node list is kept
// in the game's compact 48-byte route form.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/native/native_matrix.hpp"

namespace ostwend::world {

struct CollisionWorld;

struct RouteNode {
    data::NativeVec4 position{};
    std::array<std::int8_t, 8> neighbours{-1, -1, -1, -1, -1, -1, -1, -1};  // ends at the first -1
    std::uint16_t end_value = 0;
    std::array<std::uint8_t, 2> unused0{};
    std::int8_t main_node = 0;  // |main_node| is the main-line node this node hangs from
    std::array<std::uint8_t, 3> unused1{};
    std::array<std::int8_t, 4> lines{-1, -1, -1, -1};  // ends at the first negative byte
};

/// The town's route graph as the town scene extracts it; read only here.
struct RouteNetwork {
    std::vector<RouteNode> nodes;
    /// Per line: two unused bytes, the junction count n, n pairs (other line, shared node), the node count d
    /// and d node ids.
    std::vector<std::vector<std::uint8_t>> lines;
    std::int32_t landmark_count = 0;  // nodes 1 .. landmark_count - 1 are landmarks
};

inline constexpr std::uint8_t ROUTE_START = 254;
inline constexpr std::uint8_t ROUTE_END = 255;
inline constexpr std::size_t ROUTE_BYTES = 48;

struct TownRoute {
    data::NativeVec4 end_point{};
    std::array<std::uint8_t, ROUTE_BYTES> route{};  // 254, node ids, 255; later bytes untouched
    data::NativeFloat distance;                     // start point to the first landmark
    data::NativeFloat heading;
    std::uint16_t end_value = 0;
    std::uint16_t zero = 0;
    std::uint16_t length = 0;  // position of the 255
    std::uint16_t one = 0;
};

struct RouteJunction {
    std::uint8_t line = 0;
    std::uint8_t node = 0;
};

struct LineRecord {
    std::vector<RouteJunction> junctions;
    std::span<const std::uint8_t> nodes;
};

/// The first path node list holds at most this many ids.
inline constexpr std::size_t ROUTE_PATH_NODES = 16;

struct RoutePath {
    std::array<std::uint8_t, ROUTE_PATH_NODES> nodes{};  // target first
    std::size_t size = 0;
    data::NativeFloat cost;
};

struct RouteSearch {
    const RouteNetwork& network;
    std::uint32_t visited = 0;  // bit (line id mod 32)
};

/// The nearest landmark within 301 in height and 10000 in the plane; ties keep the lower id; -1 for none.
std::int32_t nearest_landmark(const RouteNetwork& network, const data::NativeVec4& point);
LineRecord line_record(const RouteNetwork& network, std::uint32_t line);
data::NativeFloat line_distance(const RouteNetwork& network, std::uint32_t line, std::uint8_t a, std::uint8_t b);
void append_line_nodes(const RouteNetwork& network, std::vector<std::uint8_t>& route, std::uint32_t line,
                       std::uint8_t from, std::uint8_t to);
void push_linked_node(const RouteNetwork& network, std::vector<std::uint8_t>& route, std::uint8_t a, std::uint8_t b);
/// The cheapest junction path from the current node on line L to the target node on line T, at most four
/// lines deep; empty when there is none.
RoutePath search_line_path(RouteSearch& search, std::uint32_t depth, std::uint32_t line, std::uint32_t target_line,
                           std::uint8_t current, std::uint8_t target);

/// Plans the walk from start to end into the route. The graph comes from the admitted disc: a graph that
/// breaks its own rules stops the program.
void plan_town_route(TownRoute& out, const RouteNetwork& network, const data::NativeVec4& start,
                     const data::NativeVec4& end, const CollisionWorld& world);

}  // namespace ostwend::world
