#pragma once

#include <string_view>

namespace ostwend::client {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

/// `text` without leading and trailing Unicode White_Space characters (`text` must be valid UTF-8).
std::string_view trim_white_space(std::string_view text);

}  // namespace ostwend::client
