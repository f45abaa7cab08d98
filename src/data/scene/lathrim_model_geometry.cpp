/*
 * Walks the variable-length payload of a model record, either to find its end or to decode it into
 * meshes. Both uses run through walk_model, which passes one Cursor down to the body walkers; a
 * null model or mesh pointer means measure only. The cursor moves by the same amounts in both
 * modes, so a layout change made in the shared walkers applies to both. Array sizes must be
 * checked with has before the readers run, because the readers do not check bounds themselves.
 */
#include "data/scene/lathrim_model_geometry.hpp"

#include "data/scene/model.hpp"

namespace ostwend::data {
namespace {

// The fields read from the header take the first 16 bytes; the last four are stepped over.
constexpr std::uint64_t MODEL_HEADER_BYTES = 20;

// Unframeable means the bytes do not fit the layout. ShadowIndex arises only while decoding, since
// measuring does not look at index values, so a record can measure well and still fail to decode.
enum class WalkFailure : std::uint8_t { Unframeable, ShadowIndex };

// A bounded cursor over the member; every part is checked before it is read or skipped.
struct Cursor {
    Bytes b;
    std::uint64_t at = 0;

    // Comparing at with the size first keeps the subtraction from wrapping. After align4 has moved
    // past the end, even a request for zero bytes fails.
    bool has(std::uint64_t bytes) const { return at <= b.size() && bytes <= b.size() - at; }
    // Counts up to 2^32 - 1 times element sizes of at most 12 cannot overflow 64 bits.
    bool has(std::uint64_t count, std::uint64_t size) const { return has(count * size); }
    // Unchecked: the caller must have covered these four bytes with has.
    std::uint32_t u32() {
        const std::uint32_t v = load_le_u32(b, at);
        at += 4;
        return v;
    }
    // Alignment counts from the start of the member, not of the payload: offset 0x32 moves to
    // 0x34.
    void align4() { at = (at + 3) & ~std::uint64_t{3}; }
};

std::int16_t i16_at(Bytes b, std::uint64_t at) { return static_cast<std::int16_t>(load_le_u16(b, at)); }

// Needs a prior check for 6 * n bytes. The cursor advances with or without a mesh.
void read_positions(Cursor& c, std::uint64_t n, ModelMesh* mesh) {
    if (mesh) {
        mesh->positions.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t p = c.at + 6 * i;
            mesh->positions.push_back({i16_at(c.b, p), i16_at(c.b, p + 2), i16_at(c.b, p + 4)});
        }
    }
    c.at += 6 * n;
}

// Each four-byte word holds three signed normal components and then a strip flag, which
// strip_triangles later uses to form the triangles.
void read_normals(Cursor& c, std::uint64_t n, ModelMesh* mesh) {
    if (mesh) {
        mesh->normals.reserve(n);
        mesh->strip_flags.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t p = c.at + 4 * i;
            mesh->normals.push_back({static_cast<std::int8_t>(c.b[p]), static_cast<std::int8_t>(c.b[p + 1]),
                                     static_cast<std::int8_t>(c.b[p + 2])});
            mesh->strip_flags.push_back(c.b[p + 3]);
        }
    }
    c.at += 4 * n;
}

// The mask is applied to both coordinates. Rigid bodies pass 0xFFFF and keep all bits; bound and
// weighted bodies pass 0x0FFF, so 0x3123 is stored as 0x0123.
void read_uvs(Cursor& c, std::uint64_t n, std::uint16_t mask, ModelMesh* mesh) {
    if (mesh) {
        mesh->uvs.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t p = c.at + 4 * i;
            mesh->uvs.push_back({static_cast<std::uint16_t>(load_le_u16(c.b, p) & mask),
                                 static_cast<std::uint16_t>(load_le_u16(c.b, p + 2) & mask)});
        }
    }
    c.at += 4 * n;
}

