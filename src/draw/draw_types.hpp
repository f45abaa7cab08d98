#pragma once

// The records of a draw list: primitives with their complete GS draw state, model commands and shadow
// requests. Host single precision is enough here: positions are exact sixteenths of a GS pixel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "draw/vertex_list.hpp"

namespace ostwend::draw {

/// A heap-held value that is deep-copied with its owner.
template <typename T>
class Box {
public:
    Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
    Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this == &other) return *this;
        if (!other.ptr_) {
            ptr_.reset();
        } else if (ptr_) {
            *ptr_ = *other.ptr_;
        } else {
            ptr_ = std::make_unique<T>(*other.ptr_);
        }
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;

    T& operator*() { return *ptr_; }
    const T& operator*() const { return *ptr_; }
    T* operator->() { return ptr_.get(); }
    const T* operator->() const { return ptr_.get(); }

    friend bool operator==(const Box& a, const Box& b) {
        if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
        return *a.ptr_ == *b.ptr_;
    }

private:
    std::unique_ptr<T> ptr_;
};

/// GS texture function (TFX), plus 4: MODULATE turned to grey by the renderer.
enum class TextureFunction : std::uint8_t { Modulate = 0, Decal = 1, Highlight = 2, Highlight2 = 3, ModulateGrey = 4 };

enum class WrapMode : std::uint8_t { Repeat = 0, Clamp = 1, RegionRepeat = 2 };

/// Texture addressing; mask and or_value are used by RegionRepeat only.
struct Wrap {
    WrapMode mode = WrapMode::Repeat;
    std::uint16_t mask = 0;
    std::uint16_t or_value = 0;
    friend bool operator==(const Wrap&, const Wrap&) = default;
};

/// Depth write and GS ZTST (0 NEVER, 1 ALWAYS, 2 GEQUAL, 3 GREATER).
struct Depth {
    bool write = false;
    std::uint8_t test = 1;
    static const Depth NONE;
    friend bool operator==(const Depth&, const Depth&) = default;
};
inline constexpr Depth Depth::NONE{false, 1};

/// GS fog: bit 0 of mode turns it on; colour = (C × F + fog × (256 − F)) / 256.
struct Fog {
    std::uint8_t mode = 0;
    std::uint8_t factor = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Fog&, const Fog&) = default;
};

/// GS ALPHA: (A − B) × C / 128 + D. A = 255 stores "no blending".
struct Blend {
    std::uint8_t a = 255;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    std::uint8_t d = 0;
    std::uint8_t fix = 0;
    static const Blend NONE;
    static const Blend ALPHA;  // Cs, Cd, As, Cd: ordinary alpha blending
    bool enabled() const { return a != 255; }
    friend bool operator==(const Blend&, const Blend&) = default;
};
inline constexpr Blend Blend::NONE{255, 0, 0, 0, 0};
inline constexpr Blend Blend::ALPHA{0, 1, 0, 1, 0};

/// GS alpha test: AFAIL, ATST, AREF. A fail mode of 255 stores "no alpha test".
struct AlphaTest {
    std::uint8_t fail = 255;
    std::uint8_t method = 0;
    std::uint8_t reference = 0;
    static const AlphaTest NONE;
    bool enabled() const { return fail != 255; }
    friend bool operator==(const AlphaTest&, const AlphaTest&) = default;
};
inline constexpr AlphaTest AlphaTest::NONE{255, 0, 0};

/// About which point the renderer narrows an entry for a wide picture.
enum class ScaleClass : std::uint8_t { Centre = 0, Fixed = 1, Left = 2, Right = 3, CentreWithScissor = 4 };

/// How vertices form primitives; a trailing vertex that completes none is ignored.
enum class PrimKind : std::uint8_t { Lines = 0, Sprites = 1, Triangles = 2, TriangleStrip = 3, TriangleFan = 4 };

struct DiscTexture {
    std::string member;
    std::int32_t texture = 0;
    std::int32_t palette = 0;
    friend bool operator==(const DiscTexture&, const DiscTexture&) = default;
};

/// A disc texture blended between (u, v) and (u, v) + offset with the weight, for display only.
struct DiscBlendTexture {
    std::string member;
    std::array<float, 2> offset{};
    std::int32_t texture = 0;
    std::int32_t palette = 0;
    float weight = 0.0f;
    friend bool operator==(const DiscBlendTexture&, const DiscBlendTexture&) = default;
};

/// The `DrawTexture` of the same list with this id.
struct GeneratedTexture {
    std::uint32_t id = 0;
    friend bool operator==(const GeneratedTexture&, const GeneratedTexture&) = default;
};

/// A rectangle of what this list drew so far (a zero size counts as 1).
struct FrameRegionTexture {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    friend bool operator==(const FrameRegionTexture&, const FrameRegionTexture&) = default;
};

/// The whole picture drawn so far.
struct FrameTexture {
    friend bool operator==(const FrameTexture&, const FrameTexture&) = default;
};

/// The picture drawn so far, at a smaller size, read bilinearly.
struct FrameScaledTexture {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    friend bool operator==(const FrameScaledTexture&, const FrameScaledTexture&) = default;
};

