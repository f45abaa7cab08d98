/*
 * Draws projected shadows into a frame's colour image. new_shadow_pass builds the pipelines and
 * the sampler once, start_shadow_frame rewinds the upload pools, and render_shadow then runs for
 * each request of the frame. For one request it takes the casters from last to first: a caster's
 * faces are summed into the winding image, and the pixels with a positive sum receive its weight
 * in the opacity image. When the casters are done, the finished opacity image is blended as black
 * over the frame, one quad per copy. The casters of a request share one pair of images, so the
 * order of clears and draws decides the result.
 */
#include "gs/shadow.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "draw/draw_types.hpp"
#include "gs/gs_draw_shader.hpp"
#include "gs/gs_fatal.hpp"
#include "gs/render_image.hpp"

namespace ostwend::gs {
namespace {

// Every stage reads the same block: capture, dimensions, weights and destination, four floats each.
constexpr const char* SHADOW_RASTER_INPUTS = R"(#version 450 core
layout(std140, binding = 0) uniform RasterInputs {
    vec4 capture;      // the request's rectangle in frame-target pixels
    vec4 dimensions;   // shadow image width, height, frame-target width, height
    vec4 weights;      // x: caster weight / 255, y: alpha x 255 / 16384
    vec4 destination;  // where the current copy lands, frame-target pixels
};
)";

// Positions arrive in shadow image pixels and are mapped to clip space with y turned over: in an
// image 128 wide, x = 64 lands on 0. Depth travels as a varying and not in gl_Position, because
// the count pass has no depth attachment and the fragment stage makes the comparison itself.
constexpr const char* SHADOW_FACE_STAGE = R"(
layout(location = 0) in vec4 shadow_vertex;
layout(location = 0) noperspective out float v_depth;
layout(location = 1) flat out float v_increment;
out gl_PerVertex { vec4 gl_Position; };

void main() {
    gl_Position = vec4(shadow_vertex.x / dimensions.x * 2.0 - 1.0, 1.0 - shadow_vertex.y / dimensions.y * 2.0,
                       0.0, 1.0);
    v_depth = shadow_vertex.z / 4294967296.0;
    v_increment = shadow_vertex.w;
}
)";

// Maps each shadow image pixel back to the frame pixel it covers and drops the face unless it is
// nearer than the scene there. With +1 for front and -1 for back faces, a surface between them
// keeps the front's +1; a surface behind both gets 1 - 1 = 0, and one in front of both gets
// nothing. The bounds test comes before texelFetch, which gives undefined values outside the
// texture.
constexpr const char* SHADOW_COUNT_STAGE = R"(
layout(binding = 0) uniform sampler2D scene_depth;
layout(location = 0) noperspective in float v_depth;
layout(location = 1) flat in float v_increment;
layout(location = 0) out vec4 out_count;

void main() {
    vec2 uv = gl_FragCoord.xy / dimensions.xy;
    vec2 p = capture.xy + uv * (capture.zw - capture.xy);
    if (p.x < 0.0 || p.y < 0.0 || p.x >= dimensions.z || p.y >= dimensions.w) discard;
    // Quantised as the scene's depth was written, so that a face on the surface ties with it.
    if (gs_depth_word(v_depth) <= texelFetch(scene_depth, ivec2(p), 0).r) discard;
    out_count = vec4(v_increment, 0.0, 0.0, 0.0);
}
)";

// Makes a quad from gl_VertexID alone, so it needs no vertex buffer. Without SHADOW_PLACED the
// quad fills the target; with it, the corners are mixed between the two ends of destination. In
// both cases v_uv runs from 0 to 1 over the quad.
constexpr const char* SHADOW_QUAD_STAGE = R"(
const vec2 SHADOW_QUAD[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0),
                                    vec2(1.0, 1.0));
layout(location = 0) out vec2 v_uv;
out gl_PerVertex { vec4 gl_Position; };

void main() {
    vec2 corner = SHADOW_QUAD[gl_VertexID];
#ifdef SHADOW_PLACED
    vec2 p = mix(destination.xy, destination.zw, corner) / dimensions.zw;
#else
    vec2 p = corner;
#endif
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
    v_uv = corner;
}
)";

// Discarding leaves the pixel as an earlier draw wrote it, which lets casters be layered. The
// negated test also discards a NaN count. A covered pixel is written even when the weight is 0, so
// such a caster still replaces the one drawn before it.
constexpr const char* SHADOW_SELECT_STAGE = R"(
layout(binding = 0) uniform sampler2D winding;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_opacity;