std::expected<void, WalkFailure> walk_rigid(Cursor& c, std::uint16_t flags, ModelMesh* mesh) {
    if (!c.has(12)) return std::unexpected(WalkFailure::Unframeable);
    const std::uint32_t mesh_word = c.u32();
    const std::uint32_t material = c.u32();
    const std::uint64_t n = c.u32();
    if (!c.has(n, 6)) return std::unexpected(WalkFailure::Unframeable);
    read_positions(c, n, mesh);
    c.align4();
    // These flag bits mark absence, so a clear bit means the array is present. Without normals
    // there are no strip flags either, as the two share a word.
    const bool normals = (flags & MODEL_FLAG_NO_NORMALS) == 0;
    const bool colours = (flags & MODEL_FLAG_NO_COLOURS) == 0;
    const bool uvs = (flags & MODEL_FLAG_NO_UVS) == 0;
    // One check covers all the optional arrays: 10 vertices with normals and UVs but no colours
    // need 10 * 8 = 80 bytes.
    const std::uint64_t words = std::uint64_t{normals} + colours + uvs;
    if (!c.has(n, 4 * words)) return std::unexpected(WalkFailure::Unframeable);
    if (normals) read_normals(c, n, mesh);
    if (colours) {
        // Dropped colours still occupy their bytes, so the cursor must pass them below even though
        // nothing is stored.
        if (mesh && (flags & MODEL_FLAG_COLOURS_DROPPED) == 0) {
            mesh->colours.reserve(n);
            for (std::uint64_t i = 0; i < n; ++i) {
                const std::uint64_t p = c.at + 4 * i;
                mesh->colours.push_back({c.b[p], c.b[p + 1], c.b[p + 2], c.b[p + 3]});
            }
        }
        c.at += 4 * n;
    }
    if (uvs) read_uvs(c, n, 0xFFFF, mesh);
    if (mesh) {
        mesh->mesh_word = mesh_word;
        mesh->material = material;
    }
    return {};
}

// A bound body (m = 0) follows one bone; a weighted body blends m influence entries into g vertices.
std::expected<void, WalkFailure> walk_weighted_body(Cursor& c, std::uint64_t n, std::uint64_t m, ModelMesh* mesh) {
    if (m == 0) {
        if (!c.has(4)) return std::unexpected(WalkFailure::Unframeable);
        const std::uint32_t bone = c.u32();
        if (!c.has(n, 6)) return std::unexpected(WalkFailure::Unframeable);
        read_positions(c, n, mesh);
        c.align4();
        // Eight bytes per vertex: one normal word and one UV pair.
        if (!c.has(n, 8)) return std::unexpected(WalkFailure::Unframeable);
        read_normals(c, n, mesh);
        read_uvs(c, n, 0x0FFF, mesh);
        if (mesh) {
            mesh->kind = MeshKind::Bound;
            mesh->bound_node = bone;
        }
        return {};
    }
    // Twelve bytes per influence, held as two arrays: all the 8-byte entries, then all the 4-byte
    // normal words. With m = 5 the normals begin 40 bytes in and the UVs 60 bytes in.
    if (!c.has(m, 12)) return std::unexpected(WalkFailure::Unframeable);
    const std::uint64_t entries = c.at;
    const std::uint64_t normal_words = entries + 8 * m;
    // Bit 0x02 in an entry's last byte closes a vertex group. Counting these bits first gives the
    // vertex count that sizes the UV array.
    std::uint64_t groups = 0;
    for (std::uint64_t i = 0; i < m; ++i)
        if (c.b[entries + 8 * i + 7] & 0x02) ++groups;
    // The last entry must close its group, or its influences would belong to no vertex. m is at
    // least 1 here, so m - 1 cannot wrap.
    if ((c.b[entries + 8 * (m - 1) + 7] & 0x02) == 0) return std::unexpected(WalkFailure::Unframeable);
    c.at = normal_words + 4 * m;
    if (!c.has(groups, 4)) return std::unexpected(WalkFailure::Unframeable);
    if (mesh) {
        mesh->kind = MeshKind::Weighted;
        mesh->influence_groups.reserve(groups);
        mesh->strip_flags.reserve(groups);
        std::vector<WeightedInfluence> group;
        for (std::uint64_t i = 0; i < m; ++i) {
            const std::uint64_t e = entries + 8 * i;
            const std::uint64_t nw = normal_words + 4 * i;
            const std::uint8_t top = c.b[e + 7];
            // The last byte packs three fields: bit 0 is the ninth weight bit, bit 1 closes the
            // group and the upper six bits are the bone. With byte 6 at 0x00 and top at 0x17, the
            // weight is 256, the group closes and the bone is 5.
            group.push_back({.weight = static_cast<std::uint16_t>(c.b[e + 6] | ((top & 1) << 8)),
                             .position = {i16_at(c.b, e), i16_at(c.b, e + 2), i16_at(c.b, e + 4)},
                             .bone = static_cast<std::uint8_t>(top >> 2),
                             .normal = {static_cast<std::int8_t>(c.b[nw]), static_cast<std::int8_t>(c.b[nw + 1]),
                                        static_cast<std::int8_t>(c.b[nw + 2])}});
            if (top & 0x02) {
                mesh->influence_groups.push_back(std::move(group));
                // A moved-from vector has unspecified contents, so it is cleared before the next
                // group.
                group.clear();
                // The strip flag comes from the closing entry's normal word, giving one flag per
                // vertex.
                mesh->strip_flags.push_back(c.b[nw + 3]);
            }
        }
    }
    read_uvs(c, groups, 0x0FFF, mesh);
    return {};
}

