/*
 * Plans a walk between two points over a graph of numbered nodes and writes it as a byte list
 * framed by 254 and 255. plan_town_route snaps both points to landmarks, goes from each landmark
 * to its main node, and joins the main nodes along a shared line or through search_line_path. That
 * search recurses over line junctions, prices stretches with line_distance and returns junction
 * nodes with the target first, so the planner reads them backwards and fills in the nodes between.
 * Stretches carry both their ends, so joints repeat until a last pass drops them. Graph data that
 * contradicts itself ends in data::invariant_failure.
 */
#include "world/character/town_routes.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "data/core/invariant.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_vec3.hpp"

namespace ostwend::world {
namespace {

using data::NativeFloat;
using data::NativeVec3;
using data::NativeVec4;

constexpr NativeFloat ROUTE_HEIGHT_REACH{0x43968000u};  // 301
constexpr NativeFloat ROUTE_PLANE_REACH{0x461C4000u};   // 10000
constexpr NativeFloat ROUTE_NO_COST{0x47435000u};        // 50000
constexpr std::size_t ROUTE_MAX_LENGTH = 40;
constexpr std::uint32_t ROUTE_MAX_DEPTH = 4;

const RouteNode& route_node(const RouteNetwork& network, std::uint32_t id) {
    if (id >= network.nodes.size()) data::invariant_failure("town route node outside the network");
    return network.nodes[id];
}

std::uint8_t route_main_node(const RouteNetwork& network, std::uint8_t id) {
    // The sign of main_node is dropped. Widening to 32 bits before std::abs lets even -128 come
    // out as 128, which still fits the returned byte.
    return static_cast<std::uint8_t>(std::abs(std::int32_t{route_node(network, id).main_node}));
}

// The node's lines up to the first negative byte.
std::span<const std::int8_t> route_node_lines(const RouteNode& node) {
    const auto end = std::find_if(node.lines.begin(), node.lines.end(), [](std::int8_t l) { return l < 0; });
    // The span points into the node, so it must not outlive the network. With no negative byte it
    // covers the whole array.
    return {node.lines.begin(), end};
}

bool route_is_neighbour(const RouteNode& node, std::uint8_t id) {
    for (const std::int8_t n : node.neighbours) {
        if (n == -1) return false;
        // Ids of 128 and up are stored as negative bytes, so the byte is compared unsigned: -56
        // stands for 200. The value -1, which would be 255, ends the list instead.
        if (static_cast<std::uint8_t>(n) == id) return true;
    }
    return false;
}

// Gives the id's first position on the line. The caller passes the failure message, so a stop
// tells whether the start or the end of a stretch was missing.
std::size_t route_line_position(std::span<const std::uint8_t> nodes, std::uint8_t id, const char* missing) {
    const auto found = std::find(nodes.begin(), nodes.end(), id);
    if (found == nodes.end()) data::invariant_failure(missing);
    return static_cast<std::size_t>(found - nodes.begin());
}

NativeVec3 route_difference(const NativeVec4& a, const NativeVec4& b) {
    return {data::native_minus(a[0], b[0]), data::native_minus(a[1], b[1]), data::native_minus(a[2], b[2])};
}

void route_path_append(RoutePath& path, std::uint8_t id) {
    if (path.size >= ROUTE_PATH_NODES) data::invariant_failure("town route path outside its 16 nodes");
    path.nodes[path.size++] = id;
}

}  // namespace

std::int32_t nearest_landmark(const RouteNetwork& network, const NativeVec4& point) {
    using namespace data::native_operators;
    NativeFloat best = ROUTE_PLANE_REACH;
    std::int32_t result = -1;
    // Counting starts at 1, so node 0 is never picked; plan_town_route relies on this when it
    // takes a result below 1 as no landmark.
    for (std::int32_t id = 1; id < network.landmark_count; ++id) {
        const RouteNode& node = route_node(network, static_cast<std::uint32_t>(id));
        const NativeFloat rise = node.position[2] - point[2];
        // A landmark exactly 301 above or below still counts, since the limit must be less than
        // the rise to reject it. A rise whose exponent is zero passes without the comparison.
        if (data::native_exponent(rise) != 0 && data::native_less(ROUTE_HEIGHT_REACH, data::native_abs(rise))) continue;
        // The zero third component keeps height out of the distance: height decides whether a
        // landmark is eligible, not how near it is.
        const NativeVec3 v{node.position[0] - point[0], node.position[1] - point[1], NativeFloat{0}};
        const NativeFloat d = data::native_sqrt(data::native_dot3(v, v));
        if (data::native_less(d, best)) {
            best = d;
            result = id;
        }
    }
    return result;
}

LineRecord line_record(const RouteNetwork& network, std::uint32_t line) {
    if (line >= network.lines.size()) data::invariant_failure("town route line outside the network");
    const std::vector<std::uint8_t>& bytes = network.lines[line];
    const auto at = [&](std::size_t i) {
        if (i >= bytes.size()) data::invariant_failure("town route line record shorter than its counts");
        return bytes[i];
    };
    LineRecord record;
    const std::size_t junctions = at(2);
    record.junctions.reserve(junctions);
    for (std::size_t k = 0; k < junctions; ++k) record.junctions.push_back({at(3 + 2 * k), at(4 + 2 * k)});
    // The pairs start at byte 3, two bytes each, and the node count follows them: with 2 junctions
    // the pairs take bytes 3 to 6, the count is byte 7 and the node ids start at byte 8.
    const std::size_t count_at = 3 + 2 * junctions;
    const std::size_t count = at(count_at);
    // subspan does no checking of its own, so the claimed count is held against the bytes present
    // first. The view refers to the network's own bytes and is valid only while they stay in
    // place.
    if (count_at + 1 + count > bytes.size()) data::invariant_failure("town route line record shorter than its counts");
    record.nodes = std::span<const std::uint8_t>{bytes}.subspan(count_at + 1, count);
    return record;
}

NativeFloat line_distance(const RouteNetwork& network, std::uint32_t line, std::uint8_t a, std::uint8_t b) {
    // Equal ids cost nothing and skip the lookup, so in this case the node need not be on the
    // line.
    if (a == b) return NativeFloat{0};
    const LineRecord record = line_record(network, line);
    const std::size_t i = route_line_position(record.nodes, a, "authored line start");
    const std::size_t j = route_line_position(record.nodes, b, "authored line end");
    NativeFloat sum{0};
    // Legs are added from the lower position to the higher whichever way the walk goes, so both
    // directions give the same sum: positions 5 and 2 add the legs 2-3, 3-4 and 4-5.
    for (std::size_t k = std::min(i, j); k < std::max(i, j); ++k) {
        const NativeVec3 v = route_difference(route_node(network, record.nodes[k + 1]).position,
                                              route_node(network, record.nodes[k]).position);
        sum = data::native_plus(sum, data::native_sqrt(data::native_dot3(v, v)));
    }
    return sum;
}

void append_line_nodes(const RouteNetwork& network, std::vector<std::uint8_t>& route, std::uint32_t line,
                       std::uint8_t from, std::uint8_t to) {
    const LineRecord record = line_record(network, line);
    const std::size_t i = route_line_position(record.nodes, from, "authored line start");
    const std::size_t k = route_line_position(record.nodes, to, "authored line end");
    // Both ends are written; equal ends give one entry. The backward loop tests before it
    // decrements, so it also works down to position 0 with an unsigned counter: from 4 to 2 it
    // pushes 4, 3, 2 and stops when 2 > 2 fails.
    if (k >= i)
        for (std::size_t p = i; p <= k; ++p) route.push_back(record.nodes[p]);
    else
        for (std::size_t p = i + 1; p-- > k;) route.push_back(record.nodes[p]);
}

void push_linked_node(const RouteNetwork& network, std::vector<std::uint8_t>& route, std::uint8_t a, std::uint8_t b) {
    route.push_back(a);
    if (b == a) return;
    // The link is looked up in a's list alone, so the order of the arguments matters: b must be
    // listed under a, not the other way round.
    if (!route_is_neighbour(route_node(network, a), b)) data::invariant_failure("authored junction connection");
    route.push_back(b);
}

RoutePath search_line_path(RouteSearch& search, std::uint32_t depth, std::uint32_t line, std::uint32_t target_line,
                           std::uint8_t current, std::uint8_t target) {
    RoutePath best{.cost = ROUTE_NO_COST};
    // Starting from depth 0, a path crosses at most four lines and holds at most five nodes: two
    // from the target line and one from each line before it. An empty path tells the caller there
    // was none.
    if (depth >= ROUTE_MAX_DEPTH) return best;
    if (line == target_line) {
        route_path_append(best, target);
        if (current != target) route_path_append(best, current);
        best.cost = line_distance(search.network, line, current, target);
        return best;
    }
    const LineRecord record = line_record(search.network, line);
    for (const RouteJunction& junction : record.junctions) {
        const std::uint32_t bit = 1u << (junction.line % 32u);
        if ((search.visited & bit) != 0) continue;
        // The target line is left unmarked so that later branches can still enter it by another
        // junction.
        if (junction.line != target_line) search.visited |= bit;
        const std::uint32_t marked = search.visited;
        RoutePath found = search_line_path(search, depth + 1, junction.line, target_line, junction.node, target);
        // Marks made deeper down are undone, while the mark of this junction's line stays for the
        // junctions after it.
        search.visited = marked;
        if (found.size != 0 && data::native_less(found.cost, best.cost)) best = found;
    }
    if (best.size == 0) return RoutePath{.cost = ROUTE_NO_COST};
    // The last node of the found path is the junction where the next line was entered, so this
    // adds the stretch on the present line from current to that junction.
    best.cost = data::native_plus(best.cost, line_distance(search.network, line, current, best.nodes[best.size - 1]));
    route_path_append(best, current);
    return best;
}

void plan_town_route(TownRoute& out, const RouteNetwork& network, const NativeVec4& start, const NativeVec4& end,
                     const CollisionWorld& /*world*/) {
    const std::int32_t first = nearest_landmark(network, start);
    const std::int32_t last = nearest_landmark(network, end);
    if (first < 1 || last < 1) data::invariant_failure("town route endpoints require an authored nearby landmark");
    const auto a = static_cast<std::uint8_t>(first);
    const auto b = static_cast<std::uint8_t>(last);

    // Equal landmarks need nothing more than this and the closing 255, and neighbours just add b;
    // neither case can hold repeats, so walked stays false for both.
    std::vector<std::uint8_t> work{ROUTE_START, a};
    bool walked = false;
    if (a == b) {
    } else if (route_is_neighbour(route_node(network, a), b)) {
        work.push_back(b);
    } else {
        walked = true;
        const std::uint8_t f = route_main_node(network, a);
        const std::uint8_t g = route_main_node(network, b);
        if (a != f) push_linked_node(network, work, a, f);
        if (f != g) {
            const auto f_lines = route_node_lines(route_node(network, f));
            const auto g_lines = route_node_lines(route_node(network, g));
            std::optional<std::uint32_t> shared;
            for (const std::int8_t lf : f_lines) {
                for (const std::int8_t lg : g_lines)
                    if (lf == lg) {
                        shared = static_cast<std::uint32_t>(lf);
                        break;
                    }
                // The inner break leaves only the loop over g's lines. The result is the first
                // line in f's order that g also has.
                if (shared) break;
            }
            if (shared) {
                append_line_nodes(network, work, *shared, f, g);
            } else {
                RoutePath best{.cost = ROUTE_NO_COST};
                RouteSearch search{network};
                for (const std::int8_t lf : f_lines) {
                    const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(lf) % 32u);
                    // The mask starts over with each line of f and carries on across the lines of
                    // g tried from it.
                    search.visited = bit;
                    for (const std::int8_t lg : g_lines) {
                        search.visited |= bit;
                        RoutePath candidate = search_line_path(search, 0, static_cast<std::uint32_t>(lf),
                                                               static_cast<std::uint32_t>(lg), f, g);
                        if (candidate.size != 0 && data::native_less(candidate.cost, best.cost)) best = candidate;
                    }
                }
                // The size is now at least 1, so best.size - 1 cannot wrap. A found path already
                // ends in f, so its first step goes from f to f, costs 0 and adds a repeat that is
                // dropped later.
                route_path_append(best, f);
                for (std::size_t i = best.size - 1; i > 0; --i) {
                    const std::uint8_t c = best.nodes[i];
                    const std::uint8_t next = best.nodes[i - 1];
                    // The path keeps nodes but not the lines between them, so the line for each
                    // step is found again from the lines both nodes list.
                    std::vector<std::uint32_t> common;
                    for (const std::int8_t lc : route_node_lines(route_node(network, c)))
                        for (const std::int8_t ln : route_node_lines(route_node(network, next)))
                            if (lc == ln) common.push_back(static_cast<std::uint32_t>(lc));
                    if (common.empty()) data::invariant_failure("authored junctions share a main line");
                    NativeFloat cheapest = ROUTE_NO_COST;
                    std::optional<std::uint32_t> chosen;
                    // Running from the last common line to the first with a strict comparison
                    // gives ties to the line listed later.
                    for (std::size_t k = common.size(); k-- > 0;) {
                        const NativeFloat cost = line_distance(network, common[k], c, next);
                        if (data::native_less(cost, cheapest)) {
                            cheapest = cost;
                            chosen = common[k];
                        }
                    }
                    if (!chosen) data::invariant_failure("bounded native route cost");
                    append_line_nodes(network, work, *chosen, c, next);
                }
            }
        }
        if (g != b) push_linked_node(network, work, g, b);
        work.push_back(b);
    }
    work.push_back(ROUTE_END);
    // Repeats still count against the 48 bytes here, because they are dropped only after the copy.
    if (work.size() > ROUTE_BYTES) data::invariant_failure("native route capacity");
    std::copy(work.begin(), work.end(), out.route.begin());

