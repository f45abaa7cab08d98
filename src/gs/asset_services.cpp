#include "gs/asset_services.hpp"

#include "gs/convert.hpp"

namespace ostwend::gs {

void AssetServices::convert_primitive(const draw::Prim& prim, const PrimitiveTarget& target,
                                      std::vector<GpuVertex>& out) {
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
    if (source == followed_) return false;
    followed_ = std::move(source);
    return true;
}

std::shared_ptr<const LoadedScene> AssetServices::loaded_scene(std::string_view member) {
    return loader_.scene_for_file(member);
}

DecodedTexture AssetServices::convert_frame_image(const draw::DrawTexture& image) { return expand_draw_texture(image); }

}  // namespace ostwend::gs
