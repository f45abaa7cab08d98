/*
 * Splits a container's bytes into record frames, decodes the model records among them and finds
 * objects by name. The walk goes from one record's end to the next record's start, and the kinds
 * it accepts depend on position: two fixed opening records, then one list of kinds, then another
 * once a frame record has passed. Models are decoded only after a walk that reached the member's
 * end, while the name lookup needs just the object table.
 */
#include "data/scene/wbx_records.hpp"

#include "data/scene/lathrim_model_geometry.hpp"

#include <cstring>
#include <optional>

namespace ostwend::data {
namespace {

bool accepted_before_frames(std::uint16_t kind) {
    switch (kind) {
        case 0x0003: case 0x0005: case 0x0100: case 0x0200: case 0x0300: case 0x0400: case 0x0500:
        case 0x0600: case 0x0700: case 0x0800: case 0x0900: case 0x0A00: case 0x0B00: case 0x0C00:
        case 0x0D00: case 0x0E00: case 0x1000: case 0x1100: case 0x1200: case 0x1300: case 0x1400:
        case 0x1700: case 0x1800: case 0x1900: case 0x2000: case 0x2200: return true;
        default: return false;
    }
}

bool accepted_in_frames(std::uint16_t kind) {
    switch (kind) {
        case 0x0005: case 0x0101: case 0x0108: case 0x0201: case 0x0502: case 0x0601: case 0x0602:
        case 0x0604: case 0x0606: case 0x0608: case 0x0802: case 0x0803: case 0x1801: case 0x1901:
        case 0x2201: case 0xFF01: return true;
        default: return false;
    }
}

// Neither opening kind appears in the two lists, so a second header or name table ends the walk.
bool accepted(std::size_t record_count, bool in_frames, std::uint16_t kind) {
    if (record_count == 0) return kind == WBX_KIND_HEADER;
    if (record_count == 1) return kind == WBX_KIND_NAME_TABLE;
    return in_frames ? accepted_in_frames(kind) : accepted_before_frames(kind);
}

// A texture record is measured by its level blocks; its words field plays no part.
std::optional<std::uint64_t> measure_texture_record(Bytes b, std::uint64_t payload, std::uint16_t version) {
    const std::uint64_t length = b.size();
    std::uint64_t at = payload + (version < WBX_VERSION_EXTRA_TEXTURE_WORD ? 8 : 12);
    if (at > length || length - at < 6) return std::nullopt;
    const std::uint64_t levels = std::uint64_t{b[at + 2]} + 1;
    // Level blocks start at the next multiple of 4 in member offsets: if the 6 bytes end at 118,
    // the first block is at 120. That can lie past the end, hence the at > length test before the
    // subtraction, which would otherwise wrap.
    at = (at + 6 + 3) & ~std::uint64_t{3};
    for (std::uint64_t level = 0; level < levels; ++level) {
        if (at > length || length - at < 8) return std::nullopt;
        // The second word of a level's 8-byte head counts its body in 4-byte words.
        const std::uint64_t span = 4 * std::uint64_t{load_le_u32(b, at + 4)};
        at += 8;
        if (span > length - at) return std::nullopt;
        at += span;
    }
    return at;
}

}  // namespace

WbxSection parse_record_section(const WbxIndex& index) {
    const Bytes b = index.member();
    const std::uint64_t length = b.size();
    WbxSection section;
    bool in_frames = false;
    std::uint64_t at = 0;
    while (at < length) {
        if (length - at < 8) break;
        WbxRecord record{.start = at,
                         .end = 0,
                         .words = load_le_u32(b, at + 4),
                         .kind = load_le_u16(b, at),
                         .tag = load_le_u16(b, at + 2),
                         .in_frame_section = in_frames};
        if (!accepted(section.records.size(), in_frames, record.kind)) break;
        const std::uint64_t payload = at + 8;
        if (record.kind == WBX_KIND_TEXTURE && !in_frames) {
            const auto end = measure_texture_record(b, payload, index.version);
            if (!end) break;
            record.end = *end;
        } else if (record.kind == WBX_KIND_MODEL && !in_frames) {
            const auto end = measure_model_record(b, payload, index.version);
            if (!end) break;
            record.end = *end;
        } else {
            const std::uint64_t span = 4 * std::uint64_t{record.words};
            if (span > length - payload) break;
            record.end = payload + span;
        }
        section.records.push_back(record);
        // Set after the push, so the first frame record itself has in_frame_section false; the
        // flag is not cleared again.
        if (record.kind == WBX_KIND_FRAME) in_frames = true;
        at = record.end;
    }
    if (at < length) section.stop = at;
    return section;
}

bool is_complete_section(const WbxSection& section, std::uint64_t member_length) {
    // An empty member gives no records and no stop, so the first test is needed to reject it, and
    // it also guards back().
    return !section.records.empty() && !section.stop && section.records.back().end == member_length;
}

std::expected<std::vector<WbxModel>, AssetError> traverse_scene_records(const WbxIndex& index) {
    const WbxSection section = parse_record_section(index);
    // Checked before decoding, so a broken walk gives an error and not a shortened model list.
    if (!is_complete_section(section, index.member().size()))
        return std::unexpected(AssetError::format("Lathrim model geometry: incomplete scene record traversal"));
    std::vector<WbxModel> models;
    for (const WbxRecord& record : section.records) {
        if (record.kind != WBX_KIND_MODEL) continue;
        auto model = decode_model_record(index, record.start);
        if (!model) return std::unexpected(std::move(model.error()));
        models.push_back(std::move(*model));
    }
    return models;
}

WbxObjectLookup find_wbx_object(const WbxIndex& index, Bytes name) {
    // An object name is empty when its field starts with a zero byte; this return keeps an empty
    // request from matching one.
    if (name.empty()) return {};
    for (std::size_t i = 0; i < index.objects.size(); ++i) {
        const std::string& candidate = index.objects[i].name;
        if (candidate.size() == name.size() && std::memcmp(candidate.data(), name.data(), name.size()) == 0)
            return {.found = true, .position = static_cast<std::uint32_t>(i)};
    }
    return {};
}

}  // namespace ostwend::data
