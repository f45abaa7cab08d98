/*
 * Builds the dungeon map's data once from a room's container and an archive, then turns it into
 * drawable layers for a draw. Planning repaints the discovery picture from the floor raster,
 * advances the blink and fills four plans (floor picture, marks, discovery picture, arrow) with
 * positions relative to the player's cell. Emitting registers the painted picture and hands the
 * layers on, so planning has to come first for the picture to be current. The pixels, the blink
 * phase and the plans' current requests live in the map and carry over between draws. The raster
 * paint has a bytewise form and two SIMD forms, chosen by what the processor supports.
 */
#include "world/minimap/minimap_dungeon.hpp"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "data/core/invariant.hpp"
#include "data/dungeon/map.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/dungeon_room_catalog.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "world/minimap/minimap_layers.hpp"

namespace ostwend::world {
namespace {

using data::native_i32_to_f32;
using data::native_word;

data::Bytes dungeon_map_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Finds the name's object in the container index, then the texture record whose object field
// equals that position. The returned pointer goes into the set's textures, so it is good only
// while the set lives and is not changed.
std::expected<const data::TextureRecord*, data::AssetError> dungeon_map_texture(const data::WbxIndex& index,
                                                                               const data::TextureSet& set,
                                                                               std::string_view name) {
    const data::WbxObjectLookup object =
        name.empty() ? data::WbxObjectLookup{} : data::find_wbx_object(index, dungeon_map_bytes(name));
    if (!object.found) return std::unexpected(data::AssetError::not_found("Lathrim room map " + std::string(name)));
    const auto t = std::find_if(set.textures.begin(), set.textures.end(),
                                [&](const data::TextureRecord& r) { return r.object == object.position; });
    if (t == set.textures.end())
        return std::unexpected(data::AssetError::not_found("Lathrim room texture " + std::string(name)));
    return &*t;
}

// Describes the next sprite in the plan's current request: drawn at its texel size, with the cell
// origin stored times 16 (u 239 becomes 3824). Pen, angle, flags and fade are left as they were,
// so callers set those themselves.
void dungeon_map_sprite(MinimapRequest& r, std::uint32_t w, std::uint32_t h, std::uint32_t u, std::uint32_t v,
                        std::array<float, 2> offset, std::uint8_t alpha) {
    r.size = {native_i32_to_f32(static_cast<std::int32_t>(w)), native_i32_to_f32(static_cast<std::int32_t>(h))};
    r.cell_size = {w, h};
    r.origin = {u * 16, v * 16};
    r.offset = {native_word(offset[0]), native_word(offset[1])};
    r.colour[3] = alpha;
}

void dungeon_map_push_at(MinimapPlan& plan, std::int32_t x, std::int32_t y) {
    push_flat_minimap_request_at(plan, 0, {native_i32_to_f32(x), native_i32_to_f32(y)});
}

// Coordinates become cells 300 units wide; 900 gives cell 3.
std::int32_t dungeon_map_cell(NativeFloat v) {
    return data::native_f32_to_i32(data::native_div(v, native_word(300.0f)));
}

// Palette index of a raster byte: 1 unknown (and 5 or more), 255, 254, 253 and 251 for the discovered kinds.
constexpr std::array<std::uint8_t, 256> DUNGEON_MAP_PAINT = [] {
    std::array<std::uint8_t, 256> t{};
    // Filling with 1 first covers byte 0 and the bytes from 5 to 255, so any raster byte is a
    // valid index into the table.
    t.fill(1);
    t[1] = 255;
    t[2] = 254;
    t[3] = 253;
    t[4] = 251;
    return t;
}();

// Kinds 0 to 5 are shown whatever their flag; 17 and 38 to 44 only with a non-zero flag. Kind 20
// never gets a dot here, as the planner gives it a sprite of its own.
bool dungeon_map_item_shown(const DungeonMapObject& o) {
    return o.kind < 6 || ((o.kind == 17 || (o.kind >= 38 && o.kind <= 44)) && o.flag != 0);
}

}  // namespace

// A plan's place in the array equals its layer id, and the planner and the bindings index by the
// same number. Objects, items and both marks share the limit of 50 in plan 1.
std::array<MinimapPlan, 4> new_dungeon_map_plans() {
    return {new_minimap_plan(0, 2, 0), new_minimap_plan(1, 50, 5), new_minimap_plan(2, 2, 0), new_minimap_plan(3, 50, 5)};
}

std::expected<DungeonMap, data::AssetError> build_dungeon_map(const data::Archive& archive,
                                                              const data::SceneResource& room,
                                                              const DungeonMapNames& names) {
    // The decoded set is local to this call, so whatever the map keeps from its records has to be
    // copied before returning.
    auto set = data::decode_texture_set(room.index);
    if (!set) return std::unexpected(set.error());
    const auto map_texture = dungeon_map_texture(room.index, *set, names.map_texture);
    if (!map_texture) return std::unexpected(map_texture.error());
    const auto discovery = dungeon_map_texture(room.index, *set, names.discovery_texture);
    if (!discovery) return std::unexpected(discovery.error());
    const data::TextureRecord& d = **discovery;
    // The paint writes one byte a pixel at a stride of 256, so the picture must be 2^8 by 2^8 with
    // 8-bit indices.
    if (d.width_log2 != 8 || d.height_log2 != 8 || d.format != data::PIXEL_FORMAT_PSMT8)
        return std::unexpected(data::AssetError::format("unexpected Lathrim discovery texture format"));
    // The empty test comes first because the size test reads level 0; 65536 is 256 * 256.
    if (d.levels.empty() || d.levels[0].indices.size() != 65536)
        return std::unexpected(data::AssetError::format("invalid Lathrim discovery texture bytes"));
    // The paint uses indices up to 255, so a palette with fewer than 256 entries would be read
    // past its end.
    const auto palette = set->palettes.find(d.palette);
    if (palette == set->palettes.end() || palette->second.entries.size() != 256)
        return std::unexpected(data::AssetError::format("invalid Lathrim discovery palette"));
    // The arrow comes from a named archive member, unlike the two pictures, which come from the
    // room's own container.
    const auto arrow = data::load_named_texture(archive, dungeon_map_bytes(names.arrow_member),
                                                dungeon_map_bytes(names.arrow_texture), std::nullopt);
    if (!arrow) return std::unexpected(data::AssetError::not_found("Lathrim room arrow texture"));

    DungeonMap map;
    // These bytes are more than a starting value: the paint covers only rows 44 to 243 and columns
    // 12 to 211, so the border around them keeps the texture's own indices on later draws.
    map.pixels = d.levels[0].indices;
    map.palette = palette->second.entries;
    map.floor_names = data::dungeon_floor_labels();
    map.plans = new_dungeon_map_plans();
    const desktop::Scissor window = desktop::scissor_for_rect(native_word(340.0f), native_word(28.0f), native_word(160.0f),
                                                              native_word(160.0f), data::NATIVE_ONE, data::NATIVE_ONE);
    const data::TextureRecord& m = **map_texture;
    const draw::TextureRef floor = draw::DiscTexture{.member = room.member_name,
                                                     .texture = static_cast<std::int32_t>(m.object),
                                                     .palette = static_cast<std::int32_t>(m.palette)};
    const std::int32_t floor_height = std::int32_t{1} << m.height_log2;
    // Indexed by layer id. The floor picture (0) and the marks (1) take their cells from the same
    // room texture; the generated texture of 2 is a placeholder that dungeon_layer_binding
    // replaces once the run-time index is known.
    map.bindings = {MinimapLayerBinding{floor, window, floor_height, 50}, MinimapLayerBinding{floor, window, floor_height, 50},
                    MinimapLayerBinding{draw::GeneratedTexture{}, window, 256, 50},
                    MinimapLayerBinding{draw::DiscTexture{.member = arrow->member,
                                                          .texture = static_cast<std::int32_t>(arrow->texture),
                                                          .palette = static_cast<std::int32_t>(arrow->palette)},
                                        window, static_cast<std::int32_t>(arrow->height), 50}};
    return map;
}

// The reference the block forms must match byte for byte. The last byte read is 256 * 199 + 199 =
// 51143, which is where DUNGEON_MAP_RASTER_BYTES comes from.
void paint_dungeon_raster_stepwise(std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels) {
    // Raster column i goes to picture row 243 − i, raster row k to picture column 211 − k; eight raster rows at a
    // time, so that each picture row takes eight neighbouring bytes.
    for (std::size_t k = 0; k < 200; k += 8) {
        const std::uint8_t* grid = raster.data() + 256 * k;
        for (std::size_t i = 0; i < 200; ++i) {
            // For k = 0 and i = 0 this is row 243, column 204: j = 0 then writes column 211 and j
            // = 7 column 204. The last group, k = 192, ends at column 12.
            std::uint8_t* run = pixels.data() + 256 * (243 - i) + (204 - k);  // column 211 − (k + 7)
            for (std::size_t j = 0; j < 8; ++j) run[7 - j] = DUNGEON_MAP_PAINT[grid[256 * j + i]];
        }
    }
}

#if defined(__x86_64__)
namespace {

// The paint table over sixteen bytes.
__m128i paint_lanes(__m128i v) {
    // Lanes that match nothing keep this 1. The compares test the input v and not the partly
    // painted result, so a painted value cannot be matched again and the order of the four calls
    // does not matter.
    __m128i out = _mm_set1_epi8(1);
    const auto paint = [&](char from, char to) {
        const __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(from));
        out = _mm_or_si128(_mm_and_si128(hit, _mm_set1_epi8(to)), _mm_andnot_si128(hit, out));
    };
    paint(1, static_cast<char>(255));
    paint(2, static_cast<char>(254));
    paint(3, static_cast<char>(253));
    paint(4, static_cast<char>(251));
    return out;
}

// The same as one byte shuffle of the table's first six entries, bytes past 5 read as 5.
[[gnu::target("ssse3")]] inline __m128i paint_lanes_shuffled(__m128i v) {
    const __m128i table = _mm_setr_epi8(1, static_cast<char>(255), static_cast<char>(254), static_cast<char>(253),
                                        static_cast<char>(251), 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    // The shuffle looks only at a selector's low four bits and gives 0 when its top bit is set, so
    // 17 would read entry 1 and 128 would paint 0. The unsigned minimum sends both to entry 5,
    // which holds 1.
    return _mm_shuffle_epi8(table, _mm_min_epu8(v, _mm_set1_epi8(5)));
}

// The painted 8 x 16 block (raster rows k..k+7 in s[7 - j], columns i..i+15) transposed into sixteen picture
// rows of eight bytes, the last raster row of the eight first.
[[gnu::always_inline]] inline void store_dungeon_block(const __m128i (&s)[8], std::uint8_t* pixels, std::size_t k,
                                                       std::size_t i) {
    // Three rounds of interleaving, by bytes, then pairs, then fours, turn eight rows of sixteen
    // into sixteen columns of eight. Afterwards c[t] holds column 2t in its low half and column 2t
    // + 1 in its high half.
    __m128i a[8], b[8], c[8];
    for (std::size_t j = 0; j < 4; ++j) {
        a[2 * j] = _mm_unpacklo_epi8(s[2 * j], s[2 * j + 1]);
        a[2 * j + 1] = _mm_unpackhi_epi8(s[2 * j], s[2 * j + 1]);
    }
    // Four bytes of rows 0-3 (b0-b3) and of rows 4-7 (b4-b7) a column, columns 0-3, 4-7, 8-11, 12-15.
    for (std::size_t h = 0; h < 2; ++h) {
        b[4 * h] = _mm_unpacklo_epi16(a[4 * h], a[4 * h + 2]);
        b[4 * h + 1] = _mm_unpackhi_epi16(a[4 * h], a[4 * h + 2]);
        b[4 * h + 2] = _mm_unpacklo_epi16(a[4 * h + 1], a[4 * h + 3]);
        b[4 * h + 3] = _mm_unpackhi_epi16(a[4 * h + 1], a[4 * h + 3]);
    }
    // Eight bytes a column, two columns a register.
    for (std::size_t q = 0; q < 4; ++q) {
        c[2 * q] = _mm_unpacklo_epi32(b[q], b[q + 4]);
        c[2 * q + 1] = _mm_unpackhi_epi32(b[q], b[q + 4]);
    }
    for (std::size_t t = 0; t < 8; ++t) {
        // Raster columns run up the picture, so column i + 2t + 1 belongs one row above, at first
        // - 256. For i = 0 and t = 0 the two rows are 243 and 242.
        std::uint8_t* first = pixels + 256 * (243 - (i + 2 * t)) + (204 - k);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first), c[t]);
        // The store writes only the low eight bytes, so the high half is moved down first.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first - 256), _mm_unpackhi_epi64(c[t], c[t]));
    }
}

