/*
 * Builds shadow volumes from meshes and gathers finished casters into a draw request. A build
 * first takes the light into model space and marks the lit faces, then drops a volume wholly off
 * the window, projects every vertex plain and extruded, and emits the caps and the silhouette
 * sides. The corners must be transformed before either is emitted. Polygons across the near plane
 * are split into a front part and a part pushed to the far depth. The lit and corner lists belong
 * to the thread, so only one build may be alive on it at a time.
 */
#include "desktop/shadow.hpp"
#include "desktop/shadow_clipping.hpp"

#include "data/native/host_single.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ostwend::desktop {
namespace {

// Offsets in sixteenths of a pixel before the spread scaling; n copies use the n entries from n (n − 1) / 2.
constexpr std::array<std::array<std::int32_t, 2>, 10> COPY_OFFSETS{{
    {0, 0},
    {16, 16}, {-16, -16},
    {0, 14}, {-14, -8}, {14, -8},
    {16, 16}, {-16, 16}, {16, -16}, {-16, -16},
}};

// Opposite values need not give opposite offsets: with spread 14, a value of 14 gives 196 >> 4 =
// 12, or 0.75 pixel, while -14 gives -13, or -0.8125.
float copy_offset(std::int32_t spread, std::int32_t value) {
    return static_cast<float>((spread * value) >> 4) / 16.0f;  // the shift rounds toward minus infinity
}

using ShadowVec4 = std::array<float, 4>;
using ShadowLanes = float __attribute__((vector_size(16)));

// A point as a row vector times a row-major 4 x 4 matrix.
ShadowVec4 shadow_transform(const ShadowVec4& p, const draw::Matrix4& m) {
    ShadowVec4 out{};
    for (std::size_t c = 0; c < 4; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
    return out;
}

// The four rows of a row-major matrix, one register each.
struct ShadowRows {
    ShadowLanes r[4];
};

ShadowRows shadow_rows(const draw::Matrix4& m) {
    ShadowRows rows;
    for (std::size_t r = 0; r < 4; ++r) rows.r[r] = ShadowLanes{m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]};
    return rows;
}

// shadow_transform with the four columns in one register: each lane is summed in the same order, so it is
// the scalar form's word.
ShadowVec4 shadow_transform_lanes(const ShadowVec4& p, const ShadowRows& m) {
    const ShadowLanes q = ((p[0] * m.r[0] + p[1] * m.r[1]) + p[2] * m.r[2]) + p[3] * m.r[3];
    return {q[0], q[1], q[2], q[3]};
}

// Taking rows instead of columns applies the transposed matrix, which for a rotation brings a
// world direction back into model axes.
float shadow_row_dot(const std::array<float, 4>& v, const draw::Matrix4& m, std::size_t row) {
    return v[0] * m[row * 4] + v[1] * m[row * 4 + 1] + v[2] * m[row * 4 + 2] + v[3] * m[row * 4 + 3];
}

// Beyond one window edge: x < w x min, x > w x max, y < w y min or y > w y max.
bool shadow_points_off_window(std::span<const ShadowVec4> points, const std::array<float, 4>& window) {
    // All points must lie beyond the same edge. Comparing with w times the edge needs no division
    // and keeps each test linear, so whatever lies between the points is beyond that edge as well.
    // A shape passing outside a corner of the window may still be kept.
    const auto all = [&](auto beyond) { return std::all_of(points.begin(), points.end(), beyond); };
    return all([&](const ShadowVec4& p) { return p[0] < p[3] * window[0]; }) ||
           all([&](const ShadowVec4& p) { return p[0] > p[3] * window[2]; }) ||
           all([&](const ShadowVec4& p) { return p[1] < p[3] * window[1]; }) ||
           all([&](const ShadowVec4& p) { return p[1] > p[3] * window[3]; });
}

// x / w, y / w and 16 z / w in one division of four lanes, each rounded as its scalar division.
draw::ShadowVertex shadow_project(const ShadowVec4& v, float ox, float oy) {
    // The fourth lane only fills the register. Within a build w is not zero here, since near_ is
    // at least 8 and pushed corners get it as their w.
    const ShadowLanes q = ShadowLanes{v[0], v[1], 16.0f * v[2], 1.0f} / ShadowLanes{v[3], v[3], v[3], v[3]};
    return {q[0] - ox, q[1] - oy, q[2]};
}

bool shadow_polygon_front(const draw::ShadowVertices& p, bool mirrored) {
    // The sign of the cross product at the first vertex gives the winding. For (0, 0), (1, 0), (0,
    // 1) the test is 1 < 0, so turns is false. A mirrored model reverses the winding, hence the
    // comparison with mirrored. Only the first three vertices count.
    const bool turns = (p[2].y - p[0].y) * (p[1].x - p[0].x) < (p[2].x - p[0].x) * (p[1].y - p[0].y);
    return turns != mirrored;
}

// A mesh vertex, extruded or not, in clip space and projected: as it stands when in front of the near plane,
// pushed to the far depth at the near plane's w when behind it.
struct ShadowCorner {
    ShadowVec4 clip{};
    // Left at zero for a corner behind the near plane in the plain form, where emit clips from
    // clip and does not read it.
    draw::ShadowVertex projected{};
    bool in_front = false;
};

// The per-build lists, kept per thread so that a warm frame's builds allocate nothing; a build calls no other.
struct ShadowBuildScratch {
    std::vector<std::uint8_t> lit;
    std::vector<ShadowCorner> corners;
};

ShadowBuildScratch& shadow_build_scratch() {
    thread_local ShadowBuildScratch scratch;
    return scratch;
}

// What one build works with: the final matrix, the extrusion offset and each face's lit state.
class ShadowVolumeBuild {
public:
    // behind_whole switches two things together: emitting wholly behind polygons without clipping,
    // and transforming points by lanes.
    ShadowVolumeBuild(const ShadowMesh& mesh, const ShadowParams& params, std::vector<draw::ShadowPolygon>& out,
                      bool behind_whole)
        : mesh_(mesh), out_(out), lit_(shadow_build_scratch().lit), corners_(shadow_build_scratch().corners),
          behind_whole_(behind_whole), lanes_(behind_whole) {
        const draw::Matrix4& m = params.model;
        for (std::size_t i = 0; i < 3; ++i) light_model_[i] = shadow_row_dot(params.light, m, i);
        // In mode 3 extrude_ stays zero, so the extruded corners coincide with the plain ones.
        if (params.mode != 3) {
            // The offset is added to raw positions that final_ later multiplies by the scale, so
            // it is divided by the scale first. The scale must not be zero.
            const std::array<float, 4> scaled{params.light[0] / params.scale, params.light[1] / params.scale,
                                              params.light[2] / params.scale, params.light[3] / params.scale};
            for (std::size_t i = 0; i < 3; ++i) extrude_[i] = params.extrusion * shadow_row_dot(scaled, m, i);
        }
        combined_ = data::host_mat4_mul(m, params.view_projection);

        const float x_min = params.window[0], y_min = params.window[1];
        // These are image pixels per window unit. With a width of 256 and a window from -1 to 1,
        // sx is 128, offset_x_ is 1920 and shift_x is 2048; x / w = 0 then lands on 2048, and
        // taking off the offset leaves pixel 128, the middle of the image.
        const float sx = static_cast<float>(params.image_width) / (params.window[2] - x_min);
        const float sy = static_cast<float>(params.image_height) / (params.window[3] - y_min);
        offset_x_ = (4096.0f - static_cast<float>(params.image_width)) / 2.0f;
        offset_y_ = (4096.0f - static_cast<float>(params.image_height)) / 2.0f;
        const float shift_x = offset_x_ - x_min * sx, shift_y = offset_y_ - y_min * sy;
        for (std::size_t r = 0; r < 4; ++r) {
            const float* c = &combined_[r * 4];
            // The translation row is not scaled, so the mesh grows about its own origin.
            const float k = r < 3 ? params.scale : 1.0f;
            // The shift is multiplied by the w column so that it comes out whole after the
            // division by w.
            final_[r * 4] = (c[0] * sx + c[3] * shift_x) * k;
            final_[r * 4 + 1] = (c[1] * sy + c[3] * shift_y) * k;
            final_[r * 4 + 2] = c[2] * k;
            final_[r * 4 + 3] = c[3] * k;
        }
        // A negative determinant of the model's 3 × 3 part means that it mirrors, which swaps
        // front and back in every polygon.
        const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                          m[2] * (m[4] * m[9] - m[5] * m[8]);
        mirrored_ = det < 0.0f;
        combined_rows_ = shadow_rows(combined_);
        final_rows_ = shadow_rows(final_);
        near_ = std::max(params.near, 8.0f);
        far_ = near_ * 268435456.0f;  // 2^28: a behind vertex lands at depth 2^32

        constexpr float NORMAL_UNIT = 1.0f / 16777216.0f;  // 2^-24
        lit_.assign(mesh.normals.size(), 0);
        for (std::size_t f = 0; f < mesh.normals.size(); ++f) {
            const auto& n = mesh.normals[f];
            const float d = static_cast<float>(n[0]) * NORMAL_UNIT * light_model_[0] +
                            static_cast<float>(n[1]) * NORMAL_UNIT * light_model_[1] +
                            static_cast<float>(n[2]) * NORMAL_UNIT * light_model_[2];
            // A face is lit when its normal points against the light vector, which is also the
            // direction of the extrusion. A face exactly edge-on counts as unlit.
            lit_[f] = d < 0.0f ? 1 : 0;
        }
    }

