/*
 * Turns the framed records of a member into the maps and lists of SceneMetadata.
 * parse_scene_metadata requires complete framing, then hands each payload to the reader for its
 * kind, and the first failed check ends the parse. The readers fill one shared SceneMetadata in
 * record order, which matters when an object has several records: some readers overwrite, others
 * keep the first entry. Model owners are derived only after the records are done, and
 * find_dummy_by_name works on the finished result.
 */
#include "data/scene/scene_metadata.hpp"

#include "data/scene/wbx_records.hpp"

#include <string>

namespace ostwend::data {
namespace {

AssetError metadata_error(const char* message) {
    return AssetError::format(std::string("Lathrim scene metadata: ") + message);
}

const char* const METADATA_EXTENT = "record extent disagrees with native layout";
const char* const OUTSIDE = "reference outside object directory";
const char* const TRUNCATED_RECORD = "truncated record";

// A record's payload without its header; offsets count bytes from the payload's start. The
// accessors add no size test of their own, so a reader checks size() before it reads a field.
struct Payload {
    Bytes b;
    std::uint64_t size() const { return b.size(); }
    std::uint32_t u32(std::uint64_t at) const { return load_le_u32(b, at); }
    NativeFloat f32(std::uint64_t at) const { return NativeFloat{load_le_u32(b, at)}; }
    std::array<NativeFloat, 3> vec3(std::uint64_t at) const { return {f32(at), f32(at + 4), f32(at + 8)}; }
};

using Step = std::expected<void, AssetError>;

// Each reader checks the payload's size before the fields it reads; `n` is the object count.
Step read_object(const Payload& p, std::uint64_t n, bool shadow_word, SceneMetadata& m) {
    // The fourth word belongs to the layout from WBX_VERSION_SHADOW_WORD on. Each version accepts
    // just its own size, so 16 bytes in an older member is an error.
    if (p.size() != (shadow_word ? 16u : 12u)) return std::unexpected(metadata_error(METADATA_EXTENT));
    const std::uint32_t object = p.u32(0), parent = p.u32(4), model = p.u32(8);
    const std::uint32_t shadow = shadow_word ? p.u32(12) : 0;
    if (object >= n || parent >= n || model >= n || shadow >= n) return std::unexpected(metadata_error(OUTSIDE));
    m.object_kinds[object] = WBX_KIND_OBJECT;
    // Parent 0 is stored as it is, whereas a model or shadow of 0 adds no entry. With repeated
    // records for an object the last parent counts, but a later zero model leaves the earlier
    // model in place.
    m.parents[object] = parent;
    if (model != 0) m.models[object] = model;
    if (shadow != 0) m.shadows[object] = shadow;
    return {};
}

Step read_material(const Payload& p, std::uint64_t n, SceneMetadata& m) {
    if (p.size() != 16) return std::unexpected(metadata_error(METADATA_EXTENT));
    const std::uint32_t material = p.u32(0), texture = p.u32(4);
    if (material >= n || texture >= n) return std::unexpected(metadata_error(OUTSIDE));
    // The first record for a material wins; try_emplace ignores later ones.
    m.material_records.try_emplace(material, MaterialRecord{texture, p.f32(8), p.f32(12)});
    return {};
}

Step read_animation(const Payload& p, std::uint64_t n, std::uint64_t record_start, SceneMetadata& m) {
    if (p.size() < 4) return std::unexpected(metadata_error(TRUNCATED_RECORD));
    const std::uint32_t object = p.u32(0);
    if (object >= n) return std::unexpected(metadata_error(OUTSIDE));
    // The size is tested in steps so that the object can be checked first: a 4-byte payload with a
    // bad object reports the reference, not the truncation.
    if (p.size() < 12) return std::unexpected(metadata_error(TRUNCATED_RECORD));
    // The word at offset 8 counts the 4-byte entries after the 12-byte head, so a count of 3 needs
    // 24 bytes. The 64-bit product cannot overflow.
    if (p.size() != 12 + 4 * std::uint64_t{p.u32(8)}) return std::unexpected(metadata_error(METADATA_EXTENT));
    m.animation_refs.push_back({.record_start = record_start, .object = object, .word = p.u32(4)});
    return {};
}

Step read_clump(const Payload& p, std::uint64_t n, SceneMetadata& m) {
    if (p.size() < 4) return std::unexpected(metadata_error(TRUNCATED_RECORD));
    const std::uint32_t object = p.u32(0);
    if (object >= n) return std::unexpected(metadata_error(OUTSIDE));
    if (p.size() < 8) return std::unexpected(metadata_error(TRUNCATED_RECORD));
    const std::uint64_t count = load_le_u16(p.b, 4);
    // The 16-bit count at offset 4 sizes the member list, which starts at offset 8: three members
    // need 20 bytes. This check keeps the reads in the loop inside the payload.
    if (p.size() != 8 + 4 * count) return std::unexpected(metadata_error(METADATA_EXTENT));
    std::vector<std::uint32_t> members;
    members.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t member = p.u32(8 + 4 * i);
        if (member >= n) return std::unexpected(metadata_error(OUTSIDE));
        members.push_back(member);
    }
    // Clumps form a list, not a map, so repeated records for one object all stay, in record order.
    m.clumps.emplace_back(object, std::move(members));
    return {};
}

Step read_external(const Payload& p, std::uint64_t n, SceneMetadata& m) {
    if (p.size() != 12) return std::unexpected(metadata_error(METADATA_EXTENT));
    const std::uint32_t object = p.u32(0), first = p.u32(4), target = p.u32(8);
    if (object >= n || first >= n) return std::unexpected(metadata_error(OUTSIDE));
    m.external_firsts[object] = first;
    // The first reference is already stored when the target fails, but the caller then discards
    // the whole metadata.
    if (target >= n) return std::unexpected(metadata_error(OUTSIDE));
    m.external_targets[object] = target;
    return {};
}

Step read_0d00(const Payload& p, std::uint64_t n, SceneMetadata& m) {
    if (p.size() != 12) return std::unexpected(metadata_error(METADATA_EXTENT));
    const std::uint32_t object = p.u32(0);
    if (object >= n || p.u32(4) >= n) return std::unexpected(metadata_error(OUTSIDE));
    // Sets the kind only if the object has none yet, whereas read_object and read_0e00 overwrite
    // it.
    m.object_kinds.try_emplace(object, WBX_KIND_0D00);
    return {};
}

Step read_0e00(const Payload& p, std::uint64_t n, SceneMetadata& m) {
    if (p.size() < 16) return std::unexpected(metadata_error(TRUNCATED_RECORD));
    // The 16-byte minimum above makes the count at offset 14 readable. Each counted entry adds 8
    // bytes to a fixed 36, so a count of 2 needs 52.
    if (p.size() != 36 + 8 * std::uint64_t{load_le_u16(p.b, 14)}) return std::unexpected(metadata_error(METADATA_EXTENT));
    const std::uint32_t object = p.u32(0);
    if (object >= n || p.u32(4) >= n) return std::unexpected(metadata_error(OUTSIDE));
    m.object_kinds[object] = WBX_KIND_0E00;
    return {};
}

Step read_dummy(const Payload& p, std::uint64_t n, bool pair, SceneMetadata& m) {
    if (p.size() != (pair ? 28u : 16u)) return std::unexpected(metadata_error(METADATA_EXTENT));
    const std::uint32_t object = p.u32(0);
    if (object >= n) return std::unexpected(metadata_error(OUTSIDE));
    Dummy dummy{.position = p.vec3(4), .second = std::nullopt};
    // The longer form carries three more floats directly after the position, at offsets 16 to 27.
    if (pair) dummy.second = p.vec3(16);
    m.dummies.try_emplace(object, dummy);
    return {};
}

Step read_binding(const Payload& p, std::uint64_t n, SceneMetadata& m) {
    if (p.size() != 20) return std::unexpected(metadata_error(METADATA_EXTENT));
    const std::uint32_t object = p.u32(0), bound = p.u32(4);
    if (object >= n || p.u32(8) >= n || p.u32(12) >= n || p.u32(16) >= n)
        return std::unexpected(metadata_error(OUTSIDE));
    // A bound value of 0 removes what an earlier record set, so the last record for an object
    // decides.
    if (bound != 0) m.bindings[object] = bound;
    else m.bindings.erase(object);
    return {};
}

}  // namespace