// The columns from i past the last whole block, a byte at a time.
void paint_dungeon_tail(const std::uint8_t* grid, std::uint8_t* pixels, std::size_t k, std::size_t i) {
    // 200 is not a multiple of 16: twelve blocks cover columns 0 to 191, and the callers pass 192
    // to finish the last eight.
    for (; i < 200; ++i) {
        std::uint8_t* run = pixels + 256 * (243 - i) + (204 - k);
        for (std::size_t j = 0; j < 8; ++j) run[7 - j] = DUNGEON_MAP_PAINT[grid[256 * j + i]];
    }
}

// Column blocks outside, so that the sixteen picture rows of a block column are written while they are near.
void paint_dungeon_blocks(std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 16 <= 200; i += 16)
        for (std::size_t k = 0; k < 200; k += 8) {
            const std::uint8_t* grid = raster.data() + 256 * k;
            __m128i s[8];
            // Rows are loaded last first, row k + 7 into s[0], because the leftmost of the eight
            // picture columns, 204 - k, belongs to row k + 7. Loading them in raster order would
            // mirror each run of eight.
            for (std::size_t j = 0; j < 8; ++j)
                s[j] = paint_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grid + 256 * (7 - j) + i)));
            store_dungeon_block(s, pixels.data(), k, i);
        }
    for (std::size_t k = 0; k < 200; k += 8) paint_dungeon_tail(raster.data() + 256 * k, pixels.data(), k, 192);
}

