/*
 * Builds a normal field step by step from the disc archive and the offline tables, keeping each
 * result in a member until the last step moves them into one environment. The placement comes
 * first because collision is chosen from it; entrances, weather and minimap read the scene, so
 * that must stand before them. A step asked for too early ends in an invariant failure, while a
 * failed load comes back as an error. Assembly gives the scene away, so the minimap has to be
 * built before it.
 */
#include "client/field/normal_field_disc.hpp"

#include "data/archive/archive.hpp"
#include "data/core/invariant.hpp"
#include "data/field/field_placement.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/keyword_area.hpp"
#include "data/tables/offline_tables.hpp"


namespace ostwend::client {

// The steps dereference these three pointers without a test, so none may be null.
DiscNormalFieldSteps::DiscNormalFieldSteps(std::shared_ptr<const data::Archive> archive,
                                           std::shared_ptr<const data::OfflineTables> tables,
                                           std::shared_ptr<NormalFieldEffects> effects)
    : archive_(std::move(archive)), tables_(std::move(tables)), effects_(std::move(effects)) {}

// Only the words, seed, attributes and event of the descriptor reach the terrain generator; the
// other keyword fields keep their defaults. On failure placement_ stays as it was.
std::expected<data::LathrimFieldPlacement, data::AssetError> DiscNormalFieldSteps::generate_placement(
    const NormalFieldDescriptor& descriptor) {
    data::KeywordArea keyword;
    keyword.word_ids = descriptor.words;
    keyword.field_seed = descriptor.seed;
    keyword.attrs = descriptor.attrs;
    keyword.event_id = descriptor.event;
    auto placement = data::generate_field_surface(tables_->area_directories, keyword);
    // The later steps read the placement before generation hands it to the scene.
    if (placement) placement_ = std::make_shared<const data::LathrimFieldPlacement>(*placement);
    return placement;
}

// The field type goes unread: the choice rests on the kept placement, the part, the scene kind and
// the flag.
std::expected<void, data::AssetError> DiscNormalFieldSteps::select_collision(std::uint32_t, std::int32_t part,
                                                                             std::uint32_t scene_kind,
                                                                             std::uint8_t background_flag) {
    if (!placement_) data::invariant_failure("field collision selected before its placement");
    auto set = data::select_field_collision(*archive_, *tables_, *placement_, static_cast<std::uint32_t>(part),
                                            static_cast<std::int32_t>(scene_kind), background_flag);
    if (!set) return std::unexpected(set.error());
    collision_ = std::move(*set);
    return {};
}

std::expected<void, std::string> DiscNormalFieldSteps::load_field_water(const data::NativeVec4& position,
                                                                        std::int32_t size) {
    return effects_->load_field_water(position, size);
}

std::expected<void, data::AssetError> DiscNormalFieldSteps::build_scene(
    std::shared_ptr<const data::LathrimFieldPlacement> placement, std::int32_t background, std::uint32_t scene_kind,
    std::uint8_t background_flag) {
    // The casts wrap rather than check, so a background of -1 reaches the scene builder as
    // 4294967295.
    auto scene = world::build_field_scene(*archive_, *tables_, std::move(placement),
                                          static_cast<std::uint32_t>(background),
                                          static_cast<std::int32_t>(scene_kind), background_flag);
    if (!scene) return std::unexpected(scene.error());
    scene_ = std::move(*scene);
    return {};
}

std::expected<world::FieldEntrances, data::AssetError> DiscNormalFieldSteps::locate_entrances() {
    if (!scene_) data::invariant_failure("field entrances located before the scene");
    auto entrances = world::locate_field_entrances(*scene_);
    // Kept only on success; assemble_environment copies whatever stands here, which is the default
    // value if this step never succeeded.
    if (entrances) entrances_ = *entrances;
    return entrances;
}

void DiscNormalFieldSteps::register_emitter(std::uint32_t particle, const data::NativeVec4& position) {
    effects_->register_emitter(particle, position);
}

std::expected<void, std::string> DiscNormalFieldSteps::init_weather() {
    if (!scene_ || !scene_->placement || !scene_->field_archive)
        data::invariant_failure("field weather started before the scene");
    const data::LathrimFieldPlacement& placement = *scene_->placement;
    const std::array<data::NativeFloat, 3>& start = placement.start_world;
    // The source borrows from this object: field points at the index of the scene's archive and
    // the loader captures this, so weather has to start while scene_ is still held. The centre is
    // the start position with a fourth component of one.
    FieldWeatherSource source{
        .area = data::field_area_record(placement),
        .field = &scene_->field_archive->index,
        .ground = {.map = placement.terrain.map, .holes = placement.check3,
                   .centre = {start[0], start[1], start[2], data::NATIVE_ONE}},
        .load_member = [this](std::string_view member)
            -> std::expected<std::shared_ptr<const data::SceneResource>, data::AssetError> {
            auto resource = data::load_scene_resource(*archive_, member);
            if (!resource) return std::unexpected(std::move(resource.error()));
            return std::make_shared<const data::SceneResource>(std::move(*resource));
        }};
    auto weather = init_field_weather(source);
    if (!weather) return std::unexpected(std::move(weather.error()));
    weather_ = std::move(*weather);
    return {};
}

std::expected<std::shared_ptr<FieldMinimapState>, data::AssetError> DiscNormalFieldSteps::build_minimap(
    std::uint32_t field_type) {
    if (!scene_ || !scene_->placement || !scene_->field_archive)
        data::invariant_failure("field minimap built before the scene");
    const auto& names = tables_->area_directories.minimap_texture_names;
    // With four names, type 3 would be the last accepted and type 4 would stop here, before the
    // lookup below could read past the end.
    if (field_type >= names.size()) data::invariant_failure("field minimap type outside its table");
    auto map = world::build_field_minimap(*archive_, *scene_->placement, scene_->field_archive->index,
                                          names[field_type], tables_->area_directories.minimap);
    if (!map) return std::unexpected(map.error());
    return std::make_shared<DiscFieldMinimap>(std::move(*map));
}

std::unique_ptr<NormalFieldEnvironment> DiscNormalFieldSteps::assemble_environment() {
    if (!scene_ || !collision_) data::invariant_failure("field environment assembled before its scene");
    auto environment = std::make_unique<DiscFieldEnvironment>();
    environment->scene = std::move(*scene_);
    environment->collision = std::move(*collision_);
    // Made from the environment's copy because collision_ has already been moved from.
    environment->collision_active = data::new_field_collision_active(environment->collision);
    environment->entrances = entrances_;
    environment->weather = std::move(weather_);
    // A moved-from optional still reports a value, so without these resets a second call would
    // pass the check at the top and hand out moved-from objects.
    weather_.reset();
    scene_.reset();
    collision_.reset();
    return environment;
}

}  // namespace ostwend::client
