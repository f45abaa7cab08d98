/*
 * Turns archive members into decoded scenes, takes single textures out of them as RGBA8, and
 * expands and hashes the textures that come with a draw list. Disc textures go through
 * scene_for_file, so the first request for a member loads all of it and later ones find it in the
 * cache, where a null entry stands for a failed load. The two hash functions share one streaming
 * hasher whose result depends on the bytes alone, not on how they are split between writes.
 */
#include "gs/assets.hpp"

#include "data/archive/archive.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "draw/draw_types.hpp"
#include "gs/ui_deltas.hpp"
#include "platform/logging.hpp"


#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace ostwend::gs {

namespace {

// SipHash with one compression and three finalisation rounds, fed in pieces.
class SipHash13 {
public:
    // Between calls tail_ holds the 0 to 7 bytes that do not yet make a word, and length_ counts
    // all bytes so far. A new piece first tops up that word, then goes through in whole words, and
    // leaves its own remainder in tail_.
    void write(std::span<const std::uint8_t> bytes) {
        const std::uint8_t* p = bytes.data();
        std::size_t n = bytes.size();
        // The bytes already waiting in tail_. After 5 bytes in all, fill is 5 and the next byte
        // lands at bit 40.
        std::size_t fill = length_ & 7;
        length_ += n;
        if (fill != 0) {
            for (; n != 0 && fill != 8; --n, ++fill) tail_ |= std::uint64_t{*p++} << (8 * fill);
            // The piece ended before the word was full, so it stays in tail_ for the next write or
            // for finish.
            if (fill != 8) return;
            compress(tail_);
            tail_ = 0;
        }
        // Whole words straight from the bytes, little-endian as the byte order of the stream.
        for (; n >= 8; n -= 8, p += 8) {
            // Copied rather than read through a cast pointer, as p need not be aligned to 8.
            std::uint64_t m;
            std::memcpy(&m, p, 8);
            if constexpr (std::endian::native == std::endian::big) m = std::byteswap(m);
            compress(m);
        }
        // At most 7 bytes are left, and tail_ is zero here, so they can be ORed in from bit 0.
        for (std::size_t i = 0; i < n; ++i) tail_ |= std::uint64_t{p[i]} << (8 * i);
    }
    // Feeds the low `size` bytes, lowest first, so the hash is the same on either byte order; size
    // must not exceed 8.
    void write_le(std::uint64_t value, std::size_t size) {
        std::uint8_t bytes[8];
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        write({bytes, size});
    }
    // The tail fills at most 7 bytes, which leaves the top byte for the length modulo 256. This
    // changes the state, so a hasher gives its result once.
    std::uint64_t finish() {
        compress(tail_ | length_ << 56);
        v2_ ^= 0xFF;
        for (int i = 0; i < 3; ++i) round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13) ^ v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17) ^ v2_;
        v2_ = std::rotl(v2_, 32);
    }
    void compress(std::uint64_t m) {
        v3_ ^= m;
        round();
        v0_ ^= m;
    }
    // The initial state for keys k0 = k1 = 0.
    std::uint64_t v0_ = 0x736F6D6570736575ull;
    std::uint64_t v1_ = 0x646F72616E646F6Dull;
    std::uint64_t v2_ = 0x6C7967656E657261ull;
    std::uint64_t v3_ = 0x7465646279746573ull;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

// The GS alpha of a draw-list texture on the 0..255 scale: 0x80 and above are opaque.
std::uint8_t expanded_gs_alpha(std::uint8_t a) { return a >= 128 ? 255 : static_cast<std::uint8_t>(2 * a); }

// The side for a log2 size: 10 gives 1024, while 11 and above give 0, which the caller refuses.
// The bound also keeps the shift below the width of the type.
std::uint32_t texture_side(std::uint8_t log2) { return log2 < 11 ? 1u << log2 : 0u; }