// Compiled for SSSE3 while the code around it is not, so it may run only after the processor check
// in paint_dungeon_raster_as. The loops match paint_dungeon_blocks apart from the paint step, and
// a change to one belongs in the other.
[[gnu::target("ssse3")]] void paint_dungeon_shuffled_blocks(std::span<const std::uint8_t> raster,
                                                            std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 16 <= 200; i += 16)
        for (std::size_t k = 0; k < 200; k += 8) {
            const std::uint8_t* grid = raster.data() + 256 * k;
            __m128i s[8];
            for (std::size_t j = 0; j < 8; ++j)
                s[j] = paint_lanes_shuffled(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grid + 256 * (7 - j) + i)));
            store_dungeon_block(s, pixels.data(), k, i);
        }
    for (std::size_t k = 0; k < 200; k += 8) paint_dungeon_tail(raster.data() + 256 * k, pixels.data(), k, 192);
}

}  // namespace

DungeonPaintForm dungeon_paint_form() {
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const DungeonPaintForm form =
        __builtin_cpu_supports("ssse3") ? DungeonPaintForm::ShuffledBlocks : DungeonPaintForm::Blocks;
    return form;
}

void paint_dungeon_raster_as(DungeonPaintForm form, std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels) {
    // The host is checked even when the caller names this form, since running SSSE3 code without
    // support would be an illegal instruction. Such a request falls through to the plain blocks,
    // which need only SSE2, part of every x86-64 processor.
    if (form == DungeonPaintForm::ShuffledBlocks && dungeon_paint_form() == DungeonPaintForm::ShuffledBlocks)
        return paint_dungeon_shuffled_blocks(raster, pixels);
    if (form == DungeonPaintForm::Stepwise) return paint_dungeon_raster_stepwise(raster, pixels);
    paint_dungeon_blocks(raster, pixels);
}
#else
DungeonPaintForm dungeon_paint_form() { return DungeonPaintForm::Stepwise; }

