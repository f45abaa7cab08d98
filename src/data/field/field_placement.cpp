/*
 * Sets objects, ground cover and a start cell on a generated height map. generate_field_surface
 * checks the keyword's attributes, builds the terrain and passes it to place_field_objects, which
 * places entrance, lake, keys, subs, bases, trees and cover in that order before place_field_start
 * picks the start. The steps share one random generator inside the placement, so adding, dropping
 * or reordering a draw changes everything after it. They also share two 40 x 40 grids: check marks
 * occupied cells, and check3 marks levelled cells, which get no cover.
 */
#include "data/field/field_placement.hpp"

#include "data/field/field_ground_height.hpp"
#include "data/native/native_operators.hpp"
#include "data/tables/keyword_area.hpp"

#include <fmt/format.h>

#include <string_view>

namespace ostwend::data {

namespace {

// One coarse cell spans two 600.0 steps of the height map, which is why coarse coordinates are
// doubled to index heights.
constexpr NativeFloat PLACEMENT_COARSE{0x44960000u};  // 1200.0
constexpr NativeFloat PLACEMENT_HALF_COARSE{0x44160000u};  // 600.0
constexpr NativeFloat PLACEMENT_FLAT_RANGE{0x42800000u};  // 64.0
// Starting the maximum this low and the minimum this high lets the first sampled height replace
// both.
constexpr NativeFloat PLACEMENT_LOW_START{0xC77FFF00u};   // -65535.0
constexpr NativeFloat PLACEMENT_HIGH_START{0x477FFF00u};  // 65535.0

std::unexpected<AssetError> placement_error(std::string text) { return std::unexpected(AssetError::format(std::move(text))); }

NativeFloat placement_i2f(std::uint32_t n) { return native_i32_to_f32(static_cast<std::int32_t>(n)); }

// The five type codes are packed four to a word, low byte first: k = 4 reads the low byte of word
// 83.
bool placement_lake_type(const FieldGenerationConstants& constants, std::uint32_t field_type) {
    for (std::size_t k = 0; k < 5; ++k)
        if (((constants[82 + k / 4] >> (8 * (k % 4))) & 0xFFu) == field_type) return true;
    return false;
}

// Holds references into the placement being built, so that placement must stay in place while the
// placer is used, and rng must be the placement's own generator.
struct FieldPlacer {
    LathrimFieldPlacement& p;
    LathrimRng& rng;
    // Heights as they stood after entrance and lake. flat_enough reads these, so levelling done
    // for later objects does not alter its slope test.
    FieldHeightMap flat_copy{};

    std::uint32_t draw() { return lathrim_rng_next(rng); }

    // Indexes without wrapping or bounds tests, so the footprint must lie inside the grid. Callers
    // ensure this by drawing x modulo 40 - w: a width of 3 gives x from 0 to 36. The two flags
    // choose which grids can block.
    bool footprint_clear(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, bool mount, bool check) const {
        for (std::uint32_t i = x; i < x + w; ++i)
            for (std::uint32_t j = y; j < y + h; ++j) {
                if (mount && p.terrain.mount[i * 40 + j] == 1) return false;
                if (check && p.check[i * 40 + j] == 1) return false;
            }
        return true;
    }

    void mark(std::span<std::uint8_t> grid, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t i = x; i < x + w; ++i)
            for (std::uint32_t j = y; j < y + h; ++j) {
                const std::uint64_t k = std::uint64_t{i} * 40 + j;
                // Cells past the end of the grid are dropped. This matters for lakes, whose row
                // sizes are not range-checked beforehand.
                if (k < grid.size()) grid[k] = 1;
            }
    }

    // Zeroes three height samples per coarse cell, which covers at least the 2w + 1 samples on and
    // inside the footprint's edges. For x = 36 and w = 3 the columns run from 72 to 80, and 80
    // wraps to 0. Marking check3 as well keeps cover off the levelled ground.
    void flatten(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t r = 2 * y; r < 2 * y + 3 * h; ++r)
            for (std::uint32_t c = 2 * x; c < 2 * x + 3 * w; ++c) p.terrain.map[(c % 80) * 80 + (r % 80)] = NATIVE_ZERO;
        mark(p.check3, x, y, w, h);
    }