std::expected<SceneMetadata, AssetError> parse_scene_metadata(const WbxIndex& index) {
    const Bytes member = index.member();
    const WbxSection section = parse_record_section(index);
    if (!is_complete_section(section, member.size()))
        return std::unexpected(metadata_error("invalid source record framing"));
    const std::uint64_t n = index.objects.size();
    const bool shadow_word = index.version >= WBX_VERSION_SHADOW_WORD;

    SceneMetadata m;
    for (const WbxRecord& record : section.records) {
        // Records from the frame section onwards are left to other readers, so parsing stops at
        // the first one.
        if (record.in_frame_section) break;
        // Skips the 8-byte record header: a record from 100 to 124 has a 16-byte payload. The
        // framing check above has to come first, as subspan does not check its range.
        const Payload p{member.subspan(record.start + 8, record.end - record.start - 8)};
        // A default Step is a success, so a kind without a case is skipped.
        Step step;
        switch (record.kind) {
            case WBX_KIND_OBJECT: step = read_object(p, n, shadow_word, m); break;
            case WBX_KIND_MATERIAL: step = read_material(p, n, m); break;
            case WBX_KIND_ANIMATION: step = read_animation(p, n, record.start, m); break;
            case WBX_KIND_CLUMP: step = read_clump(p, n, m); break;
            case WBX_KIND_EXTERNAL: step = read_external(p, n, m); break;
            case WBX_KIND_0D00: step = read_0d00(p, n, m); break;
            case WBX_KIND_0E00: step = read_0e00(p, n, m); break;
            case WBX_KIND_DUMMY: step = read_dummy(p, n, false, m); break;
            case WBX_KIND_DUMMY_PAIR: step = read_dummy(p, n, true, m); break;
            case WBX_KIND_BINDING: step = read_binding(p, n, m); break;
            default: break;
        }
        if (!step) return std::unexpected(std::move(step.error()));
    }
    // Inverts object-to-model into model-to-object once later object records can no longer change
    // the model. Two objects that name the same model make the parse fail.
    m.model_owners.reserve(m.models.size());
    for (const auto& [object, model] : m.models)
        if (!m.model_owners.try_emplace(model, object).second)
            return std::unexpected(metadata_error("multiple object owners for one model"));
    return m;
}

std::optional<Dummy> find_dummy_by_name(std::optional<Bytes> name, const WbxIndex& index,
                                        const SceneMetadata& metadata) {
    if (!name || name->empty()) return std::nullopt;
    const WbxObjectLookup found = find_wbx_object(index, *name);
    if (!found.found) return std::nullopt;
    // Dummies are keyed by the object's position in the index, which is what the name lookup
    // returns.
    const auto dummy = metadata.dummies.find(found.position);
    if (dummy == metadata.dummies.end()) return std::nullopt;
    return dummy->second;
}

}  // namespace ostwend::data
