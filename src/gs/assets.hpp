#pragma once

// The renderer's asset side: scene members read off the archive on first use, decoded once and kept (failures
// too); disc textures decoded to RGBA8 with the English UI deltas applied; draw-list textures expanded and
// identified by content. Main thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/core/asset_error.hpp"
#include "gs/asset_types.hpp"
#include "gs/gs_renderer.hpp"

namespace ostwend::data {
class Archive;
}

namespace ostwend::draw {
struct DrawTexture;
}

namespace ostwend::gs {

/// The member decoded as a scene container: index, metadata, records by object id, textures, then what the
/// model pass reads; the first failing reader's error.
std::expected<LoadedScene, data::AssetError> load_scene_member(data::SharedBytes bytes);

/// The loader state: the base archive and every member asked for, decoded or failed.
class AssetLoader {
public:
    explicit AssetLoader(const GsAssets& assets);

    /// The scene of the member key, loaded on first use; none when it failed (warned once, never retried).
    std::shared_ptr<const LoadedScene> scene_for_file(std::string_view key);

    /// Texture object `texture` of the member through palette `clut` (else the texture's own) as RGBA8 with its
    /// English delta applied; none when the member, texture, palette, name or decoding is missing or refused.
    std::optional<DecodedTexture> decode_disc_texture(std::string_view file, std::uint32_t texture,
                                                      std::uint32_t clut);

    const std::shared_ptr<const data::Archive>& base_archive() const { return base_archive_; }

private:
    std::shared_ptr<const data::Archive> base_archive_;
    std::unordered_map<std::string, std::shared_ptr<const LoadedScene>> scenes_;  // null: failed
};

/// A draw-list texture as RGBA8 of width x height texels; missing pixels and indices past the palette are
/// transparent black or palette entry 0 as the format says. Never fails.
DecodedTexture expand_draw_texture(const draw::DrawTexture& texture);

/// The content hash of a draw-list texture: SipHash-1-3 with zero keys over its fields in order.
std::uint64_t draw_texture_hash(const draw::DrawTexture& texture);

/// SipHash-1-3 with both keys zero over the bytes.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);

}  // namespace ostwend::gs
