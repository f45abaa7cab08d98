/*
 * Turns a draw list into GPU work: it resolves textures, converts models and primitives into one
 * shared vertex and index array, and records each draw with its state. Only then does it upload
 * the arrays and replay the records. Draws are referred to by their position in that record list,
 * and snapshots, shadows and HUD runs carry such positions, which build_frame_segments cuts into
 * an ordered sequence. GsFrameState carries textures, snapshot images and converted models from
 * frame to frame, while FrameBuilder lives for one call.
 */
#include "gs/gs_frame.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include "draw/draw_list.hpp"
#include "draw/draw_types.hpp"
#include "gs/assets.hpp"
#include "gs/convert.hpp"
#include "gs/geometry_stream.hpp"
#include "gs/gs_fatal.hpp"
#include "gs/gs_renderer.hpp"
#include "platform/logging.hpp"


namespace ostwend::gs {

namespace {

using Clock = std::chrono::steady_clock;

// Folds a value into a running hash. The shifted copies of h make the result depend on order, so
// swapping a texture and a palette number gives another hash; the additions wrap modulo 2^64.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Bounds in unscaled frame pixels, with x1 and y1 inclusive.
struct Scissor {
    std::uint16_t x0, x1, y0, y1;
};

// Reads four 11-bit fields at bits 0, 16, 32 and 48. For example 0x01BF000001FF0000 gives x 0 to
// 511 and y 0 to 447.
Scissor decode_scissor(std::uint64_t reg) {
    return {static_cast<std::uint16_t>(reg & 0x7FF), static_cast<std::uint16_t>(reg >> 16 & 0x7FF),
            static_cast<std::uint16_t>(reg >> 32 & 0x7FF), static_cast<std::uint16_t>(reg >> 48 & 0x7FF)};
}

// Clamps before the cast, because converting a negative double to an unsigned integer is
// undefined.
std::uint16_t clamp_column(double v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0, 511.0)); }

std::uint32_t at_least_one(std::uint32_t v) { return v == 0 ? 1 : v; }

// Works by the variant's index, so the cases depend on the order of the alternatives in
// draw::TextureRef. A default result means the draw goes on untextured. Requests for parts of the
// frame are merely described here; bind_draw_texture is what queues the copy.
ResolvedTexture resolve_texture_ref(GsRenderer& renderer, GsFrameState& state, GsFrameServices& services,
                                    const draw::TextureRef& ref,
                                    const std::unordered_map<std::uint32_t, FrameImageKey>& images, std::uint32_t w,
                                    std::uint32_t h) {
    switch (ref.index()) {
        case 0: {
            const auto& t = std::get<draw::DiscTexture>(ref);
            return resolve_named_texture(renderer, state, services,
                                         {t.member, static_cast<std::uint32_t>(t.texture),
                                          static_cast<std::uint32_t>(t.palette)});
        }
        case 1: {
            const auto& t = std::get<draw::DiscBlendTexture>(ref);
            return resolve_named_texture(renderer, state, services,
                                         {t.member, static_cast<std::uint32_t>(t.texture),
                                          static_cast<std::uint32_t>(t.palette)});
        }
        case 2: {
            // Two lookups: the list's own id leads to a content key, and the key to the cached
            // image. An id is absent when its image could not be converted to usable pixels.
            const auto found = images.find(std::get<draw::GeneratedTexture>(ref).id);
            if (found == images.end()) return {};
            const auto entry = state.textures.find(found->second);
            if (entry == state.textures.end()) return {};
            return {.kind = ResolvedTexture::Kind::Cached,
                    .key = found->second,
                    .width = entry->second.width,
                    .height = entry->second.height};
        }
        case 3: {
            const auto& r = std::get<draw::FrameRegionTexture>(ref);
            // A zero size becomes one, so later texture creation and divisions by the size have
            // something to work with. The position is signed and may lie left of or above the
            // frame.
            const std::uint32_t rw = at_least_one(r.width), rh = at_least_one(r.height);
            return {.kind = ResolvedTexture::Kind::SnapshotRequest,
                    .key = {},
                    .width = rw,
                    .height = rh,
                    .region_x = static_cast<std::int16_t>(r.x),
                    .region_y = static_cast<std::int16_t>(r.y),
                    .region_width = rw,
                    .region_height = rh};
        }
        case 4: return {.kind = ResolvedTexture::Kind::PreviousFrame, .key = {}, .width = w, .height = h};
        default: {
            // The texture's size is the reduced one, but the region asked for is the whole frame.
            // No small image is made: the shader's reduced-copy step computes its texels from the
            // full copy.
            const auto& r = std::get<draw::FrameScaledTexture>(ref);
            return {.kind = ResolvedTexture::Kind::SnapshotRequest,
                    .key = {},
                    .width = at_least_one(r.width),
                    .height = at_least_one(r.height),
                    .region_width = w,
                    .region_height = h};
        }
    }
}

// Covers frame regions, the previous frame and reduced frame copies. Those alternatives are 3, 4
// and 5 of the variant, matching the cases of resolve_texture_ref.
bool reads_frame(const draw::GsState& s) {
    if (!s.texture) return false;
    const auto i = s.texture->index();
    return i == 3 || i == 4 || i == 5;
}

// Turns a resolved texture into the key a draw record stores, and queues whatever frame copy that
// needs. Call it once for each draw and before pushing that draw, since the number of draws so far
// becomes the snapshot's position.
TextureKey bind_draw_texture(const ResolvedTexture& r, FrameBuilder& b) {
    switch (r.kind) {
        case ResolvedTexture::Kind::Untextured: return std::monostate{};
        case ResolvedTexture::Kind::Cached: return r.key;
        case ResolvedTexture::Kind::SnapshotRequest:
            // With seven draws recorded the position is 7: the copy is taken after draws 0 to 6
            // and before the draw that reads it.
            b.snapshots.push_back({b.draws.size(), r.region_x, r.region_y, r.region_width, r.region_height});
            return RegionSnapshotKey{b.snapshots.size() - 1};
        case ResolvedTexture::Kind::PreviousFrame: b.previous_frame = true; return PreviousFrameKey{};
    }
    return std::monostate{};
}

platform::TextureDesc snapshot_desc(std::uint32_t w, std::uint32_t h) {
    namespace usage = platform::texture_usage;
    return {w, h, platform::TextureFormat::Rgba8Unorm, usage::SAMPLED | usage::COPY_DESTINATION};
}