void main() {
    if (!(texelFetch(winding, ivec2(gl_FragCoord.xy), 0).r > 0.0)) discard;
    out_opacity = vec4(weights.x, 0.0, 0.0, 0.0);
}
)";

// The factors of 255 in the weight and in weights.y cancel, so the blend alpha is weight x alpha /
// 16384: weight 128 and alpha 64 give 0.5. The clamp limits larger products to full black.
constexpr const char* SHADOW_DARKEN_STAGE = R"(
layout(binding = 0) uniform sampler2D opacity;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = vec4(0.0, 0.0, 0.0, clamp(texture(opacity, v_uv).r * weights.y, 0.0, 1.0));
}
)";

// Must equal the length of SHADOW_QUAD in the quad stage, which is indexed by the vertex number.
constexpr std::uint32_t SHADOW_QUAD_VERTICES = 6;
constexpr std::uint64_t SHADOW_UPLOAD_ALIGN = 256;

// The uniform block as the shader reads it.
struct ShadowUniform {
    // These four members match RasterInputs in order and type. Arrays of four floats need no
    // padding under std140, so the bytes can be uploaded as they stand.
    std::array<float, 4> capture{};
    std::array<float, 4> dimensions{};
    std::array<float, 4> weights{};
    std::array<float, 4> destination{};
};
// Catches a member added here that would shift the block away from the sixteen floats the shaders
// declare.
static_assert(sizeof(ShadowUniform) == 64);

// The span points into u and owns nothing, so u has to outlive its use.
std::span<const std::uint8_t> shadow_bytes_of(const ShadowUniform& u) {
    return {reinterpret_cast<const std::uint8_t*>(&u), sizeof u};
}

// Compiles one program and builds its pipeline. The program goes to the caller's slot because the
// pipeline description refers to it by raw pointer; ShadowPass then keeps both.
std::expected<std::unique_ptr<platform::GpuPipeline>, platform::GpuError> make_shadow_stage(
    platform::GpuDevice& device, std::unique_ptr<platform::GpuProgram>& program_out, const std::string& vertex,
    const std::string& fragment, platform::VertexLayout layout, platform::TextureFormat format,
    platform::BlendState blend, std::uint8_t mask) {
    auto program = device.create_program({vertex, fragment}, "Lathrim shadow program");
    if (!program) return std::unexpected(program.error());
    // Stored before the pipeline is made, so if that step fails the slot already holds the program
    // and releases it with the pass.
    program_out = std::move(*program);
    return device.create_pipeline({.program = program_out.get(),
                                   .vertex_layout = layout,
                                   .topology = platform::Topology::Triangles,
                                   .colour_format = format,
                                   .blend = blend,
                                   .write_mask = mask,
                                   .depth = {}},
                                  "Lathrim shadow stage");
}

ShadowImages& shadow_images_for(ShadowPass& pass, platform::GpuDevice& device, std::uint32_t w, std::uint32_t h) {
    // The width is widened before the shift, so both sizes keep their full 32 bits: 2 by 3 gives
    // 0x0000000200000003.
    const std::uint64_t key = std::uint64_t{w} << 32 | h;
    if (const auto found = pass.images.find(key); found != pass.images.end()) return found->second;
    namespace usage = platform::texture_usage;
    // Both images are drawn into and later sampled, hence the two usages. A texture that cannot be
    // created is handed to gs_fatal and not to the caller.
    const auto make = [&](platform::TextureFormat format) {
        auto texture = device.create_texture({w, h, format, usage::RENDER_TARGET | usage::SAMPLED},
                                             "Lathrim shadow image");
        if (!texture) gs_fatal(texture.error().text());
        return std::move(*texture);
    };
    // The winding sum goes below 0 and above 1 while faces are added, which needs a float format;
    // the opacity is a weight over 255 and fits eight bits.
    ShadowImages images{make(platform::TextureFormat::R16Float), make(platform::TextureFormat::R8Unorm)};
    // References to elements of an unordered_map survive later insertions, so the caller may keep
    // this one while other sizes are added.
    return pass.images.emplace(key, std::move(images)).first->second;
}

// ((x - cx) k + cx) s: the widescreen squeeze about the frame's centre, then the render scale.
std::array<float, 4> shadow_target_rect(float x0, float y0, float x1, float y1, float cx, float k, float s) {
    // With cx = 320, k = 0.75 and s = 2, x = 0 becomes (-320 x 0.75 + 320) x 2 = 160. y is only
    // scaled.
    return {((x0 - cx) * k + cx) * s, y0 * s, ((x1 - cx) * k + cx) * s, y1 * s};
}

