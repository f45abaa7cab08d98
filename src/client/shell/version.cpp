/*
 * Joins the product name, version and build constants into one line.
 */
#include "client/shell/version.hpp"

#include <fmt/core.h>

namespace ostwend::client {

std::string version_banner() {
    return fmt::format("{} {} (build {})", PRODUCT_NAME, VERSION, BUILD);
}

}  // namespace ostwend::client
