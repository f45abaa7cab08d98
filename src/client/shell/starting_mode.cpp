/*
 * Loads the file selection's assets, takes the shared fonts from them and hands archive and fonts
 * to the refusal that matches the mode name, so each path through the function ends in an error
 * text.
 */
#include "client/shell/starting_mode.hpp"

#include "client/creation/class_selection.hpp"
#include "client/creation/name_entry.hpp"
#include "client/creation/point_allocation.hpp"
#include "client/frontend/selector_assets.hpp"

namespace ostwend::client {

std::expected<std::unique_ptr<ClientMode>, std::string> build_starting_mode(std::string_view mode_name,
                                                                           std::shared_ptr<const data::Archive> archive,
                                                                           std::span<const std::uint8_t> quil_01,
                                                                           const data::ReleaseData& release) {
    // Declared outside the block so that the fonts outlive the selector they come from.
    desktop::FontBundle fonts;
    {
        // The archive pointer is copied here because a refusal below still needs it. A loading
        // failure is reported first, whatever the mode name.
        auto selector = load_file_selection_assets(archive, quil_01, release);
        if (!selector) return std::unexpected(std::move(selector.error()));
        fonts = shared_font_bundle(*selector);
    }  // the selector's assets released: the modes refuse before they step
    // Each branch returns, so archive and fonts are moved at most once.
    if (mode_name == "lathrim-point-allocation")
        return std::unexpected(reject_point_allocation_comparison(std::move(archive), std::move(fonts)));
    if (mode_name == "lathrim-name-entry")
        return std::unexpected(reject_name_entry_comparison(std::move(archive), std::move(fonts)));
    if (mode_name == "lathrim-class-selection")
        return std::unexpected(reject_class_selection_comparison(std::move(archive), std::move(fonts)));
    return std::unexpected(std::string(mode_name) + " comparison is development-only");
}

}  // namespace ostwend::client
