/*
 * Takes a generated area from its protocol words to a finished surface field. The words are first
 * sorted into an admission, which is then checked and reduced to a descriptor. Generation needs
 * both, since the descriptor does not carry the scene kind or the background flag. It runs the
 * stages of NormalFieldSteps in a fixed order and returns the message of the first one that fails.
 */
#include "client/field/normal_field.hpp"

#include <fmt/format.h>

#include <variant>

namespace ostwend::client {
namespace {

constexpr std::uint32_t SURFACE_SCENE_KIND = 2;
constexpr std::uint32_t NORMAL_AREA_CLASS = 13;
constexpr std::uint32_t DOZE_RIVERO_EVENT = 16;
constexpr std::array<std::uint32_t, 3> DOZE_RIVERO_WORDS{1, 14, 27};
constexpr std::uint32_t NORMAL_AREA_TYPES = 12;
constexpr std::uint32_t JUNGLE_AREA_TYPE = 4;
constexpr std::uint32_t FIELD_NATIVE_ONE = 0x3F800000u;

std::unexpected<std::string> fail(std::string_view prefix, const data::AssetError& error) {
    return std::unexpected(fmt::format("{}{}", prefix, error.text()));
}

}  // namespace

AreaAdmission area_admission_from(const protocol::GeneratedArea& area) {
    const auto& p = area.area_params;
    const auto& b = area.area_params_b;
    // Reinterprets the word as signed, so 0xFFFFFFFF arrives as -1; this is how a background can
    // be negative in generate_normal_field.
    const auto word = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
    AreaAdmission out;
    out.words = area.word_ids;
    out.reserved_a = area.area_word;
    out.seed = p[0];
    out.reserved_b = {p[1], p[2]};
    out.reserved_c = p[3];
    out.attrs = data::LathrimWordAttrs{word(p[4]),  word(p[5]),  word(p[6]),  word(p[7]), word(p[8]),
                                       word(p[9]),  word(p[10]), word(p[11]), word(p[12])};
    out.event = p[13];
    out.reserved_d = {b[0], b[1]};
    out.reserved_e = b[2];
    out.area_class = b[3];
    out.background = word(b[4]);
    out.scene_kind = b[5];
    out.event_variant = area.town;
    out.event_stage = area.area_value;
    out.background_flag = area.area_flag ? 1 : 0;
    out.tail = area.area_byte;
    return out;
}

std::expected<NormalFieldDescriptor, std::string> validate_normal_field_descriptor(const AreaAdmission& admission) {
    // The one nonzero event admitted is 16, and only with variant 1, stage 4 and the words 1, 14,
    // 27 in that order.
    const bool doze_rivero = admission.event == DOZE_RIVERO_EVENT && admission.event_variant == 1 &&
                             admission.words == DOZE_RIVERO_WORDS && admission.event_stage == 4;
    const bool valid = admission.scene_kind == SURFACE_SCENE_KIND && admission.background == admission.attrs.weather &&
                       (admission.event == 0 || doze_rivero) && admission.area_class == NORMAL_AREA_CLASS;
    if (!valid) return std::unexpected(std::string(INVALID_NORMAL_FIELD_DESCRIPTOR));
    NormalFieldDescriptor out;
    out.words = admission.words;
    out.reserved_a = admission.reserved_a;
    out.seed = admission.seed;
    out.reserved_b = admission.reserved_b;
    out.reserved_c = admission.reserved_c;
    out.attrs = admission.attrs;
    out.attrs.weather = admission.background;
    out.event = admission.event;
    out.reserved_d = admission.reserved_d;
    out.reserved_e = admission.reserved_e;
    out.area_class = admission.area_class;
    out.tail = admission.tail;
    return out;
}

// Finds the first lake after the first object record. That first object is passed over whatever
// its kind, and records of other types do not count as it: for lake, non-object, lake, the result
// is the last. The pointer refers into the placement's records, so it must not outlive them.
const data::FieldObjectRecord* field_water_spot(const data::LathrimFieldPlacement& placement) {
    bool first = true;
    for (const data::FieldPlacementRecord& record : placement.records) {
        const auto* object = std::get_if<data::FieldObjectRecord>(&record);
        if (object == nullptr) continue;
        if (first) {
            first = false;
            continue;
        }
        if (object->kind == data::FieldObjectKind::Lake) return object;
    }
    return nullptr;
}

std::expected<GeneratedNormalField, std::string> generate_normal_field(NormalFieldSteps& steps,
                                                                       const AreaAdmission& admission,
                                                                       const NormalFieldDescriptor& descriptor,
                                                                       std::uint8_t server_ui_byte) {
    // The cast makes a negative type very large, so the single upper bound rejects it too.
    const auto area_type = static_cast<std::uint32_t>(descriptor.attrs.field_type);
    if (area_type >= NORMAL_AREA_TYPES) {
        return std::unexpected(data::AssetError::format("invalid Lathrim normal area type").text());
    }
    if (area_type == JUNGLE_AREA_TYPE) return std::unexpected(std::string("jungle area has no ordinary surface"));

    auto generated = steps.generate_placement(descriptor);
    if (!generated) return fail("Lathrim normal field generation: ", generated.error());
    // Shared because build_scene receives the placement as well, while this function goes on
    // reading it to the end.
    const auto placement = std::make_shared<const data::LathrimFieldPlacement>(std::move(*generated));
    // From here on the type comes from the generated terrain, not from the descriptor, so it gets
    // its own range check before the minimap.
    const std::uint32_t field_type = placement->terrain.params.field_type;

    // Rejected before the background is handed to the collision and scene stages as an index.
    if (admission.background < 0) return std::unexpected(std::string("Lathrim field background index is negative"));
    if (auto collision = steps.select_collision(field_type, admission.background, admission.scene_kind,
                                                admission.background_flag);
        !collision) {
        return fail("Lathrim breath collision: ", collision.error());
    }

    // A field without such a lake is valid and simply loads no water. The lake's point has two
    // coordinates of its own, completed with a height of 0 and a fourth component of 1.
    if (const data::FieldObjectRecord* spot = field_water_spot(*placement)) {
        const data::NativeVec4 position{spot->world[0], spot->world[1], data::NativeFloat{},
                                        data::NativeFloat{FIELD_NATIVE_ONE}};
        if (auto water = steps.load_field_water(position, descriptor.attrs.area_level); !water) {
            return std::unexpected(std::move(water.error()));
        }
    }

    if (auto scene = steps.build_scene(placement, admission.background, admission.scene_kind,
                                       admission.background_flag);
        !scene) {
        return fail("Lathrim field presentation: ", scene.error());
    }
    auto entrances = steps.locate_entrances();
    if (!entrances) return std::unexpected(entrances.error().text());
    // Each entrance gets its own particle emitter.
    for (const data::NativeVec4& point : entrances->points) steps.register_emitter(FIELD_ENTRANCE_PARTICLE, point);

    if (auto weather = steps.init_weather(); !weather) return std::unexpected(std::move(weather.error()));

    if (field_type >= NORMAL_AREA_TYPES) {
        return std::unexpected(fmt::format("Lathrim field type {} has no minimap texture row", field_type));
    }
    auto minimap = steps.build_minimap(field_type);
    if (!minimap) return fail("Lathrim field minimap: ", minimap.error());

    GeneratedNormalField out;
    out.area_kind = 0;
    out.area = steps.assemble_environment();
    out.surface = FieldSurfaceRecord{std::move(*minimap), server_ui_byte};
    out.start_world = placement->start_world;
    // Packs 4 in the low byte, the field type in the next and the low byte of the background above
    // it: type 3 with background 2 gives 0x20304. The type is below 12 by now, so it cannot spill
    // into the background's bits.
    out.scene_word = 4 + (std::uint64_t{field_type} << 8) +
                     (std::uint64_t{static_cast<std::uint32_t>(admission.background) & 0xFFu} << 16);
    return out;
}

}  // namespace ostwend::client