    bool flat_enough(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) const {
        using namespace native_operators;
        NativeFloat high = PLACEMENT_LOW_START, low = PLACEMENT_HIGH_START;
        // Both ends are included, since w cells have 2w + 1 samples along a side: x = 5 and w = 2
        // reads columns 10 to 14.
        for (std::uint32_t i = 2 * x; i <= 2 * x + 2 * w; ++i)
            for (std::uint32_t j = 2 * y; j <= 2 * y + 2 * h; ++j) {
                const NativeFloat v = flat_copy[(i % 80) * 80 + (j % 80)];
                if (native_less(high, v)) high = v;
                if (native_less(v, low)) low = v;
            }
        const NativeFloat range = high - low;
        // For a positive range the bit patterns compare like the values. The limit is inclusive,
        // so heights from -20 to 44, a range of exactly 64, still pass.
        return native_sign(range) || native_magnitude_bits(range) <= PLACEMENT_FLAT_RANGE.bits;
    }

    // Marks the footprint as occupied and appends the record. It does not level the ground itself;
    // place_rows calls flatten first where that is wanted.
    void push(FieldObjectKind kind, std::uint32_t index, std::uint32_t w, std::uint32_t h, std::uint32_t x,
              std::uint32_t y, bool level) {
        mark(p.check, x, y, w, h);
        const NativeFloat wx = cell_span_centre(x, w);
        const NativeFloat wy = cell_span_centre(y, h);
        // A levelled object stands at 0. Others are sampled at their centre from the current map,
        // not from flat_copy.
        const NativeFloat height = level ? NATIVE_ZERO : field_ground_height(p.terrain.map, p.check3, wx, wy);
        p.records.emplace_back(FieldObjectRecord{.kind = kind, .index = index, .x = x, .y = y, .width = w, .height = h,
                                                 .world = {wx, wy, height}, .level = level});
    }

    // Places up to count objects. Failed positions are counted across the whole call, not per
    // object, and reaching FIELD_KIND_FAILURES quietly gives up on the rest, so fewer records than
    // count is a normal outcome.
    void place_rows(FieldObjectKind kind, const std::vector<ObjectRow>& rows, std::uint32_t count) {
        std::uint32_t failures = 0;
        const std::uint32_t row_count = static_cast<std::uint32_t>(rows.size());
        for (std::uint32_t object = 0; object < count; ++object) {
            // The row is drawn once per object and kept through its retries; a failed try redraws
            // x and y alone. The modulo needs a non-empty list, which placement_check_tables has
            // ensured.
            const std::uint32_t index = draw() % row_count;
            const auto [w, h, flags] = field_object_shape(rows[index]);
            for (;;) {
                // Widths are at most 39, so the divisor is at least 1; a width of 39 leaves x = 0
                // as the one position.
                const std::uint32_t x = draw() % (40 - w);
                const std::uint32_t y = draw() % (40 - h);
                bool ok;
                // Bits 2 and 4 demand ground free of both mounts and objects. Bit 8 adds the slope
                // test instead, and a row with none of these bits may stand on a mount. The tests
                // draw nothing, so their order does not affect the random stream.
                if (flags & 6) ok = footprint_clear(x, y, w, h, true, true);
                else if (flags & 8) ok = footprint_clear(x, y, w, h, true, false) && flat_enough(x, y, w, h) &&
                                         footprint_clear(x, y, w, h, false, true);
                else ok = footprint_clear(x, y, w, h, false, true);
                if (ok) {
                    // A Sub is levelled by bit 2 or bit 4, other kinds by bit 2 alone. A Key with
                    // flags 4 therefore avoids mounts but keeps its ground as it is.
                    const bool level = kind == FieldObjectKind::Sub ? (flags & 6) != 0 : (flags & 2) != 0;
                    if (level) flatten(x, y, w, h);
                    push(kind, index, w, h, x, y, level);
                    break;
                }
                if (++failures == FIELD_KIND_FAILURES) return;
            }
        }
    }