// An empty or reversed rectangle has no area. Comparisons with NaN are false, so such a rectangle
// fails as well.
bool shadow_rect_has_area(const std::array<float, 4>& r) { return r[2] > r[0] && r[3] > r[1]; }

}  // namespace

std::expected<ShadowPass, platform::GpuError> new_shadow_pass(platform::GpuDevice& device,
                                                              platform::TextureFormat frame_format) {
    using platform::BlendFactor;
    using platform::BlendOp;
    // Each step fills the pass in turn; an early return drops it, which releases whatever had been
    // made so far.
    ShadowPass pass;
    const std::string inputs{SHADOW_RASTER_INPUTS};
    const std::string depth_rule{GS_DEPTH_WORD_GLSL};
    // One vertex is an entry of vertex_scratch: four floats, 16 bytes, read as a single attribute.
    const platform::VertexLayout face_layout{
        .stride = 16, .attributes = {{{0, platform::VertexFormat::Float32x4, 0}}}, .attribute_count = 1};
    // One plus one sums every face into the image whatever the order, which the winding count
    // depends on.
    const platform::BlendState add{true, {BlendFactor::One, BlendFactor::One, BlendOp::Add},
                                   {BlendFactor::One, BlendFactor::One, BlendOp::Add}};
    // Black over the frame by the opacity; the frame's alpha is left as it is.
    const platform::BlendState darken{true,
                                      {BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendOp::Add},
                                      {BlendFactor::One, BlendFactor::OneMinusSourceAlpha, BlendOp::Add}};
    namespace mask = platform::colour_mask;

    // gs_depth_word has to be declared ahead of the count stage, so the depth rule goes between
    // the shared inputs and the stage's text.
    auto count = make_shadow_stage(device, pass.count_program, inputs + SHADOW_FACE_STAGE,
                                   inputs + depth_rule + SHADOW_COUNT_STAGE, face_layout,
                                   platform::TextureFormat::R16Float, add, mask::RED);
    if (!count) return std::unexpected(count.error());
    pass.count_pipeline = std::move(*count);
    auto select = make_shadow_stage(device, pass.select_program, inputs + SHADOW_QUAD_STAGE,
                                    inputs + SHADOW_SELECT_STAGE, {}, platform::TextureFormat::R8Unorm, {}, mask::RED);
    if (!select) return std::unexpected(select.error());
    pass.select_pipeline = std::move(*select);
    // The define is placed after the inputs because those start with #version, which GLSL wants
    // before anything else. Its presence is the only difference between this vertex stage and the
    // select one.
    auto placed = make_shadow_stage(device, pass.darken_program, inputs + "#define SHADOW_PLACED\n" + SHADOW_QUAD_STAGE,
                                    inputs + SHADOW_DARKEN_STAGE, {}, frame_format, darken,
                                    mask::RED | mask::GREEN | mask::BLUE);
    if (!placed) return std::unexpected(placed.error());
    pass.darken_pipeline = std::move(*placed);

    // Only the darken draw uses this sampler, since the other stages read with texelFetch. Linear
    // filtering softens the edge when the small opacity image is stretched over the frame.
    auto sampler = device.create_sampler(image_sampler_desc(LINEAR_CLAMP_SAMPLER_KEY));
    if (!sampler) return std::unexpected(sampler.error());
    pass.smoothing = std::move(*sampler);
    return pass;
}

// Only the indices are reset and the buffers stay allocated. Called before a frame's first
// render_shadow, it keeps the pools from growing with each upload.
void start_shadow_frame(ShadowPass& pass) {
    pass.uniform_pool.next = 0;
    pass.vertex_pool.next = 0;
}

