#pragma once

// The placement record a scene keeps for a named object: its dummy's position and, for dummies that carry one,
// its rotation in degrees.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace ostwend::data {

struct WbxIndex;
struct Dummy;

inline constexpr std::uint8_t NAMED_RECORD_POSITION = 1;
inline constexpr std::uint8_t NAMED_RECORD_ROTATED = 2;  // the angles are present

struct NamedRecord {
    std::uint8_t tag = NAMED_RECORD_POSITION;
    NativeVec3 angles_degrees{};  // about X, Y, Z; zeros unless rotated
    NativeVec3 position{};
    friend bool operator==(const NamedRecord&, const NamedRecord&) = default;
};

/// The record stored under the first object of exactly that name; none for no name, an empty or unknown name,
/// or an object without a record.
std::optional<NamedRecord> lookup_named_record(std::optional<std::string_view> name, const WbxIndex& index,
                                               const std::unordered_map<std::uint32_t, Dummy>& records);

}  // namespace ostwend::data
