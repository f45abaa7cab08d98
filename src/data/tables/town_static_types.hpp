#pragma once

// The static models, objects, lights and map icons of a root town as the town loads them: read from the game's
// overlay by the extractor, placed and drawn by the town base.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {

/// Where the town places an entry: kind 0 as it stands, 1 at a container object's position, 2 also with its
/// rotation.
struct Placement {
    std::uint8_t kind = 0;
    std::string native_object;  // empty for kind 0
    friend bool operator==(const Placement&, const Placement&) = default;
};

struct StaticModel {
    Placement placement;
    std::string name;
    NativeFloat radius;  // the record's bits unchanged
    std::uint8_t draw_kind = 0;
    friend bool operator==(const StaticModel&, const StaticModel&) = default;
};

struct StaticObject {
    Placement placement;
    std::optional<std::string> object_name;
    std::optional<std::string> model_name;
    NativeFloat radius;
    std::uint8_t draw_kind = 0;
    friend bool operator==(const StaticObject&, const StaticObject&) = default;
};

struct StaticLight {
    std::string name;
    std::uint32_t value = 0;
    friend bool operator==(const StaticLight&, const StaticLight&) = default;
};

struct MapIcon {
    std::array<std::uint32_t, 9> words{};
    friend bool operator==(const MapIcon&, const MapIcon&) = default;
};

struct StaticModelTable {
    std::string name;
    std::vector<std::string> containers;
    std::vector<StaticModel> entries;
    std::uint32_t address = 0;
    friend bool operator==(const StaticModelTable&, const StaticModelTable&) = default;
};

struct StaticObjectTable {
    std::string name;
    std::vector<std::string> containers;
    std::vector<StaticObject> entries;
    std::uint32_t address = 0;
    friend bool operator==(const StaticObjectTable&, const StaticObjectTable&) = default;
};

}  // namespace ostwend::data
