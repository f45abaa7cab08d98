#pragma once

// The record frames of a WBX member, the model traversal of a scene member and the object lookup by name.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <vector>

namespace ostwend::data {

/// Every record frame of the member in file order; a malformed record ends the walk and sets `stop`.
WbxSection parse_record_section(const WbxIndex& index);

/// True when the section has records, no stop, and its last record ends at the member's end.
bool is_complete_section(const WbxSection& section, std::uint64_t member_length);

/// The models of every 0x0800 record in file order; Format errors prefixed "Lathrim model geometry: ".
std::expected<std::vector<WbxModel>, AssetError> traverse_scene_records(const WbxIndex& index);

struct WbxObjectLookup {
    bool found = false;
    std::uint32_t position = 0;  // meaningless unless found
    friend bool operator==(const WbxObjectLookup&, const WbxObjectLookup&) = default;
};

/// The first object whose name equals the given bytes exactly; an empty name is never found.
WbxObjectLookup find_wbx_object(const WbxIndex& index, Bytes name);

}  // namespace ostwend::data
