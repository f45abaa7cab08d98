#include "client/frontend/frontend_build.hpp"

#include "data/archive/archive.hpp"
#include "platform/logging.hpp"

namespace ostwend::client {

std::unique_ptr<FrontendMode> build_frontend_mode(const data::Archive& archive, AccountConnection connection,
                                                  std::uint32_t confirm_mask) {
    const platform::Logger log("ostwend_client::frontend");
    FrontendResources resources;
    if (auto title = toppage::build_title_scene(archive, confirm_mask)) {
        resources.title = std::move(*title);
    } else {
        log.warn("front end: the title scene is not loaded: {}", title.error());
    }
    if (auto page = toppage::load_top_page(archive, confirm_mask)) {
        resources.top_page = std::move(*page);
    } else {
        log.warn("front end: the top page is not loaded: {}", page.error());
    }
    return std::make_unique<FrontendMode>(FrontendSetup{.connection = std::move(connection),
                                                        .services = system_frontend_services(),
                                                        .resources = std::move(resources),
                                                        .confirm_mask = confirm_mask,
                                                        .start_at_login = true});
}

}  // namespace ostwend::client
