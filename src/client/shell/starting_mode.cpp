#include "client/shell/starting_mode.hpp"

namespace ostwend::client {

std::expected<std::unique_ptr<ClientMode>, std::string> build_starting_mode(std::string_view mode_name) {
    return std::unexpected(std::string(mode_name) + " comparison is development-only");
}

}  // namespace ostwend::client