// Used for both region snapshots and the previous frame. A zero size here is a broken invariant
// and ends the program, because the callers clamp their sizes to at least one.
SampledImage new_snapshot_image(GsRenderer& renderer, std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) gs_fatal("empty render image");
    auto texture = renderer.device().create_texture(snapshot_desc(w, h), "Lathrim image snapshot");
    if (!texture) gs_fatal(texture.error().text());
    return sampled_image_bindings(renderer.samplers(), std::move(*texture));
}

// Copies the region (x, y, w, h) of the source into the destination's upper-left corner, in signed arithmetic:
// a region starting left of or above the source starts that much further into the destination.
void copy_region(platform::GpuDevice& device, const RenderImage& source, const SampledImage& destination,
                 std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    std::int64_t width = std::min({w, std::int64_t{destination.desc.width}, std::int64_t{source.width} - x});
    std::int64_t height = std::min({h, std::int64_t{destination.desc.height}, std::int64_t{source.height} - y});
    std::int64_t src_x = x, src_y = y, dst_x = 0, dst_y = 0;
    // For x = -10 and a width of 100 in images large enough, the copy starts at source column 0
    // and destination column 10 and is 90 wide. The rest of the destination is left as it was.
    if (x < 0) {
        src_x = 0;
        dst_x = -x;
        width -= dst_x;
    }
    if (y < 0) {
        src_y = 0;
        dst_y = -y;
        height -= dst_y;
    }
    // A region wholly outside the source ends here with nothing copied; the casts to unsigned
    // below rely on positive sizes.
    if (width <= 0 || height <= 0) return;
    device.copy_texture(*source.colour,
                        {static_cast<std::int32_t>(src_x), static_cast<std::int32_t>(src_y),
                         static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                        *destination.texture, static_cast<std::int32_t>(dst_x), static_cast<std::int32_t>(dst_y));
}

// Finds the image behind a key at the time of drawing. A key whose image is gone, or a draw with
// no texture, gets the renderer's default image, so a binding always exists.
const SampledImage& image_for_key(GsRenderer& renderer, const GsFrameState& state, const TextureKey& key) {
    switch (key.index()) {
        case 1:
        case 2: {
            const auto found = state.textures.find(key);
            if (found != state.textures.end()) return found->second.image;
            break;
        }
        case 3: {
            const auto i = std::get<RegionSnapshotKey>(key).index;
            if (i < state.region_snapshots.size()) return state.region_snapshots[i];
            break;
        }
        case 4:
            if (state.previous_frame) return *state.previous_frame;
            break;
        default: break;
    }
    return renderer.default_image();
}

// An image together with the number of its pixels that one unscaled frame pixel spans in each
// direction.
struct PassTarget {
    const RenderImage* image = nullptr;
    std::uint32_t scale = 1;
};

// Runs one pass over the target and issues the draws in their given order. Both geometry streams
// must already hold this frame's data, and the snapshots the draws sample must have been copied,
// since no copying happens within the pass.
void encode_ordered_draws(GsRenderer& renderer, const GsFrameState& state, const PassTarget& target,
                          std::span<const DrawRecord> draws, std::optional<std::array<float, 4>> clear_colour,
                          bool clear_depth) {
    auto& device = renderer.device();
    const auto& image = *target.image;
    device.begin_pass({.colour = image.colour.get(),
                       .depth = image.depth.get(),
                       .colour_load = clear_colour ? platform::LoadOp::Clear : platform::LoadOp::Load,
                       .clear_colour = clear_colour.value_or(std::array<float, 4>{}),
                       .depth_load = clear_depth ? platform::LoadOp::Clear : platform::LoadOp::Load,
                       .clear_depth = 0.0f});
    // Leaves only after the pass has begun, so calling this without draws still performs the
    // clears.
    if (draws.empty()) return;
    const auto& vertices = renderer.vertex_stream();
    const auto& indices = renderer.index_stream();
    if (vertices.used == 0) gs_fatal("draw without submitted vertices");
    if (vertices.buffer == nullptr || (indices.used != 0 && indices.buffer == nullptr)) gs_fatal("live geometry storage");
    platform::DrawBindings bindings;
    bindings.vertices = vertices.buffer.get();
    // The viewport spans the whole target for all draws; only the scissor changes from draw to
    // draw.
    bindings.viewport = platform::ViewportRect::of({0, 0, image.width, image.height});
    const std::uint64_t s = target.scale;
    // The device skips state that did not change; the lookups of pipeline and image are skipped here too.
    const DrawStateKey* last_key = nullptr;
    const platform::GpuPipeline* pipeline = nullptr;
    const TextureKey* last_texture = nullptr;
    const SampledImage* texture = nullptr;
    for (const DrawRecord& r : draws) {
        const std::uint64_t x = s * r.x0;
        // Turns the inclusive bound into an exclusive one in target pixels: x1 = 511 at scale 2
        // gives 1024, cut to the image width if that is smaller.
        const std::uint64_t right = std::min<std::uint64_t>(image.width, s * (std::uint64_t{r.x1} + 1));
        // An empty rectangle is skipped before the unsigned subtractions for the scissor, which
        // would wrap to huge sizes.
        if (x >= right) continue;
        const std::uint64_t y = s * r.y0;
        const std::uint64_t bottom = std::min<std::uint64_t>(image.height, s * (std::uint64_t{r.y1} + 1));
        if (y >= bottom) continue;
        // The remembered pointers refer to records inside the span, which outlives the loop, so
        // nothing is copied to compare neighbours.
        if (last_key == nullptr || !(*last_key == r.key)) {
            pipeline = &renderer.pipeline(r.key);
            last_key = &r.key;
        }
        if (last_texture == nullptr || !(*last_texture == r.texture)) {
            texture = &image_for_key(renderer, state, r.texture);
            last_texture = &r.texture;
        }
        bindings.scissor = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                            static_cast<std::uint32_t>(right - x), static_cast<std::uint32_t>(bottom - y)};
        bindings.textures[0] = texture->bindings[r.sampler & 3];
        // The factor is 1/128, so a fix of 128 gives 1.0 and 64 gives 0.5. A fix above 128 goes
        // past 1.0.
        const float fix = static_cast<float>(r.fix) * 0.0078125f;
        bindings.blend_constant = {fix, fix, fix, fix};
        if (std::uint64_t{r.first} + r.count > std::numeric_limits<std::uint32_t>::max()) gs_fatal("draw range");
        // For an indexed draw, first counts into the index stream and base_vertex shifts every
        // index to the part's own vertices. Otherwise first is the vertex position itself.
        if (r.indexed != 0) {
            if (indices.used == 0) gs_fatal("indexed draw without indices");
            bindings.indices = indices.buffer.get();
            device.draw(*pipeline, bindings, {r.first, r.count, static_cast<std::int32_t>(r.base_vertex)});
        } else {
            bindings.indices = nullptr;
            device.draw(*pipeline, bindings, {r.first, r.count, 0});
        }
    }
}