    // Places trees as straight runs along x, one cell deep, each built from several pieces.
    // Failures add up over all lines as in place_rows, and the limit ends the call early.
    void place_tree_lines(const std::vector<ObjectRow>& rows, std::uint32_t count) {
        std::uint32_t failures = 0;
        for (std::uint32_t line = 0; line < count; ++line) {
            // A run is 3 to 5 cells long.
            const std::uint32_t w = 3 + draw() % 3;
            std::uint32_t x = 0, y = 0;
            for (;;) {
                x = draw() % (40 - w);
                y = draw() % 39;
                if (footprint_clear(x, y, w, 1, true, true)) break;
                if (++failures == FIELD_KIND_FAILURES) return;
            }
            // Levels the run as flatten would with a height of 1: w = 4 at x = 10 zeroes columns
            // 20 to 31 in three rows.
            for (std::uint32_t j = 2 * y; j < 2 * y + 3; ++j)
                for (std::uint32_t c = 2 * x; c < 2 * x + 3 * w; ++c) p.terrain.map[(c % 80) * 80 + (j % 80)] = NATIVE_ZERO;
            mark(p.check3, x, y, w, 1);
            for (std::uint32_t k = 0; k < w; ++k) {
                // The first piece is row 0 or 1, middle pieces are row 2 or 3, and the last is row
                // 4 without a draw. A run of w cells thus uses w - 1 draws here, and the list must
                // hold at least five rows.
                const std::uint32_t piece = k == 0 ? (draw() & 1u) : k + 1 < w ? 2 + (draw() & 1u) : 4;
                const auto [pw, ph, flags] = field_object_shape(rows[piece]);
                const std::uint32_t at = x + k;
                // Marks the piece's own size from its row, which need not be a single cell.
                mark(p.check, at, y, pw, ph);
                p.records.emplace_back(FieldObjectRecord{.kind = FieldObjectKind::Tree, .index = piece, .x = at, .y = y,
                                                         .width = pw, .height = ph,
                                                         .world = {cell_span_centre(at, pw), cell_span_centre(y, ph),
                                                                   NATIVE_ZERO},
                                                         .level = true});
            }
        }
    }
};

std::expected<void, AssetError> placement_check_rows(std::string_view list, const std::vector<ObjectRow>& rows,
                                                     std::uint32_t field_type) {
    if (rows.empty()) return placement_error(fmt::format("empty Lathrim {} list for field type {}", list, field_type));
    for (std::size_t m = 0; m < rows.size(); ++m) {
        const FieldObjectShape s = field_object_shape(rows[m]);
        // The upper limit protects the position draws: a size of 40 would make 40 - w zero and the
        // modulo undefined.
        if (s.width < 1 || s.width > 39 || s.height < 1 || s.height > 39)
            return placement_error(fmt::format("invalid Lathrim {} row {} for field type {}: width {}, height {}", list, m,
                                               field_type, s.width, s.height));
    }
    return {};
}

// Runs before the first draw, so later code can take a modulo by a list size or read row 0 without
// testing again. The type must already be below FIELD_TYPE_COUNT, as it indexes the lists.
std::expected<void, AssetError> placement_check_tables(const AreaDirectories& t, std::uint32_t ft, bool lake) {
    const std::pair<std::string_view, const PerFieldTypeTable<ObjectRow>*> lists[] = {
        {"entrance", &t.entrance_rows}, {"key", &t.key_rows}, {"sub", &t.sub_rows},
        {"base", &t.base_rows},         {"tree", &t.tree_rows}};
    for (const auto& [name, table] : lists)
        if (auto ok = placement_check_rows(name, table->lists[ft], ft); !ok) return ok;
    if (lake && t.lake_rows.lists[ft].empty())
        return placement_error(fmt::format("empty Lathrim lake list for field type {}", ft));
    // Type 1 builds tree lines, which address rows 0 to 4 directly.
    if (ft == 1 && t.tree_rows.lists[1].size() < 5)
        return placement_error(
            fmt::format("Lathrim field type 1 has {} tree rows, expected at least 5", t.tree_rows.lists[1].size()));
    if (t.cover_mesh_names.lists[ft].empty())
        return placement_error(fmt::format("empty Lathrim cover mesh list for field type {}", ft));
    return {};
}

}  // namespace

