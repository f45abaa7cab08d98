#pragma once

// Building a field scene from the disc: the load the front end runs when the account session admits the player
// into an area (the surface, the first dungeon room or the Doze Rivero), and the resume of a reconnect that hands
// back where the player was. Either gives a complete scene or one error text; nothing is kept on failure.

#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"

#include "data/disc/release_data.hpp"
#include "desktop/font_text.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"

#include "protocol/admission/admission_response.hpp"
#include "protocol/admission/appearance.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
class Archive;
struct Catalog;
struct DiscImage;
}  // namespace ostwend::data

namespace ostwend::client {

/// The warp effect, the room marker particle and the weapon ribbon of the local player, each owned by an effect
/// subsystem the field only calls.
class FieldLoadEffects {
public:
    virtual ~FieldLoadEffects() = default;
    virtual std::expected<TransferEffect, std::string> load_transfer_effect(const world::SceneSource& source) = 0;
    virtual void place_marker_particle(FieldEffectAssets& effects, const protocol::RoomPose& marker) = 0;
    virtual std::expected<PlayerRibbon, std::string> bind_player_ribbon(const world::Avatar& avatar,
                                                                        std::uint8_t player_class,
                                                                        const data::Catalog& catalog,
                                                                        protocol::ItemRef weapon) = 0;
};
/// Loads the warp effect from the disc's "particle" member, places the room marker in the place's particle state
/// and binds the ribbon to the avatar's hands and the weapon's dummies.
std::shared_ptr<FieldLoadEffects> field_load_effects();

/// What a resumed field's player UI is built from.
struct FieldUiSource {
    const data::DiscImage& disc;
    const data::Archive& archive;  // outlives the UI (its snapshots' portraits)
    const data::ReleaseData& release;
    const desktop::FontBundle& fonts;  // the front end's, cloned into the UI
    protocol::Appearance appearance;
    std::string_view name;
    std::string_view card_text;
    const protocol::Holdings& loadout;
    std::uint8_t zere_index = 0;  // 0..4
    const data::Catalog* catalog = nullptr;  // none: the program's
};

/// Builds the player UI of a resumed field (its context, before the front end's UI settings are applied).
class FieldUiBuilder {
public:
    virtual ~FieldUiBuilder() = default;
    virtual std::expected<std::unique_ptr<FieldUiService>, std::string> build_field_ui(const FieldUiSource& source) = 0;
};
/// Builds the UI context as the root town of the Zere Dezezu index does, for the player record, its name, Card
/// text and loadout, and makes it the field's player UI.
std::shared_ptr<FieldUiBuilder> town_context_ui_builder();

/// The subsystems a field load and every later transfer build places with. The scene keeps them.
struct FieldLoadServices {
    FieldEffectLoaders effect_loaders;
    std::shared_ptr<DungeonGenerator> dungeon_generator = disc_dungeon_generator();
    std::shared_ptr<DungeonLook> dungeon_look = disc_dungeon_look();
    std::shared_ptr<FieldLoadEffects> load_effects = field_load_effects();
    std::shared_ptr<FieldUiBuilder> ui_builder = town_context_ui_builder();
    data::ReleaseData release = data::embedded_release();  // the disc revision, overlay digest and record places
    const data::Catalog* catalog = nullptr;                // the weapons' catalogue; the program's when none
};

/// What the account session's admission hands the load, in the order the load takes it.
struct FieldLoadRequest {
    std::filesystem::path image_path;
    std::shared_ptr<const data::Archive> archive;
    AreaAdmission admission;
    std::optional<protocol::DungeonRoomAdmission> room;  // the room entered first
    std::vector<PortalRecord> portals;
    std::vector<EnemyUpdate> enemies;
    std::vector<PickupUpdate> pickups;
    std::uint32_t player_id = 0;
    protocol::Appearance appearance;                // the selected character's look
    std::array<std::uint8_t, 16> character_identity{};
    protocol::Holdings loadout;                     // the authenticated character's equipment
    std::uint8_t server_ui_byte = 0;
    std::optional<AdmissionEntry> retained;         // a resume's record of where the player was
};

inline constexpr std::string_view FIELD_LOAD_OWNER = "generated-area";
inline constexpr std::string_view FIELD_LOAD_RESOURCE = "entry";

inline constexpr std::string_view FIELD_NOT_NATIVE_SCENE = "field admission does not match the native initial scene";
inline constexpr std::string_view FIELD_INVALID_AREA_TYPE = "invalid Lathrim normal area type";
inline constexpr std::string_view FIELD_INVALID_DOZE_RESUME = "invalid Doze Rivero resume";
inline constexpr std::string_view FIELD_INVALID_RETAINED = "invalid retained field identity or scene";
inline constexpr std::string_view FIELD_INVALID_RESUME_SERVER = "invalid resume server";
inline constexpr std::string_view FIELD_NO_UI_BUILDER = "the field services hold no player UI builder";
inline constexpr std::uint64_t DOZE_RIVERO_MUSIC = 0xFFFFFFFF00100206ull;

/// The music word of a dungeon room of the style.
constexpr std::uint64_t dungeon_music_word(std::uint8_t style) { return 5u + std::uint64_t{style} * 0x100u; }

/// The scene word of a location: its tag byte and three scene bytes.
std::uint32_t location_scene_word(const protocol::AreaLocation& location);

/// Whether two locations name the same scene: the tag, and the section or the index, floor and room.
bool same_scene(const protocol::AreaScene& a, const protocol::AreaScene& b);

/// The loaded field, profiled as "generated-area"/"entry"; the first failing step's text.
std::expected<std::unique_ptr<FieldScene>, std::string> load_field_scene(FieldLoadRequest request,
                                                                         std::shared_ptr<FieldLoadServices> services);

/// The player UI settings a resumed field starts from, with the fonts its UI is built with.
struct FieldResumeUi {
    const desktop::FontBundle& fonts;
    fieldui::HudScales hud_scales;
    fieldui::ChatLogLayout chat_log_layout;
};

/// The field of a reconnect: loaded from the retained record, its player UI built, given the settings and
/// installed, and the record admitted as a one-player snapshot, `resumed` set; the first failing step's text.
std::expected<std::unique_ptr<FieldScene>, std::string> resume_field_scene(
    const std::filesystem::path& image_path, std::shared_ptr<const data::Archive> archive,
    const protocol::responses::RetainedFieldEntry& retained, const FieldResumeUi& ui,
    std::shared_ptr<FieldLoadServices> services);

}  // namespace ostwend::client
