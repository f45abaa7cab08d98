/*
 * Turns scene descriptions into the little-endian bytes of WBX containers, from single fields up
 * to whole sample scenes. The payload functions fill an LeWriter and hand back its bytes, and
 * WbxBuilder puts a record header before each payload and appends both to one buffer. Object names
 * are collected apart from that buffer, so names and records may be added in mixed order. Records
 * refer to objects by position in the name table, which is why the scene functions compute ids
 * that depend on the order of their object() calls.
 */
#include "support/wbx_builder.hpp"

#include <memory>

namespace ostwend::support {

LeWriter& LeWriter::u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
}
LeWriter& LeWriter::u16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}
LeWriter& LeWriter::u32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    return *this;
}
LeWriter& LeWriter::bytes(const std::vector<std::uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}
LeWriter& LeWriter::zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
}
// Counts from the start of this writer, not from the last field, so a part built in its own writer
// stays aligned only if it is later placed at a multiple of 4.
LeWriter& LeWriter::pad4() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return *this;
}

WbxBuilder& WbxBuilder::version(std::uint32_t v) {
    version_ = v;
    return *this;
}
// The value is written as given and also sets how many extra words build() adds; below 12 it adds
// none and the fixed words are still written.
WbxBuilder& WbxBuilder::header_length(std::uint32_t e) {
    e_ = e;
    return *this;
}
WbxBuilder& WbxBuilder::name(std::string n) {
    name_ = std::move(n);
    return *this;
}
WbxBuilder& WbxBuilder::header_word(std::uint32_t w) {
    header_word_ = w;
    return *this;
}
WbxBuilder& WbxBuilder::file(std::string n) {
    files_.push_back(std::move(n));
    return *this;
}
WbxBuilder& WbxBuilder::object(std::string n, std::uint16_t file) {
    objects_.emplace_back(std::move(n), file);
    return *this;
}
// Pads before counting, so a payload of 13 bytes becomes 16 and the words field says 4.
WbxBuilder& WbxBuilder::record(std::uint16_t kind, std::vector<std::uint8_t> payload) {
    while (payload.size() % 4 != 0) payload.push_back(0);
    const auto words = static_cast<std::uint32_t>(payload.size() / 4);
    return record_with_words(kind, words, std::move(payload));
}
// Neither pads the payload nor compares it with `words`, which lets a record state a length other
// than its own. For the next record to start on a word, the payload must already be whole words.
WbxBuilder& WbxBuilder::record_with_words(std::uint16_t kind, std::uint32_t words, std::vector<std::uint8_t> payload) {
    LeWriter out;
    out.u16(kind).u16(data::WBX_TAG).u32(words).bytes(payload);
    const auto bytes = out.take();
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    return *this;
}
// The bytes go into the same buffer as the records, so a record added after this call follows
// them.
WbxBuilder& WbxBuilder::trailing(std::vector<std::uint8_t> bytes) {
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    return *this;
}

