#pragma once

// The GS frame: a draw list becomes one vertex list, one index list and ordered draw records with their
// events (region snapshots, shadow passes, HUD runs), which are then encoded in order and submitted.

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "gs/gs_types.hpp"
#include "gs/asset_types.hpp"
#include "gs/presentation_options.hpp"
#include "gs/render_image.hpp"

namespace ostwend::draw {
struct DrawList;
struct DrawTexture;
struct GsState;
struct Prim;
struct ShadowRequest;
}  // namespace ostwend::draw

namespace ostwend::gs {

class GsRenderer;

struct NamedTextureKey {
    std::string member;
    std::uint32_t texture = 0;
    std::uint32_t palette = 0;
    bool operator==(const NamedTextureKey&) const = default;
};
struct FrameImageKey {
    std::uint64_t hash = 0;
    bool operator==(const FrameImageKey&) const = default;
};
struct RegionSnapshotKey {
    std::uint64_t index = 0;
    bool operator==(const RegionSnapshotKey&) const = default;
};
struct PreviousFrameKey {
    bool operator==(const PreviousFrameKey&) const = default;
};

/// What a draw binds; monostate is the default white image.
using TextureKey = std::variant<std::monostate, NamedTextureKey, FrameImageKey, RegionSnapshotKey, PreviousFrameKey>;

struct TextureKeyHash {
    std::size_t operator()(const TextureKey& key) const;
};

/// A texture reference as the frame resolved it.
struct ResolvedTexture {
    enum class Kind : std::uint8_t { Untextured, Cached, SnapshotRequest, PreviousFrame };
    Kind kind = Kind::Untextured;
    TextureKey key;             // Cached: a named or frame-image key
    std::uint32_t width = 0;    // texels (Cached), the read size (SnapshotRequest), the frame (PreviousFrame)
    std::uint32_t height = 0;
    std::int32_t region_x = 0;  // SnapshotRequest: the region of the frame drawn so far
    std::int32_t region_y = 0;
    std::uint32_t region_width = 0;
    std::uint32_t region_height = 0;
    bool operator==(const ResolvedTexture&) const = default;
};

/// One GS draw of the frame.
struct DrawRecord {
    TextureKey texture;
    std::uint8_t sampler = 0;  // 2 x linear + clamp
    std::uint16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // inclusive GS pixels
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t base_vertex = 0;
    DrawStateKey key;
    std::uint8_t indexed = 0;
    std::uint8_t fix = 0;
    bool operator==(const DrawRecord&) const = default;
};

struct RegionSnapshot {
    std::uint64_t position = 0;  // draws recorded before it
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const RegionSnapshot&) const = default;
};

struct QueuedShadow {
    std::uint64_t position = 0;
    const draw::ShadowRequest* request = nullptr;
};

/// Draws [start, end) that go through the high-resolution HUD target.
struct HudRun {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const HudRun&) const = default;
};

/// The lists one frame builds.
struct FrameBuilder {
    std::vector<GpuVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawRecord> draws;
    std::vector<RegionSnapshot> snapshots;
    std::vector<QueuedShadow> shadows;
    std::vector<HudRun> hud_runs;
    bool previous_frame = false;
};

/// A stretch of the ordered frame: draws [start, end), or one snapshot or shadow (start = its index).
struct FrameSegment {
    enum Kind : std::uint8_t { Draws = 0, Snapshot = 1, Shadow = 2 };
    std::uint8_t kind = Draws;
    std::uint8_t hud = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const FrameSegment&) const = default;
};

/// Where a primitive's vertices land.
struct PrimitiveTarget {
    float texture_width = 0.0f;  // 0 when untextured
    float texture_height = 0.0f;
    float frame_width = 512.0f;
    float frame_height = 448.0f;
    float scale = 1.0f;
    std::uint32_t params = 0;
};