    // Tests the bounding box together with its extruded copy, sixteen points in all. It needs only
    // what the constructor has set, so it can run before any vertex is transformed.
    bool culled(const ShadowParams& params) const {
        std::array<ShadowVec4, 16> points;  // every corner set below
        const auto& b = mesh_.bounds;
        // Bounds are divided by 4096, unlike the vertex positions: at scale 1 a bound of 8192
        // stands for 2.
        const float k = params.scale / 4096.0f;
        for (std::size_t corner = 0; corner < 8; ++corner) {
            // Each bit of the number picks the low or high bound of one axis; corner 5 is high x,
            // low y, high z.
            const ShadowVec4 p{static_cast<float>((corner & 1) != 0 ? b[3] : b[0]) * k,
                               static_cast<float>((corner & 2) != 0 ? b[4] : b[1]) * k,
                               static_cast<float>((corner & 4) != 0 ? b[5] : b[2]) * k, 1.0f};
            // The points are already scaled here, so the extrusion is added without the division
            // by the scale that extrude_ has.
            const ShadowVec4 q{p[0] + params.extrusion * light_model_[0], p[1] + params.extrusion * light_model_[1],
                               p[2] + params.extrusion * light_model_[2], 1.0f};
            // combined_ is used because the window is given in clip-space units, while final_
            // already maps to image pixels.
            points[corner] = lanes_ ? shadow_transform_lanes(p, combined_rows_) : shadow_transform(p, combined_);
            points[corner + 8] = lanes_ ? shadow_transform_lanes(q, combined_rows_) : shadow_transform(q, combined_);
        }
        return shadow_points_off_window(points, params.window);
    }

