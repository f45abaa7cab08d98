#pragma once

// The front end's world built from the disc: the root town mode and the field scene behind the front end's
// ports, the field's own mode made by an injected factory, and the per-character files in their folders.

#include "client/field/field_object_types.hpp"
#include "client/frontend/world_ports.hpp"
#include "client/records/character_file_store.hpp"
#include "desktop/font_text.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace ostwend::data {
class Archive;
class BundledCatalog;
}  // namespace ostwend::data

namespace ostwend::fieldui {
class ChatClock;
}  // namespace ostwend::fieldui

namespace ostwend::client {

class Clock;
struct FieldScene;
struct FieldLoadServices;

/// Makes the mode that steps and draws a loaded field; the scene stays in the front end's slot and outlives it.
/// None: the field is held but not stepped.
using FieldModeFactory = std::function<std::unique_ptr<ClientMode>(FieldScene& scene)>;

/// The factory a normal launch uses: the field mode, which keeps its own time in steps.
FieldModeFactory default_field_mode_factory();

struct DiscWorldSetup {
    std::filesystem::path image_path;
    std::shared_ptr<const data::Archive> archive;
    std::optional<desktop::FontBundle> fonts;  // cloned into every town
    std::shared_ptr<FieldLoadServices> field_services;
    FieldModeFactory field_mode = default_field_mode_factory();
    std::shared_ptr<const Clock> clock = {};                    // every town's time; none: the host's steady clock
    std::shared_ptr<const fieldui::ChatClock> chat_clock = {};  // its chat log's; none: the system's clocks
};

/// The front end's field over a loaded scene, its mode made by the factory (none: the field is not stepped).
std::unique_ptr<WorldField> disc_field(std::unique_ptr<FieldScene> scene, std::shared_ptr<const data::Archive> archive,
                                       const FieldModeFactory& factory);

struct TownSocialSnapshot;
struct TownMode;

/// The walking town's state report for the player: its position and facing, with the pending request and item use
/// it takes from the town.
protocol::requests::TownStateReport town_state_report(TownMode& town, std::uint32_t player);

/// The generated field a town's transfer asks for: its town and the destination's three words, each in wire
/// order (high byte first).
FieldWish field_wish_of(std::uint16_t town, const std::array<std::uint8_t, 12>& location);

/// The field report's activity that carries one of the pond window's requests (its kind byte and fields): a leave
/// is a stop; a throw aims at a bag slot's equipment (the keeper's stage, the inventory key, the slot, the
/// category, the item); an answer is a choice and a continue a pick, each naming the stage and text of the
/// keeper's state it acts on (`state`, the field's latest). None for bytes no request has or values past what the
/// report carries.
std::optional<protocol::FieldActivityRequest> pond_activity(std::span<const std::uint8_t> request,
                                                           const std::optional<PondState>& state);

/// A town answer's session snapshot with the switch and the field warp it orders, the warp's destination words
/// low byte first, as the town's gate takes them.
TownSocialSnapshot town_social_snapshot(const protocol::SessionSnapshot& snapshot);

/// The loaders of the disc's towns and fields.
WorldLoaders disc_world_loaders(DiscWorldSetup setup);

/// The feed and preference files of the two folders (none: that record is neither read nor kept), read against
/// the catalogue, which is built on the first read.
std::unique_ptr<LocalRecords> stored_local_records(std::optional<CharacterFileStore> feeds,
                                                   std::optional<CharacterFileStore> preferences,
                                                   std::shared_ptr<const data::BundledCatalog> catalog);

}  // namespace ostwend::client