// A model command of this frame: the scene it draws from, how each part binds its texture, and the conversion
// that gives its vertices.
struct ModelPart {
    bool entry = false;  // the part's material exists: the part can be drawn
    ResolvedTexture texture;
    std::uint8_t sampler = 0;
    std::uint32_t alpha_test = 0;  // fail | method << 8 | reference << 16
};

struct FrameModel {
    // Position in the list's commands. Models without a loaded scene get no FrameModel, so the
    // second pass needs this to pair entries with commands.
    std::size_t command = 0;
    std::optional<ResolvedTexture> own;  // the draw's own texture
    std::vector<ModelPart> parts;
    ModelCacheEntry entry;
};

// The alpha-test bytes as push_draw takes them.
std::uint32_t packed_alpha_test(std::uint8_t fail, std::uint8_t method, std::uint8_t reference) {
    // Fail 1, method 5 and reference 128 pack to 0x800501. This layout differs from that of the
    // params word.
    return std::uint32_t{fail} | std::uint32_t{method} << 8 | std::uint32_t{reference} << 16;
}

// Linear filtering adds 2 and clamping adds 1, so linear without clamping is 2. The result selects
// one of the four bindings of a SampledImage.
std::uint8_t sampler_index(bool linear, bool clamp) {
    return static_cast<std::uint8_t>(2 * (linear ? 1 : 0) + (clamp ? 1 : 0));
}

// The first matching pair wins and its result is not looked up again: with 5 to 8 and 8 to 9, an
// id of 5 becomes 8. Without a match the id is returned unchanged.
std::uint32_t replaced(std::uint32_t id, std::span<const draw::WordPair> replacements) {
    for (const draw::WordPair& pair : replacements)
        if (pair[0] == id) return pair[1];
    return id;
}

// Tells the params builder whether an attempted lookup gave a texture. A part for which no lookup
// was made keeps TextureResolution::None instead.
TextureResolution resolution_of(const ResolvedTexture& r) {
    return r.kind == ResolvedTexture::Kind::Untextured ? TextureResolution::Failed : TextureResolution::Resolved;
}

// Only these forms can be a model draw's own texture.
bool own_texture_form(const draw::TextureRef& ref) {
    return std::holds_alternative<draw::DiscBlendTexture>(ref) ||
           std::holds_alternative<draw::FrameRegionTexture>(ref) ||
           std::holds_alternative<draw::FrameScaledTexture>(ref);
}

float elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<float, std::milli>(Clock::now() - since).count();
}

}  // namespace

// Indices 2 and 3 seed the mix with their own kind, which separates an image hash from a snapshot
// index of equal value. The kinds that carry no data hash to their index alone.
std::size_t TextureKeyHash::operator()(const TextureKey& key) const {
    switch (key.index()) {
        case 1: {
            const auto& k = std::get<NamedTextureKey>(key);
            return mix(mix(std::hash<std::string_view>{}(k.member), k.texture), k.palette);
        }
        case 2: return mix(2, std::get<FrameImageKey>(key).hash);
        case 3: return mix(3, std::get<RegionSnapshotKey>(key).index);
        default: return key.index();
    }
}

// Answers from the cache, then from the set of known failures, and only then decodes and uploads.
// A failure is remembered, so the decode and its warning are not repeated every frame until
// forget_disc_textures clears the set.
ResolvedTexture resolve_named_texture(GsRenderer& renderer, GsFrameState& state, GsFrameServices& services,
                                      const NamedTextureKey& key) {
    const TextureKey k{key};
    if (const auto found = state.textures.find(k); found != state.textures.end())
        return {.kind = ResolvedTexture::Kind::Cached, .key = k, .width = found->second.width,
                .height = found->second.height};
    if (state.unavailable.contains(k)) return {};
    auto decoded = services.decode_disc_texture(key.member, key.texture, key.palette);
    // The pixel count is computed in 64 bits; 65,536 by 65,536 would wrap to zero in 32. A size
    // that does not match the data counts as unavailable, which keeps the upload from reading past
    // the pixels.
    if (!decoded || decoded->width == 0 || decoded->height == 0 ||
        decoded->pixels.size() != std::uint64_t{decoded->width} * decoded->height * 4) {
        state.unavailable.insert(k);
        platform::Logger("ostwend_gs")
            .warn("Lathrim texture unavailable file={} texture={} clut={}", key.member, key.texture, key.palette);
        return {};
    }
    TextureCacheEntry entry{upload_rgba_image(renderer.device(), renderer.samplers(), decoded->width, decoded->height,
                                              decoded->pixels),
                            decoded->width, decoded->height, renderer.frame_counter};
    state.textures.emplace(k, std::move(entry));
    return {.kind = ResolvedTexture::Kind::Cached, .key = k, .width = decoded->width, .height = decoded->height};
}

// Removes frame images that have gone unused; textures from other sources are left alone. The
// caller must stamp last_use for this frame's images first, as those equal to now are kept
// whatever their size.
void evict_frame_images(GsFrameState& state, std::uint64_t now) {
    std::erase_if(state.textures, [now](const auto& item) {
        const auto& [key, entry] = item;
        if (key.index() != 2 || entry.last_use == now) return false;
        // An image last used in frame 100 stays through frame 399 and goes in frame 400. One of
        // 65,536 pixels or more, such as 256 x 256, goes in the first frame that does not use it.
        return now - entry.last_use > 299 || std::uint64_t{entry.width} * entry.height > 65'535;
    });
}

// Keeps frame images, whose keys come from their own content. The failures are cleared as well,
// because a name that could not be decoded before may decode from another source.
void forget_disc_textures(GsFrameState& state) {
    std::erase_if(state.textures, [](const auto& item) { return item.first.index() != 2; });
    state.unavailable.clear();
}

