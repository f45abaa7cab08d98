/*
 * Lets a HUD be drawn at its own resolution and brings only its change back to the scene.
 * new_hud_resolve builds the textures, pipelines and bindings for one set of sizes. Before each
 * HUD run, prepare_hud_background fills the snapshot, then "before", then "after"; once the HUD is
 * drawn over "after", the resolve pipeline combines all three. Both stages share one vertex shader
 * and go through draw_hud_transfer.
 */
#include "gs/hud_resolve.hpp"

#include <algorithm>
#include <string>

#include "gs/gs_fatal.hpp"

namespace ostwend::gs {
namespace {

// One triangle over the target, v growing downwards.
constexpr const char* HUD_RESOLVE_VERTEX = R"(#version 450 core
layout(location = 0) out vec2 v_uv;
out gl_PerVertex { vec4 gl_Position; };

void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
    v_uv = vec2((corner.x + 1.0) * 0.5, (1.0 - corner.y) * 0.5);
}
)";

// Shared head of both fragment shaders, put in front of each body because #version must come
// first. The binding numbers match the units that hud_inputs fills.
constexpr const char* HUD_RESOLVE_TEXTURES = R"(#version 450 core
layout(binding = 0) uniform sampler2D original;
layout(binding = 1) uniform sampler2D before;
layout(binding = 2) uniform sampler2D after;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_colour;
)";

// A nearest-neighbour enlargement of the snapshot.
constexpr const char* HUD_RESOLVE_SEED = R"(
void main() {
    ivec2 size = textureSize(original, 0);
    ivec2 texel = clamp(ivec2(v_uv * vec2(size)), ivec2(0), size - 1);
    out_colour = texelFetch(original, texel, 0);
}
)";

// The scene's own pixel plus the HUD's change; where the HUD drew nothing the two samples cancel exactly.
constexpr const char* HUD_RESOLVE_APPLY = R"(
void main() {
    vec4 scene = texelFetch(original, ivec2(gl_FragCoord.xy), 0);
    out_colour = scene + (textureLod(after, v_uv, 0.0) - textureLod(before, v_uv, 0.0));
}
)";

// Vertex ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3), a triangle that contains
// the whole clip square.
constexpr std::uint32_t HUD_TRIANGLE_VERTICES = 3;

// The program goes into the caller's slot before the pipeline is created, since the pipeline
// description refers to it by raw pointer and it has to outlive this call.
std::expected<std::unique_ptr<platform::GpuPipeline>, platform::GpuError> make_hud_stage(
    platform::GpuDevice& device, std::unique_ptr<platform::GpuProgram>& program_out, const char* pixel,
    const char* label) {
    const std::string fragment = std::string{HUD_RESOLVE_TEXTURES} + pixel;
    auto program = device.create_program({HUD_RESOLVE_VERTEX, fragment}, label);
    if (!program) return std::unexpected(program.error());
    program_out = std::move(*program);
    // The vertex layout is empty because the vertex shader derives its corners from gl_VertexID
    // alone.
    return device.create_pipeline({.program = program_out.get(),
                                   .vertex_layout = {},
                                   .topology = platform::Topology::Triangles,
                                   .colour_format = platform::TextureFormat::Rgba8Unorm,
                                   .blend = {},
                                   .write_mask = platform::colour_mask::ALL,
                                   .depth = {}},
                                  label);
}

// The bindings keep the addresses of the textures and the sampler, so these must live as long as
// the bindings do. Width and height are those of the target drawn to, not of the textures read.
platform::DrawBindings hud_inputs(const platform::GpuTexture& original, const platform::GpuTexture& before,
                                  const platform::GpuTexture& after, const platform::GpuSampler& sampler,
                                  std::uint32_t width, std::uint32_t height) {
    platform::DrawBindings bindings;
    bindings.textures[0] = {&original, &sampler};
    bindings.textures[1] = {&before, &sampler};
    bindings.textures[2] = {&after, &sampler};
    bindings.viewport = platform::ViewportRect::of({0, 0, width, height});
    bindings.scissor = {0, 0, width, height};
    return bindings;
}