/// The services of the renderer's asset side that the frame calls.
class GsFrameServices {
public:
    virtual ~GsFrameServices() = default;
    /// Appends the GS vertices of one primitive.
    virtual void convert_primitive(const draw::Prim& prim, const PrimitiveTarget& target,
                                   std::vector<GpuVertex>& out) = 0;
    /// The RGBA8 pixels of a texture of a scene member, or none when it cannot be had.
    virtual std::optional<DecodedTexture> decode_disc_texture(std::string_view member, std::uint32_t texture,
                                                              std::uint32_t palette) = 0;
    /// Follows the running mode's asset source; true when it is not the one followed (by identity, none
    /// included), after which the loader works for the new one.
    virtual bool follow_asset_source(std::shared_ptr<const void> source) = 0;
    /// The loaded scene of a member, or null while it is not loaded; never waits for loading.
    virtual std::shared_ptr<const LoadedScene> loaded_scene(std::string_view member) = 0;
    /// A draw list's own image as RGBA8.
    virtual DecodedTexture convert_frame_image(const draw::DrawTexture& image) = 0;
    /// Empties the shadow pass's per-frame lists; called once at the start of every frame.
    virtual void start_shadow_frame(GsRenderer& renderer) = 0;
    /// Draws one shadow run into the target.
    virtual void draw_shadow_pass(GsRenderer& renderer, const draw::ShadowRequest& shadow, const RenderImage& target,
                                  std::uint32_t scale) = 0;
    /// The HUD target of the sizes, holding the picture so far, for a HUD run to draw into; null when there is
    /// none, which ends the frame ("prepared HUD target").
    virtual RenderImage* prepare_hud_target(GsRenderer& renderer, std::uint32_t hud_width, std::uint32_t hud_height) = 0;
    /// Brings the HUD run's change back into the main colour target.
    virtual void transfer_hud(GsRenderer& renderer) = 0;
};

/// What a frame kept of one command for the next: for a model that was drawn, the scene it used, its
/// params words and its conversion (which holds the frame target and the draw it was made from); empty for
/// every other command.
struct ModelCacheEntry {
    std::shared_ptr<const LoadedScene> scene;
    std::vector<std::uint32_t> params;
    std::optional<ConvertedModel> converted;
};

struct TextureCacheEntry {
    SampledImage image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t last_use = 0;
};

/// What the frame keeps from one frame to the next.
struct GsFrameState {
    std::unordered_map<TextureKey, TextureCacheEntry, TextureKeyHash> textures;
    std::unordered_set<TextureKey, TextureKeyHash> unavailable;
    std::optional<SampledImage> previous_frame;
    std::vector<SampledImage> region_snapshots;
    std::vector<ModelCacheEntry> model_cache;  // one per command of the last frame
    RenderStats stats;
    std::vector<DrawRecord> last_draws;        // the last frame's records, for tests and tools
    std::vector<FrameSegment> last_segments;   // the last frame's segments
};

/// Has the asset loader follow the running mode's asset source; when it changed, releases the model cache and
/// forgets the disc textures and the unavailable set. True when it changed.
bool sync_asset_loader(GsFrameState& state, GsFrameServices& services, std::shared_ptr<const void> source);

/// The texture named by the key, from the cache or decoded and uploaded; untextured when it cannot be had
/// (reported once per key).
ResolvedTexture resolve_named_texture(GsRenderer& renderer, GsFrameState& state, GsFrameServices& services,
                                      const NamedTextureKey& key);

/// Frame images not used this frame go after 300 unused frames, or at once when above 65,535 pixels.
void evict_frame_images(GsFrameState& state, std::uint64_t frame_counter);

/// Forgets every disc texture and the unavailable set, as after a change of asset source.
void forget_disc_textures(GsFrameState& state);

/// The draw's key and sampler, its widescreen-adjusted scissor and blend constant; first and count 0.
DrawRecord build_draw_template(const draw::GsState& state, TextureKey texture, std::uint8_t sampler, bool indexed,
                               float widescreen_factor);

/// Appends the draw (or the two of an FB_ONLY split) over vertices [begin, end).
void push_draw(FrameBuilder& builder, const DrawRecord& templ, std::uint32_t alpha_test, std::size_t begin,
               std::size_t end);

/// Narrows clip x of vertices [begin, end) for the widescreen factor by the scale class.
void widescreen_adjust(std::span<GpuVertex> vertices, float factor, std::uint8_t scale_class);

/// The ordered segments of a frame; a malformed event list ends the program.
std::vector<FrameSegment> build_frame_segments(std::uint64_t draw_count, std::span<const RegionSnapshot> snapshots,
                                               std::span<const QueuedShadow> shadows, std::span<const HudRun> runs);

/// Renders the draw list into the renderer's render image.
void render_gs_frame(GsRenderer& renderer, GsFrameState& state, GsFrameServices& services,
                     const draw::DrawList& list);

}  // namespace ostwend::gs