// With a single form on this platform, the requested one is ignored.
void paint_dungeon_raster_as(DungeonPaintForm, std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels) {
    paint_dungeon_raster_stepwise(raster, pixels);
}
#endif

void paint_dungeon_raster(std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels) {
    paint_dungeon_raster_as(dungeon_paint_form(), raster, pixels);
}

std::expected<std::vector<MinimapLayer>, std::string> plan_dungeon_minimap(DungeonMap& map, const DungeonMapRoom& room) {
    // A hidden map is an empty result and not an error. Leaving here also means that neither the
    // picture is repainted nor the blink advanced while the map is hidden.
    if (room.dungeon_mode == 1 || room.marker != -1) return std::vector<MinimapLayer>{};
    if (room.floor >= map.floor_names.size()) return std::unexpected(std::string("invalid Lathrim map floor"));
    if (map.pixels.size() != 65536) return std::unexpected(std::string("invalid Lathrim map texture size"));
    if (room.raster.size() < DUNGEON_MAP_RASTER_BYTES) data::invariant_failure("index out of bounds");
    paint_dungeon_raster(room.raster, map.pixels);
    // Advanced once a draw, and the one value is the alpha of both marks and the arrow, so they
    // pulse together.
    const std::uint8_t blink = advance_minimap_blink(map.blink_phase);
    // Set before anything is pushed, because the pushes below build on each plan's current
    // request.
    for (MinimapPlan& plan : map.plans) plan.current.fade = room.fade;
    // The player's cell. Everything but the arrow is placed relative to it at 2 pixels a cell, so
    // the map scrolls under a fixed arrow.
    const std::int32_t c = dungeon_map_cell(room.player[0]);
    const std::int32_t j = dungeon_map_cell(room.player[1]);
    // The bound keeps a room byte of 15 or more from reading past the 15 entries. Any non-zero
    // entry counts here, while the two marks below ask for exactly 1.
    const auto discovered = [&room](std::uint8_t r) { return r <= 14 && room.discovered[r] != 0; };
    // Clearing the lowest bit makes this true for room states 8 and 9. They drop the first mark
    // and the floor's name and show the kind 20 item instead.
    const bool state8 = (room.room_state & ~1u) == 8;

    MinimapPlan& marks = map.plans[1];
    const auto dots = [&](std::span<const DungeonMapObject> list, std::uint32_t u, bool items) {
        // Set once for the whole list; the pushes in the loop change only the position.
        dungeon_map_sprite(marks.current, 4, 4, u, 1, {0, 0}, 128);
        for (const DungeonMapObject& o : list) {
            if (o.floor != room.floor || !discovered(o.room) || (items && !dungeon_map_item_shown(o))) continue;
            const std::int32_t x = data::native_f32_to_i32(o.x);
            const std::int32_t z = data::native_f32_to_i32(o.y);
            // An object past 200 of a cell's 300 units moves on one cell, and x is mirrored. With
            // c = 3, x = 1450 is cell 4, rest 250: 6 + 79 - 8 - 2 = 75. With j = 2, z = 850 is
            // cell 2, rest 250: 78 - 4 + 4 + 2 = 80. Division truncates, so a negative coordinate
            // has a rest of zero or less and never takes the extra step.
            dungeon_map_push_at(marks, 2 * c + 79 - 2 * (x / 300) - (x % 300 >= 201 ? 2 : 0),
                                78 - 2 * j + 2 * (z / 300) + (z % 300 >= 201 ? 2 : 0));
        }
    };
    dots(room.objects, 239, false);
    dots(room.items, 243, true);
    const auto mark_pen = [&](const DungeonMapMark& m, std::int32_t base) {
        // Marks use whole cells without the dots' extra step. One in the player's own cell lands
        // at (base, base), which for base 80 is the arrow's pen.
        dungeon_map_push_at(marks, 2 * c - 2 * dungeon_map_cell(m.x) + base, 2 * dungeon_map_cell(m.y) - 2 * j + base);
    };
    const DungeonMapMark& first = room.first_mark;
    // The room is tested before it is used as an index. Unlike the second mark, this one needs
    // shown to be exactly 1.
    if (first.shown == 1 && first.room <= 14 && room.discovered[first.room] == 1 && !state8) {
        dungeon_map_sprite(marks.current, 17, 10, 232, 45, {-6, -5}, blink);
        mark_pen(first, 80);
    }
    const DungeonMapMark& second = room.second_mark;
    if (second.shown != 0 && second.room < 15 && room.discovered[second.room] == 1) {
        dungeon_map_sprite(marks.current, 31, 10, 225, 19, {-15, -5}, blink);
        mark_pen(second, 80);
    }
    if (state8) {
        for (const DungeonMapObject& o : room.items) {
            if (o.kind != 20 || !discovered(o.room)) continue;
            dungeon_map_sprite(marks.current, 19, 19, 225, 70, {0, 0}, 128);
            // The 19 x 19 sprite has no offset, so base 71 puts its middle about 9 pixels further
            // on, near 80. The break then keeps it to the first match.
            mark_pen(DungeonMapMark{.x = o.x, .y = o.y}, 71);
            break;
        }
    }

    MinimapPlan& arrow = map.plans[3];
    // The pen stays at half of the 160 x 160 window, whatever the player's position.
    arrow.current.pen = {native_word(80.0f), native_word(80.0f)};
    dungeon_map_sprite(arrow.current, 16, 16, 0, 0, {-8, -4}, blink);
    arrow.current.angle = room.heading;
    // The current request outlives this draw, so the flags are put back after the push and the
    // flip does not stay in it.
    const std::uint32_t flags = arrow.current.flags;
    arrow.current.flags |= MINIMAP_FLIP_FLAG;
    push_minimap_request(arrow, 0);
    arrow.current.flags = flags;

    const auto picture = [&](MinimapPlan& plan, std::uint8_t alpha) {
        dungeon_map_sprite(plan.current, 224, 224, 0, 0, {0, 0}, alpha);
        // Must follow dungeon_map_sprite, which sets the size to that of the cell. Drawing 224
        // texels over 448 pixels makes a texel 2 pixels, the same step as a cell.
        plan.current.size = {native_word(448.0f), native_word(448.0f)};
        // Raster row c is painted in picture column 211 - c, which lands at 2 * (211 - c) + 2 * c
        // - 344 = 78, right beside the arrow's pen at 80.
        dungeon_map_push_at(plan, 2 * c - 344, 56 - 2 * j);
    };
    // The floor picture has the fade in its alpha as well: a fade of 0.5 gives 64. The discovery
    // picture stays at 128.
    picture(map.plans[0],
            static_cast<std::uint8_t>(data::native_f32_to_i32(data::native_mul(room.fade, native_word(128.0f)))));
    picture(map.plans[2], 128);

    std::vector<MinimapLayer> out;
    // The layers go out as arrow, marks, discovery picture, floor picture, which is not the order
    // of their ids.
    for (const std::size_t p : {3u, 1u, 2u, 0u}) collect_minimap_plan(map.plans[p], out);
    if (!state8) {
        // The index was checked against floor_names at the top of the function.
        const std::string& name = map.floor_names[room.floor];
        out.emplace_back(MinimapLabel{.text = {name.begin(), name.end()}, .x = native_word(378.0f), .y = native_word(12.0f),
                                      .rgba = 0x80808080u, .fade = room.fade, .anchor = 4});
    }
    return out;
}

