#pragma once

// The boss13 task's animation names and bindings, and its four preload files: three fixed descriptors and the
// replacement row an instruction of the game's code selects, each resolved in the game's resource index.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::size_t BOSS_ANIMATION_NAME_COUNT = 28;
inline constexpr std::uint32_t BOSS_ANIMATION_NAME_TABLE = 0x441B50;
inline constexpr std::uint32_t BOSS_REPLACEMENT_INSTRUCTION = 0x587C78;
inline constexpr std::uint32_t BOSS_REPLACEMENT_ROWS = 0x652728;
inline constexpr std::uint32_t BOSS_REPLACEMENT_ROW_BYTES = 448;
inline constexpr std::array<std::uint32_t, 3> BOSS_FIXED_PRELOAD_DESCRIPTORS = {0x650FB8, 0x49CA98, 0x650FC8};
inline constexpr std::array<std::uint32_t, 5> BOSS_ANIMATION_BINDINGS = {0x493118, 0x493120, 0x493128, 0x6C1FE8,
                                                                         0x6C2090};
inline constexpr std::uint32_t RESOURCE_INDEX_STARTS = 0x398300;        // u32 per kind
inline constexpr std::uint32_t RESOURCE_INDEX_BASE_OFFSETS = 0x398360;  // u64 per kind
inline constexpr std::uint32_t RESOURCE_INDEX_ENTRY_BYTES = 44;

struct BossAnimationSet {
    std::array<std::optional<std::string>, BOSS_ANIMATION_NAME_COUNT> names{};
    std::array<std::string, 5> bindings{};
    friend bool operator==(const BossAnimationSet&, const BossAnimationSet&) = default;
};

/// A preload descriptor as read.
struct BossPreloadResource {
    std::uint32_t address = 0;
    std::int32_t kind = 0;  // 15 fixed, 14 replacement
    std::uint32_t name_address = 0;
    std::string name;
    friend bool operator==(const BossPreloadResource&, const BossPreloadResource&) = default;
};

/// A descriptor resolved in the resource index of its kind.
struct BossPreloadFile {
    BossPreloadResource resource;
    std::uint32_t index_address = 0;
    std::string filename;  // upper case, ".wbx" added when the name has no dot
    std::uint64_t archive_offset = 0;
    std::uint32_t offset = 0;
    std::uint32_t compressed_bytes = 0;
    std::uint32_t expanded_bytes = 0;
    friend bool operator==(const BossPreloadFile&, const BossPreloadFile&) = default;
};

struct BossPreloadSet {
    std::array<BossPreloadResource, 3> resources{};
    std::array<BossPreloadFile, 4> files{};
    std::int32_t replacement_row = 0;
    friend bool operator==(const BossPreloadSet&, const BossPreloadSet&) = default;
};

/// The UTF-8 text at address; "non-ASCII Lathrim boss animation binding" otherwise.
std::expected<std::string, AssetError> read_animation_binding(const ProgramImage& image, std::uint32_t address);
/// The 28 names (ASCII, 8 to 31 bytes, else "invalid Lathrim boss animation name") and the five bindings.
std::expected<BossAnimationSet, AssetError> read_boss_animations(const ProgramImage& image);
/// A fixed descriptor; "non-ASCII Lathrim boss preload name", "Lathrim boss preload descriptor changed".
std::expected<BossPreloadResource, AssetError> read_preload_resource(const ProgramImage& image, std::uint32_t address);
/// The descriptor's index entry; "unrecovered Lathrim boss preload descriptor", "Lathrim resource index has no
/// {filename}", "Lathrim resource index overflow".
std::expected<BossPreloadFile, AssetError> boss_preload_descriptor(const ProgramImage& image, BossPreloadResource resource);
/// The three fixed descriptors and the replacement row, resolved; "Lathrim boss replacement preload instruction
/// changed", "invalid Lathrim replacement preload name", "Lathrim row131 preload kind changed" besides the above.
std::expected<BossPreloadSet, AssetError> read_boss_preload(const ProgramImage& image);

}  // namespace ostwend::data