using TextureRef = std::variant<DiscTexture, DiscBlendTexture, GeneratedTexture, FrameRegionTexture, FrameTexture,
                                FrameScaledTexture>;

/// SCISSOR of the whole 512 × 448 frame: x 0..511, y 0..447.
inline constexpr std::uint64_t FULL_FRAME_SCISSOR = 0x01BF000001FF0000ull;

/// The GS draw state of a primitive or of a model's material.
struct GsState {
    std::optional<TextureRef> texture;
    Wrap wrap;
    bool tcc = true;        // texture alpha used (RGBA) rather than the vertex alpha
    bool bilinear = false;
    TextureFunction function = TextureFunction::Modulate;
    std::uint64_t scissor = FULL_FRAME_SCISSOR;
    Depth depth = Depth::NONE;
    Fog fog;
    Blend blend = Blend::NONE;
    ScaleClass scale_class = ScaleClass::Centre;
    AlphaTest alpha_test = AlphaTest::NONE;
    friend bool operator==(const GsState&, const GsState&) = default;
};

struct Prim {
    VertexList vertices;
    GsState state;
    bool gouraud = false;  // GS IIP; flat primitives take their last vertex's colour
    PrimKind kind = PrimKind::Sprites;
    bool no_scale = false;  // left alone by the field UI's scaling of what it just added
    friend bool operator==(const Prim&, const Prim&) = default;
};

enum class DrawTextureFormat : std::uint8_t { Indexed4 = 0, Indexed8 = 1, Direct32 = 2 };

/// A texture made while drawing (glyph sheets, cutouts). Alphas are GS alphas (0x80 opaque).
struct DrawTexture {
    std::uint32_t id = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    DrawTextureFormat format = DrawTextureFormat::Direct32;
    std::vector<std::uint8_t> pixels;
    std::vector<std::array<std::uint8_t, 4>> palette;  // R, G, B, A
    friend bool operator==(const DrawTexture&, const DrawTexture&) = default;
};

struct ShadowVertex {
    float x = 0.0f;  // shadow-image pixels
    float y = 0.0f;
    float z = 0.0f;  // GS Z, larger is nearer
    friend bool operator==(const ShadowVertex&, const ShadowVertex&) = default;
};

/// The corners of one shadow polygon, held inline: clipping a quad at the near plane gives at most eight.
/// Corners past the capacity are dropped.
class ShadowVertices {
public:
    static constexpr std::size_t CAPACITY = 8;

    ShadowVertices() noexcept {}
    ShadowVertices(std::initializer_list<ShadowVertex> corners) {
        for (const ShadowVertex& v : corners) push_back(v);
    }
    ShadowVertices(const ShadowVertices& other) noexcept : count_(other.count_) { copy_corners(other); }
    ShadowVertices& operator=(const ShadowVertices& other) noexcept {
        if (this == &other) return *this;
        count_ = other.count_;
        copy_corners(other);
        return *this;
    }
    ~ShadowVertices() = default;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() { count_ = 0; }
    /// New corners are zero; a size past the capacity keeps the capacity.
    void resize(std::size_t n) {
        n = n < CAPACITY ? n : CAPACITY;
        for (std::size_t i = count_; i < n; ++i) std::construct_at(&slots_.v[i]);
        count_ = static_cast<std::uint8_t>(n);
    }
    void push_back(const ShadowVertex& v) {
        if (count_ < CAPACITY) std::construct_at(&slots_.v[count_++], v);
    }
    ShadowVertex& operator[](std::size_t i) { return slots_.v[i]; }
    const ShadowVertex& operator[](std::size_t i) const { return slots_.v[i]; }
    ShadowVertex* begin() { return slots_.v; }
    ShadowVertex* end() { return slots_.v + count_; }
    const ShadowVertex* begin() const { return slots_.v; }
    const ShadowVertex* end() const { return slots_.v + count_; }
    const ShadowVertex* data() const { return slots_.v; }

    friend bool operator==(const ShadowVertices& a, const ShadowVertices& b) {
        if (a.count_ != b.count_) return false;
        for (std::size_t i = 0; i < a.count_; ++i)
            if (!(a.slots_.v[i] == b.slots_.v[i])) return false;
        return true;
    }

private:
    // Corners are trivially copyable: the slots are left unset until used, so a new polygon clears nothing.
    union Slots {
        Slots() noexcept {}
        ShadowVertex v[CAPACITY];
    };
    // Every slot's bytes at once, set or not: a fixed copy is cheaper than a loop over the corners.
    void copy_corners(const ShadowVertices& other) { std::memcpy(&slots_, &other.slots_, sizeof slots_); }

    Slots slots_;
    std::uint8_t count_ = 0;
};

struct ShadowPolygon {
    ShadowVertices vertices;  // convex
    bool front = false;
    friend bool operator==(const ShadowPolygon&, const ShadowPolygon&) = default;
};

/// Polygons first..end of a caster come from rebuild job `job` of the draw list.
struct RebuildItem {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t job = 0;
    friend bool operator==(const RebuildItem&, const RebuildItem&) = default;
};

