#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gs/geometry_stream.hpp"
#include "gs/gs_types.hpp"
#include "gs/render_image.hpp"
#include "platform/gpu_device.hpp"

namespace ostwend::data {
class Archive;
}

namespace ostwend::gs {

struct ShadowPass;
struct HudResolve;

/// The game data the renderer's asset loader works from, handed over once by the shell.
struct GsAssets {
    std::shared_ptr<const data::Archive> base_archive;  // scene members; null: nothing loads
};

/// Settings the console and the settings file change between frames; the frame reads them at its start.
struct GsSettings {
    std::uint32_t render_scale = 1;      // 1..8
    std::uint32_t hud_render_scale = 4;  // 1..8
    std::uint8_t aspect_mode = 0;        // 0 original, 1 widescreen, 2 stretch
};

inline constexpr std::uint32_t INITIAL_FRAME_WIDTH = 512;
inline constexpr std::uint32_t INITIAL_FRAME_HEIGHT = 448;

/// The blend a pipeline of the key uses: the GS equation (A - B) C + D as source and destination factors.
platform::BlendState blend_state_for_key(const DrawStateKey& key);

/// The depth state of the key: GS ZTST as a compare function, and the depth write.
platform::DepthState depth_state_for_key(const DrawStateKey& key);

/// Owns every GPU object of the GS emulation. Used on the main thread only.
class GsRenderer {
public:
    GsRenderer(std::unique_ptr<platform::GpuDevice> device, GsAssets assets);
    ~GsRenderer();
    GsRenderer(const GsRenderer&) = delete;
    GsRenderer& operator=(const GsRenderer&) = delete;

    platform::GpuDevice& device() { return *device_; }
    const ImageSamplers& samplers() const { return samplers_; }
    const SampledImage& default_image() const { return default_image_; }
    RenderImage& render_image() { return render_image_; }
    const GsAssets& assets() const { return assets_; }

    /// Recreates the render images when the size differs from theirs.
    void resize_render_image(std::uint32_t width, std::uint32_t height);

    /// The pipeline of the key, created and cached on first use.
    const platform::GpuPipeline& ensure_pipeline(const DrawStateKey& key);
    /// The cached pipeline of the key; an absent key ends the program with "no entry found for key".
    const platform::GpuPipeline& pipeline(const DrawStateKey& key) const;
    std::size_t pipeline_count() const { return pipelines_.size(); }

    /// The shadow pass, built with the renderer for the render image's colour format.
    ShadowPass& shadow_pass() { return *shadow_pass_; }
    /// The HUD resolve state of the last sizes a HUD run needed; null before the first.
    std::unique_ptr<HudResolve>& hud_resolve() { return hud_resolve_; }

    GeometryStream& vertex_stream() { return vertex_stream_; }
    GeometryStream& index_stream() { return index_stream_; }
    std::vector<GpuVertex>& staging_vertices() { return staging_vertices_; }
    std::vector<std::uint32_t>& staging_indices() { return staging_indices_; }

    GsSettings settings;
    std::uint64_t frame_counter = 0;
    bool finished_in_hud_target = false;
    std::uint8_t display_flag = 0;

private:
    friend std::expected<std::unique_ptr<GsRenderer>, platform::GpuError> new_gs_renderer(
        std::unique_ptr<platform::GpuDevice>, GsAssets);

    std::unique_ptr<platform::GpuDevice> device_;  // first: every GPU object below is released before it
    GsAssets assets_;
    std::unique_ptr<platform::GpuProgram> program_;
    ImageSamplers samplers_;
    SampledImage default_image_;
    RenderImage render_image_;
    std::unordered_map<DrawStateKey, std::unique_ptr<platform::GpuPipeline>, DrawStateKeyHash> pipelines_;
    std::unique_ptr<ShadowPass> shadow_pass_;
    std::unique_ptr<HudResolve> hud_resolve_;
    GeometryStream vertex_stream_{platform::buffer_usage::VERTEX};
    GeometryStream index_stream_{platform::buffer_usage::INDEX};
    std::vector<GpuVertex> staging_vertices_;
    std::vector<std::uint32_t> staging_indices_;
};

/// A renderer on the device: the draw shader, the shadow pass, samplers, default image and 512 x 448 render
/// images. A shader the driver refuses gives its Shader error.
std::expected<std::unique_ptr<GsRenderer>, platform::GpuError> new_gs_renderer(
    std::unique_ptr<platform::GpuDevice> device, GsAssets assets);

}  // namespace ostwend::gs