// Returns true when the services took up another source. Converted models and named textures are
// then dropped, since their keys do not say which source they came from and would match wrongly.
bool sync_asset_loader(GsFrameState& state, GsFrameServices& services, std::shared_ptr<const void> source) {
    if (!services.follow_asset_source(std::move(source))) return false;
    state.model_cache.clear();
    forget_disc_textures(state);
    return true;
}

// Fills in what all draws of one state share: pipeline key, texture, sampler and scissor. The
// caller still sets the count, the line flag and, for models, the index offset, and push_draw then
// places the record.
DrawRecord build_draw_template(const draw::GsState& s, TextureKey texture, std::uint8_t sampler, bool indexed,
                               float f) {
    // Method 0 passes no pixel and fail mode 3 does not discard in the shader, so every pixel is
    // drawn with alpha and depth held back. The pipeline key can express that in a single draw.
    const bool alpha_not_written = !indexed && s.alpha_test.fail == 3 && s.alpha_test.method == 0;
    DrawRecord r;
    r.texture = std::move(texture);
    r.sampler = sampler;
    r.indexed = indexed ? 1 : 0;
    r.key = DrawStateKey{.lines = 0,
                         .alpha_not_written = static_cast<std::uint8_t>(alpha_not_written ? 1 : 0),
                         .depth_write = static_cast<std::uint8_t>(s.depth.write && !alpha_not_written ? 1 : 0),
                         .blend_a = s.blend.a,
                         .blend_b = s.blend.b,
                         .blend_c = s.blend.c,
                         .blend_d = s.blend.d,
                         .depth_test = s.depth.test};
    r.fix = s.blend.a != 255 ? s.blend.fix : 0;
    const Scissor sc = decode_scissor(s.scissor);
    r.x0 = sc.x0;
    r.x1 = sc.x1;
    r.y0 = sc.y0;
    r.y1 = sc.y1;
    const auto cls = static_cast<std::uint8_t>(s.scale_class);
    // Columns 0 to 511 and rows 0 to 447, both inclusive.
    const bool full = sc.x0 == 0 && sc.y0 == 0 && sc.x1 == 511 && sc.y1 == 447;
    // The scissor follows the horizontal squeeze that widescreen_adjust gives the vertices. Class
    // 1 is never squeezed, and a full-frame scissor stays full unless the class is 4.
    if (f != 1.0f && cls != 1 && !(full && cls != 4)) {
        // At f = 0.75, class 2 shifts by -64 and keeps the left edge: columns 0 to 255 become 0 to
        // 191. Class 3 shifts by +64 and keeps the right edge: 256 to 511 become 320 to 511. Other
        // classes stay centred, so 128 to 383 become 160 to 351.
        const double k = cls == 2 ? -256.0 * (1.0 - f) : cls == 3 ? 256.0 * (1.0 - f) : 0.0;
        // Rounds outward, down on the left and up on the right, so a partly covered column stays
        // inside the scissor. The right bound is made exclusive for the scaling and inclusive
        // again afterwards.
        r.x0 = clamp_column(std::floor((sc.x0 - 256.0) * f + 256.0 + k));
        r.x1 = clamp_column(std::ceil((sc.x1 + 1.0 - 256.0) * f + 256.0 + k) - 1.0);
    }
    return r;
}

// Records the draw for the vertices from begin to end, splitting it in two when fail mode 1 needs
// it. In that mode a failing pixel writes colour but no depth, which a single pipeline state
// cannot express for a mix of passing and failing pixels. A split appends vertices to the builder,
// so callers must not assume that the array still ends at end.
void push_draw(FrameBuilder& b, const DrawRecord& templ, std::uint32_t alpha_test, std::size_t begin,
               std::size_t end) {
    if (end <= begin || templ.count == 0) return;
    const std::uint8_t fail = alpha_test & 0xFF, method = alpha_test >> 8 & 0xFF, reference = alpha_test >> 16 & 0xFF;
    const auto placed = [&](DrawRecord r, std::size_t start) {
        if (r.indexed != 0) {
            // The device takes the base vertex as a signed 32-bit number, hence the limit of 2^31.
            if (start >= (std::uint64_t{1} << 31)) gs_fatal("model base vertex");
            r.base_vertex = static_cast<std::uint32_t>(start);
        } else {
            if (start > std::numeric_limits<std::uint32_t>::max()) gs_fatal("primitive vertex offset");
            r.first = static_cast<std::uint32_t>(start);
        }
        return r;
    };
    if (fail == 1) {
        // No pixel can pass, so one draw without depth writes already gives the result.
        if (method == 0) {
            DrawRecord r = placed(templ, begin);
            r.key.depth_write = 0;
            b.draws.push_back(std::move(r));
            return;
        }
        // A split is needless when every pixel passes, which holds for method 1 and for method 5
        // against a reference of 0, or when depth is not written anyway.
        if (!(method == 1 || (method == 5 && reference == 0) || templ.key.depth_write == 0)) {
            const std::size_t copy = b.vertices.size();
            b.vertices.insert(b.vertices.end(), b.vertices.begin() + static_cast<std::ptrdiff_t>(begin),
                              b.vertices.begin() + static_cast<std::ptrdiff_t>(end));
            // The first range now has fail mode 0, so its failing pixels are discarded and the
            // passing ones write depth. The second keeps mode 1 and the added bit discards its
            // passing pixels. Together the two draws cover each pixel once.
            for (std::size_t i = begin; i < end; ++i) b.vertices[i].params &= ~(3u << params::ALPHA_FAIL_SHIFT);
            for (std::size_t i = copy; i < b.vertices.size(); ++i) b.vertices[i].params |= params::FAILED_PIXELS_ONLY;
            b.draws.push_back(placed(templ, begin));
            DrawRecord second = placed(templ, copy);
            // The pixels left to this draw are those that failed, and they must not touch depth.
            second.key.depth_write = 0;
            b.draws.push_back(std::move(second));
            return;
        }
    }
    b.draws.push_back(placed(templ, begin));
}

// Squeezes x in clip space by f and shifts it by k times w, which after the division by w is a
// shift by k. At f = 0.75, class 2 maps -1..1 to -1..0.5 and class 3 to -0.5..1. The factors must
// stay in step with build_draw_template, where one such unit is 256 columns.
void widescreen_adjust(std::span<GpuVertex> vertices, float f, std::uint8_t cls) {
    if (f == 1.0f || cls == 1) return;
    const float k = cls == 2 ? -(1.0f - f) : cls == 3 ? (1.0f - f) : 0.0f;
    for (GpuVertex& v : vertices) {
        // Vertices already marked as a reduced frame copy keep their x. push_model_parts sets the
        // mark after calling this, so its own marking does not exempt a model.
        if ((v.params & params::DOWNSCALED_FRAME) != 0) continue;
        v.clip[0] = f * v.clip[0] + k * v.clip[3];
    }
}