std::expected<void, WalkFailure> walk_shadow_body(Cursor& c, ModelMesh* mesh) {
    if (!c.has(8)) return std::unexpected(WalkFailure::Unframeable);
    const std::uint64_t v = c.u32();
    const std::uint64_t count = c.u32();
    if (mesh) mesh->kind = MeshKind::Shadow;
    // With no vertices the body ends here, whatever the index count says.
    if (v == 0) return {};
    if (!c.has(v, 6)) return std::unexpected(WalkFailure::Unframeable);
    read_positions(c, v, mesh);
    c.align4();
    // Indices are taken in whole triples: a count of 7 gives 2 triples, 24 bytes.
    const std::uint64_t triples = count / 3;
    if (!c.has(triples, 12)) return std::unexpected(WalkFailure::Unframeable);
    if (mesh) {
        mesh->triangles.reserve(triples);
        for (std::uint64_t t = 0; t < triples; ++t) {
            const std::uint64_t p = c.at + 12 * t;
            const std::array<std::uint32_t, 3> tri{load_le_u32(c.b, p), load_le_u32(c.b, p + 4),
                                                   load_le_u32(c.b, p + 8)};
            // Rejects the model here so that the stored triangles index existing positions.
            if (tri[0] >= v || tri[1] >= v || tri[2] >= v) return std::unexpected(WalkFailure::ShadowIndex);
            mesh->triangles.push_back(tri);
        }
    }
    c.at += 12 * triples;
    return {};
}

std::expected<void, WalkFailure> walk_mesh(Cursor& c, std::uint16_t flags, ModelMesh* mesh) {
    // A provisional kind: the weighted body replaces it with Bound or Weighted, even when the
    // shadow flag is also set.
    if (mesh) mesh->kind = (flags & MODEL_FLAG_SHADOW) ? MeshKind::Shadow : MeshKind::Rigid;
    if (flags & MODEL_FLAG_DEFORMABLE) {
        if (!c.has(20)) return std::unexpected(WalkFailure::Unframeable);
        const std::uint32_t mesh_word = c.u32();
        const std::uint32_t material = c.u32();
        const std::uint64_t n = c.u32();
        c.at += 4;
        const std::uint64_t m = c.u32();
        if (mesh) {
            mesh->mesh_word = mesh_word;
            mesh->material = material;
        }
        // Weighted is tested before shadow and wins when both are set. A deformable mesh with
        // neither flag has no known body and fails.
        if (flags & MODEL_FLAG_WEIGHTED) return walk_weighted_body(c, n, m, mesh);
        if (flags & MODEL_FLAG_SHADOW) return walk_shadow_body(c, mesh);
        return std::unexpected(WalkFailure::Unframeable);
    }
    // This shorter header has no mesh word, so mesh_word keeps its default.
    if (flags & MODEL_FLAG_WEIGHTED) {
        if (!c.has(12)) return std::unexpected(WalkFailure::Unframeable);
        const std::uint32_t material = c.u32();
        const std::uint64_t n = c.u32();
        const std::uint64_t m = c.u32();
        if (mesh) mesh->material = material;
        return walk_weighted_body(c, n, m, mesh);
    }
    if (flags & MODEL_FLAG_SHADOW) return walk_shadow_body(c, mesh);
    return walk_rigid(c, flags, mesh);
}

