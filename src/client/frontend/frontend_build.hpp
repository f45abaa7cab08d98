#pragma once

// The front end of a normal launch, built whole from the player's disc before it starts: every screen's assets
// are loaded here, so that no screen reads the disc when it is first shown.

#include "client/frontend/frontend_mode.hpp"
#include "client/frontend/world_disc.hpp"
#include "data/disc/iso.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ostwend::data {
class Archive;
class ReleaseData;
}  // namespace ostwend::data

namespace ostwend::client {

/// The shared disc data: the admitted disc's source and its opened DATA.BIN.
struct FrontendDisc {
    std::shared_ptr<data::DiscSource> source;
    std::optional<data::AdmittedDisc> admission;
    std::shared_ptr<const data::Archive> archive;
};

/// What the launch hands the front end.
struct FrontendLaunch {
    AccountConnection connection;
    std::optional<std::filesystem::path> notification_store;  // Data/Notifications
    std::optional<std::filesystem::path> preference_store;    // Data/InventoryPreferences
    std::uint32_t confirm_mask = CIRCLE_CONFIRM_MASK;
    bool start_at_login = true;
    FieldModeFactory field_mode = {};    // the mode every admitted field is stepped by; none: the normal one
    std::shared_ptr<StepPacing> pacing;  // a headless run's, its towns' and fields' time too; none: the host's clocks
};

/// The front end, or the first failing step's text: "{path}: {error}" when the image cannot be opened, the disc's
/// text for DATA/GCMNF.PRG, "QUIL_01.ELF: {error}", then the loaders' own texts. The steps run in a fixed order
/// inside the "front-end" load profile, which is finished on failure as on success.
std::expected<std::unique_ptr<FrontendMode>, std::string> build_frontend_mode(const std::filesystem::path& image_path,
                                                                             FrontendDisc disc, FrontendLaunch launch,
                                                                             const data::ReleaseData& release);
std::expected<std::unique_ptr<FrontendMode>, std::string> build_frontend_mode(const std::filesystem::path& image_path,
                                                                             FrontendDisc disc, FrontendLaunch launch);

}  // namespace ostwend::client