// Cuts the draws at each position where something else happens. With 10 draws, a snapshot at 4 and
// a HUD run from 6 to 10, the result is draws 0 to 4, the snapshot, draws 4 to 6, then HUD draws 6
// to 10. For Draws segments start and end are a half-open range; for the other kinds start is an
// index into its list.
std::vector<FrameSegment> build_frame_segments(std::uint64_t draw_count, std::span<const RegionSnapshot> snapshots,
                                               std::span<const QueuedShadow> shadows, std::span<const HudRun> runs) {
    struct Event {
        std::vector<std::uint64_t> snapshots;
        std::vector<std::uint64_t> shadows;
        bool starts = false;
        bool ends = false;
    };
    std::map<std::uint64_t, Event> events;
    // Creates an event at the very end even if nothing happens there, so that the draws after the
    // last real event are emitted.
    events[draw_count];
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (snapshots[i].position > draw_count) gs_fatal("snapshot after draw stream");
        events[snapshots[i].position].snapshots.push_back(i);
    }
    for (std::size_t i = 0; i < shadows.size(); ++i) {
        if (shadows[i].position > draw_count) gs_fatal("shadow after draw stream");
        events[shadows[i].position].shadows.push_back(i);
    }
    std::uint64_t last_end = 0;
    for (const HudRun& run : runs) {
        // Runs must be non-empty, in ascending order and without overlap. One may begin exactly
        // where the one before ended.
        if (run.start < last_end || run.start >= run.end || run.end > draw_count) gs_fatal("invalid HUD run");
        events[run.start].starts = true;
        events[run.end].ends = true;
        last_end = run.end;
    }
    std::vector<FrameSegment> segments;
    std::uint64_t prev = 0;
    bool in_hud = false;
    for (const auto& [p, e] : events) {
        // The draws leading up to a position come out before its snapshots and shadows, and under
        // the HUD state that held until then. Snapshots precede shadows at the same position, so
        // such a copy does not contain that shadow.
        if (prev < p) segments.push_back({FrameSegment::Draws, static_cast<std::uint8_t>(in_hud ? 1 : 0), prev, p});
        for (const auto s : e.snapshots) segments.push_back({FrameSegment::Snapshot, 0, s, 0});
        for (const auto h : e.shadows) segments.push_back({FrameSegment::Shadow, 0, h, 0});
        prev = p;
        // A start outranks an end, so where two runs touch, the draws that follow stay in the HUD.
        if (e.starts) {
            in_hud = true;
        } else if (e.ends) {
            in_hud = false;
        }
    }
    return segments;
}

namespace {

// The draws of one converted model, part by part: indices, then vertices, each part one indexed draw.
void push_model_parts(FrameBuilder& b, const draw::ModelDraw& md, FrameModel& fm, float f) {
    // Parts and converted meshes are paired by index, and the shorter list sets the limit. The
    // conversion must already be in place, as it is read without a check.
    const ConvertedModel& converted = *fm.entry.converted;
    const VertexOverrides* overrides = md.attachment.get();
    const bool capture_uv = f != 1.0f && overrides != nullptr && overrides->frame_capture;
    const auto* downscaled = overrides != nullptr && overrides->texture
                                 ? std::get_if<draw::FrameScaledTexture>(&*overrides->texture)
                                 : nullptr;
    for (std::size_t k = 0; k < fm.parts.size() && k < converted.objects.size(); ++k) {
        const ModelPart& part = fm.parts[k];
        const ConvertedMesh& object = converted.objects[k];
        if (!part.entry || object.vertices.empty()) continue;
        // Bound afresh for each part, so an own texture that reads the frame gets a snapshot per
        // part, and a later part sees what the earlier ones drew.
        TextureKey key = bind_draw_texture(fm.own ? *fm.own : part.texture, b);
        DrawRecord templ = build_draw_template(md.state, std::move(key), part.sampler, true, f);
        const std::size_t index_offset = b.indices.size();
        if (index_offset > std::numeric_limits<std::uint32_t>::max()) gs_fatal("model index offset");
        if (object.indices.size() > std::numeric_limits<std::uint32_t>::max()) gs_fatal("model index count");
        // The indices are copied as they are and count from the part's first vertex; the base
        // vertex set by push_draw moves them to where the vertices land.
        b.indices.insert(b.indices.end(), object.indices.begin(), object.indices.end());
        const std::size_t begin = b.vertices.size();
        b.vertices.insert(b.vertices.end(), object.vertices.begin(), object.vertices.end());
        const std::size_t end = b.vertices.size();
        // Draws u in towards the middle by three quarters: 0 becomes 0.125, 1 becomes 0.875 and
        // 0.5 stays.
        if (capture_uv)
            for (std::size_t v = begin; v < end; ++v) b.vertices[v].uv[0] = (b.vertices[v].uv[0] - 0.5f) * 0.75f + 0.5f;
        // Narrowed before an FB_ONLY split copies the range, so both draws of a split cover the same pixels.
        widescreen_adjust(std::span{b.vertices}.subspan(begin, end - begin), f,
                          static_cast<std::uint8_t>(md.state.scale_class));
        templ.first = static_cast<std::uint32_t>(index_offset);
        templ.count = static_cast<std::uint32_t>(object.indices.size());
        push_draw(b, templ, part.alpha_test, begin, end);
        if (downscaled != nullptr) {
            // Width in the low half and height in the high half, as the shader's reduced-copy step
            // unpacks them: 128 x 112 gives 0x00700080.
            const std::uint32_t region = std::uint32_t{downscaled->width} | std::uint32_t{downscaled->height} << 16;
            // Runs to the present end of the array instead of end, so that vertices added by a
            // split in push_draw are marked too.
            for (std::size_t v = begin; v < b.vertices.size(); ++v) {
                b.vertices[v].params |= params::DOWNSCALED_FRAME;
                b.vertices[v].region = region;
            }
        }
    }
}

}  // namespace