std::optional<MinimapLayerBinding> dungeon_layer_binding(const DungeonMap& map, std::uint32_t texture_index,
                                                         std::uint8_t layer) {
    if (layer >= map.bindings.size()) return std::nullopt;
    // A copy, so the run-time index never enters the map's stored bindings.
    MinimapLayerBinding b = map.bindings[layer];
    if (layer == 2) b.texture = draw::GeneratedTexture{texture_index};
    return b;
}

MinimapLabelPlacement dungeon_label_placement(std::uint8_t) {
    // The label gets the whole 512 x 384 area, not the 160 x 160 window of the picture layers; the
    // anchor makes no difference.
    return {.key = 240, .scissor = desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, native_word(512.0f),
                                                             native_word(384.0f), data::NATIVE_ONE, data::NATIVE_ONE)};
}

void emit_dungeon_minimap_layers(const DungeonMap& map, std::span<const MinimapLayer> layers,
                                 const desktop::FontBundle* font, desktop::Layers& out, MinimapCellCache* cache) {
    if (layers.empty()) return;
    // Registered before the layers are emitted because layer 2's binding needs the id. It takes
    // the pixels as plan_dungeon_minimap last painted them.
    const std::uint32_t id = register_minimap_picture(out, map.pixels, map.palette);
    emit_minimap_layers(
        layers, [&map, id](std::uint8_t layer) { return dungeon_layer_binding(map, id, layer); },
        [](std::uint8_t anchor) { return std::optional<MinimapLabelPlacement>(dungeon_label_placement(anchor)); }, font,
        out, cache);
}

// The result holds views, so the texts behind them must stay alive until the map is built.
DungeonMapNames dungeon_map_names(const data::DungeonMapTables& tables) {
    // The four texts sit 16, 16 and 8 bytes apart: the two room textures, the arrow's member ("xallow0" and its
    // terminator fill the 8) and the arrow's texture.
    return {.map_texture = tables.texts[0],
            .discovery_texture = tables.texts[1],
            .arrow_member = tables.texts[2],
            .arrow_texture = tables.texts[3]};
}

std::expected<DungeonMap, data::AssetError> build_dungeon_map_textures(const data::Archive& archive,
                                                                       const data::SceneResource& room,
                                                                       const data::DungeonMapTables& tables) {
    return build_dungeon_map(archive, room, dungeon_map_names(tables));
}

}  // namespace ostwend::world
