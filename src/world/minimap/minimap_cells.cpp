/*
 * Turns minimap requests into primitives by running the desktop cell walk once for a request, and
 * avoids that walk where an earlier build can be reused. The plain build empties its output and
 * walks the requests in order. The kept build compares requests by place with those of its last
 * run, then reuses, recolours or walks each one, so the kept requests, ends and primitives must
 * change together. Both take the texture height code first and walk under a host unit scope. Two
 * small geometry helpers stand apart from this.
 */
#include "world/minimap/minimap_cells.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>

#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "data/native/native_float.hpp"
#include "desktop/sprite.hpp"

namespace ostwend::world {
namespace {

constexpr std::uint32_t MINIMAP_CELLS_PER_REQUEST = 2;  // a cell and its drop shadow

desktop::SpriteCursor minimap_cell_cursor(const MinimapRequest& r) {
    desktop::SpriteCursor c;
    c.colour = {r.colour[0], r.colour[1], r.colour[2], r.colour[3]};
    c.cell_width = r.size[0];
    c.cell_height = r.size[1];
    c.texel_width = r.cell_size[0];
    c.texel_height = r.cell_size[1];
    c.origin_u = r.origin[0];
    c.origin_v = r.origin[1];
    c.offset_x = r.offset[0];
    c.offset_y = r.offset[1];
    c.columns = r.columns;
    c.fade = r.fade;
    c.x = r.pen[0];
    c.y = r.pen[1];
    c.enabled = true;
    c.flip_u = (r.flags & MINIMAP_MIRROR_FLAG) != 0;
    c.flip_v = (r.flags & MINIMAP_FLIP_FLAG) != 0;
    c.shadow = (r.flags & MINIMAP_SHADOW_FLAG) != 0;
    return c;
}

// The height's base-two logarithm: 64 gives 6. A power of two has a single set bit, so `h & (h -
// 1)` is zero for it, and counting the zeros below that bit gives the exponent. The test for `h <
// 1` must come along, since zero would pass the bit test.
std::uint64_t minimap_height_code(const MinimapLayerBinding& binding) {
    const std::int32_t h = binding.texture_height;
    if (h < 1 || (h & (h - 1)) != 0) data::invariant_failure("invalid Lathrim minimap texture height");
    return static_cast<std::uint64_t>(std::countr_zero(static_cast<std::uint32_t>(h)));
}

// The walk's host arithmetic only turns GS integers into desktop units, so a batch runs on the host unit set to
// the console's rules (a texel word past 2^24 converts rounded toward zero).
void walk_minimap_request(const data::NativeHostUnit& unit, const MinimapRequest& r, const MinimapLayerBinding& binding,
                          std::uint64_t height_code, std::vector<draw::Prim>& prims) {
    desktop::SpriteCursor cursor = minimap_cell_cursor(r);
    // Only the height code is put in the texture word, from bit 30 up. The limit leaves room for a
    // cell and its shadow.
    desktop::CellBatch batch{.texture = binding.texture, .texture_word = height_code << 30,
                             .limit = MINIMAP_CELLS_PER_REQUEST};
    desktop::CellTransform transform;
    // An unrotated request leaves the transform at its defaults, so its angle has no effect on the
    // primitives.
    if (r.rotated != 0) {
        transform.rotate = 1;
        transform.angle = r.angle;
    }
    const std::array<std::uint8_t, 2> cells{r.cell, 0xFF};
    const auto made = desktop::build_cell_sprites(unit, prims, batch, cursor, transform, cells, true, binding.scissor);
    // A rejected request stops the program rather than leaving a gap, because the kept build
    // counts on the walk's output matching its request.
    if (!made) {
        const std::string text = "validated Lathrim minimap cell: " + made.error().message;
        data::invariant_failure(text.c_str());
    }
}

// How a request stands to the one kept at its place. Its fade and colour reach only the vertex colours, so a
// request without a drop shadow that differs in no other word draws the kept primitives recoloured.
enum class MinimapMatch : std::uint8_t { Same, Recolour, Other };

// With no padding bytes, memcmp finds a difference only where a field differs. A padded type could
// compare unequal for equal requests and lose the reuse.
static_assert(std::has_unique_object_representations_v<MinimapRequest>);  // its bytes are its words
// The byte ranges in minimap_match rest on this layout: the fade is the first four bytes, and the
// four colour bytes end where the flags begin. A field moved into either range would be taken for
// a mere colour change.
static_assert(offsetof(MinimapRequest, fade) == 0 && offsetof(MinimapRequest, offset) == 4 &&
              offsetof(MinimapRequest, colour) + 4 == offsetof(MinimapRequest, flags));

// Compares everything outside the fade and colour first; a difference there needs a new walk. If
// only the fade or colour differs, a shadowless request can be recoloured. A shadowed one is
// walked again, since minimap_recolour gives all vertices one colour and would paint the shadow
// like the cell.
MinimapMatch minimap_match(const MinimapRequest& now, const MinimapRequest& kept) {
    const auto* a = reinterpret_cast<const unsigned char*>(&now);
    const auto* b = reinterpret_cast<const unsigned char*>(&kept);
    constexpr std::size_t colour_at = offsetof(MinimapRequest, colour);
    constexpr std::size_t flags_at = offsetof(MinimapRequest, flags);
    if (std::memcmp(a + 4, b + 4, colour_at - 4) != 0 ||
        std::memcmp(a + flags_at, b + flags_at, sizeof(MinimapRequest) - flags_at) != 0)
        return MinimapMatch::Other;
    if (std::memcmp(a, b, 4) == 0 && std::memcmp(a + colour_at, b + colour_at, 4) == 0) return MinimapMatch::Same;
    return (now.flags & MINIMAP_SHADOW_FLAG) == 0 ? MinimapMatch::Recolour : MinimapMatch::Other;
}

// The vertex colour the walk gives a request's cell (no drop shadow): the faded colour's low bytes.
std::array<std::uint8_t, 4> minimap_cell_rgba(const MinimapRequest& r) {
    const auto c = data::fade_colour(r.fade, {r.colour[0], r.colour[1], r.colour[2], r.colour[3]}, false);
    return {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2]),
            static_cast<std::uint8_t>(c[3])};
}

