#pragma once

// The two entrance points of a normal field: dummies of the field archive placed relative to its first
// entrance clump.

#include <array>
#include <expected>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::world {

struct FieldClumpSet;

struct FieldEntrances {
    std::array<data::NativeVec4, 2> points{};  // entrance 0, entrance 1 (x, y, height, 1.0)
    friend constexpr bool operator==(const FieldEntrances&, const FieldEntrances&) = default;
};

/// The dummies "DMY_inpoint0" and "DMY_inpoint1" added to the home of the first entrance clump; NotFound
/// "Lathrim entrance" without one, or "{member}:{dummy}" for a missing dummy.
std::expected<FieldEntrances, data::AssetError> locate_field_entrances(const FieldClumpSet& clumps,
                                                                       const data::SceneResource& field_archive);

}  // namespace ostwend::world
