#pragma once

#include <string_view>

namespace ostwend::client {

/// `text` without leading and trailing Unicode White_Space characters (`text` must be valid UTF-8).
std::string_view trim_white_space(std::string_view text);

/// True when `text` equals `lower` (lower-case ASCII) with ASCII letters compared without case.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower);

/// True when `text` ends with `lower` (lower-case ASCII), ASCII letters compared without case.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower);

}  // namespace ostwend::client
