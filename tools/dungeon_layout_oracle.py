#!/usr/bin/env python3
"""A second, independent model of the dungeon floor layout and of whole normal dungeons, for the tests to
compare the generators against.

Reads one case a line from standard input.

"layout seed draws origin floor floor_count size" (decimal): one line, "error" for refused inputs, else the
seed and draw count after the floor, the stair room, the FNV-1a 64 digest of the grid (door, link, room byte of
each cell in row-major order, as 16 hex digits) and, for each room in index order, "row col n0 n1 n2 n3
size_class door_mask" (all decimal).

"dungeon field_type origin index seed0 seed1 seed2 floor_count base_rooms floor_flags m0 .. m7": a dungeon over
the test catalogue (every key of every style and class is a choice of the two names "c{class}k{key}a" and
"...b", rotation = key; the final room is "final") where every room has the marker counts m0 .. m7. One line:
"error", or the seed, draw count, alternate, origin tier, has_final_room, final floor, final room and style, then
per floor "| layout-line" and per room "name variant is_final door_key markers" (markers as 0s and 1s, "-" when
there are none).

Written from the rules alone, in plain integers; it shares no code with the client.
"""

import sys

GRID = 80
FREE = 15
MASK32 = 0xFFFFFFFF


class Stream:
    def __init__(self, seed, draws):
        self.seed = seed
        self.draws = draws

    def draw(self):
        t = (self.seed * 109 + 1021) & MASK32
        self.seed = t if t < 0xFFFFFFFE else (self.seed * 109 + 1023) & MASK32
        self.draws = (self.draws + 1) & MASK32
        return self.seed

    def size_class(self):
        p = self.draw() % 100
        return 0 if p < 20 else 2 if p < 40 else 1


def edge(size_class):
    return 4 << size_class


def door_cells(row, col, size_class, side):
    """The two door cells of a side and the two cells beyond them, as (row, col) pairs."""
    e = edge(size_class)
    h = e // 2
    if side == 0:
        return [(row + h - 1, col), (row + h, col)], [(row + h - 1, col - 1), (row + h, col - 1)]
    if side == 1:
        return [(row + h - 1, col + e - 1), (row + h, col + e - 1)], [(row + h - 1, col + e), (row + h, col + e)]
    if side == 2:
        return [(row, col + h - 1), (row, col + h)], [(row - 1, col + h - 1), (row - 1, col + h)]
    return [(row + e - 1, col + h - 1), (row + e - 1, col + h)], [(row + e, col + h - 1), (row + e, col + h)]


class Room:
    def __init__(self, row, col, size_class, sides, exits):
        self.row = row
        self.col = col
        self.size_class = size_class
        self.sides = sides  # per side: [open, class]
        self.active = True
        self.exits = exits


def stamp(grid, room, value, mask):
    e = edge(room.size_class)
    for r in range(room.row, room.row + e):
        for c in range(room.col, room.col + e):
            grid[r * GRID + c][2] = value
    for bit, side in ((1, 0), (2, 1), (4, 2)):
        if mask & bit:
            for r, c in door_cells(room.row, room.col, room.size_class, side)[0]:
                grid[r * GRID + c][0] = bit
    if mask >= 8:
        for r, c in door_cells(room.row, room.col, room.size_class, 3)[0]:
            grid[r * GRID + c][0] = 8


def link(grid, room):
    e = edge(room.size_class)
    inside = [room.col > 1, room.col + e < GRID, room.row > 1, room.row + e < GRID]
    mask = 0
    neighbours = [FREE] * 4
    for side in range(4):
        if not inside[side]:
            continue
        doors, beyond = door_cells(room.row, room.col, room.size_class, side)
        cell = lambda rc: grid[rc[0] * GRID + rc[1]]
        if cell(doors[0])[0] == 0 or cell(beyond[0])[0] == 0 or cell(beyond[1])[0] == 0:
            continue
        cell(doors[0])[1] = cell(beyond[0])[2]
        cell(doors[1])[1] = cell(beyond[1])[2]
        mask |= 1 << side
        neighbours[side] = cell(doors[0])[1]
    return mask, neighbours


def child_square(room, side):
    w = edge(room.size_class)
    x = edge(room.sides[side][1])
    d = (w - x) // 2  # w - x is even, so the floor is the exact half
    if side == 0:
        return room.row + d, room.col - x, x
    if side == 1:
        return room.row + d, room.col + w, x
    if side == 2:
        return room.row - x, room.col + d, x
    return room.row + w, room.col + d, x


def square_free(grid, y, z, x):
    if y < 0 or z < 0 or y + x > GRID or z + x > GRID:
        return False
    return all(grid[r * GRID + c][2] == FREE for r in range(y, y + x) for c in range(z, z + x))


