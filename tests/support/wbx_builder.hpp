#pragma once

// Builders of WBX scene containers and their record payloads for tests, benchmarks and fuzz seeds.

#include "data/scene/wbx_types.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ostwend::support {

/// Little-endian bytes, appended field by field.
class LeWriter {
public:
    LeWriter& u8(std::uint8_t v);
    LeWriter& u16(std::uint16_t v);
    LeWriter& u32(std::uint32_t v);
    LeWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    LeWriter& bytes(const std::vector<std::uint8_t>& b);
    LeWriter& zeros(std::size_t n);
    LeWriter& pad4();  // zero bytes up to the next multiple of 4
    std::vector<std::uint8_t> take() { return std::move(bytes_); }
    const std::vector<std::uint8_t>& view() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

/// A container: header record, name table, then the records in the order added.
class WbxBuilder {
public:
    WbxBuilder& version(std::uint32_t v);
    WbxBuilder& header_length(std::uint32_t e);  // 12 or 13 words; 13 adds one extra word
    WbxBuilder& name(std::string n);
    WbxBuilder& header_word(std::uint32_t w);
    WbxBuilder& file(std::string n);
    WbxBuilder& object(std::string n, std::uint16_t file = 0);
    /// A record whose words field matches its payload (padded to whole words).
    WbxBuilder& record(std::uint16_t kind, std::vector<std::uint8_t> payload);
    /// A record with the words field given as is.
    WbxBuilder& record_with_words(std::uint16_t kind, std::uint32_t words, std::vector<std::uint8_t> payload);
    /// Bytes appended after the records.
    WbxBuilder& trailing(std::vector<std::uint8_t> bytes);

    std::uint32_t current_version() const { return version_; }
    /// The id the next object gets.
    std::uint32_t object_count() const { return static_cast<std::uint32_t>(objects_.size()); }
    std::vector<std::uint8_t> build() const;
    data::SharedBytes shared() const;

private:
    std::uint32_t version_ = 0x96;
    std::uint32_t e_ = 12;
    std::uint32_t header_word_ = 0;
    std::string name_ = "fixture";
    std::vector<std::string> files_{"fixture.wbx"};
    std::vector<std::pair<std::string, std::uint16_t>> objects_;
    std::vector<std::uint8_t> records_;
};

data::SharedBytes share(std::vector<std::uint8_t> bytes);

/// 0x0100 payload: 12 bytes below version 0x96, 16 with the shadow word from 0x96 on.
std::vector<std::uint8_t> object_payload(std::uint32_t version, std::uint32_t object, std::uint32_t parent,
                                         std::uint32_t model, std::uint32_t shadow = 0);

struct TextureLayout {
    std::uint32_t object = 0;
    std::uint32_t palette = 0;
    std::uint32_t extra = 0;  // written from version 0x92 on
    std::uint8_t flags = 0;
    std::uint8_t format = 0x13;
    std::uint8_t alpha = 0;
    std::uint8_t width_log2 = 0;
    std::uint8_t height_log2 = 0;
    std::vector<std::vector<std::uint8_t>> levels;  // index bytes per level, padded to words by the writer
};

/// 0x0300 payload for the container version.
std::vector<std::uint8_t> texture_payload(std::uint32_t version, const TextureLayout& layout);

/// 0x0400 payload for the container version; entries are R | G << 8 | B << 16 | A << 24.
std::vector<std::uint8_t> palette_payload(std::uint32_t version, std::uint32_t object,
                                          const std::vector<std::uint32_t>& entries);

/// The 20-byte model header followed by already written meshes.
std::vector<std::uint8_t> model_payload(std::uint32_t object, std::uint32_t scale_bits, std::uint16_t flags,
                                        std::uint16_t mesh_count, const std::vector<std::uint8_t>& meshes,
                                        std::uint16_t spare_a = 0, std::uint16_t spare_b = 0);

struct RigidVertex {
    std::int16_t x = 0, y = 0, z = 0;
    std::int8_t nx = 0, ny = 0, nz = 0;
    std::uint8_t strip = 0;
    std::uint32_t colour = 0;
    std::uint32_t uv = 0;
};

/// A rigid mesh; normal, colour and UV words are written unless the flags drop them.
void write_rigid_mesh(LeWriter& out, std::uint16_t flags, std::uint32_t mesh_word, std::uint32_t material,
                      const std::vector<RigidVertex>& vertices);

/// A shadow body: positions and index triples (count = 3 x triangles unless given).
void write_shadow_body(LeWriter& out, const std::vector<std::array<std::int16_t, 3>>& positions,
                       const std::vector<std::array<std::uint32_t, 3>>& triangles, std::int64_t index_count = -1);

/// A skinned mesh of four vertices; `tops` are their last bytes, which name their bones and groups.
void write_skinned_quad(LeWriter& out, const std::array<std::uint8_t, 4>& tops);

/// The closed tetrahedron shadow body of the sample scenes.
void write_tetrahedron_shadow(LeWriter& out);

struct SampleScene {
    std::uint32_t models = 2;            // rigid models, one object and material each
    std::uint32_t vertices = 12;         // per rigid mesh
    std::uint32_t textures = 2;          // alternating 8-bit and 4-bit, all mip levels
    std::uint8_t texture_log2 = 3;       // textures are square
    std::uint32_t version = 0x100;
};

/// A scene container with every record kind the readers decode: objects, materials, textures with palettes,
/// rigid, weighted and shadow models, clumps, dummies and a frame section.
std::vector<std::uint8_t> sample_scene(const SampleScene& scene);

/// A container of one textured square model for the renderer's asset side. Object ids: 0 the texture (named
/// `texture_name`), 1 its palette, 2 the material, 3 the scene object, 4 the model, 5 a second texture
/// "TEX_plain000" of the same pixels, 6 "TEX_nopal000" whose default palette is missing; a texture record of object 40 lies past the name table. The textures are 4 x 4 checkerboards of
/// palette colours 0 (0x20, 0x40, 0x60, `dark_alpha`) and 1 (0xC0, 0xA0, 0x80, 0x80), dark at the top left.
/// The model's one rigid mesh covers the square 0..side in x and y at z 0 (vertex scale 4096: a unit is one
/// position step), normals (0, 0, 1), vertex colour (0x80, 0x80, 0x80, 0x80), texture 0..1 across it.
struct TexturedSquareScene {
    std::string name = "xwindow";
    std::string texture_name = "TEX_xwindo00";
    std::uint8_t dark_alpha = 0x80;
    std::int16_t side = 64;
};
std::vector<std::uint8_t> textured_square_scene(const TexturedSquareScene& scene);

/// One vertex group of a hit record: its attribute word and vertices (three per triangle, x, y, z as float
/// bits); `count` overrides the vertex count written.
struct HitGroup {
    std::uint32_t attribute = 0;
    std::vector<std::array<std::uint32_t, 3>> vertices;
    std::int64_t count = -1;
};

/// 0x0B00 payload: object, word1, group count, a spare u16, the header vertex count (the groups' total unless
/// given), then each group with its second per-vertex block of zeros.
std::vector<std::uint8_t> hit_mesh_payload(std::uint32_t object, std::uint32_t word1, const std::vector<HitGroup>& groups,
                                           std::int64_t header_vertices = -1);

}  // namespace ostwend::support
