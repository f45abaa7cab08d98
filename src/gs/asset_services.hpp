#pragma once

// The renderer's asset side as the frame calls it: scenes and disc textures from the asset loader, draw-list
// images expanded, primitives converted. Main thread only.

#include <memory>

#include "gs/assets.hpp"
#include "gs/gs_frame.hpp"

namespace ostwend::gs {

class AssetServices final : public GsFrameServices {
public:
    explicit AssetServices(const GsAssets& assets) : loader_(assets) {}

    void convert_primitive(const draw::Prim& prim, const PrimitiveTarget& target,
                           std::vector<GpuVertex>& out) override;
    std::optional<DecodedTexture> decode_disc_texture(std::string_view member, std::uint32_t texture,
                                                      std::uint32_t palette) override;
    /// Keeps the handle; members are read on first use whatever the source, so nothing starts here.
    bool follow_asset_source(std::shared_ptr<const void> source) override;
    std::shared_ptr<const LoadedScene> loaded_scene(std::string_view member) override;
    DecodedTexture convert_frame_image(const draw::DrawTexture& image) override;
    // The shadow pass is not built: shadow runs draw nothing.
    void start_shadow_frame(GsRenderer&) override {}
    void draw_shadow_pass(GsRenderer&, const draw::ShadowRequest&, const RenderImage&, std::uint32_t) override {}

    AssetLoader& loader() { return loader_; }

private:
    AssetLoader loader_;
    std::shared_ptr<const void> followed_;
};

}  // namespace ostwend::gs
