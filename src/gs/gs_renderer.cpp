/*
 * Sets up the GS renderer and turns GS draw states into GPU pipelines. A DrawStateKey is
 * translated into blend, depth, topology and write mask, and the pipeline built from them is
 * cached under that key. ensure_pipeline has to see a key before pipeline() can look it up. The
 * constructor only stores the device and assets; new_gs_renderer then creates the program, shadow
 * pass, samplers and images that the other methods rely on.
 */
#include "gs/gs_renderer.hpp"

#include <array>

#include "gs/gs_draw_shader.hpp"
#include "gs/gs_fatal.hpp"
#include "gs/hud_resolve.hpp"
#include "gs/shadow.hpp"

namespace ostwend::gs {

using platform::BlendFactor;
using platform::BlendOp;

// With blending off on either side, only blend_a decides, so two unblended keys match whatever
// stale values their b, c and d hold. Without this, the cache would build duplicate pipelines for
// the same state.
bool DrawStateKey::operator==(const DrawStateKey& o) const {
    if (lines != o.lines || alpha_not_written != o.alpha_not_written || depth_write != o.depth_write ||
        depth_test != o.depth_test)
        return false;
    if (blend_a == 255 || o.blend_a == 255) return blend_a == o.blend_a;
    return blend_a == o.blend_a && blend_b == o.blend_b && blend_c == o.blend_c && blend_d == o.blend_d;
}

// Each field gets its own byte of a 64-bit word: lines in bits 0 to 7, depth_test in bits 56 to
// 63. Blend inputs b, c and d stay out when blending is off, because keys that compare equal must
// also hash equal.
std::size_t DrawStateKeyHash::operator()(const DrawStateKey& k) const {
    std::uint64_t bits = std::uint64_t{k.lines} | std::uint64_t{k.alpha_not_written} << 8 |
                         std::uint64_t{k.depth_write} << 16 | std::uint64_t{k.blend_a} << 24 |
                         std::uint64_t{k.depth_test} << 56;
    if (k.blend_a != 255)
        bits |= std::uint64_t{k.blend_b} << 32 | std::uint64_t{k.blend_c} << 40 | std::uint64_t{k.blend_d} << 48;
    return std::hash<std::uint64_t>{}(bits);
}

// Multiplies out (A - B) C + D so that source and destination each get one factor. For a = 0, b =
// 1, c = 0, d = 1, (Cs - Cd) As + Cd becomes Cs As + Cd (1 - As), which is the row set(c,
// one_minus_c, Add).
platform::BlendState blend_state_for_key(const DrawStateKey& key) {
    if (key.blend_a == 255) return {};
    BlendFactor c = BlendFactor::SourceAlpha;
    BlendFactor one_minus_c = BlendFactor::OneMinusSourceAlpha;
    if (key.blend_c == 1) {
        c = BlendFactor::DestinationAlpha;
        one_minus_c = BlendFactor::OneMinusDestinationAlpha;
    } else if (key.blend_c == 2) {
        // The key holds no FIX value, so draws with different FIX values share a pipeline and the
        // constant has to be supplied outside it.
        c = BlendFactor::Constant;
        one_minus_c = BlendFactor::OneMinusConstant;
    }
    constexpr std::uint8_t CS = 0, CD = 1, ZERO = 2;
    const std::uint8_t a = key.blend_a, b = key.blend_b, d = key.blend_d;
    platform::BlendComponent colour{c, one_minus_c, BlendOp::Add};  // the fallback of combinations without a row
    const auto set = [&](BlendFactor s, BlendFactor t, BlendOp op) { colour = {s, t, op}; };
    const auto one = BlendFactor::One;
    const auto zero = BlendFactor::Zero;
    if (d == CS) {
        if (a == b) set(one, zero, BlendOp::Add);
        else if (a == CD && b == CS) set(one_minus_c, c, BlendOp::Add);
        else if (a == CD && b == ZERO) set(one, c, BlendOp::Add);
        else if (a == ZERO && b == CD) set(one, c, BlendOp::Subtract);
    } else if (d == CD) {
        if (a == b) set(zero, one, BlendOp::Add);
        else if (a == CS && b == CD) set(c, one_minus_c, BlendOp::Add);
        else if (a == CS && b == ZERO) set(c, one, BlendOp::Add);
        else if (a == ZERO && b == CS) set(c, one, BlendOp::ReverseSubtract);
        else if (a == ZERO && b == CD) set(zero, one_minus_c, BlendOp::Add);
    } else if (d == ZERO) {
        if (a == b) set(zero, zero, BlendOp::Add);
        else if (a == CS && b == CD) set(c, c, BlendOp::Subtract);
        else if (a == CS && b == ZERO) set(c, zero, BlendOp::Add);
        else if (a == CD && b == CS) set(c, c, BlendOp::ReverseSubtract);
        else if (a == CD && b == ZERO) set(zero, c, BlendOp::Add);
        else if (a == ZERO && b == CS) set(zero, zero, BlendOp::Add);
    }
    // The target keeps the new pixel's alpha.
    return {true, colour, {one, zero, BlendOp::Add}};
}

// A depth_test above 3 compares as Always, and depth is written only when depth_write is exactly
// 1.
platform::DepthState depth_state_for_key(const DrawStateKey& key) {
    using platform::CompareFunction;
    CompareFunction compare = CompareFunction::Always;
    switch (key.depth_test) {
        case 0: compare = CompareFunction::Never; break;
        case 1: compare = CompareFunction::Always; break;
        case 2: compare = CompareFunction::GreaterEqual; break;
        case 3: compare = CompareFunction::Greater; break;
        default: break;
    }
    return {compare, key.depth_write == 1};
}

GsRenderer::GsRenderer(std::unique_ptr<platform::GpuDevice> device, GsAssets assets)
    : device_(std::move(device)), assets_(std::move(assets)) {}

// Defined here because the header only forward-declares ShadowPass and HudResolve, and unique_ptr
// needs the complete types to delete them.
GsRenderer::~GsRenderer() = default;

// An unchanged size keeps the images and their contents; a new size starts with fresh ones.
void GsRenderer::resize_render_image(std::uint32_t width, std::uint32_t height) {
    if (render_image_.width == width && render_image_.height == height) return;
    render_image_ = new_render_image(*device_, width, height);
}

// The map holds pipelines through unique_ptr and this class erases none, so a returned reference
// stays valid when later insertions rehash the map.
const platform::GpuPipeline& GsRenderer::ensure_pipeline(const DrawStateKey& key) {
    if (auto found = pipelines_.find(key); found != pipelines_.end()) return *found->second;
    const platform::PipelineDesc desc{
        .program = program_.get(),
        .vertex_layout = gs_vertex_layout(),
        .topology = key.lines == 1 ? platform::Topology::Lines : platform::Topology::Triangles,
        .blend = blend_state_for_key(key),
        .write_mask = key.alpha_not_written == 1
                          ? std::uint8_t{platform::colour_mask::RED | platform::colour_mask::GREEN |
                                         platform::colour_mask::BLUE}
                          : platform::colour_mask::ALL,
        .depth = depth_state_for_key(key),
    };
    auto pipeline = device_->create_pipeline(desc, "Lathrim draw-state pipeline");
    // The caller receives a plain reference, which leaves no way to report an error, so a failed
    // creation ends the program.
    if (!pipeline) gs_fatal(pipeline.error().text());
    return *pipelines_.emplace(key, std::move(*pipeline)).first->second;
}

const platform::GpuPipeline& GsRenderer::pipeline(const DrawStateKey& key) const {
    const auto found = pipelines_.find(key);
    if (found == pipelines_.end()) gs_fatal("no entry found for key");
    return *found->second;
}

std::expected<std::unique_ptr<GsRenderer>, platform::GpuError> new_gs_renderer(
    std::unique_ptr<platform::GpuDevice> device, GsAssets assets) {
    auto renderer = std::make_unique<GsRenderer>(std::move(device), std::move(assets));
    // The device parameter has been moved from by now, so the device is reached through the
    // renderer.
    auto& gpu = *renderer->device_;
    auto program = gpu.create_program(gs_draw_program(), "gs");
    if (!program) return std::unexpected(program.error());
    renderer->program_ = std::move(*program);
    auto shadow = new_shadow_pass(gpu, platform::TextureFormat::Rgba8Unorm);
    // An early return destroys the half-built renderer; device_ is its first member and so is
    // released last.
    if (!shadow) return std::unexpected(shadow.error());
    renderer->shadow_pass_ = std::make_unique<ShadowPass>(std::move(*shadow));
    // Samplers come before the default image because its upload takes them.
    renderer->samplers_ = image_samplers(gpu, RENDERER_SAMPLER_KEYS);
    constexpr std::array<std::uint8_t, 4> WHITE{255, 255, 255, 255};
    renderer->default_image_ = upload_rgba_image(gpu, renderer->samplers_, 1, 1, WHITE);
    renderer->render_image_ = new_render_image(gpu, INITIAL_FRAME_WIDTH, INITIAL_FRAME_HEIGHT);
    return renderer;
}

}  // namespace ostwend::gs