const platform::GpuBuffer& upload_shadow_buffer(ShadowUploadPool& pool, platform::GpuDevice& device,
                                                std::uint8_t usage, std::span<const std::uint8_t> bytes) {
    // Rounds up to whole blocks, with one block at least: 0 and 64 bytes give 256, and 300 bytes
    // give 512.
    const std::uint64_t size =
        std::max<std::uint64_t>((bytes.size() + SHADOW_UPLOAD_ALIGN - 1) / SHADOW_UPLOAD_ALIGN, 1) * SHADOW_UPLOAD_ALIGN;
    const auto make = [&] {
        auto buffer = device.create_buffer({size, static_cast<std::uint8_t>(usage | platform::buffer_usage::COPY_DESTINATION)},
                                           "Lathrim shadow upload");
        if (!buffer) gs_fatal(buffer.error().text());
        return std::move(*buffer);
    };
    // A pool that has run out grows by one buffer, and a buffer too small for these bytes is
    // replaced in its slot; otherwise the existing one is written again.
    if (pool.next == pool.buffers.size()) {
        pool.buffers.push_back(make());
    } else if (pool.buffers[pool.next]->desc().size < size) {
        pool.buffers[pool.next] = make();
    }
    // The reference is to the buffer behind the unique_ptr, so it stays valid when later uploads
    // grow the vector. render_shadow relies on this for the vertex and base uniform buffers it
    // holds across further uploads.
    const platform::GpuBuffer& buffer = *pool.buffers[pool.next++];
    device.write_buffer(buffer, 0, bytes);
    return buffer;
}

platform::DrawBindings shadow_inputs(const platform::GpuBuffer& uniforms, const platform::GpuTexture& texture,
                                     const platform::GpuSampler* sampler, std::uint32_t target_width,
                                     std::uint32_t target_height) {
    // The bindings hold plain pointers, so the buffer, texture and sampler must outlive the draw.
    // Vertices are left unset here; only the count draw adds them.
    platform::DrawBindings bindings;
    bindings.uniforms = &uniforms;
    bindings.textures[0] = {&texture, sampler};
    bindings.viewport = platform::ViewportRect::of({0, 0, target_width, target_height});
    bindings.scissor = {0, 0, target_width, target_height};
    return bindings;
}

void encode_shadow_command(platform::GpuDevice& device, const platform::GpuTexture& colour, bool clear,
                           const platform::GpuPipeline& pipeline, const platform::DrawBindings& inputs,
                           std::optional<std::array<std::uint32_t, 2>> vertex_range) {
    // The pass begins even when there is nothing to draw. A caster without usable polygons
    // therefore still clears the winding image, and the previous caster's counts cannot reach its
    // select draw.
    device.begin_pass({.colour = &colour,
                       .depth = nullptr,
                       .colour_load = clear ? platform::LoadOp::Clear : platform::LoadOp::Load,
                       .clear_colour = {0.0f, 0.0f, 0.0f, 0.0f}});
    const std::uint32_t first = vertex_range ? (*vertex_range)[0] : 0;
    const std::uint32_t end = vertex_range ? (*vertex_range)[1] : SHADOW_QUAD_VERTICES;
    // The range is given as first and end, the draw takes first and count: {6, 15} draws nine
    // vertices from vertex 6.
    if (end > first) device.draw(pipeline, inputs, {first, end - first, 0});
}

