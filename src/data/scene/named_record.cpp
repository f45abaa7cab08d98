/*
 * Finds an object by name, takes its dummy from the records by the object's position in the index,
 * and repacks that dummy as a tagged placement record.
 */
#include "data/scene/named_record.hpp"

#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_records.hpp"

namespace ostwend::data {

std::optional<NamedRecord> lookup_named_record(std::optional<std::string_view> name, const WbxIndex& index,
                                               const std::unordered_map<std::uint32_t, Dummy>& records) {
    if (!name || name->empty()) return std::nullopt;
    const Bytes bytes{reinterpret_cast<const std::uint8_t*>(name->data()), name->size()};
    const WbxObjectLookup object = find_wbx_object(index, bytes);
    if (!object.found) return std::nullopt;
    const auto found = records.find(object.position);
    if (found == records.end()) return std::nullopt;
    const Dummy& dummy = found->second;
    NamedRecord record{.tag = NAMED_RECORD_POSITION, .angles_degrees = {}, .position = dummy.position};
    // The tag alone tells whether angles were stored, since a rotated dummy may itself hold zero
    // angles.
    if (dummy.second) {
        record.tag = NAMED_RECORD_ROTATED;
        record.angles_degrees = *dummy.second;
    }
    return record;
}

}  // namespace ostwend::data