    // Every vertex, plain and extruded, transformed once; a missing vertex index reads the origin's entry.
    void transform_corners() {
        const std::size_t n = mesh_.positions.size();
        // Vertex i has its plain corner at 2i and its extruded one at 2i + 1. Three positions make
        // eight entries, the last two for the origin.
        corners_.assign(2 * (n + 1), ShadowCorner{});
        for (std::size_t i = 0; i <= n; ++i)
            for (const bool moved : {false, true}) {
                ShadowCorner& c = corners_[2 * i + (moved ? 1 : 0)];
                c.clip = vertex(static_cast<std::uint32_t>(i), moved);
                // Written as a negation to agree with clip_shadow_polygon, also for a NaN, which
                // counts as in front.
                c.in_front = !(c.clip[3] < near_);
                if (c.in_front) {
                    c.projected = shadow_project(c.clip, offset_x_, offset_y_);
                } else if (behind_whole_) {
                    c.projected = shadow_project({c.clip[0], c.clip[1], far_, near_}, offset_x_, offset_y_);
                }
            }
    }

    void caps() {
        for (const data::ShadowTriangle& t : mesh_.triangles) {
            // Lit faces stay in place and the others move along the light, so together they close
            // both ends of the volume. A triangle whose normal is missing counts as unlit and
            // moves.
            const bool moved = !lit(t.normal);
            emit(std::array{&corner(t.corners[0], moved), &corner(t.corners[1], moved),
                            &corner(t.corners[2], moved)});
        }
    }