namespace {
// A fixed-width field filled up with zeros. A name of `width` bytes or more is cut and leaves no
// closing zero.
void write_name(LeWriter& out, const std::string& name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.u8(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}
}  // namespace

// Changes nothing in the builder, so it can be called again after more names or records were
// added.
std::vector<std::uint8_t> WbxBuilder::build() const {
    LeWriter out;
    out.u32(0xB7B70001u).u32(e_);
    out.u8('W').u8('B').u8('X').u8('M');
    write_name(out, name_, 32);
    out.u32(version_).u32(header_word_).u32(0);
    // The fixed words after the length are 12: the four letters make 1, the name 8, and version,
    // header word and zero 3. A length of 13 therefore adds the single word 0xE000000C.
    for (std::uint32_t i = 12; i < e_; ++i) out.u32(0xE0000000u + i);
    const auto count = static_cast<std::uint32_t>(files_.size() + objects_.size());
    // The length in words covers the two counts and 8 words per entry: 1 file and 7 objects give 2
    // + 8 * 8 = 66.
    out.u32(0xB7B70002u).u32(2 + 8 * count).u32(static_cast<std::uint32_t>(files_.size()))
        .u32(static_cast<std::uint32_t>(objects_.size()));
    for (const auto& f : files_) write_name(out, f, 32);
    // An object entry is 30 name bytes and a 16-bit file number, which makes the same 32 bytes as
    // a file entry; the length above relies on that.
    for (const auto& [name, file] : objects_) {
        write_name(out, name, 30);
        out.u16(file);
    }
    out.bytes(records_);
    return out.take();
}

data::SharedBytes WbxBuilder::shared() const { return share(build()); }

data::SharedBytes share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

std::vector<std::uint8_t> object_payload(std::uint32_t version, std::uint32_t object, std::uint32_t parent,
                                         std::uint32_t model, std::uint32_t shadow) {
    LeWriter out;
    out.u32(object).u32(parent).u32(model);
    if (version >= data::WBX_VERSION_SHADOW_WORD) out.u32(shadow);
    return out.take();
}

std::vector<std::uint8_t> texture_payload(std::uint32_t version, const TextureLayout& layout) {
    LeWriter out;
    out.u32(layout.object).u32(layout.palette);
    if (version >= data::WBX_VERSION_EXTRA_TEXTURE_WORD) out.u32(layout.extra);
    // Stores the number of levels after the first: four levels give 3, while no level and one
    // level both give 0.
    out.u8(layout.flags).u8(layout.format).u8(static_cast<std::uint8_t>(layout.levels.empty() ? 0 : layout.levels.size() - 1))
        .u8(layout.alpha).u8(layout.width_log2).u8(layout.height_log2).u16(0);
    for (std::size_t level = 0; level < layout.levels.size(); ++level) {
        // Works on a copy, so the layout keeps its unpadded bytes. A level of 1 byte is written as
        // 4 bytes with a word count of 1.
        auto indices = layout.levels[level];
        while (indices.size() % 4 != 0) indices.push_back(0);
        out.u16(static_cast<std::uint16_t>(level)).u16(0xAB00).u32(static_cast<std::uint32_t>(indices.size() / 4))
            .bytes(indices);
    }
    return out.take();
}

std::vector<std::uint8_t> palette_payload(std::uint32_t version, std::uint32_t object,
                                          const std::vector<std::uint32_t>& entries) {
    LeWriter out;
    out.u32(object);
    if (version >= data::WBX_VERSION_EXTRA_TEXTURE_WORD) out.u32(0);
    // The last word counts palette entries, each of which is one 32-bit word.
    out.u8(0x5A).zeros(3).u16(0x1111).u16(0x2222).u32(static_cast<std::uint32_t>(entries.size()));
    for (const std::uint32_t e : entries) out.u32(e);
    return out.take();
}

// `mesh_count` is not checked against `meshes`, so the caller keeps the two in step. The header is
// a whole number of words, so meshes padded in a writer of their own stay aligned behind it.
std::vector<std::uint8_t> model_payload(std::uint32_t object, std::uint32_t scale_bits, std::uint16_t flags,
                                        std::uint16_t mesh_count, const std::vector<std::uint8_t>& meshes,
                                        std::uint16_t spare_a, std::uint16_t spare_b) {
    LeWriter out;
    out.u32(object).u32(scale_bits).u16(flags).u16(mesh_count).u16(spare_a).u16(spare_b).zeros(4).bytes(meshes);
    return out.take();
}

// Vertices are not interleaved: the positions of the whole mesh come first, then the normals, the
// colours and the UV words, each as a block of its own.
void write_rigid_mesh(LeWriter& out, std::uint16_t flags, std::uint32_t mesh_word, std::uint32_t material,
                      const std::vector<RigidVertex>& vertices) {
    out.u32(mesh_word).u32(material).u32(static_cast<std::uint32_t>(vertices.size()));
    for (const auto& v : vertices) out.i16(v.x).i16(v.y).i16(v.z);
    out.pad4();
    // A set flag bit leaves its block out. The strip byte shares a word with the normal, so 0x0040
    // drops both.
    if (!(flags & 0x0040))
        for (const auto& v : vertices)
            out.u8(static_cast<std::uint8_t>(v.nx)).u8(static_cast<std::uint8_t>(v.ny))
                .u8(static_cast<std::uint8_t>(v.nz)).u8(v.strip);
    if (!(flags & 0x0200))
        for (const auto& v : vertices) out.u32(v.colour);
    if (!(flags & 0x0400))
        for (const auto& v : vertices) out.u32(v.uv);
}

// A given `index_count` changes only the number written; the triangles that follow are still those
// passed in. A negative one means three per triangle.
void write_shadow_body(LeWriter& out, const std::vector<std::array<std::int16_t, 3>>& positions,
                       const std::vector<std::array<std::uint32_t, 3>>& triangles, std::int64_t index_count) {
    out.u32(static_cast<std::uint32_t>(positions.size()))
        .u32(static_cast<std::uint32_t>(index_count < 0 ? 3 * triangles.size() : index_count));
    // Without positions the body ends after its two counts, even if triangles were passed.
    if (positions.empty()) return;
    for (const auto& p : positions) out.i16(p[0]).i16(p[1]).i16(p[2]);
    out.pad4();
    for (const auto& t : triangles) out.u32(t[0]).u32(t[1]).u32(t[2]);
}

// Each vertex takes 8 bytes, three 16-bit values, a zero and its top byte, so the four need no
// padding before the words that follow.
void write_skinned_quad(LeWriter& out, const std::array<std::uint8_t, 4>& tops) {
    out.u32(0).u32(0).u32(4);
    for (int k = 0; k < 4; ++k) out.i16(static_cast<std::int16_t>(k)).i16(1).i16(2).u8(0).u8(tops[k]);
    out.u32(0x01004000u).u32(0).u32(0x00400000u).u32(0x00000040u);
    out.u32(0x00100010u).u32(0x00200020u).u32(0x00300030u);
}

// Each edge is shared by two faces that run along it in opposite directions, such as 0 to 2 in the
// first and 2 to 0 in the third, which closes the body. Keep this when changing an index.
void write_tetrahedron_shadow(LeWriter& out) {
    write_shadow_body(out, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

}  // namespace ostwend::support

namespace ostwend::support {

std::vector<std::uint8_t> sample_scene(const SampleScene& scene) {
    const std::uint32_t v = scene.version;
    WbxBuilder b;
    b.version(v).name("sample");
    // Object ids: 0 root, then per model: object, model, material; then per texture: texture, palette;
    // then the weighted and shadow bodies with their objects, a dummy and a clump.
    b.object("OBJ_root");
    // Holds the id of each model's object; its model is that id + 1 and its material that id + 2.
    std::vector<std::uint32_t> model_objects;
    for (std::uint32_t i = 0; i < scene.models; ++i) {
        b.object("OBJ_" + std::to_string(i)).object("MDL_" + std::to_string(i)).object("MAT_" + std::to_string(i));
        model_objects.push_back(1 + 3 * i);
    }
    const std::uint32_t first_texture = 1 + 3 * scene.models;
    for (std::uint32_t i = 0; i < scene.textures; ++i)
        b.object("TEX_" + std::to_string(i)).object("PAL_" + std::to_string(i));
    // With the default 2 models and 2 textures the model objects are 1 and 4, the textures start
    // at 7 and the body at 11, so the dummy is 15 and the clump 16.
    const std::uint32_t body = first_texture + 2 * scene.textures;
    b.object("OBJ_body").object("MDL_body").object("OBJ_shadow").object("MDL_shadow").object("DMY_spot").object("CLT_all");

    for (const std::uint32_t object : model_objects)
        b.record(data::WBX_KIND_OBJECT, object_payload(v, object, 0, object + 1, 0));
    // Names MDL_shadow, body + 3, as the shadow; versions without the shadow word drop it.
    b.record(data::WBX_KIND_OBJECT, object_payload(v, body, 0, body + 1, body + 3));
    for (std::uint32_t i = 0; i < scene.models; ++i) {
        // Models take the textures in turn, so a third model gets the first of two textures again.
        // With no textures the test avoids a division by zero and the word is 0.
        const std::uint32_t texture = scene.textures ? first_texture + 2 * (i % scene.textures) : 0;
        LeWriter m;
        m.u32(model_objects[i] + 2).u32(texture).u32(0x3F800000u).u32(0);
        b.record(data::WBX_KIND_MATERIAL, m.take());
    }
    for (std::uint32_t i = 0; i < scene.textures; ++i) {
        const bool four_bit = i % 2 == 1;
        std::vector<std::uint32_t> entries(four_bit ? 16 : 256);
        // The factors spread the colours: entry 1 is R 7, G 13, B 29. Alpha equals the entry
        // number up to 0x7F and stays at 0x80 from there on, so a 16-entry palette reaches only
        // 15.
        for (std::uint32_t e = 0; e < entries.size(); ++e)
            entries[e] = (e * 7 & 0xFF) | (e * 13 & 0xFF) << 8 | (e * 29 & 0xFF) << 16 | (e & 0x80 ? 0x80u : e) << 24;
        b.record(data::WBX_KIND_PALETTE, palette_payload(v, first_texture + 2 * i + 1, entries));
        TextureLayout layout;
        layout.object = first_texture + 2 * i;
        layout.palette = layout.object + 1;
        layout.format = four_bit ? 0x14 : 0x13;
        layout.width_log2 = layout.height_log2 = scene.texture_log2;
        for (std::uint32_t level = 0; level <= scene.texture_log2; ++level) {
            // Each level has a quarter of the texels before it: a log2 of 3 gives 64, 16, 4 and 1.
            // At 4 bits that is 32, 8, 2 and 1 bytes, the last one rounded up.
            const std::size_t texels = std::size_t{1} << (2 * (scene.texture_log2 - level));
            std::vector<std::uint8_t> indices(four_bit ? (texels + 1) / 2 : texels);
            // Adding the level makes the levels differ: level 0 starts 0, 31, 62 and level 1
            // starts 1, 32, 63.
            for (std::size_t t = 0; t < indices.size(); ++t) indices[t] = static_cast<std::uint8_t>(t * 31 + level);
            layout.levels.push_back(std::move(indices));
        }
        b.record(data::WBX_KIND_TEXTURE, texture_payload(v, layout));
    }
    for (std::uint32_t i = 0; i < scene.models; ++i) {
        std::vector<RigidVertex> vertices(scene.vertices);
        // The strip byte is 1 on the first two of each 16 vertices, so 40 vertices have it at 0,
        // 1, 16, 17, 32 and 33. The x values fit 16 bits for k up to 2047, and the low half of uv
        // for k up to 1023.
        for (std::uint32_t k = 0; k < scene.vertices; ++k)
            vertices[k] = {.x = static_cast<std::int16_t>(k * 16), .y = static_cast<std::int16_t>(k % 7 * 32),
                           .z = static_cast<std::int16_t>(-static_cast<int>(k)), .nx = 0, .ny = 64, .nz = 0,
                           .strip = static_cast<std::uint8_t>(k % 16 < 2 ? 1 : 0), .colour = 0x80808080u,
                           .uv = (k * 64) | (k * 32) << 16};
        LeWriter mesh;
        write_rigid_mesh(mesh, 0, i, model_objects[i] + 2, vertices);
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(model_objects[i] + 1, 0x3F800000u, 0, 1, mesh.take()));
    }
    {
        LeWriter w;
        write_skinned_quad(w, {0x06, 0x01, 0x0A, 0x0F});  // bones 1, 0, 2, 3; groups of 1, 2 and 1
        // Flags 0x0004 go with the skinned mesh, 0x0008 with the shadow body below, and 0 with the
        // rigid meshes above.
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(body + 1, 0x3F800000u, 0x0004, 1, w.take()));
    }
    {
        LeWriter w;
        write_tetrahedron_shadow(w);
        b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(body + 3, 0x3F800000u, 0x0008, 1, w.take()));
    }
    {
        LeWriter d;
        d.u32(body + 4).u32(0x3F800000u).u32(0).u32(0xBF800000u);
        b.record(data::WBX_KIND_DUMMY, d.take());
        LeWriter c;
        // The clump lists the rigid models' objects only; the body is not among them.
        c.u32(body + 5).u16(static_cast<std::uint16_t>(model_objects.size())).u16(0);
        for (const std::uint32_t object : model_objects) c.u32(object);
        b.record(data::WBX_KIND_CLUMP, c.take());
    }
    // The empty payload gives a record of 0 words, and the 8 zero bytes give one of 2.
    b.record(data::WBX_KIND_FRAME, {}).record(0x0101, std::vector<std::uint8_t>(8, 0));
    return b.build();
}