    if (walked) {
        // Drop repeats in place; the 254 stays first.
        std::size_t read = 1;
        while (read < ROUTE_BYTES && out.route[read] == ROUTE_START) ++read;
        // With a 5, f 7, g 9 and b 12, the bytes 254 5 5 7 7 8 9 9 12 12 255 become 254 5 7 8 9 12
        // 255, and the length is 6. Writing never overtakes reading, so one array is enough.
        std::size_t written = 1;
        std::uint8_t previous = ROUTE_START;
        for (; read < ROUTE_BYTES && out.route[read] != ROUTE_END; ++read) {
            if (out.route[read] == previous) continue;
            previous = out.route[read];
            out.route[written++] = previous;
        }
        out.route[written] = ROUTE_END;
    }
    const auto terminator = std::find(out.route.begin(), out.route.end(), ROUTE_END);
    const auto length = static_cast<std::size_t>(terminator - out.route.begin());
    // The 255 may stand at position 39 at the latest, which leaves room for 38 node ids after the
    // 254.
    if (length >= ROUTE_MAX_LENGTH) data::invariant_failure("Lathrim route length assertion");
    out.length = static_cast<std::uint16_t>(length);
    out.end_value = route_node(network, b).end_value;
    out.zero = 0;
    out.one = 1;

    const NativeVec4& node = route_node(network, a).position;
    const NativeVec3 v = route_difference(node, start);
    out.distance = data::native_sqrt(data::native_dot3(v, v));
    // For a y difference with zero exponent the mask keeps nothing but the flipped sign bit,
    // giving a zero of the opposite sign.
    const NativeFloat minus_y = data::native_exponent(v[1]) == 0
                                    ? NativeFloat{(v[1].bits ^ data::NATIVE_SIGN_BIT) & data::NATIVE_SIGN_BIT}
                                    : data::native_negate(v[1]);
    out.heading = data::native_atan2(v[0], minus_y);
    out.end_point = end;
}

}  // namespace ostwend::world