    void sides() {
        for (const data::ShadowEdge& e : mesh_.edges) {
            const bool has_first = face_exists(e.face), has_second = face_exists(e.other);
            const bool a = has_first && lit(e.face), b = has_second && lit(e.other);
            // An edge between two faces is on the silhouette when just one of them is lit. An edge
            // with one face is there when that face is lit, and an edge with none is skipped.
            const bool silhouette = (has_first && has_second) ? a != b : (has_first ? a : (has_second && b));
            if (!silhouette) continue;
            // The edge is walked from from to to when its first face is lit, and backwards
            // otherwise, which keeps the winding of the sides consistent. With from 4, to 7 and
            // only the other face lit, the quad is 7, 4, then 4 and 7 extruded.
            const std::uint32_t p = a ? e.from : e.to, q = a ? e.to : e.from;
            emit(std::array{&corner(p, false), &corner(q, false), &corner(q, true), &corner(p, true)});
        }
    }

private:
    const ShadowCorner& corner(std::uint32_t index, bool moved) const {
        // Any index past the positions lands on the extra entry for the origin.
        const std::size_t i = std::min<std::size_t>(index, mesh_.positions.size());
        return corners_[2 * i + (moved ? 1 : 0)];
    }

    // A polygon wholly in front or wholly behind goes out from the projected corners, as clipping would give it
    // (no crossing, nothing on the other side); one across the near plane is clipped.
    template <std::size_t N>
    void emit(const std::array<const ShadowCorner*, N>& corners) {
        std::size_t in_front = 0;
        for (const ShadowCorner* c : corners) in_front += c->in_front ? 1 : 0;
        if (in_front == N || (behind_whole_ && in_front == 0)) {
            // Built aside, so that its unused corners are never cleared.
            draw::ShadowPolygon polygon;
            for (const ShadowCorner* c : corners) polygon.vertices.push_back(c->projected);
            polygon.front = shadow_polygon_front(polygon.vertices, mirrored_);
            out_.push_back(polygon);
            return;
        }
        std::array<ShadowVec4, N> clip;
        for (std::size_t i = 0; i < N; ++i) clip[i] = corners[i]->clip;
        clip_shadow_polygon(clip, near_, far_, offset_x_, offset_y_, mirrored_, out_);
    }

    // Faces are numbered by their normals, and a negative or too large number means no face. The
    // sign is tested before the cast to unsigned.
    bool face_exists(std::int64_t face) const { return face >= 0 && static_cast<std::uint64_t>(face) < lit_.size(); }
    bool lit(std::int64_t face) const { return face_exists(face) && lit_[static_cast<std::size_t>(face)] != 0; }

    // A missing vertex counts as the origin.
    ShadowVec4 vertex(std::uint32_t index, bool moved) const {
        ShadowVec4 p{0.0f, 0.0f, 0.0f, 1.0f};
        if (index < mesh_.positions.size()) {
            const auto& v = mesh_.positions[index];
            p = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 1.0f};
        }
        // The offset goes on before the matrix, in the mesh's own units.
        if (moved) {
            p[0] = p[0] + extrude_[0];
            p[1] = p[1] + extrude_[1];
            p[2] = p[2] + extrude_[2];
        }
        return lanes_ ? shadow_transform_lanes(p, final_rows_) : shadow_transform(p, final_);
    }