void render_shadow(ShadowPass& pass, platform::GpuDevice& device, const RenderImage& target,
                   std::uint32_t target_width, std::uint32_t target_height, std::uint32_t render_scale,
                   float horizontal, const draw::ShadowRequest& request) {
    if (request.width == 0 || request.height == 0 || request.casters.empty() || request.copies.empty()) return;
    // A scale of 0 counts as 1, which also keeps the division below away from zero.
    const float s = static_cast<float>(render_scale == 0 ? 1 : render_scale);
    // The frame's centre in unscaled units, since shadow_target_rect scales last: a target 1280
    // wide at scale 2 gives 320.
    const float cx = static_cast<float>(target_width) / (2.0f * s);
    const float k = horizontal;
    const auto& r = request.rect;
    // Where the shadow image lies on the frame. The count stage uses it to find the scene depth
    // under each of its pixels.
    const std::array<float, 4> capture = shadow_target_rect(r[0], r[1], r[2], r[3], cx, k, s);
    if (!shadow_rect_has_area(capture)) return;  // NaN fails here too

    ShadowImages& images = shadow_images_for(pass, device, request.width, request.height);
    ShadowUniform base;
    base.capture = capture;
    base.dimensions = {static_cast<float>(request.width), static_cast<float>(request.height),
                       static_cast<float>(target_width), static_cast<float>(target_height)};
    // The caster weight stays 0 here, because only the select stage reads it and each caster sets
    // its own below.
    base.weights = {0.0f, static_cast<float>(request.alpha) * 255.0f * 0.00006103515625f, 0.0f, 0.0f};  // 2^-14
    base.destination = capture;

    // Fans of every caster's polygons, last caster first, with the range of each.
    auto& vertices = pass.vertex_scratch;
    // Cleared but not freed, so the capacity carries over to the next request.
    vertices.clear();
    std::vector<std::array<std::uint64_t, 2>> ranges;
    ranges.reserve(request.casters.size());
    for (auto caster = request.casters.rbegin(); caster != request.casters.rend(); ++caster) {
        const std::uint64_t first = vertices.size();
        for (const draw::ShadowPolygon& polygon : caster->polygons) {
            const auto& v = polygon.vertices;
            // A fan needs three corners; smaller polygons add nothing.
            if (v.size() < 3) continue;
            // Opposite signs make the two sides of a volume cancel wherever the scene surface is
            // not between them.
            const float increment = polygon.front ? 1.0f : -1.0f;
            // Fans from corner 0: four corners give the triangles 0, 1, 2 and 0, 2, 3.
            for (std::size_t i = 1; i + 1 < v.size(); ++i)
                for (const draw::ShadowVertex* corner : {&v[0], &v[i], &v[i + 1]})
                    vertices.push_back({corner->x, corner->y, corner->z, increment});
        }
        // Recorded even when the range is empty, so that entry i keeps matching caster size - 1 -
        // i in the draw loop.
        ranges.push_back({first, vertices.size()});
    }
    // Checked before the ranges are narrowed to 32 bits for the draws.
    if (vertices.size() > std::numeric_limits<std::uint32_t>::max()) gs_fatal("shadow vertex count");
    // This filler is pushed after the ranges were recorded, so no draw includes it.
    if (vertices.empty()) vertices.push_back({0.0f, 0.0f, 0.0f, 0.0f});  // a vertex buffer is never empty

    namespace usage = platform::buffer_usage;
    const platform::GpuBuffer& vertex_buffer = upload_shadow_buffer(
        pass.vertex_pool, device, usage::VERTEX,
        {reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size() * sizeof(vertices[0])});
    const platform::GpuBuffer& base_uniform = upload_shadow_buffer(pass.uniform_pool, device, usage::UNIFORM,
                                                                   shadow_bytes_of(base));
    // Shared by the count draws of all casters, which differ only in their vertex range. The scene
    // depth is read with texelFetch, so no sampler is bound.
    platform::DrawBindings count_inputs =
        shadow_inputs(base_uniform, *target.depth, nullptr, request.width, request.height);
    count_inputs.vertices = &vertex_buffer;

    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Undoes the reversal: with three casters, i = 0 is casters[2].
        const draw::ShadowCaster& caster = request.casters[request.casters.size() - 1 - i];
        ShadowUniform own = base;
        own.weights[0] = static_cast<float>(caster.weight) / 255.0f;
        const platform::GpuBuffer& uniform = upload_shadow_buffer(pass.uniform_pool, device, usage::UNIFORM,
                                                                  shadow_bytes_of(own));
        // The winding image is cleared for each caster so that its sum stands alone.
        encode_shadow_command(device, *images.winding, true, *pass.count_pipeline, count_inputs,
                              std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(ranges[i][0]),
                                                           static_cast<std::uint32_t>(ranges[i][1])});
        // A later caster overwrites an earlier one, so the first-listed caster, drawn last, decides a pixel.
        encode_shadow_command(device, *images.opacity, i == 0, *pass.select_pipeline,
                              shadow_inputs(uniform, *images.winding, nullptr, request.width, request.height),
                              std::nullopt);
    }

    for (const draw::ShadowOffset& copy : request.copies) {
        ShadowUniform placed = base;
        // The copy's offset is added before the squeeze and the scale, so it is in the same units
        // as the request's rectangle.
        placed.destination = shadow_target_rect(r[0] + copy.dx, r[1] + copy.dy, r[2] + copy.dx, r[3] + copy.dy, cx, k, s);
        // Skips this copy alone; the remaining ones are still drawn.
        if (!shadow_rect_has_area(placed.destination)) continue;
        const platform::GpuBuffer& uniform = upload_shadow_buffer(pass.uniform_pool, device, usage::UNIFORM,
                                                                  shadow_bytes_of(placed));
        // The frame's colour is loaded and not cleared, so overlapping copies darken a pixel one
        // after the other.
        encode_shadow_command(device, *target.colour, false, *pass.darken_pipeline,
                              shadow_inputs(uniform, *images.opacity, pass.smoothing.get(), target_width, target_height),
                              std::nullopt);
    }
}

}  // namespace ostwend::gs