// Kind 1 of a mesh's material: it names a material record, whose texture object the part binds.
std::unordered_map<std::uint32_t, std::vector<SceneMaterial>> scene_materials(const LoadedScene& scene) {
    std::unordered_map<std::uint32_t, std::vector<SceneMaterial>> out;
    for (const auto& [id, model] : scene.records) {
        // Creates the entry even for a model without meshes, so each record id has a list.
        std::vector<SceneMaterial>& materials = out[id];
        materials.reserve(model.meshes.size());
        for (const data::ModelMesh& mesh : model.meshes) {
            SceneMaterial material;
            if (mesh.material) {
                const auto record = scene.metadata.material_records.find(*mesh.material);
                if (record != scene.metadata.material_records.end()) {
                    material.kind = 1;
                    material.texture = record->second.texture;
                }
            }
            // Pushed with kind 0 when no material record was found, so that position i in the list
            // still belongs to mesh i.
            materials.push_back(material);
        }
    }
    return out;
}

}  // namespace

// Each reader works on the index parsed first, and the first failure returns its error and drops
// the half-built scene. The derived maps come last because they need the metadata, records and
// textures in place.
std::expected<LoadedScene, data::AssetError> load_scene_member(data::SharedBytes bytes) {
    LoadedScene scene;
    auto index = data::parse_wbx_index(std::move(bytes));
    if (!index) return std::unexpected(index.error());
    scene.index = std::move(*index);
    auto metadata = data::parse_scene_metadata(scene.index);
    if (!metadata) return std::unexpected(metadata.error());
    scene.metadata = std::move(*metadata);
    auto records = data::traverse_scene_records(scene.index);
    if (!records) return std::unexpected(records.error());
    for (data::WbxModel& model : *records) {
        // Copied out so that the key passed by reference does not lie inside the model being
        // moved.
        const std::uint32_t id = model.object;
        scene.records.insert_or_assign(id, std::move(model));
    }
    auto textures = data::decode_texture_set(scene.index);
    if (!textures) return std::unexpected(textures.error());
    scene.textures = std::move(*textures);
    scene.materials = scene_materials(scene);
    // try_emplace keeps the first of two textures with one object id, which matches the search in
    // decode_disc_texture; the model records above keep the last.
    for (const data::TextureRecord& texture : scene.textures.textures)
        scene.texture_palettes.try_emplace(texture.object, texture.palette);
    return scene;
}

AssetLoader::AssetLoader(const GsAssets& assets) : base_archive_(assets.base_archive) {}

std::shared_ptr<const LoadedScene> AssetLoader::scene_for_file(std::string_view key) {
    if (const auto found = scenes_.find(std::string{key}); found != scenes_.end()) return found->second;
    // Gathers the steps in one result, so that whichever of them fails is logged and cached in one
    // place below.
    const auto load = [&]() -> std::expected<LoadedScene, data::AssetError> {
        if (base_archive_ == nullptr) return std::unexpected(data::AssetError::not_found(std::string{key}));
        auto fetched = data::fetch_archive_member(*base_archive_, key);
        if (!fetched) return std::unexpected(fetched.error());
        auto copied = data::copy_decoded_member(*base_archive_, *fetched);
        if (!copied) return std::unexpected(copied.error());
        return load_scene_member(std::make_shared<const std::vector<std::uint8_t>>(std::move(*copied)));
    };
    auto loaded = load();
    std::shared_ptr<const LoadedScene> scene;
    if (loaded) {
        scene = std::make_shared<const LoadedScene>(std::move(*loaded));
    } else {
        platform::Logger("ostwend_gs::assets").warn("{}: {}", key, loaded.error().text());
    }
    // Stored on failure too, as null; without it each later request would read and decode the
    // member again.
    scenes_.emplace(std::string{key}, scene);
    return scene;
}