    const ShadowMesh& mesh_;
    std::vector<draw::ShadowPolygon>& out_;
    // Light vector in model axes, for the lit test and the culling.
    std::array<float, 3> light_model_{};
    std::array<float, 3> extrude_{};
    // Model times view-projection, without the mesh scale.
    draw::Matrix4 combined_{};
    // combined_ with the mesh scale and the mapping from window to image built in.
    draw::Matrix4 final_{};
    ShadowRows combined_rows_{};
    ShadowRows final_rows_{};
    float offset_x_ = 0.0f;
    float offset_y_ = 0.0f;
    float near_ = 8.0f;
    float far_ = 0.0f;
    bool mirrored_ = false;
    // Borrowed from the thread's scratch lists, which keep their capacity for the next build.
    std::vector<std::uint8_t>& lit_;
    std::vector<ShadowCorner>& corners_;
    bool behind_whole_ = true;  // false: a polygon wholly behind is clipped too (the plain form)
    bool lanes_ = true;         // false: every point transformed one column at a time (the plain form)
};

void push_clipped_shadow_polygon(std::span<const ShadowVec4> vertices, float ox, float oy, bool mirrored,
                          std::vector<draw::ShadowPolygon>& out) {
    // Drops a side that clipping left empty, such as the front of a polygon wholly behind.
    if (vertices.size() < 3) return;
    draw::ShadowPolygon polygon;
    for (const ShadowVec4& v : vertices) polygon.vertices.push_back(shadow_project(v, ox, oy));
    polygon.front = shadow_polygon_front(polygon.vertices, mirrored);
    out.push_back(polygon);
}

}  // namespace

void clip_shadow_polygon(std::span<const std::array<float, 4>> vertices, float near, float far_depth,
                         float offset_x, float offset_y, bool mirrored, std::vector<draw::ShadowPolygon>& out) {
    // Vertices after the fourth are ignored, which keeps the lists below within their size. An
    // empty span counts as wholly in front and then yields nothing.
    const std::size_t n = std::min<std::size_t>(vertices.size(), 4);
    const auto in_front = [near](const ShadowVec4& v) { return !(v[3] < near); };
    // Most polygons lie wholly in front: they go out as they are.
    if (std::all_of(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(n), in_front)) {
        push_clipped_shadow_polygon(vertices.first(n), offset_x, offset_y, mirrored, out);
        return;
    }
    // Each edge adds at most one crossing, so 4 vertices give at most 8 in either list.
    std::array<ShadowVec4, 8> front, behind;
    std::size_t front_count = 0, behind_count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ShadowVec4& v = vertices[i];
        const ShadowVec4& next = vertices[(i + 1) % n];
        const bool v_behind = v[3] < near, next_behind = next[3] < near;
        if (v_behind) {
            // x and y stay, but w becomes near, so the later division does not use the original w,
            // which may be zero or negative.
            behind[behind_count++] = {v[0], v[1], far_depth, near};
        } else {
            front[front_count++] = v;
        }
        if (v_behind != next_behind) {
            // The crossing is always measured from the front vertex. Two polygons that walk a
            // shared edge in opposite directions therefore compute the same point, leaving no gap.
            const ShadowVec4& kept = v_behind ? next : v;
            const ShadowVec4& other = v_behind ? v : next;
            // With near 8, a front w of 10 and a behind w of 2, t is -2 / -8 = 0.25 and the
            // crossing's w is 10 - 8 × 0.25 = 8. The divisor cannot be zero, as the two w values
            // lie on different sides of near.
            const float t = (near - kept[3]) / (other[3] - kept[3]);
            ShadowVec4 cross{};
            for (std::size_t k = 0; k < 4; ++k) cross[k] = kept[k] + (other[k] - kept[k]) * t;
            // Both parts receive the crossing at its own depth, so they meet along the same line.
            front[front_count++] = cross;
            behind[behind_count++] = cross;
        }
    }
    // A triangle with one vertex behind leaves four vertices in front and three behind.
    push_clipped_shadow_polygon(std::span{front}.first(front_count), offset_x, offset_y, mirrored, out);
    push_clipped_shadow_polygon(std::span{behind}.first(behind_count), offset_x, offset_y, mirrored, out);
}

