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
    /// Resets the shadow pass's upload pools.
    void start_shadow_frame(GsRenderer& renderer) override;
    /// Renders the run through the renderer's shadow pass, squeezed in the widescreen aspect mode.
    void draw_shadow_pass(GsRenderer& renderer, const draw::ShadowRequest& shadow, const RenderImage& target,
                          std::uint32_t scale) override;
    /// The HUD resolve's "after" target, seeded with the picture so far; the state is made anew when the scene
    /// or HUD size changed.
    RenderImage* prepare_hud_target(GsRenderer& renderer, std::uint32_t hud_width, std::uint32_t hud_height) override;
    /// Resolves the HUD run's change into the render image.
    void transfer_hud(GsRenderer& renderer) override;

    AssetLoader& loader() { return loader_; }

private:
    AssetLoader loader_;
    std::shared_ptr<const void> followed_;
};

}  // namespace ostwend::gs
