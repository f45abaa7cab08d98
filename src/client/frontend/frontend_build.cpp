#include "client/frontend/frontend_build.hpp"

#include "client/console/console_font.hpp"
#include "data/archive/archive.hpp"
#include "data/disc/release_data.hpp"
#include "desktop/kanji.hpp"
#include "platform/logging.hpp"

namespace ostwend::client {

std::unique_ptr<FrontendMode> build_frontend_mode(std::shared_ptr<const data::Archive> shared_archive,
                                                  std::span<const std::uint8_t> quil_01, AccountConnection connection,
                                                  std::uint32_t confirm_mask) {
    const platform::Logger log("ostwend_client::frontend");
    const data::Archive& archive = *shared_archive;
    FrontendResources resources;
    resources.archive = std::move(shared_archive);
    if (auto title = toppage::build_title_scene(archive, confirm_mask)) {
        resources.title = std::move(*title);
    } else {
        log.warn("front end: the title scene is not loaded: {}", title.error());
    }
    if (auto desk = desktop::load_desktop_scene(archive, confirm_mask)) {
        resources.desktop = std::move(*desk);
    } else {
        log.warn("front end: the desktop scene is not loaded: {}", desk.error());
    }
    if (auto page = toppage::load_top_page(archive, confirm_mask)) {
        resources.top_page = std::move(*page);
    } else {
        log.warn("front end: the top page is not loaded: {}", page.error());
    }
    if (auto font = load_selector_assets(archive, quil_01, data::embedded_release())) {
        if (auto skins = fieldui::load_account_skins(archive, *font)) {
            resources.account_skins = std::move(*skins);
        } else {
            log.warn("front end: {}", skins.error());
        }
        if (auto panel = fieldui::new_message_panel(archive, desktop::default_name_substitution(), *font)) {
            resources.message_panel = std::move(*panel);
        } else {
            log.warn("front end: {}", panel.error());
        }
        resources.fonts = std::move(*font);
    } else {
        log.warn("front end: the account screens' font is not loaded: {}", font.error());
    }
    return std::make_unique<FrontendMode>(FrontendSetup{.connection = std::move(connection),
                                                        .services = system_frontend_services(),
                                                        .resources = std::move(resources),
                                                        .confirm_mask = confirm_mask,
                                                        .start_at_login = true});
}

}  // namespace ostwend::client