FieldObjectShape field_object_shape(const ObjectRow& row) {
    return {.width = row.values[1], .height = row.values[2], .flags = row.values[3]};
}

// Without a placement the answer is the miss height. check3 serves as the hole grid, so a point
// over a levelled cell reads as a hole, not as height 0.
NativeFloat LathrimFieldHeights::height(NativeFloat px, NativeFloat py) const {
    if (!placement) return FIELD_MISS_HEIGHT;
    return field_ground_height(placement->terrain.map, placement->check3, px, py);
}

std::array<std::uint32_t, 4> field_object_counts(const FieldGenerationConstants& c, std::uint32_t field_type,
                                                 std::uint32_t density) {
    using namespace native_operators;
    // Words 79 to 81 hold one float factor per density, stored as raw bits; a density above 2 uses
    // the last.
    const NativeFloat factor{c[79 + (density < 3 ? density : 2)]};
    // Type 7 takes its four base counts from words 4 to 7, the others from words 0 to 3. Type 1
    // then swaps its tree count for word 78.
    const std::size_t head = field_type == 7 ? 4 : 0;
    std::array<std::uint32_t, 4> base{c[head], c[head + 1], c[head + 2], c[head + 3]};
    if (field_type == 1) base[3] = c[78];
    std::array<std::uint32_t, 4> counts{};
    for (std::size_t k = 0; k < 4; ++k)
        counts[k] = static_cast<std::uint32_t>(std::max(native_f32_to_i32(placement_i2f(base[k]) * factor), 0));
    return counts;
}

// For start 3 and length 2 this is 3600 + 1200 = 4800.
NativeFloat cell_span_centre(std::uint32_t start, std::uint32_t length) {
    using namespace native_operators;
    return placement_i2f(start) * PLACEMENT_COARSE + (placement_i2f(length) * PLACEMENT_COARSE) * NATIVE_HALF;
}

