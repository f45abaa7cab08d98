// EFF sprite records over arbitrary scene bytes: every EFF id found, then its patterns projected.
#include "data/effect/eff_record.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    const Bytes member = index->member();
    const WbxSection section = parse_record_section(*index);
    std::size_t asked = 0;
    for (const WbxRecord& frame : section.records) {
        if (frame.kind != WBX_KIND_0E00 || asked == 64) continue;
        ++asked;
        const auto id = read_le_u32_at(member, frame.start + EFF_RECORD_HEADER_BYTES);
        if (!id) continue;
        const auto record = find_eff_record(*index, *id);
        if (!record) continue;
        // A record is whole: its patterns were all inside the member.
        if (record->patterns.empty() || record->id != *id) std::abort();
        // A matrix from the record's own words, so that mutations reach the corner tests.
        NativeMat4 m = native_identity_matrix();
        m[0][0] = record->x1;
        m[1][1] = record->y1;
        m[3] = {record->x0, record->y0, NativeFloat{record->texture}, NativeFloat{record->texture ^ 0x41000000u}};
        for (std::size_t p = 0; p <= record->patterns.size() && p < 8; ++p)
            (void)project_eff_sprite(*record, p, m, NativeFloat{0x3F800000u});
    }
    (void)find_eff_record(*index, 0);
    return 0;
}