struct ShadowCaster {
    std::vector<RebuildItem> rebuild_items;  // ascending, non-overlapping ranges
    std::vector<ShadowPolygon> polygons;
    std::uint8_t weight = 128;
    friend bool operator==(const ShadowCaster&, const ShadowCaster&) = default;
};

struct ShadowOffset {
    float dx = 0.0f;
    float dy = 0.0f;
    friend bool operator==(const ShadowOffset&, const ShadowOffset&) = default;
};

/// One run of the GS shadow pass.
struct ShadowRequest {
    std::vector<ShadowOffset> copies;
    std::vector<ShadowCaster> casters;
    std::array<float, 4> rect{};  // x0, y0, x1, y1 in GS frame pixels
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t alpha = 128;
    friend bool operator==(const ShadowRequest&, const ShadowRequest&) = default;
};

using Matrix4 = std::array<float, 16>;  // rows; a point is a row multiplied from the left

/// One part of a clump to draw.
struct DrawPart {
    std::uint32_t part_index = 0;
    float alpha = 1.0f;
    std::uint16_t part_flag = 0;
    std::uint8_t override_low = 0;
    std::uint8_t override_high = 0;
    std::uint8_t alpha_byte = 0;
    friend bool operator==(const DrawPart&, const DrawPart&) = default;
};

/// A (texture, palette) or (clump id, word) pair carried to the renderer.
using WordPair = std::array<std::uint32_t, 2>;

/// Depth fog of a model draw.
struct ModelFog {
    bool present = false;
    float slope = 0.0f;
    float offset = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    std::uint32_t colour = 0;
    friend bool operator==(const ModelFog&, const ModelFog&) = default;
};

/// The light block of a model draw: three light directions in the model's own space, three light colours
/// and the ambient colour.
struct LightBlock {
    std::array<std::array<float, 3>, 3> directions{};
    std::array<std::array<float, 3>, 3> colours{};
    std::array<float, 3> ambient{};
    friend bool operator==(const LightBlock&, const LightBlock&) = default;
};

struct PositionZOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    std::int16_t z = 0;
    friend bool operator==(const PositionZOverride&, const PositionZOverride&) = default;
};
struct ColourOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    std::array<std::uint8_t, 3> rgb{};
    friend bool operator==(const ColourOverride&, const ColourOverride&) = default;
};
struct PackedUvOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    std::uint32_t packed = 0;  // u in the low half, v in the high half, 8.8 fixed point
    friend bool operator==(const PackedUvOverride&, const PackedUvOverride&) = default;
};
struct FloatUvOverride {
    std::uint32_t object = 0;
    std::uint32_t vertex = 0;
    float u = 0.0f;
    float v = 0.0f;
    friend bool operator==(const FloatUvOverride&, const FloatUvOverride&) = default;
};

/// Per-vertex replacements of a model draw, keyed by geometry object and vertex; shared by reference between
/// the presenter and the frames that draw it.
struct VertexOverrides {
    std::optional<TextureRef> texture;  // the draw's own texture, when it names one
    bool frame_capture = false;         // the texture is a capture of the frame
    std::vector<PositionZOverride> position_z;
    std::vector<ColourOverride> colours;
    std::vector<PackedUvOverride> packed_uvs;
    std::vector<FloatUvOverride> float_uvs;
    friend bool operator==(const VertexOverrides&, const VertexOverrides&) = default;
};

/// One clump of a loaded scene member, drawn and lit by the renderer. The renderer reads the part list as the
/// model's draw objects, `object_view` as its bone matrices, `model_view` as its model matrix, the first binding
/// list as texture replacements, the second as palette replacements and `extra_bound_clumps` as morph weights
/// (target clump, weight as float bits).
struct ModelDraw {
    std::optional<std::uint64_t> callback;  // index into the draw list's model_callbacks
    std::string source;                     // the scene member's name
    std::vector<Matrix4> object_view;
    std::vector<DrawPart> parts;
    std::vector<WordPair> palette_bindings;        // (texture, replacement texture)
    std::vector<WordPair> extra_palette_bindings;  // (palette, replacement palette)
    std::vector<WordPair> extra_bound_clumps;      // (clump id, weight bits)
    GsState state;
    ModelFog fog;
    std::optional<std::uint32_t> fog_word;  // replaces the fog colour when present
    std::optional<LightBlock> lights;
    Matrix4 model_view{};
    std::shared_ptr<const VertexOverrides> attachment;  // shared with the presenter, counted atomically
    std::uint32_t clump_id = 0;
    float far = 1000.0f;
    std::optional<std::array<std::uint8_t, 4>> colour;
    bool articulated = false;
    std::array<std::uint16_t, 4> clip_box{};  // set by screens that clip their models to a box
    friend bool operator==(const ModelDraw&, const ModelDraw&) = default;
};

/// One command of a draw list.
using Cmd = std::variant<Prim, Box<ModelDraw>, Box<ShadowRequest>>;

}  // namespace ostwend::draw
