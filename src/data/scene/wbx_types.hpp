#pragma once

// Records of a parsed WBX scene container: the index, its record frames and the decoded models.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {

/// A decoded archive member, shared read-only between every reader of it; never copied.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

/// Record kinds: the low half of a record's type code 0xB7B7nnnn.
inline constexpr std::uint16_t WBX_KIND_HEADER = 0x0001;
inline constexpr std::uint16_t WBX_KIND_NAME_TABLE = 0x0002;
inline constexpr std::uint16_t WBX_KIND_FRAME = 0x0005;
inline constexpr std::uint16_t WBX_KIND_OBJECT = 0x0100;
inline constexpr std::uint16_t WBX_KIND_MATERIAL = 0x0200;
inline constexpr std::uint16_t WBX_KIND_TEXTURE = 0x0300;
inline constexpr std::uint16_t WBX_KIND_PALETTE = 0x0400;
inline constexpr std::uint16_t WBX_KIND_ANIMATION = 0x0700;
inline constexpr std::uint16_t WBX_KIND_MODEL = 0x0800;
inline constexpr std::uint16_t WBX_KIND_CLUMP = 0x0900;
inline constexpr std::uint16_t WBX_KIND_EXTERNAL = 0x0A00;
inline constexpr std::uint16_t WBX_KIND_HIT_MESH = 0x0B00;
inline constexpr std::uint16_t WBX_KIND_0D00 = 0x0D00;
inline constexpr std::uint16_t WBX_KIND_0E00 = 0x0E00;
inline constexpr std::uint16_t WBX_KIND_DUMMY = 0x1300;
inline constexpr std::uint16_t WBX_KIND_DUMMY_PAIR = 0x1400;
inline constexpr std::uint16_t WBX_KIND_OBJECT_PAIR = 0x1900;
inline constexpr std::uint16_t WBX_KIND_BINDING = 0x2000;
inline constexpr std::uint16_t WBX_TAG = 0xB7B7;

/// Container versions whose layouts differ.
inline constexpr std::uint16_t WBX_VERSION_EXPLICIT_HEADERS = 0x90;
inline constexpr std::uint16_t WBX_VERSION_EXTRA_TEXTURE_WORD = 0x92;
inline constexpr std::uint16_t WBX_VERSION_SHADOW_WORD = 0x96;
inline constexpr std::uint16_t WBX_VERSION_WIDE_MODEL_FLAGS = 0x100;

struct WbxObjectEntry {
    std::string name;
    std::uint16_t file = 0;  // index into WbxIndex::files
    friend bool operator==(const WbxObjectEntry&, const WbxObjectEntry&) = default;
};

/// A parsed container; an object's position in `objects` is its object id.
struct WbxIndex {
    std::string name;
    std::uint16_t version = 0;
    std::uint32_t header_word = 0;
    std::vector<std::uint32_t> extra_words;
    std::vector<std::string> files;
    std::vector<WbxObjectEntry> objects;
    SharedBytes bytes;  // the whole member, never null in a parsed index

    std::span<const std::uint8_t> member() const {
        return bytes ? std::span<const std::uint8_t>{*bytes} : std::span<const std::uint8_t>{};
    }
};

/// One record frame of a member; offsets are member offsets.
struct WbxRecord {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t words = 0;
    std::uint16_t kind = 0;
    std::uint16_t tag = 0;
    bool in_frame_section = false;
    friend bool operator==(const WbxRecord&, const WbxRecord&) = default;
};

/// The record frames of a whole member in file order; `stop` is the start of the first unframeable record.
struct WbxSection {
    std::vector<WbxRecord> records;
    std::optional<std::uint64_t> stop;
    friend bool operator==(const WbxSection&, const WbxSection&) = default;
};

enum class MeshKind : std::uint8_t { Rigid = 0, Bound = 1, Weighted = 2, Shadow = 3 };

/// One bone influence of a weighted vertex; weight 256 stands for 1.0.
struct WeightedInfluence {
    std::uint16_t weight = 0;
    std::array<std::int16_t, 3> position{};
    std::uint8_t bone = 0;
    std::array<std::int8_t, 3> normal{};
    friend bool operator==(const WeightedInfluence&, const WeightedInfluence&) = default;
};

struct ModelMesh {
    MeshKind kind = MeshKind::Rigid;
    std::vector<std::array<std::int16_t, 3>> positions;
    std::vector<std::array<std::int8_t, 3>> normals;  // 64 stands for 1.0
    std::vector<std::uint8_t> strip_flags;
    std::vector<std::array<std::uint8_t, 4>> colours;  // R, G, B, A; 128 is full intensity
    std::vector<std::array<std::uint16_t, 2>> uvs;     // u, v in unsigned 8.8 fixed point
    std::vector<std::vector<WeightedInfluence>> influence_groups;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::optional<std::uint32_t> mesh_word;
    std::optional<std::uint32_t> material;
    std::optional<std::uint32_t> bound_node;
    friend bool operator==(const ModelMesh&, const ModelMesh&) = default;
};

/// A decoded model record (kind 0x0800).
struct WbxModel {
    std::vector<ModelMesh> meshes;
    std::uint64_t record_start = 0;
    std::uint64_t record_end = 0;
    std::uint32_t object = 0;
    NativeFloat vertex_scale;  // stored unchanged; a position component p stands for p x scale / 4096
    std::uint16_t flags = 0;         // the effective flags after the version rule
    std::uint16_t spare_a = 0;
    std::uint16_t spare_b = 0;
    friend bool operator==(const WbxModel&, const WbxModel&) = default;
};

}  // namespace ostwend::data
