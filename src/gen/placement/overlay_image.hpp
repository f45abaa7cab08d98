#pragma once

// DATA/GCMNF.PRG addressed as the game sees it in PS2 memory (an MWo3 overlay with its zero-filled tail), the
// static placement tables of the root towns in it, and the records they become.

#include "data/native/native_float.hpp"
#include "data/tables/town_static_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::gen {

struct OverlayImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t load_address = 0;
    std::uint32_t end_address = 0;  // load address + 64 + the three part sizes
};

using data::MapIcon;
using data::Placement;
using data::StaticLight;
using data::StaticModel;
using data::StaticObject;

/// A model or object entry as read, before its kinds are checked.
struct RawStaticModel {
    std::int32_t draw_kind = 0;
    std::int32_t placement_kind = 0;
    std::optional<std::string> native_object;
    std::string name;
    std::uint32_t radius_bits = 0;
};

struct RawStaticObject {
    std::int32_t draw_kind = 0;
    std::int32_t placement_kind = 0;
    std::optional<std::string> native_object;
    std::optional<std::string> object_name;
    std::optional<std::string> model_name;
    std::uint32_t radius_bits = 0;
};

/// The overlay's view; "{name}: not an MWo3 overlay", "{name}: overlay size overflow", "{name}: truncated MWo3
/// overlay ({} bytes, expected at least {})", "{name}: overlay address overflow".
std::expected<OverlayImage, std::string> parse_overlay_image(std::vector<std::uint8_t> bytes, std::string_view name);

/// Exactly length bytes at a PS2 address, zeros past the stored file; "overlay address {} is below load base {}",
/// "overlay read size overflow", "overlay read {}..+{:#x} exceeds {}".
std::expected<std::vector<std::uint8_t>, std::string> read_overlay_bytes(const OverlayImage& image, std::uint32_t address,
                                                                        std::uint64_t length);

/// The NUL-terminated Latin-1 name a pointer names (none for pointer 0), within a 64-byte window.
std::expected<std::optional<std::string>, std::string> read_overlay_name(const OverlayImage& image, std::uint32_t pointer);

std::expected<std::vector<RawStaticModel>, std::string> read_static_models(const OverlayImage& image, std::uint32_t address,
                                                                          std::uint32_t count);
std::expected<std::vector<RawStaticObject>, std::string> read_static_objects(const OverlayImage& image,
                                                                            std::uint32_t address, std::uint32_t count);
std::expected<std::vector<StaticLight>, std::string> read_static_lights(const OverlayImage& image, std::uint32_t address,
                                                                       std::uint32_t count);
std::expected<std::vector<MapIcon>, std::string> read_map_icons(const OverlayImage& image, std::uint32_t address,
                                                               std::uint32_t count);

/// The placement of a kind and native name: "position requires a native object name", "unknown Lathrim placement
/// kind {}".
std::expected<Placement, std::string> placement_from_kind(std::int32_t kind, const std::optional<std::string>& native_object);

/// The checked records: "unknown Lathrim draw kind {}", then the placement messages.
std::expected<StaticModel, std::string> convert_static_model(RawStaticModel raw);
std::expected<StaticObject, std::string> convert_static_object(RawStaticObject raw);

}  // namespace ostwend::gen
