#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace ostwend::data {

/// The first fault of an embedded JSON document, in the reader's words ("missing field `stamp`").
struct JsonError {
    std::string message;

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

/// Arrays and objects nest at most this deep in an embedded document.
inline constexpr std::size_t MAX_JSON_DEPTH = 128;

}  // namespace ostwend::data