// Older versions use just the low byte: 0x0648 becomes 0x0048, which clears the no-colours and
// no-UVs bits, so both arrays are then expected.
std::uint16_t effective_flags(std::uint16_t stored, std::uint16_t version) {
    return version >= WBX_VERSION_WIDE_MODEL_FLAGS ? stored : static_cast<std::uint16_t>(stored & 0x00FF);
}

// Measures the payload and, given a model, decodes it on the way; both follow one layout.
std::expected<std::uint64_t, WalkFailure> walk_model(Bytes member, std::uint64_t payload, std::uint16_t version,
                                                     WbxModel* model) {
    Cursor c{member, payload};
    if (!c.has(MODEL_HEADER_BYTES)) return std::unexpected(WalkFailure::Unframeable);
    const std::uint16_t flags = effective_flags(load_le_u16(member, payload + 8), version);
    const std::uint16_t mesh_count = load_le_u16(member, payload + 10);
    if (model) {
        model->object = load_le_u32(member, payload);
        model->vertex_scale = NativeFloat{load_le_u32(member, payload + 4)};
        model->flags = flags;
        model->spare_a = load_le_u16(member, payload + 12);
        model->spare_b = load_le_u16(member, payload + 14);
        model->meshes.reserve(mesh_count);
    }
    c.at += MODEL_HEADER_BYTES;
    for (std::uint32_t i = 0; i < mesh_count; ++i) {
        ModelMesh* mesh = model ? &model->meshes.emplace_back() : nullptr;
        auto walked = walk_mesh(c, flags, mesh);
        if (!walked) return std::unexpected(walked.error());
        // Shadow bodies bring explicit triangles; the other kinds derive theirs from the strip
        // flags gathered during the walk.
        if (mesh && mesh->kind != MeshKind::Shadow) mesh->triangles = strip_triangles(mesh->strip_flags);
    }
    return c.at;
}

AssetError geometry_error(const char* message) {
    return AssetError::format(std::string("Lathrim model geometry: ") + message);
}

}  // namespace

std::optional<std::uint64_t> measure_model_record(Bytes member, std::uint64_t payload, std::uint16_t version) {
    const auto end = walk_model(member, payload, version, nullptr);
    if (!end) return std::nullopt;
    return *end;
}

std::expected<WbxModel, AssetError> decode_model_record(const WbxIndex& index, std::uint64_t record_start) {
    const Bytes member = index.member();
    // The first test keeps the subtraction from wrapping; the second ensures room for the 8-byte
    // record header before the payload.
    if (record_start > member.size() || member.size() - record_start < 8)
        return std::unexpected(geometry_error("incomplete scene record traversal"));
    WbxModel model;
    model.record_start = record_start;
    const auto end = walk_model(member, record_start + 8, index.version, &model);
    if (!end) {
        if (end.error() == WalkFailure::ShadowIndex)
            return std::unexpected(geometry_error("shadow index outside vertex array"));
        return std::unexpected(geometry_error("incomplete scene record traversal"));
    }
    model.record_end = *end;
    return model;
}

}  // namespace ostwend::data