// Works in two halves. The first touches the caches, fills the builder and settles which pipelines
// are needed; the second uploads the geometry, copies images and encodes passes. Geometry has to
// be complete before upload, because every pass draws from the same two streams.
void render_gs_frame(GsRenderer& renderer, GsFrameState& state, GsFrameServices& services,
                     const draw::DrawList& list) {
    const auto start = Clock::now();
    auto& device = renderer.device();
    const std::uint32_t w = std::max<std::uint32_t>(list.frame_rect.width, 1);
    const std::uint32_t h = std::max<std::uint32_t>(list.frame_rect.height, 1);
    const std::uint32_t scale = std::max<std::uint32_t>(renderer.settings.render_scale, 1);
    const std::uint32_t hud_scale = std::max<std::uint32_t>(renderer.settings.hud_render_scale, 1);
    renderer.resize_render_image(scale * w, scale * h);
    const std::uint32_t render_w = scale * w, render_h = scale * h;

    // The trailing 2D run: primitives without depth that do not read the frame.
    std::size_t m = list.cmds.size();
    // Walks back from the end and stops at the first command that does not qualify. If only the
    // last three of 20 commands do, m is 17; if none does, m equals the command count.
    while (m > 0) {
        const auto* prim = std::get_if<draw::Prim>(&list.cmds[m - 1]);
        if (prim == nullptr || !(prim->state.depth == draw::Depth::NONE) || reads_frame(prim->state)) break;
        --m;
    }
    // A separate HUD target is worthwhile only when its scale differs from the scene's and the
    // list flags some command for it.
    const bool hud_prepared = scale != hud_scale && !list.flagged.empty();
    // The last flagged command must lie inside the trailing run. The rest of that run then joins
    // the HUD, but only when the HUD is the finer of the two targets.
    const bool trailing_hud = hud_scale > scale && !list.flagged.empty() && list.flagged.back() >= m;

    renderer.finished_in_hud_target = false;
    renderer.display_flag = list.no_deflicker ? 1 : 0;
    // Advanced before the caches are touched, since this number is the use stamp that eviction
    // compares against.
    ++renderer.frame_counter;
    services.start_shadow_frame(renderer);

    std::unordered_map<std::uint32_t, FrameImageKey> images;
    for (const draw::DrawTexture& image : list.textures) {
        // The key is a hash of the image, so the same picture in a later frame finds its upload
        // again even under another id. Conversion and upload happen only on a miss.
        const FrameImageKey key{draw_texture_hash(image)};
        auto found = state.textures.find(key);
        if (found == state.textures.end()) {
            const DecodedTexture rgba = services.convert_frame_image(image);
            if (rgba.width != 0 && rgba.height != 0 &&
                rgba.pixels.size() == std::uint64_t{rgba.width} * rgba.height * 4) {
                found = state.textures
                            .emplace(key, TextureCacheEntry{upload_rgba_image(device, renderer.samplers(), rgba.width,
                                                                              rgba.height, rgba.pixels),
                                                            rgba.width, rgba.height, 0})
                            .first;
            }
        }
        if (found == state.textures.end()) continue;
        // Also stamps entries created just above with a use of 0. Without it the eviction that
        // follows would drop an image this frame is about to draw.
        found->second.last_use = renderer.frame_counter;
        images[image.id] = key;
    }
    evict_frame_images(state, renderer.frame_counter);

    const float f = renderer.settings.aspect_mode == 1 ? 0.75f : 1.0f;
    FrameBuilder b;
    // Takes over the renderer's staging arrays to reuse their capacity; they are handed back at
    // the end of the function.
    b.vertices = std::move(renderer.staging_vertices());
    b.indices = std::move(renderer.staging_indices());
    b.vertices.clear();
    b.indices.clear();
    b.draws.reserve(state.last_draws.size());
    // Model pass: scenes, part textures and params words; last frame's conversion is taken again when nothing
    // it was made from changed at this command index.
    const FrameExtent target{static_cast<float>(w), static_cast<float>(h), static_cast<float>(scale)};
    std::uint64_t models = 0, reused = 0;
    std::vector<FrameModel> frame_models;
    std::vector<ConversionRequest> requests;
    for (std::size_t i = 0; i < list.cmds.size(); ++i) {
        const auto* boxed = std::get_if<draw::Box<draw::ModelDraw>>(&list.cmds[i]);
        if (boxed == nullptr) continue;
        ++models;
        const draw::ModelDraw& md = **boxed;
        auto scene = services.loaded_scene(md.source);
        // Such a model is left out of the frame entirely: it gets no entry, no conversion and no
        // draws.
        if (scene == nullptr || !scene->records.contains(md.clump_id)) continue;
        ModelDrawRecord record = model_draw_record(md);
        FrameModel fm;
        fm.command = i;
        TextureResolution own = TextureResolution::None;
        // The model's own texture takes precedence over the part textures when drawing. Other
        // forms are ignored here, and the parts keep their materials' textures.
        if (record.overrides != nullptr && record.overrides->texture && own_texture_form(*record.overrides->texture)) {
            fm.own = resolve_texture_ref(renderer, state, services, *record.overrides->texture, images, w, h);
            own = resolution_of(*fm.own);
        }
        static const std::vector<SceneMaterial> no_materials;
        const auto found_materials = scene->materials.find(md.clump_id);
        const auto& materials = found_materials != scene->materials.end() ? found_materials->second : no_materials;
        std::vector<TextureResolution> part_textures(md.parts.size(), TextureResolution::None);
        fm.parts.resize(md.parts.size());
        for (std::size_t k = 0; k < md.parts.size(); ++k) {
            const draw::DrawPart& dp = md.parts[k];
            // A part without a material keeps entry false, and push_model_parts passes over it.
            // Its slot remains, so that parts and converted meshes keep the same indices.
            if (dp.part_index >= materials.size()) continue;
            const SceneMaterial& material = materials[dp.part_index];
            ModelPart& part = fm.parts[k];
            part.entry = true;
            if (material.kind == 1) {
                // The texture id is replaced first and the palette is looked up for the new id;
                // that palette may then be replaced in turn by the second table.
                const std::uint32_t texture = replaced(material.texture, md.palette_bindings);
                const auto palette = scene->texture_palettes.find(texture);
                if (palette != scene->texture_palettes.end()) {
                    part.texture = resolve_named_texture(
                        renderer, state, services,
                        {md.source, texture, replaced(palette->second, md.extra_palette_bindings)});
                    part_textures[k] = resolution_of(part.texture);
                }
            }
            part.sampler = sampler_index(md.state.bilinear, material.wrap == 1);
            // Fail mode and method come from the draw's state, but the reference is the part's own
            // byte.
            part.alpha_test = packed_alpha_test(md.state.alpha_test.fail, md.state.alpha_test.method, dp.alpha_byte);
        }
        fm.entry.params = object_params_words(record.objects, part_textures, own, record, f);
        std::optional<ConvertedModel> previous;
        if (i < state.model_cache.size()) {
            ModelCacheEntry& last = state.model_cache[i];
            // The scene, target size, params words and draw record must all be equal. The slot
            // goes by command index, so a command inserted ahead of a model shifts it to another
            // slot and usually forces a new conversion.
            if (last.scene == scene && last.converted && last.converted->target == target &&
                last.params == fm.entry.params && last.converted->draw == record) {
                previous = std::move(last.converted);
                ++reused;
            }
        }
        requests.push_back({std::move(previous), std::move(record), fm.entry.params, &scene->records});
        // Moving the pointer leaves the scene itself in place, so the records address stored in
        // the request still holds. The entry keeps the pointer for next frame's comparison.
        fm.entry.scene = std::move(scene);
        frame_models.push_back(std::move(fm));
    }
    {
        // One request per frame model, in the same order.
        auto converted = convert_model_draws(std::move(requests), target, models - reused);
        for (std::size_t k = 0; k < frame_models.size(); ++k) frame_models[k].entry.converted = std::move(converted[k]);
    }
    // One slot for every command, empty for those that are not models, which is what makes the
    // lookup by command index work.
    std::vector<ModelCacheEntry> next_cache(list.cmds.size());
    std::uint64_t geometry_budget = FRAME_GEOMETRY_BUDGET;
    std::size_t next_model = 0;

    for (std::size_t i = 0; i < list.cmds.size(); ++i) {
        const std::uint64_t d0 = b.draws.size();
        // The binary search needs the flagged indices in ascending order. Commands flagged earlier
        // in the list are included, not just the trailing run.
        const bool hud = hud_prepared && (std::binary_search(list.flagged.begin(), list.flagged.end(), i) ||
                                          (i >= m && trailing_hud));
        if (const auto* prim = std::get_if<draw::Prim>(&list.cmds[i])) {
            const draw::GsState& s = prim->state;
            const ResolvedTexture resolved =
                s.texture ? resolve_texture_ref(renderer, state, services, *s.texture, images, w, h)
                          : ResolvedTexture{};
            const bool textured = resolved.kind != ResolvedTexture::Kind::Untextured;
            // Has to come before this command's draws are pushed, so that a snapshot is placed
            // ahead of them.
            TextureKey key = bind_draw_texture(resolved, b);
            std::uint32_t bits = 0;
            if (textured) {
                const auto tfx = static_cast<std::uint32_t>(s.function);
                // Function 4 is not passed to the shader as such: it leaves the function bits at
                // 0, the modulating case, and adds the greyscale step.
                bits = tfx == 4 ? params::TEXTURED | params::GREYSCALE
                                : (s.tcc ? params::TCC : 0u) | params::TEXTURED | tfx;
            }
            // A fail value of 255 stands for no alpha test. Method 5, reference 128 and fail 1
            // contribute 0x180A0 besides the enabling bit.
            if (s.alpha_test.fail != 255)
                bits |= std::uint32_t{s.alpha_test.method} << 5 | std::uint32_t{s.alpha_test.reference} << 8 |
                        std::uint32_t{s.alpha_test.fail} << 16 | params::ALPHA_TEST;
            const std::size_t begin = b.vertices.size();
            // Appends to the shared array, which is why begin and end are taken around the call.
            // The scale passed is that of the target the primitive will be drawn into.
            services.convert_primitive(*prim,
                                       {.texture_width = static_cast<float>(resolved.width),
                                        .texture_height = static_cast<float>(resolved.height),
                                        .frame_width = static_cast<float>(w),
                                        .frame_height = static_cast<float>(h),
                                        .scale = static_cast<float>(hud ? hud_scale : scale),
                                        .params = bits},
                                       b.vertices);
            const std::size_t end = b.vertices.size();
            widescreen_adjust(std::span{b.vertices}.subspan(begin, end - begin), f,
                              static_cast<std::uint8_t>(s.scale_class));
            const std::uint8_t sampler =
                textured ? sampler_index(s.bilinear, s.wrap.mode == draw::WrapMode::Clamp) : std::uint8_t{0};
            DrawRecord templ = build_draw_template(s, std::move(key), sampler, false, f);
            if (end - begin > std::numeric_limits<std::uint32_t>::max()) gs_fatal("primitive vertex count");
            templ.count = static_cast<std::uint32_t>(end - begin);
            templ.key.lines = prim->kind == draw::PrimKind::Lines ? 1 : 0;
            push_draw(b, templ, packed_alpha_test(s.alpha_test.fail, s.alpha_test.method, s.alpha_test.reference),
                      begin, end);
        } else if (const auto* boxed = std::get_if<draw::Box<draw::ModelDraw>>(&list.cmds[i])) {
            // The models were collected in command order, so a single cursor finds each one
            // without a search.
            if (next_model < frame_models.size() && frame_models[next_model].command == i) {
                FrameModel& fm = frame_models[next_model++];
                // Geometry past the frame's budget is dropped in draw order; a later, smaller draw may still fit.
                const std::uint64_t cost = converted_geometry_cost(*fm.entry.converted);
                // One mesh with 1,000 vertices and 3,000 indices costs 48 + 68,000 + 12,000 =
                // 80,048 bytes. A model that does not fit takes nothing from the budget.
                if (cost <= geometry_budget) {
                    geometry_budget -= cost;
                    push_model_parts(b, **boxed, fm, f);
                }
                // Stored even when the model was over budget, so its conversion can be taken again
                // next frame.
                next_cache[i] = std::move(fm.entry);
            }
        } else {
            // Adds no draw, only a position: the shadow pass runs after the d0 draws recorded so
            // far. The request is pointed to inside the list, not copied.
            b.shadows.push_back({d0, &*std::get<draw::Box<draw::ShadowRequest>>(list.cmds[i])});
        }
        if (hud && b.draws.size() > d0) {
            // Adjoining HUD draws extend the last run. A command that adds no draws leaves d0
            // unchanged and so does not break the run, though a shadow there still cuts its
            // segment.
            if (!b.hud_runs.empty() && b.hud_runs.back().end == d0) {
                b.hud_runs.back().end = b.draws.size();
            } else {
                b.hud_runs.push_back({d0, b.draws.size()});
            }
        }
    }
    state.model_cache = std::move(next_cache);
    const DrawStateKey* last_key = nullptr;
    // Pipelines are requested ahead of the passes that look them up. Only neighbours with equal
    // keys are skipped, so a key may be requested again later in the list.
    for (const DrawRecord& r : b.draws) {
        if (last_key != nullptr && *last_key == r.key) continue;
        renderer.ensure_pipeline(r.key);
        last_key = &r.key;
    }
    const float prepare_ms = elapsed_ms(start);

    // Second half: upload, snapshots, ordered passes, submission.
    upload_geometry_stream(renderer.vertex_stream(), device,
                           {reinterpret_cast<const std::uint8_t*>(b.vertices.data()),
                            b.vertices.size() * sizeof(GpuVertex)});
    upload_geometry_stream(renderer.index_stream(), device,
                           {reinterpret_cast<const std::uint8_t*>(b.indices.data()),
                            b.indices.size() * sizeof(std::uint32_t)});
    const RenderImage& main = renderer.render_image();
    // Copied before the first pass of this call, whose clear would wipe what the frame before left
    // in the main image.
    if (b.previous_frame) {
        if (!state.previous_frame || state.previous_frame->desc.width != render_w ||
            state.previous_frame->desc.height != render_h)
            state.previous_frame = new_snapshot_image(renderer, render_w, render_h);
        copy_region(device, main, *state.previous_frame, 0, 0, render_w, render_h);
    }
    for (std::size_t i = 0; i < b.snapshots.size(); ++i) {
        // An image never exceeds the frame: the part of a region outside it holds nothing to copy.
        const auto& r = b.snapshots[i];
        // At scale 2 a region 640 wide would be 1,280, but a frame 512 wide limits the image to
        // 1,024. The lower bound of 1 keeps new_snapshot_image from ending the program.
        const std::uint32_t sw = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(std::uint64_t{r.width} * scale, 1, render_w));
        const std::uint32_t sh = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(std::uint64_t{r.height} * scale, 1, render_h));
        // Images are kept by position in the snapshot list and replaced only on a change of size.
        if (i < state.region_snapshots.size()) {
            if (state.region_snapshots[i].desc.width != sw || state.region_snapshots[i].desc.height != sh)
                state.region_snapshots[i] = new_snapshot_image(renderer, sw, sh);
        } else {
            state.region_snapshots.push_back(new_snapshot_image(renderer, sw, sh));
        }
    }
    // Keeps one image beyond those in use: with five held and two needed, three stay.
    if (state.region_snapshots.size() > b.snapshots.size() + 1) state.region_snapshots.resize(b.snapshots.size() + 1);

    auto segments = build_frame_segments(b.draws.size(), b.snapshots, b.shadows, b.hud_runs);
    const std::array<float, 4> clear_colour{static_cast<float>(list.clear_colour[0] / 255.0),
                                            static_cast<float>(list.clear_colour[1] / 255.0),
                                            static_cast<float>(list.clear_colour[2] / 255.0), 0.0f};
    bool first = true;
    const PassTarget main_target{&main, scale};
    // Whatever comes first has to find a cleared target. If that is not a main draw pass, an empty
    // pass does the clearing.
    const auto clear_pass = [&] {
        if (!first) return;
        encode_ordered_draws(renderer, state, main_target, {}, clear_colour, true);
        first = false;
    };
    for (const FrameSegment& seg : segments) {
        if (seg.kind == FrameSegment::Draws && seg.hud == 0) {
            // The first main pass clears as it loads, which saves a separate clearing pass; later
            // ones keep the colour and depth already there.
            encode_ordered_draws(renderer, state, main_target,
                                 std::span{b.draws}.subspan(seg.start, seg.end - seg.start),
                                 first ? std::optional{clear_colour} : std::nullopt, first);
            first = false;
            continue;
        }
        clear_pass();
        if (seg.kind == FrameSegment::Shadow) {
            services.draw_shadow_pass(renderer, *b.shadows[seg.start].request, main, scale);
        } else if (seg.kind == FrameSegment::Snapshot) {
            const auto& r = b.snapshots[seg.start];
            // Region coordinates are in unscaled frame pixels, so position and size are both
            // multiplied by the scene's scale. A signed product keeps a negative start negative.
            copy_region(device, main, state.region_snapshots[seg.start], std::int64_t{scale} * r.x,
                        std::int64_t{scale} * r.y, std::int64_t{scale} * r.width, std::int64_t{scale} * r.height);
        } else {
            // Each HUD segment prepares the target, draws into it with colour kept and depth
            // cleared, and hands it to transfer_hud before the next segment runs.
            RenderImage* hud_target = services.prepare_hud_target(renderer, hud_scale * w, hud_scale * h);
            if (hud_target == nullptr) gs_fatal("prepared HUD target");
            encode_ordered_draws(renderer, state, {hud_target, hud_scale},
                                 std::span{b.draws}.subspan(seg.start, seg.end - seg.start), std::nullopt, true);
            services.transfer_hud(renderer);
            // Set only when the segment reaches the last draw of the frame and the trailing run
            // was joined to the HUD.
            if (seg.end == b.draws.size() && trailing_hud) renderer.finished_in_hud_target = true;
        }
    }
    // A frame without segments has not been cleared yet at this point.
    clear_pass();

    const float total_ms = elapsed_ms(start);
    state.stats = {.models = models,
                   .reused = reused,
                   .vertices = b.vertices.size(),
                   .indices = b.indices.size(),
                   .draws = b.draws.size(),
                   .prepare_ms = prepare_ms,
                   .encode_submit_ms = total_ms - prepare_ms,
                   .total_ms = total_ms};
    state.last_segments = std::move(segments);
    // Kept after the frame; its size is also the next call's estimate when reserving draw records.
    state.last_draws = std::move(b.draws);
    renderer.staging_vertices() = std::move(b.vertices);
    renderer.staging_indices() = std::move(b.indices);
    // Clearing drops the contents but keeps the capacity, so a frame of similar size need not
    // allocate again.
    renderer.staging_vertices().clear();
    renderer.staging_indices().clear();
}

}  // namespace ostwend::gs