// Copies the common extent of two textures, nothing when it is empty.
void hud_copy_common_extent(platform::GpuDevice& device, const platform::GpuTexture& source,
                        const platform::GpuTexture& destination) {
    // Taking the smaller size keeps the copy inside both textures: from 512 x 448 into 640 x 400,
    // it covers 512 x 400 and leaves the rest of the destination as it was.
    const std::uint32_t w = std::min(source.desc().width, destination.desc().width);
    const std::uint32_t h = std::min(source.desc().height, destination.desc().height);
    if (w == 0 || h == 0) return;
    device.copy_texture(source, {0, 0, w, h}, destination, 0, 0);
}

}  // namespace

// Every failure returned here drops the partly filled state, and with it the objects already
// created.
std::expected<HudResolve, platform::GpuError> new_hud_resolve(platform::GpuDevice& device, std::uint32_t scene_width,
                                                              std::uint32_t scene_height, std::uint32_t hud_width,
                                                              std::uint32_t hud_height) {
    HudResolve state;
    state.scene_width = scene_width;
    state.scene_height = scene_height;
    state.hud_width = hud_width;
    state.hud_height = hud_height;
    auto seed = make_hud_stage(device, state.seed_program, HUD_RESOLVE_SEED, "seed");
    if (!seed) return std::unexpected(seed.error());
    state.seed_pipeline = std::move(*seed);
    auto resolve = make_hud_stage(device, state.resolve_program, HUD_RESOLVE_APPLY, "resolve");
    if (!resolve) return std::unexpected(resolve.error());
    state.resolve_pipeline = std::move(*resolve);
    auto sampler = device.create_sampler(image_sampler_desc(LINEAR_CLAMP_SAMPLER_KEY));
    if (!sampler) return std::unexpected(sampler.error());
    state.sampler = std::move(*sampler);

    state.before = new_render_image(device, hud_width, hud_height);
    state.after = new_render_image(device, hud_width, hud_height);
    if (scene_width == 0 || scene_height == 0) gs_fatal("empty render image");
    namespace usage = platform::texture_usage;
    // The snapshot is filled by copies and read by shaders, never drawn to, so it needs no render
    // target usage.
    auto snapshot = device.create_texture({scene_width, scene_height, platform::TextureFormat::Rgba8Unorm,
                                           usage::COPY_DESTINATION | usage::SAMPLED},
                                          "HUD background snapshot");
    if (!snapshot) return std::unexpected(snapshot.error());
    state.snapshot = std::move(*snapshot);

    // The seed shader reads only the first texture, so the snapshot fills all three units. Binding
    // "before" here would have the pass sample the texture it draws into.
    state.seed_inputs = hud_inputs(*state.snapshot, *state.snapshot, *state.snapshot, *state.sampler, hud_width,
                                   hud_height);
    // These pointers lead to the textures themselves rather than to members of state, so returning
    // the state by value keeps them good. Replacing a texture later requires rebuilding the
    // bindings. With scene 0.4, before 0.5 and after 0.7, the resolve gives 0.4 + (0.7 - 0.5) =
    // 0.6.
    state.resolve_inputs = hud_inputs(*state.snapshot, *state.before.colour, *state.after.colour, *state.sampler,
                                      scene_width, scene_height);
    return state;
}

// The order matters: the seed draw reads the snapshot, and "after" must start out equal to
// "before", or the resolve would add differences where the HUD drew nothing.
void prepare_hud_background(HudResolve& state, platform::GpuDevice& device, const RenderImage& scene) {
    hud_copy_common_extent(device, *scene.colour, *state.snapshot);
    // Texels are picked without filtering: from a 512 wide snapshot to a 2048 wide target, pixel 5
    // has its centre at 5.5 / 2048 x 512 = 1.375 and takes texel 1.
    draw_hud_transfer(device, *state.before.colour, *state.seed_pipeline, state.seed_inputs);
    hud_copy_common_extent(device, *state.before.colour, *state.after.colour);
}

// The viewport and scissor come from the inputs, so these must have been built for the size of
// this colour target.
void draw_hud_transfer(platform::GpuDevice& device, const platform::GpuTexture& colour,
                       const platform::GpuPipeline& pipeline, const platform::DrawBindings& inputs) {
    device.begin_pass({.colour = &colour, .depth = nullptr, .colour_load = platform::LoadOp::Load});
    device.draw(pipeline, inputs, {0, HUD_TRIANGLE_VERTICES, 0});
}

}  // namespace ostwend::gs