std::expected<LathrimFieldPlacement, AssetError> place_field_objects(const AreaDirectories& tables,
                                                                     const LathrimFieldTerrain& terrain,
                                                                     std::uint32_t density) {
    using namespace native_operators;
    if (density >= 3) return placement_error(fmt::format("Lathrim field object density {} is outside 0..2", density));
    const std::uint32_t ft = terrain.params.field_type;
    if (ft >= FIELD_TYPE_COUNT) return placement_error(fmt::format("Lathrim field type {} is outside 0..11", ft));
    const FieldGenerationConstants& constants = tables.constants;
    const bool lake = placement_lake_type(constants, ft);
    if (auto ok = placement_check_tables(tables, ft, lake); !ok) return std::unexpected(ok.error());
    const auto [key_count, sub_count, base_count, tree_count] = field_object_counts(constants, ft, density);

    LathrimFieldPlacement placement;
    // Works on a copy, so the caller's terrain and its generator stay unchanged. The placer must
    // be bound to the copy's generator, because the returned placement carries the advanced state.
    placement.terrain = terrain;
    FieldPlacer placer{.p = placement, .rng = placement.terrain.rng};

    // Entrance.
    {
        const std::vector<ObjectRow>& rows = tables.entrance_rows.lists[ft];
        // The entrance takes row 0 without drawing an index. Unlike the kinds in place_rows, it is
        // required: running out of attempts is an error.
        const auto [w, h, flags] = field_object_shape(rows[0]);
        std::uint32_t attempts = 0;
        for (;;) {
            if (attempts++ == FIELD_SEARCH_ATTEMPT_CAP)
                return placement_error(
                    fmt::format("Lathrim field entrance not placed after {} attempts", FIELD_SEARCH_ATTEMPT_CAP));
            const std::uint32_t x = placer.draw() % (40 - w);
            const std::uint32_t y = placer.draw() % (40 - h);
            if (!placer.footprint_clear(x, y, w, h, true, true)) continue;
            if (flags & 2) placer.flatten(x, y, w, h);
            placer.push(FieldObjectKind::Entrance, 0, w, h, x, y, true);
            break;
        }
    }
    if (lake) {
        const std::vector<ObjectRow>& rows = tables.lake_rows.lists[ft];
        // The row is drawn before the position search and stays fixed through it.
        const std::uint32_t index = placer.draw() % static_cast<std::uint32_t>(rows.size());
        const FieldObjectShape shape = field_object_shape(rows[index]);
        std::uint32_t attempts = 0;
        for (;;) {
            if (attempts++ == FIELD_SEARCH_ATTEMPT_CAP)
                return placement_error(fmt::format("Lathrim field lake not placed after {} attempts", FIELD_SEARCH_ATTEMPT_CAP));
            // 37 is 40 minus the 3-cell reserve, so x + 2 reaches 38 at most.
            const std::uint32_t x = placer.draw() % 37;
            const std::uint32_t y = placer.draw() % 37;
            if (!placer.footprint_clear(x, y, 3, 3, true, true)) continue;
            // Of the nine reserved cells only the middle one goes into check3, so the ring around
            // it can still receive cover.
            placement.check3[(x + 1) * 40 + (y + 1)] = 1;
            // Clears the same 9 x 9 samples that flatten would for three cells a side, but without
            // its marking of the whole square in check3.
            for (std::uint32_t i = 0; i < 9; ++i)
                for (std::uint32_t j = 0; j < 9; ++j)
                    placement.terrain.map[((2 * x + i) % 80) * 80 + ((2 * y + j) % 80)] = NATIVE_ZERO;
            placer.mark(placement.check, x, y, 3, 3);
            placer.push(FieldObjectKind::Lake, index, shape.width, shape.height, x + 1, y + 1, true);
            break;
        }
    }
    // Has to follow the entrance and lake and precede place_rows, whose slope test reads this
    // copy.
    placer.flat_copy = placement.terrain.map;
    placer.place_rows(FieldObjectKind::Key, tables.key_rows.lists[ft], key_count);
    placer.place_rows(FieldObjectKind::Sub, tables.sub_rows.lists[ft], sub_count);
    placer.place_rows(FieldObjectKind::Base, tables.base_rows.lists[ft], base_count);
    if (ft == 1) placer.place_tree_lines(tables.tree_rows.lists[1], tree_count);
    else placer.place_rows(FieldObjectKind::Tree, tables.tree_rows.lists[ft], tree_count);

    const std::uint32_t cover_count = static_cast<std::uint32_t>(tables.cover_mesh_names.lists[ft].size());
    for (std::uint32_t x = 0; x < 40; ++x)
        for (std::uint32_t y = 0; y < 40; ++y) {
            // Looks at check3 and not at check, so cover also appears under objects that were not
            // levelled. A skipped cell uses no draws.
            if (placement.check3[x * 40 + y] != 0) continue;
            // The first draw picks the quadrant and the second the mesh. The record lists the mesh
            // first, so drawing inside the initialiser would swap the two.
            const std::uint32_t r1 = placer.draw();
            const std::uint32_t r2 = placer.draw();
            placement.records.emplace_back(FieldCoverRecord{.mesh_index = r2 % cover_count, .x = x, .y = y, .quadrant = r1 & 3u});
        }

    // Comes last because it needs the finished check grid and goes on drawing from the same
    // generator.
    if (auto started = place_field_start(placement); !started) return std::unexpected(started.error());
    return placement;
}