namespace {

void append_shadow_volume_with(const ShadowMesh& mesh, const ShadowParams& params,
                               std::vector<draw::ShadowPolygon>& out, bool behind_whole) {
    ShadowVolumeBuild build{mesh, params, out, behind_whole};
    if (build.culled(params)) return;
    build.transform_corners();
    build.caps();
    build.sides();
}

}  // namespace

void append_shadow_volume(const ShadowMesh& mesh, const ShadowParams& params, std::vector<draw::ShadowPolygon>& out) {
    append_shadow_volume_with(mesh, params, out, true);
}

// Appends the volume in the plain form, with scalar transforms and with clipping for each polygon
// that is not wholly in front.
void append_shadow_volume_clipped(const ShadowMesh& mesh, const ShadowParams& params,
                                  std::vector<draw::ShadowPolygon>& out) {
    append_shadow_volume_with(mesh, params, out, false);
}

std::vector<draw::ShadowPolygon> build_shadow_volume(const ShadowMesh& mesh, const ShadowParams& params) {
    std::vector<draw::ShadowPolygon> out;
    // Only a first estimate, one polygon per triangle and a side for every fourth edge; the vector
    // grows if clipping or the silhouette gives more.
    out.reserve(mesh.triangles.size() + mesh.edges.size() / 4);
    append_shadow_volume(mesh, params, out);
    return out;
}

std::vector<ShadowSpec> default_shadow_specs() {
    // Neither has casters yet, and shadow_request returns nothing until some are added. The second
    // draws two copies, which spread 14 places at +0.875 and -0.875 pixel on both axes.
    return {
        ShadowSpec{.casters = {}, .layer = 2, .width = 256, .height = 256, .mode = 1, .alpha = 48, .copies = 1, .spread = 14},
        ShadowSpec{.casters = {}, .layer = 2, .width = 128, .height = 128, .mode = 1, .alpha = 32, .copies = 2, .spread = 14},
    };
}

std::optional<draw::ShadowRequest> shadow_request(ShadowSpec& spec, const std::array<float, 4>& rect) {
    if (spec.casters.empty()) return std::nullopt;
    draw::ShadowRequest request;
    // Takes the casters out of the spec, so they must be added again before the next request; the
    // other settings stay.
    std::vector<draw::ShadowCaster> casters = std::exchange(spec.casters, {});

    if (spec.mode == 2 || spec.mode == 3) {
        draw::ShadowCaster merged;
        merged.weight = 128;
        for (auto caster = casters.rbegin(); caster != casters.rend(); ++caster) {
            // Read before the polygons are appended, because the item ranges count from the
            // caster's own first polygon. If 10 polygons are already merged, a range from 0 to 4
            // becomes 10 to 14. Casters are merged last to first.
            const std::uint64_t base = merged.polygons.size();
            for (auto& polygon : caster->polygons) merged.polygons.push_back(std::move(polygon));
            for (const auto& item : caster->rebuild_items)
                merged.rebuild_items.push_back({item.first + base, item.end + base, item.job});
        }
        request.casters.push_back(std::move(merged));
    } else {
        request.casters = std::move(casters);
    }

    // Modes other than 0 and 1 get a single copy, at offset (0, 0).
    std::uint32_t copies = 1;
    if (spec.mode == 0 || spec.mode == 1) {
        copies = spec.copies;
        // The offset table ends with the four entries for four copies, so a larger count would
        // read past it.
        if (copies > 4) {
            std::fputs("unsupported Lathrim shadow copy count\n", stderr);
            std::abort();
        }
    }
    // Skips the entries of the smaller counts: 3 copies start at 3 × 2 / 2 = 3 and use entries 3
    // to 5. A count of 0 gives 0 and adds no copy.
    const std::uint32_t first = copies * (copies - 1) / 2;
    for (std::uint32_t i = 0; i < copies; ++i) {
        const auto& offset = COPY_OFFSETS[first + i];
        request.copies.push_back({copy_offset(spec.spread, offset[0]), copy_offset(spec.spread, offset[1])});
    }

    request.rect = rect;
    request.width = spec.width;
    request.height = spec.height;
    request.alpha = spec.alpha;
    return request;
}

}  // namespace ostwend::desktop
