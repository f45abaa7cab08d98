/*
 * Passes the frame's asset requests on to the asset loader, the vertex converter, the shadow pass
 * and the HUD resolve. Only the loader and the followed source handle are kept here; the shadow
 * pass and the HUD state are held by the renderer passed in. A HUD run takes two steps in order:
 * prepare_hud_target builds or reuses the state and returns the image to draw into, then
 * transfer_hud draws the result into the render image.
 */
#include "gs/asset_services.hpp"

#include "gs/convert.hpp"
#include "gs/gs_fatal.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/hud_resolve.hpp"
#include "gs/shadow.hpp"

namespace ostwend::gs {

void AssetServices::convert_primitive(const draw::Prim& prim, const PrimitiveTarget& target,
                                      std::vector<GpuVertex>& out) {
    // One side of zero is enough to count as no size; the converter then divides texture
    // coordinates by 1 instead.
    const bool has_size = target.texture_width > 0.0f && target.texture_height > 0.0f;
    const PrimTexture texture{.has_size = has_size,
                              .width = has_size ? static_cast<std::uint32_t>(target.texture_width) : 0u,
                              .height = has_size ? static_cast<std::uint32_t>(target.texture_height) : 0u};
    convert_prim_vertices(prim, texture, {target.frame_width, target.frame_height, target.scale}, target.params, out);
}

std::optional<DecodedTexture> AssetServices::decode_disc_texture(std::string_view member, std::uint32_t texture,
                                                                 std::uint32_t palette) {
    return loader_.decode_disc_texture(member, texture, palette);
}

bool AssetServices::follow_asset_source(std::shared_ptr<const void> source) {
    // Compares the pointers, not what they point at: another object with equal content still
    // counts as a change.
    if (source == followed_) return false;
    followed_ = std::move(source);
    return true;
}

std::shared_ptr<const LoadedScene> AssetServices::loaded_scene(std::string_view member) {
    return loader_.scene_for_file(member);
}

DecodedTexture AssetServices::convert_frame_image(const draw::DrawTexture& image) { return expand_draw_texture(image); }

void AssetServices::start_shadow_frame(GsRenderer& renderer) { gs::start_shadow_frame(renderer.shadow_pass()); }

void AssetServices::draw_shadow_pass(GsRenderer& renderer, const draw::ShadowRequest& shadow, const RenderImage& target,
                                     std::uint32_t scale) {
    const float horizontal = renderer.settings.aspect_mode == 1 ? 0.75f : 1.0f;
    render_shadow(renderer.shadow_pass(), renderer.device(), target, target.width, target.height, scale, horizontal,
                  shadow);
}

RenderImage* AssetServices::prepare_hud_target(GsRenderer& renderer, std::uint32_t hud_width, std::uint32_t hud_height) {
    const RenderImage& scene = renderer.render_image();
    auto& state = renderer.hud_resolve();
    if (state == nullptr || state->scene_width != scene.width || state->scene_height != scene.height ||
        state->hud_width != hud_width || state->hud_height != hud_height) {
        // Drops the old state before the new one is made, so the two are not held at once.
        state.reset();
        auto made = new_hud_resolve(renderer.device(), scene.width, scene.height, hud_width, hud_height);
        if (!made) gs_fatal(made.error().text());
        state = std::make_unique<HudResolve>(std::move(*made));
    }
    // A reused state needs this too, since the scene picture may have changed since the last call.
    prepare_hud_background(*state, renderer.device(), scene);
    // Points into the state, so it dangles once a call with other sizes replaces that state.
    return &state->after;
}

void AssetServices::transfer_hud(GsRenderer& renderer) {
    const auto& state = renderer.hud_resolve();
    if (state == nullptr) gs_fatal("prepared HUD target");
    draw_hud_transfer(renderer.device(), *renderer.render_image().colour, *state->resolve_pipeline,
                      state->resolve_inputs);
}

}  // namespace ostwend::gs