std::vector<std::uint8_t> textured_square_scene(const TexturedSquareScene& scene) {
    constexpr std::uint32_t v = 0x100;
    WbxBuilder b;
    b.version(v).name(scene.name);
    b.object(scene.texture_name).object("PAL_square").object("MAT_square").object("OBJ_square").object("MDL_square");
    b.object("TEX_plain000").object("TEX_nopal000");
    b.record(data::WBX_KIND_OBJECT, object_payload(v, 3, 0, 4, 0));
    b.record(data::WBX_KIND_MATERIAL, LeWriter{}.u32(2).u32(0).u32(0x3F800000u).u32(0).take());
    std::vector<std::uint32_t> entries(256, 0);
    // The texels use only entries 0 and 1; the other 254 stay zero.
    entries[0] = 0x20u | 0x40u << 8 | 0x60u << 16 | std::uint32_t{scene.dark_alpha} << 24;
    entries[1] = 0xC0u | 0xA0u << 8 | 0x80u << 16 | 0x80u << 24;
    b.record(data::WBX_KIND_PALETTE, palette_payload(v, 1, entries));
    const auto checkerboard = [](std::uint8_t width_log2, std::uint8_t height_log2) {
        const std::size_t w = std::size_t{1} << width_log2, h = std::size_t{1} << height_log2;
        std::vector<std::uint8_t> indices(w * h);
        // Column plus row, modulo 2: texel 5 is column 1, row 1 and gives 0, texel 6 is column 2,
        // row 1 and gives 1.
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i % w + i / w) % 2);
        return indices;
    };
    const auto texture = [&](std::uint32_t object, std::uint32_t palette) {
        TextureLayout layout{.object = object, .palette = palette, .width_log2 = 2, .height_log2 = 2};
        layout.levels.push_back(checkerboard(2, 2));
        b.record(data::WBX_KIND_TEXTURE, texture_payload(v, layout));
    };
    texture(0, 1);
    texture(5, 1);
    // The seven names above have ids 0 to 6, so palette 99 here and object 40 below must stay
    // beyond the table if names are added.
    texture(6, 99);
    texture(40, 1);
    const std::int16_t s = scene.side;
    // The corners are in strip order, so 0, 1, 2 and 1, 2, 3 make the two triangles. The low half
    // of uv runs along x and the high half along y, with 256 for the full texture.
    std::vector<RigidVertex> vertices{
        {.x = 0, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 0},
        {.x = s, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u, .uv = 256},
        {.x = 0, .y = s, .nz = 64, .colour = 0x80808080u, .uv = 256u << 16},
        {.x = s, .y = s, .nz = 64, .colour = 0x80808080u, .uv = 256u | 256u << 16},
    };
    LeWriter mesh;
    write_rigid_mesh(mesh, 0, 0, 2, vertices);
    b.record_with_words(data::WBX_KIND_MODEL, 0, model_payload(4, 0x45800000u, 0, 1, mesh.take()));
    return b.build();
}

// The overrides change only the counts written. A group of 3 vertices with `count` 5 says 5, yet
// is followed by 36 bytes of positions and 36 zero bytes.
std::vector<std::uint8_t> hit_mesh_payload(std::uint32_t object, std::uint32_t word1, const std::vector<HitGroup>& groups,
                                           std::int64_t header_vertices) {
    std::uint64_t total = 0;
    for (const HitGroup& g : groups) total += g.vertices.size();
    LeWriter out;
    out.u32(object).u32(word1).u16(static_cast<std::uint16_t>(groups.size())).u16(0);
    out.u32(static_cast<std::uint32_t>(header_vertices < 0 ? total : static_cast<std::uint64_t>(header_vertices)));
    for (const HitGroup& g : groups) {
        out.u32(static_cast<std::uint32_t>(g.count < 0 ? g.vertices.size() : static_cast<std::uint64_t>(g.count)));
        out.u32(g.attribute);
        for (const auto& v : g.vertices) out.u32(v[0]).u32(v[1]).u32(v[2]);
        out.zeros(12 * g.vertices.size());
    }
    return out.take();
}

}  // namespace ostwend::support
