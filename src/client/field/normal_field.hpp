#pragma once

// The server's area admission of a generated field, its validation into the descriptor that generation works
// from, and the generation of the field itself in its fixed order of steps.

#include "data/core/asset_error.hpp"
#include "data/field/field_placement.hpp"
#include "data/native/native_matrix.hpp"
#include "data/tables/area_words.hpp"
#include "protocol/admission/admission_response.hpp"
#include "protocol/admission/location.hpp"
#include "world/field/field_entrances.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace ostwend::world {
struct CollisionWorld;
}

namespace ostwend::client {

struct AreaAdmission {
    std::array<std::uint32_t, 3> words{};
    std::uint32_t reserved_a = 0;
    std::uint32_t seed = 0;
    std::array<std::uint32_t, 2> reserved_b{};
    std::uint32_t reserved_c = 0;
    data::LathrimWordAttrs attrs;
    std::uint32_t event = 0;  // 0 ordinary, 16 the Doze Rivero
    std::array<std::uint32_t, 2> reserved_d{};
    std::uint32_t reserved_e = 0;
    std::uint32_t area_class = 0;
    std::int32_t background = 0;
    std::uint32_t scene_kind = 0;
    std::uint16_t event_variant = 0;
    std::uint16_t event_stage = 0;
    std::uint8_t background_flag = 0;
    std::uint8_t tail = 0;
    friend bool operator==(const AreaAdmission&, const AreaAdmission&) = default;
};

/// The admission as the decoder read it. Field map (admission <- generated area):
///   words <- word_ids;            reserved_a <- area_word;       seed <- area_params[0];
///   reserved_b <- area_params[1..2]; reserved_c <- area_params[3]; attrs <- area_params[4..12] (field_type first);
///   event <- area_params[13];     reserved_d <- area_params_b[0..1]; reserved_e <- area_params_b[2];
///   area_class <- area_params_b[3]; background <- area_params_b[4]; scene_kind <- area_params_b[5];
///   event_variant <- town;        event_stage <- area_value;     background_flag <- area_flag; tail <- area_byte.
AreaAdmission area_admission_from(const protocol::GeneratedArea& area);

struct NormalFieldDescriptor {
    std::array<std::uint32_t, 3> words{};
    std::uint32_t reserved_a = 0;
    std::uint32_t seed = 0;
    std::array<std::uint32_t, 2> reserved_b{};
    std::uint32_t reserved_c = 0;
    data::LathrimWordAttrs attrs;  // weather taken from the admission's background
    std::uint32_t event = 0;
    std::array<std::uint32_t, 2> reserved_d{};
    std::uint32_t reserved_e = 0;
    std::uint32_t area_class = 13;
    std::uint8_t tail = 0;
    friend bool operator==(const NormalFieldDescriptor&, const NormalFieldDescriptor&) = default;
};

inline constexpr std::string_view INVALID_NORMAL_FIELD_DESCRIPTOR =
    "server returned an invalid Lathrim normal-field descriptor";

std::expected<NormalFieldDescriptor, std::string> validate_normal_field_descriptor(const AreaAdmission& admission);

/// The built field that the frame draws: its scene with the entrances, the collision clumps and the weather.
class NormalFieldEnvironment {
public:
    virtual ~NormalFieldEnvironment() = default;
    /// The field's collision world, when the built field keeps one.
    virtual world::CollisionWorld* collision() { return nullptr; }
};

/// The field minimap of a generated field.
class FieldMinimapState {
public:
    virtual ~FieldMinimapState() = default;
};

struct FieldSurfaceRecord {
    std::shared_ptr<FieldMinimapState> minimap;
    std::uint8_t server_ui_byte = 0;
};

struct GeneratedNormalField {
    std::uint64_t area_kind = 0;
    std::unique_ptr<NormalFieldEnvironment> area;
    FieldSurfaceRecord surface;
    protocol::AreaLocation start_location;
    std::array<data::NativeFloat, 3> start_world{};
    data::NativeFloat start_facing{};
    std::uint64_t scene_word = 0;
};

/// What generation asks of the terrain, collision, presentation, effect and minimap subsystems, in the order it
/// asks. The builder keeps what each step made for the later ones; the effect record's water slot and particle
/// emitters are changed in place.
class NormalFieldSteps {
public:
    virtual ~NormalFieldSteps() = default;
    virtual std::expected<data::LathrimFieldPlacement, data::AssetError> generate_placement(
        const NormalFieldDescriptor& descriptor) = 0;
    virtual std::expected<void, data::AssetError> select_collision(std::uint32_t field_type, std::int32_t part,
                                                                   std::uint32_t scene_kind,
                                                                   std::uint8_t background_flag) = 0;
    /// Replaces the effect record's field water on success.
    virtual std::expected<void, std::string> load_field_water(const data::NativeVec4& position,
                                                              std::int32_t size) = 0;
    virtual std::expected<void, data::AssetError> build_scene(
        std::shared_ptr<const data::LathrimFieldPlacement> placement, std::int32_t background,
        std::uint32_t scene_kind, std::uint8_t background_flag) = 0;
    virtual std::expected<world::FieldEntrances, data::AssetError> locate_entrances() = 0;
    virtual void register_emitter(std::uint32_t particle, const data::NativeVec4& position) = 0;
    virtual std::expected<void, std::string> init_weather() = 0;
    virtual std::expected<std::shared_ptr<FieldMinimapState>, data::AssetError> build_minimap(
        std::uint32_t field_type) = 0;
    virtual std::unique_ptr<NormalFieldEnvironment> assemble_environment() = 0;
};

/// The persistent emitter at each field entrance (resource 0x67, particle 238).
inline constexpr std::uint32_t FIELD_ENTRANCE_PARTICLE = 0x006700EEu;

/// The field's water spot: the first `Lake` object after the first object of the placement.
const data::FieldObjectRecord* field_water_spot(const data::LathrimFieldPlacement& placement);

std::expected<GeneratedNormalField, std::string> generate_normal_field(NormalFieldSteps& steps,
                                                                       const AreaAdmission& admission,
                                                                       const NormalFieldDescriptor& descriptor,
                                                                       std::uint8_t server_ui_byte);

}  // namespace ostwend::client