std::expected<void, AssetError> place_field_start(LathrimFieldPlacement& placement) {
    using namespace native_operators;
    // A start needs a free 2 x 2 block: k + 40 is the next x, k + 1 the next y, and k + 41 both.
    const auto candidate = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t k = x * 40 + y;
        return placement.check[k] == 0 && placement.check[k + 40] == 0 && placement.check[k + 1] == 0 &&
               placement.check[k + 41] == 0;
    };
    bool any = false;
    // Looks for a candidate without drawing, so a full field fails at once instead of scanning up
    // to the cap.
    for (std::uint32_t k = 0; k < FIELD_COARSE_CELLS && !any; ++k) any = candidate(k / 40, k % 40);
    if (!any) return placement_error("Lathrim field has no start cell candidate");
    for (std::uint32_t scan = 0;; ++scan) {
        if (scan == FIELD_START_SCAN_CAP)
            return placement_error(fmt::format("Lathrim field start cell not found after {} scans", FIELD_START_SCAN_CAP));
        for (std::uint32_t y = 0; y < 40; ++y)
            for (std::uint32_t x = 0; x < 40; ++x) {
                // The candidate test comes first, so blocked cells use no draw. A free cell is
                // taken on 96 to 99, a 4 in 100 chance, which is why several scans may be needed.
                // Here y is the outer loop, unlike the cover pass.
                if (!candidate(x, y) || lathrim_rng_next(placement.terrain.rng) % 100 < 96) continue;
                placement.start = {x, y};
                // The centre of the chosen cell: x = 2 gives 600 + 2400 = 3000.
                placement.start_world = {PLACEMENT_HALF_COARSE + placement_i2f(x) * PLACEMENT_COARSE,
                                         PLACEMENT_HALF_COARSE + placement_i2f(y) * PLACEMENT_COARSE, NATIVE_ZERO};
                return {};
            }
    }
}

std::expected<LathrimFieldPlacement, AssetError> generate_field_surface(const AreaDirectories& tables,
                                                                        const KeywordArea& keyword) {
    const LathrimWordAttrs& a = keyword.attrs;
    if (keyword.event_id != 0) return placement_error("Lathrim normal surface generation requires event ID zero");
    // The unsigned cast makes a negative value fail the same test, as -1 becomes 4294967295. These
    // four checks guard the narrowing to bytes below; the tighter limits on type and density are
    // applied in place_field_objects.
    if (static_cast<std::uint32_t>(a.field_type) >= 256)
        return placement_error(fmt::format("invalid Lathrim field type {}", a.field_type));
    if (static_cast<std::uint32_t>(a.weather) >= 256) return placement_error(fmt::format("invalid Lathrim weather {}", a.weather));
    if (static_cast<std::uint32_t>(a.ground) >= 256) return placement_error(fmt::format("invalid Lathrim ground {}", a.ground));
    if (static_cast<std::uint32_t>(a.object) >= 256)
        return placement_error(fmt::format("invalid Lathrim object density {}", a.object));
    const LathrimFieldTerrainParams params{.seed = keyword.field_seed,
                                           .field_type = static_cast<std::uint8_t>(a.field_type),
                                           .weather = static_cast<std::uint8_t>(a.weather),
                                           .ground = static_cast<std::uint8_t>(a.ground),
                                           .skip_init = false};
    // Terrain errors are passed on unchanged, and no object is placed.
    auto terrain = generate_field_terrain(params, tables.constants);
    if (!terrain) return std::unexpected(terrain.error());
    return place_field_objects(tables, *terrain, static_cast<std::uint32_t>(a.object));
}

std::string_view field_object_kind_name(FieldObjectKind kind) {
    switch (kind) {
        case FieldObjectKind::Entrance: return "Entrance";
        case FieldObjectKind::Key: return "Key";
        case FieldObjectKind::Sub: return "Sub";
        case FieldObjectKind::Base: return "Base";
        case FieldObjectKind::Tree: return "Tree";
        case FieldObjectKind::Cover: return "Cover";
        case FieldObjectKind::Lake: return "Lake";
    }
    // Reached for a value that is none of the listed kinds.
    return "Unknown";
}

}  // namespace ostwend::data