// Overwrites every vertex of the span, so the caller must pass just the primitives of a shadowless
// request.
void minimap_recolour(std::span<draw::Prim> prims, const std::array<std::uint8_t, 4>& rgba) {
    for (draw::Prim& p : prims)
        for (draw::Vertex& v : p.vertices) v.rgba = rgba;
}

}  // namespace

void build_minimap_cells_into(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding,
                              std::vector<draw::Prim>& prims) {
    const std::uint64_t height_code = minimap_height_code(binding);
    prims.clear();
    // One primitive a request is the starting guess; shadows can take the count past it, and the
    // vector then grows.
    prims.reserve(requests.size());
    const data::NativeHostUnit unit;
    for (const MinimapRequest& r : requests) walk_minimap_request(unit, r, binding, height_code, prims);
}

// Between calls `requests` and `ends` have the same length, `ends` never falls, and its last value
// is the size of `prims`. The first loop updates primitives in place for as long as the counts
// agree. The second rebuilds the rest in scratch storage, and the tail of the kept vectors is then
// replaced as one.
void build_minimap_cells_kept(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding,
                              MinimapKeptCells& kept) {
    const std::uint64_t height_code = minimap_height_code(binding);
    // The kept primitives were made with the old texture, height and scissor, so none can be
    // reused. Emptying the lists makes each request count as new.
    if (!(kept.binding == binding)) {
        kept.binding = binding;
        kept.requests.clear();
        kept.ends.clear();
        kept.prims.clear();
    }
    // The empty case is tested first so that memcmp is not handed the null pointer an empty span
    // may hold.
    if (requests.size() == kept.requests.size() &&
        (requests.empty() || std::memcmp(requests.data(), kept.requests.data(), requests.size_bytes()) == 0))
        return;
    std::optional<data::NativeHostUnit> unit;  // set by the first walk
    const auto walk = [&](const MinimapRequest& r, std::vector<draw::Prim>& into) {
        if (!unit) unit.emplace();
        walk_minimap_request(*unit, r, binding, height_code, into);
    };
    // The colours under the walk's scope, as the walk makes them.
    const auto recolour = [&](std::span<draw::Prim> prims, const MinimapRequest& r) {
        if (!unit) unit.emplace();
        minimap_recolour(prims, minimap_cell_rgba(r));
    };
    // With ends {2, 3, 5}, request 1 owns primitives 2 up to 3 and request 2 owns 3 up to 5.
    const auto begin_of = [&kept](std::size_t i) -> std::uint32_t { return i == 0 ? 0 : kept.ends[i - 1]; };
    const std::size_t n = requests.size();
    const std::size_t old = kept.requests.size();
    std::vector<draw::Prim>& tail = kept.scratch_prims;
    tail.clear();

    // A request the same as the one at its place keeps its primitives; a changed one that makes as many
    // primitives puts them in their places.
    std::size_t i = 0;
    bool shifted = false;  // `tail` holds the primitives of request i, which make another count
    for (; i < n && i < old; ++i) {
        const MinimapMatch match = minimap_match(requests[i], kept.requests[i]);
        if (match == MinimapMatch::Same) continue;
        if (match == MinimapMatch::Recolour) {
            const std::uint32_t begin = begin_of(i);
            recolour(std::span{kept.prims}.subspan(begin, kept.ends[i] - begin), requests[i]);
            kept.requests[i] = requests[i];
            continue;
        }
        walk(requests[i], tail);
        const std::uint32_t begin = begin_of(i);
        // A shadow switched on can turn one primitive into two. The later ones would then have to
        // move, so the loop stops here with the new primitives left in `tail`.
        if (tail.size() != kept.ends[i] - begin) {
            shifted = true;
            break;
        }
        // The count is the same, so neighbours and `ends` stay valid. `tail` is emptied because
        // the next walk's size is read as that request's count.
        std::move(tail.begin(), tail.end(), kept.prims.begin() + begin);
        tail.clear();
        kept.requests[i] = requests[i];
    }
    // Everything was settled in place. If requests were only dropped from the end, i equals n but
    // not `old`, and the code below cuts off the leftovers.
    if (i == n && n == old) return;

    // From request i on the primitives move: each later request takes its old ones or is walked, into `tail`.
    kept.scratch.clear();
    // Request i has already been walked into `tail`, so its end is recorded here and the loop
    // below starts after it.
    if (shifted) kept.scratch.push_back(static_cast<std::uint32_t>(tail.size()));
    for (std::size_t k = shifted ? i + 1 : i; k < n; ++k) {
        const MinimapMatch match = k < old ? minimap_match(requests[k], kept.requests[k]) : MinimapMatch::Other;
        if (match == MinimapMatch::Other) {
            walk(requests[k], tail);
        } else {
            const std::size_t first = tail.size();
            // begin_of and `ends` still describe the old layout here, so `ends` must not be
            // changed until this loop is done.
            std::move(kept.prims.begin() + begin_of(k), kept.prims.begin() + kept.ends[k], std::back_inserter(tail));
            if (match == MinimapMatch::Recolour)
                recolour(std::span{tail}.subspan(first), requests[k]);
        }
        kept.scratch.push_back(static_cast<std::uint32_t>(tail.size()));
    }
    // Scratch ends count from the start of `tail`, so `base` is added to them. For old ends {1, 2,
    // 3} where request 1 grows to two primitives, `base` is 1, scratch holds {2, 3}, and the new
    // ends are {1, 3, 4}.
    const std::uint32_t base = begin_of(i);
    kept.prims.erase(kept.prims.begin() + base, kept.prims.end());
    kept.prims.insert(kept.prims.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    tail.clear();
    kept.requests.resize(i);
    kept.requests.insert(kept.requests.end(), requests.begin() + static_cast<std::ptrdiff_t>(i), requests.end());
    kept.ends.resize(i);
    for (const std::uint32_t end : kept.scratch) kept.ends.push_back(base + end);
}

std::vector<draw::Cmd> build_minimap_cells(std::span<const MinimapRequest> requests, const MinimapLayerBinding& binding) {
    std::vector<draw::Prim> prims;
    build_minimap_cells_into(requests, binding, prims);
    std::vector<draw::Cmd> out;
    out.reserve(prims.size());
    for (draw::Prim& p : prims) out.emplace_back(std::move(p));
    return out;
}

// Looks up the three corners in index order. Each index is checked before its vertex is read, and
// the 16-bit coordinates become floats before they are scaled.
std::array<std::array<float, 3>, 3> scaled_triangle(const std::array<std::uint32_t, 3>& indices,
                                                    std::span<const std::array<std::int16_t, 3>> vertices,
                                                    float scale) {
    std::array<std::array<float, 3>, 3> out{};
    for (std::size_t k = 0; k < 3; ++k) {
        if (indices[k] >= vertices.size()) data::invariant_failure("index out of bounds");
        const auto& v = vertices[indices[k]];
        out[k] = {static_cast<float>(v[0]) * scale, static_cast<float>(v[1]) * scale, static_cast<float>(v[2]) * scale};
    }
    return out;
}

// A position of (650, 950) gives the cell (2, 3).
std::pair<std::int32_t, std::int32_t> player_cell_300(NativeFloat x, NativeFloat y) {
    constexpr NativeFloat cell{0x43960000u};  // 300.0
    return {data::native_f32_to_i32(data::native_div(x, cell)), data::native_f32_to_i32(data::native_div(y, cell))};
}

}  // namespace ostwend::world