std::optional<DecodedTexture> AssetLoader::decode_disc_texture(std::string_view file, std::uint32_t texture,
                                                            std::uint32_t clut) {
    const auto scene = scene_for_file(file);
    if (scene == nullptr) return std::nullopt;
    const data::TextureRecord* record = nullptr;
    for (const data::TextureRecord& t : scene->textures.textures) {
        if (t.object == texture) {
            record = &t;
            break;
        }
    }
    if (record == nullptr) return std::nullopt;
    const auto& palettes = scene->textures.palettes;
    // A clut the member does not have is no error: the texture's own palette is tried next, and
    // only then is the request given up.
    auto palette = palettes.find(clut);
    if (palette == palettes.end()) palette = palettes.find(record->palette);
    if (palette == palettes.end()) return std::nullopt;
    // Sizes past 1,024 (log2 11 and more) have no upload; the GS itself stops at 10.
    const std::uint32_t width = texture_side(record->width_log2), height = texture_side(record->height_log2);
    if (width == 0 || height == 0) return std::nullopt;
    auto image = data::decode_texture_rgba(*record, palette->second.entries, 0);
    // The later steps take the picture as four bytes for each texel, so any other size is refused.
    // A 256 x 128 texture must give 131,072 bytes; the product is worked out in 64 bits.
    if (!image || image->empty() || image->size() != std::uint64_t{width} * height * 4) return std::nullopt;
    // The object id doubles as an index into the object list, and finding it among the textures
    // does not prove it is within that list.
    if (texture >= scene->index.objects.size()) return std::nullopt;
    const std::string& name = scene->index.objects[texture].name;
    const data::ReleaseData release = base_archive_ != nullptr ? base_archive_->release() : data::ReleaseData{};
    const auto lettered = load_embedded_ui_texture(release, file, name, width, height, *image);
    // A failed delta drops the whole picture instead of handing out one without its lettering.
    if (!lettered) {
        platform::Logger("ostwend_gs::assets").error("{}", lettered.error());
        return std::nullopt;
    }
    return DecodedTexture{width, height, std::move(*image)};
}

DecodedTexture expand_draw_texture(const draw::DrawTexture& t) {
    std::vector<std::array<std::uint8_t, 4>> palette(t.palette.size());
    for (std::size_t i = 0; i < t.palette.size(); ++i)
        palette[i] = {t.palette[i][0], t.palette[i][1], t.palette[i][2], expanded_gs_alpha(t.palette[i][3])};
    const std::size_t n = std::size_t{t.width} * t.height;
    // Starts as transparent black, which is what any texel skipped below keeps.
    DecodedTexture out{t.width, t.height, std::vector<std::uint8_t>(n * 4, 0)};
    const auto& px = t.pixels;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* to = out.pixels.data() + 4 * i;
        if (t.format == draw::DrawTextureFormat::Direct32) {
            // Short pixel data: a texel whose four bytes are not all there is left out.
            if (4 * i + 4 > px.size()) continue;
            to[0] = px[4 * i];
            to[1] = px[4 * i + 1];
            to[2] = px[4 * i + 2];
            to[3] = expanded_gs_alpha(px[4 * i + 3]);
            continue;
        }
        // Stays 0 when the pixel data runs out, so a missing indexed texel shows palette entry 0.
        std::size_t index = 0;
        if (t.format == draw::DrawTextureFormat::Indexed4) {
            // Two texels share a byte, the left one in the low four bits: 0x3A gives index 10,
            // then 3.
            if (i / 2 < px.size()) index = i % 2 == 0 ? px[i / 2] & 0x0F : px[i / 2] >> 4;
        } else if (i < px.size()) {
            index = px[i];
        }
        if (index < palette.size()) std::copy(palette[index].begin(), palette[index].end(), to);
    }
    return out;
}

// The order and width of each field are part of the result, so changing either changes the hash of
// all textures. The id is hashed as well: equal pictures under different ids are fed in as
// different input.
std::uint64_t draw_texture_hash(const draw::DrawTexture& t) {
    SipHash13 h;
    h.write_le(t.id, 4);
    h.write_le(t.width, 2);
    h.write_le(t.height, 2);
    h.write_le(static_cast<std::uint64_t>(t.format), 8);
    // The length goes in ahead of the data, so pixel bytes cannot pass for palette bytes when the
    // boundary between them moves.
    h.write_le(t.pixels.size(), 8);
    h.write(t.pixels);
    h.write_le(t.palette.size(), 8);
    for (const auto& entry : t.palette) {
        // Each entry is preceded by its own length, 4, written as eight bytes.
        h.write_le(4, 8);
        h.write(entry);
    }
    return h.finish();
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
    SipHash13 h;
    h.write(bytes);
    return h.finish();
}

}  // namespace ostwend::gs
