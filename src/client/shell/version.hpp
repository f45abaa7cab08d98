#pragma once

#include <string>
#include <string_view>

namespace ostwend::client {

inline constexpr std::string_view PRODUCT_NAME = "Ostwend";
inline constexpr std::string_view VERSION = "v0.1.423a";
inline constexpr std::string_view BUILD = "53273dd";

/// The banner printed once at every start: "Ostwend v0.1.423a (build 53273dd)".
std::string version_banner();

}  // namespace ostwend::client