def child_exits(stream, parent_side, last_floor):
    facing = parent_side ^ 1
    while True:
        sides = [[0, 0] for _ in range(4)]
        n = (stream.draw() % 4000) // 1000
        if n == 0:
            n = 1
        opened = 0
        while opened < n:
            b = stream.draw() % 400
            if b >= 16 or sides[b // 4][0]:
                continue
            sides[b // 4] = [1, stream.size_class()]
            opened += 1
        if sides[facing][0]:
            sides[facing][0] = 0
            n -= 1
            if n == 0:
                continue
        if last_floor:
            for s in sides:
                if s[0]:
                    s[1] = 1
        return sides, n


def attempt(stream, origin, last_floor, size):
    grid = [[0, FREE, FREE] for _ in range(GRID * GRID)]
    stream.draw()
    p = stream.draw() % 100
    if p < 20:
        k = 0
    elif p >= 40:
        k = 1
    elif origin in (0, 1):
        k = 2
    else:
        k = 2 if stream.draw() % 100 < 31 else 1
    right = stream.size_class()
    start = 40 - (2 << k)
    rooms = [Room(start, start, k, [[0, 0], [1, right], [0, 0], [0, 0]], 1)]
    stamp(grid, rooms[0], 0, 2)
    for _ in range(2 * size):
        i = 0
        while i < len(rooms):
            room = rooms[i]
            i += 1
            if not room.active:
                continue
            for side in range(4):
                if room.sides[side][0] and not square_free(grid, *child_square(room, side)):
                    room.sides[side][0] = 0
            for side in range(4):
                if not room.sides[side][0]:
                    continue
                y, z, x = child_square(room, side)
                if not square_free(grid, y, z, x):
                    continue
                for r, c in door_cells(room.row, room.col, room.size_class, side)[0]:
                    grid[r * GRID + c][0] = 1 << side
                room.active = False
                sides, n = child_exits(stream, side, last_floor)
                child = Room(y, z, room.sides[side][1], sides, n)
                stamp(grid, child, len(rooms), 1 << (side ^ 1))
                rooms.append(child)
                if len(rooms) == size:
                    if sum(1 for r in rooms if r.exits == 1) >= 2:
                        return grid, rooms
                    return None
    return None


def layout(seed, draws, origin, floor, floor_count, size):
    if not 3 <= size <= 14 or floor >= floor_count or origin > 4 or not 1 <= floor_count <= 10:
        return None
    stream = Stream(seed, draws)
    last_floor = floor + 1 == floor_count
    while True:
        made = attempt(stream, origin, last_floor, size)
        if made:
            break
    grid, rooms = made
    stair = FREE
    if not last_floor:
        while stair == FREE:
            for index, room in enumerate(rooms):
                mask, _ = link(grid, room)
                if bin(mask).count("1") == 1 and stream.draw() % 100 >= 91 and index != 0:
                    stair = index
    summaries = []
    for room in rooms:
        mask, neighbours = link(grid, room)
        summaries.append([room.row, room.col] + neighbours + [room.size_class, mask])
    digest = 0xCBF29CE484222325
    for cell in grid:
        for byte in cell:
            digest = ((digest ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return stream, stair, digest, summaries


def layout_line(made):
    stream, stair, digest, rooms = made
    fields = [str(stream.seed), str(stream.draws), str(stair), f"{digest:016x}"]
    fields += [" ".join(str(v) for v in room) for room in rooms]
    return " ".join(fields)


FIELD_STYLES = {0: [2], 9: [2], 1: [1], 5: [1], 6: [1], 2: [3], 3: [3], 8: [3], 4: [8, 2], 7: [0], 10: [0], 11: [10]}


def dungeon(field_type, origin, index, seeds, floor_count, base, flags, markers):
    if field_type not in FIELD_STYLES or index >= len(FIELD_STYLES[field_type]):
        return None
    if field_type >= 12 or origin >= 5:
        return None
    style = FIELD_STYLES[field_type][index]
    if field_type == 11:
        tier = 2
    elif origin == 0:
        tier = 2
    elif origin == 1:
        tier = 3 if field_type in (1, 2, 3, 4, 7, 9) else 2
    elif origin == 2:
        tier = 3
    elif origin == 3:
        tier = 4 if field_type in (1, 2, 3, 4, 9) else 3
    else:
        tier = 4
    alternate = 1 if field_type in (0, 1, 8, 10) else 0
    if style >= (10 if alternate else 12):
        return None
    count = 4 if (flags & 1) and style not in (8, 9) else floor_count
    if count > 255:
        return None
    built = 1 if style in (8, 9) else count
    stream = Stream(seeds[index], 0)
    final = None
    floors = []
    for m in range(built):
        size = stream.draw() % 5 + base
        if size >= 15:
            size = 12
        made = layout(stream.seed, stream.draws, origin, m, count, size & 0xFF)
        if made is None:
            return None
        stream.seed, stream.draws = made[0].seed, made[0].draws
        last = m + 1 == count or style in (8, 9)
        stair = made[1]
        rooms = []
        for z, summary in enumerate(made[3]):
            size_class, mask = summary[6], summary[7]
            key = mask + (0x10 if z == 0 else 0) + (0x20 if z == stair else 0)
            variant = stream.draw() % 2
            name = f"c{size_class}k{key}{'ab'[variant]}"
            is_final = 0
            if (z != 0 and z != stair and bin(mask).count("1") == 1 and size_class == 1 and final is None and last):
                final = (m, z)
                name = "final"
                is_final = 1
            flags_out = ""
            for category, n in enumerate(markers):
                for _ in range(n):
                    if category == 0:
                        flags_out += "1" if stream.draw() % 100 > 19 else "0"
                    elif category <= 3:
                        flags_out += "1"
                    else:
                        flags_out += "1" if stream.draw() % 100 > 30 else "0"
            rooms.append(f"{name} {variant} {is_final} {key} {flags_out or '-'}")
        floors.append((made, rooms))
    head = [stream.seed, stream.draws, alternate, tier, 1 if final else 0, final[0] if final else 0,
            final[1] if final else 0, style]
    out = " ".join(str(v) for v in head)
    for made, rooms in floors:
        out += " | " + layout_line(made) + " " + " ".join(rooms)
    return out


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind, values = words[0], [int(w) for w in words[1:]]
        if kind == "layout":
            made = layout(*values)
            print("error" if made is None else layout_line(made))
        else:
            made = dungeon(values[0], values[1], values[2], values[3:6], values[6], values[7], values[8], values[9:17])
            print("error" if made is None else made)


if __name__ == "__main__":
    main()
