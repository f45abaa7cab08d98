/*
 * Builds the whole front end before its first step: it checks the disc, loads the fonts and the
 * assets of each screen, and hands everything to a new FrontendMode. The order matters, because
 * the file selection assets supply the font bundle, which has to be complete before the other
 * screens receive it. Nearly every stage can fail, and a failure returns its text and drops what
 * was loaded so far. A paced run also gets a clock driven by its own steps, shared by the world
 * and the chat.
 */
#include "client/frontend/frontend_build.hpp"

#include "client/field/field_load.hpp"
#include "client/frontend/selector_assets.hpp"
#include "client/frontend/world_disc.hpp"
#include "client/shell/step_pacing.hpp"
#include "client/town/town_clock.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/lathrim_disc.hpp"
#include "data/disc/release_data.hpp"
#include "data/tables/tables_release.hpp"
#include "desktop/kanji.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "gen/glyphs.hpp"

#include <fmt/core.h>

#include <chrono>
#include <ctime>

namespace ostwend::client {

namespace {

/// A paced run's time as its towns, fields and chat log read it: the pacing's steps, never the host's.
// The chat's time of day is the run's own: it starts at midnight when the clock is made and runs with the
// steps, so that a rerun stamps its lines the same.
class PacedSceneClock final : public PacedClock, public fieldui::ChatClock {
public:
    // The pacing must not be null. It is copied into the base and not moved, because start_ is
    // initialised after the base and still reads it.
    explicit PacedSceneClock(std::shared_ptr<StepPacing> pacing) : PacedClock(pacing), start_(pacing->now()) {}
    double monotonic_seconds() const override { return now(); }
    std::optional<fieldui::ChatTimeOfDay> local_time_of_day() const override {
        // Whole seconds since the clock was made, wrapped at one day. After 90061 seconds the
        // remainder is 3661, which the lines below split into 1 hour, 1 minute and 1 second.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(pacing().now() - start_).count() % (24 * 3600);
        return fieldui::ChatTimeOfDay{static_cast<std::uint8_t>(seconds / 3600),
                                      static_cast<std::uint8_t>(seconds / 60 % 60),
                                      static_cast<std::uint8_t>(seconds % 60)};
    }

private:
    // The pacing's time at construction, which counts as midnight.
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

// Takes disc and launch by value, and launch is partly moved from on the way, so each of its
// members has to be read before it is moved.
std::expected<std::unique_ptr<FrontendMode>, std::string> build_frontend_mode(const std::filesystem::path& image_path,
                                                                             FrontendDisc disc, FrontendLaunch launch,
                                                                             const data::ReleaseData& release) {
    data::LoadProfile profile("front-end", "login-and-selectors");

    auto image = data::open_disc_image(disc.source, disc.admission);
    // Only this error is prefixed with the image's path; the later ones name a file or carry their
    // own text.
    if (!image) return std::unexpected(fmt::format("{}: {}", image_path.string(), image.error().text()));
    auto expected_overlay = data::expected_gcmnf(release);
    if (!expected_overlay) return std::unexpected(expected_overlay.error().text());
    // The data read is discarded. The call serves as a gate: nothing further is loaded unless the
    // read and its check against the expected value succeed.
    if (auto gcmnf = data::read_verified_gcmnf(*image, *expected_overlay); !gcmnf)
        return std::unexpected(gcmnf.error().text());
    auto entry = data::find_indexed_file(*image, "QUIL_01.ELF");
    if (!entry) return std::unexpected(fmt::format("QUIL_01.ELF: {}", entry.error().text()));
    // Reads the whole file, from offset 0 to its full size, because the file selection assets are
    // loaded from the program as well as from the archive.
    auto program = data::read_indexed_file(*image, *entry, 0, entry->size);
    if (!program) return std::unexpected(fmt::format("QUIL_01.ELF: {}", program.error().text()));
    profile.record_stage("disc-and-program");

    auto selector = load_file_selection_assets(disc.archive, *program, release);
    if (!selector) return std::unexpected(std::move(selector.error()));
    profile.record_stage("file-selection");

    // Has to come after the selector, whose fonts it takes, and before the selector is moved into
    // the resources.
    desktop::FontBundle fonts = shared_font_bundle(*selector);
    auto revision = data::load_disc_revision(release);
    if (!revision) return std::unexpected(revision.error().text());
    auto small_font = gen::extract_small_menu_font(*image, *revision);
    if (!small_font) return std::unexpected(std::move(small_font.error()));
    // Done before the bundle goes to any loader below, so that they all receive it with the small
    // font already installed.
    if (auto installed = desktop::install_online_small_font(fonts, std::move(*small_font)); !installed)
        return std::unexpected(installed.error().text());

    // A plain reference for the loaders that take the archive itself. It stays valid because
    // disc.archive is only ever copied in this function and never moved.
    const data::Archive& archive = *disc.archive;
    auto message_panel = fieldui::new_message_panel(archive, desktop::default_name_substitution(), fonts);
    if (!message_panel) return std::unexpected(std::move(message_panel.error()));
    auto creation_digest = data::load_creation_digest(release);
    if (!creation_digest) return std::unexpected(creation_digest.error().text());
    auto appearance_edit = load_appearance_edit_screen(disc.archive, fonts, *creation_digest);
    if (!appearance_edit) return std::unexpected(std::move(appearance_edit.error()));
    auto catalog = std::make_shared<const data::BundledCatalog>(release);
    std::shared_ptr<const data::Catalog> starter_catalog;
    // The one failure that does not stop the build: without a catalog, starter_catalog stays null
    // and is passed on like that.
    if (const auto& built = catalog->get(); built) starter_catalog = *built;
    auto point_allocation = load_point_allocation_screen(disc.archive, fonts, launch.confirm_mask, starter_catalog);
    if (!point_allocation) return std::unexpected(std::move(point_allocation.error()));
    auto name_entry = load_name_entry_screen(disc.archive, fonts, launch.confirm_mask);
    if (!name_entry) return std::unexpected(std::move(name_entry.error()));
    profile.record_stage("fonts-and-character-edit");

    auto title = toppage::build_title_scene(archive, launch.confirm_mask);
    if (!title) return std::unexpected(std::move(title.error()));
    auto account_skins = fieldui::load_account_skins(archive, fonts);
    if (!account_skins) return std::unexpected(std::move(account_skins.error()));
    auto desk = desktop::load_desktop_scene(archive, launch.confirm_mask);
    if (!desk) return std::unexpected(std::move(desk.error()));
    auto top_page = toppage::load_top_page(archive, launch.confirm_mask);
    if (!top_page) return std::unexpected(std::move(top_page.error()));
    auto class_selection = load_class_selection_screen(disc.archive, fonts, launch.confirm_mask, release);
    if (!class_selection) return std::unexpected(std::move(class_selection.error()));

    auto field_services = std::make_shared<FieldLoadServices>();
    field_services->release = release;
    std::shared_ptr<const PacedSceneClock> paced;
    // Without pacing this stays null, and both clock fields of the world setup are then null too.
    // The pacing is copied because the front-end services take it over at the end.
    if (launch.pacing) paced = std::make_shared<const PacedSceneClock>(launch.pacing);
    // The same object under its other type, so world time and chat time run on the same steps.
    const std::shared_ptr<const Clock> scene_clock = paced;
    // The fonts are copied here because the resources still need them below. A field mode factory
    // supplied by the launch is taken over, and the default stands in when there is none.
    WorldLoaders world = disc_world_loaders(
        DiscWorldSetup{.image_path = image_path,
                       .archive = disc.archive,
                       .fonts = fonts,
                       .field_services = std::move(field_services),
                       .field_mode = launch.field_mode ? std::move(launch.field_mode)
                                                       : default_field_mode_factory(),
                       .clock = scene_clock,
                       .chat_clock = paced});
    // An absent folder stays absent, so no store is made for it.
    const auto store_of = [](const std::optional<std::filesystem::path>& folder) -> std::optional<CharacterFileStore> {
        if (!folder) return std::nullopt;
        return CharacterFileStore{.folder = *folder};
    };
    // The last use of catalog, which is why it can be moved; starter_catalog keeps its own share.
    auto local_records = stored_local_records(store_of(launch.notification_store), store_of(launch.preference_store),
                                              std::move(catalog));

    // No error return follows from here on, so the loaded parts can be moved out one after another
    // without leaving a half-filled result.
    FrontendResources resources;
    resources.archive = disc.archive;
    resources.fonts = std::move(fonts);
    resources.selector = std::move(*selector);
    resources.title = std::move(*title);
    resources.desktop = std::move(*desk);
    resources.top_page = std::move(*top_page);
    resources.account_skins = std::move(*account_skins);
    resources.message_panel = std::move(*message_panel);
    resources.class_selection = std::move(*class_selection);
    resources.appearance_edit = std::move(*appearance_edit);
    resources.point_allocation = std::move(*point_allocation);
    resources.name_entry = std::move(*name_entry);
    // connection and pacing are moved while confirm_mask and start_at_login are read from the same
    // launch. That works because each move touches only its own member.
    auto mode = std::make_unique<FrontendMode>(FrontendSetup{.connection = std::move(launch.connection),
                                                             .services = system_frontend_services({}, std::move(launch.pacing)),
                                                             .resources = std::move(resources),
                                                             .world = std::move(world),
                                                             .local_records = std::move(local_records),
                                                             .confirm_mask = launch.confirm_mask,
                                                             .start_at_login = launch.start_at_login});
    mode->disc_image_path = image_path;
    return mode;
}

// The same build with the release data embedded in the program.
std::expected<std::unique_ptr<FrontendMode>, std::string> build_frontend_mode(const std::filesystem::path& image_path,
                                                                             FrontendDisc disc, FrontendLaunch launch) {
    return build_frontend_mode(image_path, std::move(disc), std::move(launch), data::embedded_release());
}

}  // namespace ostwend::client
