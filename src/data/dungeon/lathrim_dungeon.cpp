/*
 * Grows a floor of square rooms on a grid from a random stream, then turns each planned room into
 * a placed room with a resource, variant, markers and centre. One rng state runs through
 * everything: a floor's size draw, its layout attempts, its stair room walk, then the variant and
 * marker draws room by room, before the next floor starts. The layout takes the state as a seed
 * and draw count and hands both back, so an added, dropped or reordered draw changes everything
 * after it. Within a layout, growth stamps room numbers and door bits into the shared grid, and
 * the linking step later reads connections back from those bytes.
 */
#include "data/dungeon/lathrim_dungeon.hpp"

#include "data/dungeon/rooms.hpp"
#include "data/tables/dungeon_room_catalog.hpp"
#include "data/tables/dungeon_styles.hpp"
#include "data/tables/lathrim_rng.hpp"

#include <fmt/core.h>

#include <bit>

namespace ostwend::data {

namespace {

// Edges are 4, 8 or 16 cells for classes 0, 1 and 2.
constexpr std::int32_t dungeon_edge(std::uint8_t size_class) { return 4 << size_class; }

// Nothing is range checked here, so callers must keep both coordinates within 0 to 79; a column of
// 80 would land on the next row.
constexpr std::size_t dungeon_cell(std::int32_t row, std::int32_t col) {
    return static_cast<std::size_t>(row * DUNGEON_GRID_SIDE + col);
}

/// The two door cells of a side, then the two cells beyond them, as (row, col).
struct DungeonDoorCells {
    std::array<std::pair<std::int32_t, std::int32_t>, 2> door;
    std::array<std::pair<std::int32_t, std::int32_t>, 2> beyond;
};

// Sides are 0 left, 1 right, 2 top and 3 bottom, and a door is the middle two cells of its edge. A
// class 1 room at (36, 36) has its left door at (39, 36) and (40, 36), with (39, 35) and (40, 35)
// beyond. The beyond cells may lie off the grid, so a caller must check the border before using
// them.
DungeonDoorCells dungeon_door_cells(const PlannedRoom& room, std::uint8_t side) {
    const std::int32_t e = dungeon_edge(room.size_class), h = e / 2, r = room.row, c = room.col;
    switch (side) {
    case 0: return {{{{r + h - 1, c}, {r + h, c}}}, {{{r + h - 1, c - 1}, {r + h, c - 1}}}};
    case 1: return {{{{r + h - 1, c + e - 1}, {r + h, c + e - 1}}}, {{{r + h - 1, c + e}, {r + h, c + e}}}};
    case 2: return {{{{r, c + h - 1}, {r, c + h}}}, {{{r - 1, c + h - 1}, {r - 1, c + h}}}};
    default: return {{{{r + e - 1, c + h - 1}, {r + e - 1, c + h}}}, {{{r + e, c + h - 1}, {r + e, c + h}}}};
    }
}

void dungeon_mark_door(LayoutGrid& grid, const PlannedRoom& room, std::uint8_t side, std::uint8_t value) {
    for (const auto& [row, col] : dungeon_door_cells(room, side).door) grid[dungeon_cell(row, col)].door = value;
}

// Out of 100 values, 20 give class 0, 20 give class 2 and 60 give class 1.
std::uint8_t dungeon_class_draw(LathrimRng& rng) {
    const std::uint32_t p = lathrim_rng_next(rng) % 100;
    return p < 20 ? 0 : p < 40 ? 2 : 1;
}

struct DungeonSquare {
    std::int32_t row = 0;
    std::int32_t col = 0;
    std::int32_t edge = 0;
};

// The child touches the parent's side and is centred on it, so the door cells of both rooms meet
// whatever their sizes. The offset d goes negative for a larger child: a class 0 parent at row 38
// with a class 2 child on its right gives d = (4 - 16) / 2 = -6, so the child starts at row 32 and
// both centre on row 40.
DungeonSquare dungeon_child_square(const PlannedRoom& parent, std::uint8_t side) {
    const std::int32_t w = dungeon_edge(parent.size_class), x = dungeon_edge(parent.sides[side].size_class);
    const std::int32_t d = (w - x) / 2;
    switch (side) {
    case 0: return {parent.row + d, parent.col - x, x};
    case 1: return {parent.row + d, parent.col + w, x};
    case 2: return {parent.row - x, parent.col + d, x};
    default: return {parent.row + w, parent.col + d, x};
    }
}

// The bounds test comes first because the scan indexes the grid unchecked.
bool dungeon_square_free(const LayoutGrid& grid, const DungeonSquare& s) {
    if (s.row < 0 || s.col < 0 || s.row + s.edge > DUNGEON_GRID_SIDE || s.col + s.edge > DUNGEON_GRID_SIDE) return false;
    for (std::int32_t row = s.row; row < s.row + s.edge; ++row)
        for (std::int32_t col = s.col; col < s.col + s.edge; ++col)
            if (grid[dungeon_cell(row, col)].room != DUNGEON_NO_ROOM) return false;
    return true;
}

/// The child's exits: n sides drawn, the side facing the parent closed again, redrawn from the start when
/// nothing else opened.
void dungeon_draw_exits(PlannedRoom& child, std::uint8_t parent_side, LathrimRng& rng) {
    for (;;) {
        child.sides = {};
        // Values 0 to 3 come out equally often and 0 becomes 1, so one exit is twice as likely as
        // two or three.
        std::uint32_t n = (lathrim_rng_next(rng) % 4000) / 1000;
        if (n == 0) n = 1;
        for (std::uint32_t opened = 0; opened < n;) {
            const std::uint32_t b = lathrim_rng_next(rng) % 400;
            // Only 16 of 400 values name a side, four for each. A miss or an already open side
            // draws again, and those draws count in the stream. The size class is drawn only once
            // a side is accepted.
            if (b >= 16 || child.sides[b / 4].open != 0) continue;
            const std::uint8_t size_class = dungeon_class_draw(rng);
            child.sides[b / 4] = {1, size_class};
            ++opened;
        }
        // The parent's side already holds the door the child was reached through, so it can't grow
        // another room. The final count therefore leaves out the way back: three sides drawn with
        // the parent's among them give an exit_count of 2.
        if (child.sides[parent_side].open != 0) {
            child.sides[parent_side].open = 0;
            --n;
            if (n == 0) continue;
        }
        child.exit_count = static_cast<std::uint8_t>(n);
        return;
    }
}

AssetError dungeon_layout_inputs_error() { return AssetError::format("invalid Lathrim procedural dungeon layout inputs"); }

/// One attempt's growth; true when it reached size rooms with two or more single-exit rooms.
bool dungeon_grow_attempt(LayoutGrid& grid, std::vector<PlannedRoom>& rooms, LathrimRng& rng, std::uint64_t origin,
                          bool last_floor, std::uint8_t size) {
    grid.assign(DUNGEON_GRID_CELLS, LayoutCell{});
    rooms.clear();
    // The result is unused, but the draw still moves the stream on.
    lathrim_rng_next(rng);
    const std::uint32_t p = lathrim_rng_next(rng) % 100;
    std::uint8_t k = 1;
    if (p < 20) k = 0;
    else if (p < 40) k = origin <= 1 || lathrim_rng_next(rng) % 100 < 31 ? 2 : 1;
    PlannedRoom start;
    start.sides[1] = {1, dungeon_class_draw(rng)};
    // Centres the start room on cell 40: class 0 starts at 38, class 1 at 36 and class 2 at 32.
    start.row = start.col = 40 - (2 << k);
    start.active = 1;
    start.size_class = k;
    start.exit_count = 1;
    // Mask 2 is the bit of side 1, the start room's single exit on the right.
    stamp_room(grid, start, 0, 2);
    rooms.push_back(start);

    bool reached = false;
    for (std::uint32_t pass = 0; pass < 2u * size && !reached; ++pass) {
        // Children are appended to the list while it is walked, so they get their own turn in the
        // same pass. Hence the index and the size read afresh at each step.
        for (std::size_t i = 0; i < rooms.size() && !reached; ++i) {
            if (rooms[i].active != 1) continue;
            // Blocked sides are closed before any child of this room is placed. exit_count keeps
            // the drawn number, and that is what the test at the end of the attempt counts.
            for (std::uint8_t s = 0; s < 4; ++s)
                if (rooms[i].sides[s].open != 0 && !dungeon_square_free(grid, dungeon_child_square(rooms[i], s)))
                    rooms[i].sides[s].open = 0;
            for (std::uint8_t s = 0; s < 4 && !reached; ++s) {
                if (rooms[i].sides[s].open != 1) continue;
                const DungeonSquare square = dungeon_child_square(rooms[i], s);
                // Checked again because a sibling placed a moment ago may now cover the square:
                // two class 2 children on the left and top of a class 0 room overlap at the
                // corner.
                if (!dungeon_square_free(grid, square)) continue;
                dungeon_mark_door(grid, rooms[i], s, static_cast<std::uint8_t>(1u << s));
                rooms[i].active = 0;
                PlannedRoom child;
                // Flipping the lowest bit swaps left with right and top with bottom, which gives
                // the child's side that faces the parent.
                const auto facing = static_cast<std::uint8_t>(s ^ 1);
                dungeon_draw_exits(child, facing, rng);
                // The classes are overwritten after being drawn, so the last floor uses as many
                // draws per child as other floors. The start room's own child keeps its drawn
                // class.
                if (last_floor)
                    for (PlannedSide& side : child.sides)
                        if (side.open != 0) side.size_class = 1;
                child.row = square.row;
                child.col = square.col;
                child.active = 1;
                child.size_class = rooms[i].sides[s].size_class;
                // The room number is the child's index in the list, so the stamp must come before
                // the push. With at most 14 rooms it stays below 15, the value of a free cell.
                stamp_room(grid, child, static_cast<std::uint8_t>(rooms.size()), static_cast<std::uint8_t>(1u << facing));
                rooms.push_back(child);
                reached = rooms.size() == size;
            }
        }
    }
    if (!reached) return false;
    std::size_t single_exit = 0;
    // The start room always counts as one here, so at least one other room must have drawn a
    // single exit.
    for (const PlannedRoom& room : rooms) single_exit += room.exit_count == 1 ? 1 : 0;
    return single_exit >= 2;
}

}  // namespace

void stamp_room(LayoutGrid& grid, const PlannedRoom& room, std::uint8_t value, std::uint8_t side_mask) {
    const std::int32_t e = dungeon_edge(room.size_class);
    for (std::int32_t row = room.row; row < room.row + e; ++row)
        for (std::int32_t col = room.col; col < room.col + e; ++col) grid[dungeon_cell(row, col)].room = value;
    for (std::uint8_t side = 0; side < 3; ++side)
        if ((side_mask & (1u << side)) != 0) dungeon_mark_door(grid, room, side, static_cast<std::uint8_t>(1u << side));
    // Side 3 is tested by size, not by its bit; for masks up to 15 the two agree.
    if (side_mask >= 8) dungeon_mark_door(grid, room, 3, 8);
}

RoomDoorLinks link_room_doors(LayoutGrid& grid, const PlannedRoom& room) {
    RoomDoorLinks out;
    out.neighbours.fill(DUNGEON_NO_ROOM);
    const std::int32_t e = dungeon_edge(room.size_class);
    // Keeps the beyond cells on the grid. Rooms grown here have even rows and columns, since the
    // start position, the edges and the centring offsets are all even, so "> 1" means the same as
    // "> 0" for them.
    const std::array<bool, 4> inside = {room.col > 1, room.col + e < DUNGEON_GRID_SIDE, room.row > 1,
                                        room.row + e < DUNGEON_GRID_SIDE};
    for (std::uint8_t side = 0; side < 4; ++side) {
        if (!inside[side]) continue;
        const DungeonDoorCells cells = dungeon_door_cells(room, side);
        LayoutCell& first = grid[dungeon_cell(cells.door[0].first, cells.door[0].second)];
        LayoutCell& second = grid[dungeon_cell(cells.door[1].first, cells.door[1].second)];
        const LayoutCell& beyond_first = grid[dungeon_cell(cells.beyond[0].first, cells.beyond[0].second)];
        const LayoutCell& beyond_second = grid[dungeon_cell(cells.beyond[1].first, cells.beyond[1].second)];
        // Rooms can touch without being connected. A side counts only when its own door cell and
        // both cells beyond carry door bits, which growth writes on the parent and the child
        // together.
        if (first.door == 0 || beyond_first.door == 0 || beyond_second.door == 0) continue;
        first.link = beyond_first.room;
        second.link = beyond_second.room;
        out.mask = static_cast<std::uint8_t>(out.mask | (1u << side));
        out.neighbours[side] = first.link;
    }
    return out;
}

std::expected<DungeonLayout, AssetError> generate_dungeon_layout(std::uint32_t seed, std::uint32_t draw_count,
                                                                 std::uint64_t origin, std::uint8_t floor,
                                                                 std::uint8_t floor_count, std::uint8_t size,
                                                                 DungeonLayoutLimits limits) {
    if (size < 3 || size > 14 || floor >= floor_count || origin > 4 || floor_count < 1 || floor_count > 10)
        return std::unexpected(dungeon_layout_inputs_error());
    const bool last_floor = floor + 1 == floor_count;
    LathrimRng rng{seed, draw_count};
    DungeonLayout out;
    std::vector<PlannedRoom> rooms;
    rooms.reserve(size);
    std::uint32_t attempts = 0;
    // A failed attempt is not reseeded: the next one goes on from where the stream stands, and the
    // grid and room list are cleared at its start.
    while (!dungeon_grow_attempt(out.cells, rooms, rng, origin, last_floor, size)) {
        if (++attempts >= limits.attempts)
            return std::unexpected(AssetError::format(
                fmt::format("Lathrim procedural dungeon layout found no floor in {} attempts", limits.attempts)));
    }

    // The last floor keeps stair_room at 15, which matches no room index.
    if (!last_floor) {
        for (std::uint32_t walk = 0; out.stair_room == DUNGEON_NO_ROOM; ++walk) {
            if (walk == limits.stair_walks)
                return std::unexpected(AssetError::format(
                    fmt::format("Lathrim procedural dungeon layout chose no stair room in {} walks", limits.stair_walks)));
            for (std::size_t i = 0; i < rooms.size(); ++i) {
                // The doors actually placed decide here, not exit_count. With three or more rooms
                // there is a dead end besides the start room, so a candidate exists.
                if (std::popcount(link_room_doors(out.cells, rooms[i]).mask) != 1) continue;
                const std::uint32_t x = lathrim_rng_next(rng);
                // Each candidate has a 9 in 100 chance. The start room uses up a draw but can't be
                // chosen, and the walk runs to its end, so a later hit replaces an earlier one.
                if (i != 0 && x % 100 >= 91) out.stair_room = static_cast<std::uint8_t>(i);
            }
        }
    }

    out.rooms.reserve(rooms.size());
    for (const PlannedRoom& room : rooms) {
        // On the last floor no stair walk has run, so this call is what writes the link bytes
        // there.
        const RoomDoorLinks links = link_room_doors(out.cells, room);
        out.rooms.push_back({room.row, room.col, links.neighbours, room.size_class, links.mask});
    }
    out.seed = rng.seed;
    out.draw_count = rng.count;
    return out;
}

const char* dungeon_style_name(std::uint8_t style, bool alternate) {
    if (style >= DUNGEON_STYLE_COUNT) return nullptr;
    return alternate ? DUNGEON_STYLE_SOURCES[style].alternate : DUNGEON_STYLE_SOURCES[style].plain;
}

AssetError missing_dungeon_resource(const std::string& style_name, const std::string& room_name) {
    return AssetError::not_found(style_name + ":" + room_name);
}

// Categories 1 to 3 add their flags without touching the stream. Category 0 keeps a marker for 80
// of 100 values and categories 4 to 7 for 69 of 100, at one draw per marker.
void draw_room_markers(std::size_t category, std::uint64_t count, LathrimRng& rng, std::vector<bool>& flags) {
    for (std::uint64_t i = 0; i < count; ++i) {
        if (category == 0) flags.push_back(lathrim_rng_next(rng) % 100 > 19);
        else if (category <= 3) flags.push_back(true);
        else flags.push_back(lathrim_rng_next(rng) % 100 > 30);
    }
}

namespace {

// Field type 11 ignores the origin. Otherwise the tier runs from 2 to 4 and hard types climb
// sooner: at origin 3, type 2 gives 4 and type 0 gives 3. Type 7 is raised only at origin 1.
std::uint8_t dungeon_origin_tier(std::uint32_t field_type, std::uint64_t origin) {
    if (field_type == 11) return 2;
    const bool hard = (field_type >= 1 && field_type <= 4) || field_type == 9;
    switch (origin) {
    case 0: return 2;
    case 1: return hard || field_type == 7 ? 3 : 2;
    case 2: return 3;
    case 3: return hard ? 4 : 3;
    default: return 4;
    }
}

// A cell is 750 units wide, and the value is stored as its f32 bit pattern. The start room's
// centre at cell 40 becomes 30000.
NativeFloat dungeon_cell_units(std::int32_t cells) {
    return NativeFloat{std::bit_cast<std::uint32_t>(static_cast<float>(cells) * 750.0f)};
}

}  // namespace

std::expected<GeneratedDungeon, AssetError> generate_normal_dungeon(const DungeonRoomCatalog& catalog,
                                                                    const DungeonAreaRecord& area,
                                                                    std::uint64_t origin, std::uint8_t dungeon_index,
                                                                    const DungeonRoomResources* resources) {
    if (area.event != 0) return std::unexpected(AssetError::format("normal Lathrim dungeon generation requires event0"));
    const std::uint32_t field_type = area.attrs.field_type;
    const auto styles = dungeon_styles_for_field_type(field_type);
    if (!styles) return std::unexpected(styles.error());
    if (dungeon_index >= styles->size()) return std::unexpected(AssetError::format("invalid dungeon index for Lathrim field"));
    if (field_type >= 12 || origin >= 5) return std::unexpected(AssetError::format("invalid normal Lathrim dungeon style input"));
    GeneratedDungeon out;
    out.style = (*styles)[dungeon_index];
    out.origin_tier = dungeon_origin_tier(field_type, origin);
    out.alternate = field_type == 0 || field_type == 1 || field_type == 8 || field_type == 10 ? 1 : 0;
    const char* style_name = dungeon_style_name(out.style, out.alternate != 0);
    // Must stay ahead of the room list lookup below, as it also stops a style number past the
    // table.
    if (style_name == nullptr) return std::unexpected(AssetError::format("invalid Lathrim dungeon resource selection"));
    const std::string style_text = style_name;
    const auto floor_count = dungeon_floor_count(area.floor_count, (area.floor_flags & 1) != 0, out.style);
    if (!floor_count) return std::unexpected(floor_count.error());
    const bool single_floor = out.style == 8 || out.style == 9;
    const std::uint32_t floors_built = single_floor ? 1u : *floor_count;
    // No floor to build is refused like the layout refuses it, rather than giving an empty dungeon.
    if (floors_built == 0) return std::unexpected(dungeon_layout_inputs_error());
    const auto& lists = catalog.room_lists[out.style];

    LathrimRng rng{area.seeds[dungeon_index], 0};
    out.floors.reserve(floors_built);
    for (std::uint32_t m = 0; m < floors_built; ++m) {
        std::uint32_t size = lathrim_rng_next(rng) % 5 + area.base_room_count;
        // A base count of 11 with a draw of 3 gives 14 rooms and is kept; a draw of 4 gives 15 and
        // drops to 12. Sizes under 3 are refused by the layout.
        if (static_cast<std::int32_t>(size) >= 15) size = 12;
        // The full floor count is passed, not floors_built, so the one floor of style 8 or 9 still
        // gets a stair room when the count is above 1.
        auto layout = generate_dungeon_layout(rng.seed, rng.count, origin, static_cast<std::uint8_t>(m), *floor_count,
                                              static_cast<std::uint8_t>(size));
        if (!layout) return std::unexpected(layout.error());
        rng = {layout->seed, layout->draw_count};
        const bool last = m + 1 == *floor_count || single_floor;
        DungeonFloor floor;
        floor.rooms.reserve(layout->rooms.size());
        for (std::size_t z = 0; z < layout->rooms.size(); ++z) {
            const LayoutRoom& room = layout->rooms[z];
            // Bits 0 to 3 are the doors, 0x10 marks the start room and 0x20 the stair room. A
            // start room with its right door has key 2 + 16 = 18; a stair room with a left door
            // has 1 + 32 = 33.
            std::uint8_t key = room.door_mask;
            if (z == 0) key = static_cast<std::uint8_t>(key + 0x10);
            if (z == layout->stair_room) key = static_cast<std::uint8_t>(key + 0x20);
            const RoomChoice* choice = nullptr;
            for (const RoomChoice& c : lists[room.size_class])
                if (c.key == key) {
                    choice = &c;
                    break;
                }
            if (choice == nullptr || choice->names.empty())
                return std::unexpected(AssetError::format(fmt::format("missing Lathrim room mask {}", key)));
            FloorRoom placed;
            // Drawn even when the final room's name replaces the choice below, so the stream
            // doesn't depend on which room is final.
            placed.variant = lathrim_rng_next(rng) % static_cast<std::uint32_t>(choice->names.size());
            // The first class 1 dead end on the last floor that is neither start nor stair room
            // becomes final. If none fits, has_final_room stays 0 and generation still succeeds.
            const bool is_final = z != 0 && z != layout->stair_room && std::popcount(room.door_mask) == 1 &&
                                  room.size_class == 1 && out.has_final_room == 0 && last;
            if (is_final) {
                placed.resource_name = catalog.final_room_names[out.style];
                placed.is_final = 1;
                out.has_final_room = 1;
                out.final_floor = static_cast<std::uint8_t>(m);
                out.final_room = static_cast<std::uint8_t>(z);
            } else {
                placed.resource_name = choice->names[placed.variant];
            }
            const std::array<std::uint64_t, DUNGEON_MARKER_CATEGORIES>* counts =
                resources != nullptr ? find_room_marker_counts(*resources, style_text, placed.resource_name) : nullptr;
            // A null resources pointer ends up here too, so it fails at the first room.
            if (counts == nullptr) return std::unexpected(missing_dungeon_resource(style_text, placed.resource_name));
            RoomMarkers& markers = placed.markers;
            // Running totals: counts of 3, 0 and 2 give starts 0, 3, 3, 5, and the last entry is
            // the total. The flags must then be appended in category order to match.
            for (std::size_t category = 0; category < DUNGEON_MARKER_CATEGORIES; ++category)
                markers.starts[category + 1] = markers.starts[category] + (*counts)[category];
            markers.flags.reserve(markers.starts.back());
            for (std::size_t category = 0; category < DUNGEON_MARKER_CATEGORIES; ++category)
                draw_room_markers(category, (*counts)[category], rng, markers.flags);
            const std::int32_t h = dungeon_edge(room.size_class) / 2;
            placed.style_name = style_text;
            // The row gives the first coordinate and the column the second.
            placed.centre = {dungeon_cell_units(room.row + h), dungeon_cell_units(room.col + h), NativeFloat{0},
                             NativeFloat{std::bit_cast<std::uint32_t>(1.0f)}};
            placed.rotation = choice->rotation;
            placed.door_key = key;
            floor.rooms.push_back(std::move(placed));
        }
        // Moved only after the room loop, which still reads the layout's rooms and stair room.
        floor.layout = std::move(*layout);
        out.floors.push_back(std::move(floor));
    }
    out.seed = rng.seed;
    out.draw_count = rng.count;
    return out;
}

}  // namespace ostwend::data
