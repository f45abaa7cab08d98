#pragma once

// The one UTF-8 check of the project: shortest forms only, no surrogates, nothing above U+10FFFF. A failure names
// the first bad sequence: its valid-prefix index and the length of its longest valid-looking start.

#include "data/core/asset_error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {

struct Utf8Char {
    std::uint32_t code_point = 0;
    std::size_t length = 0;
};

/// The character starting at index i, or none when the bytes there are not one well-formed character.
std::optional<Utf8Char> utf8_char_at(std::span<const std::uint8_t> bytes, std::size_t i);
std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t i);

/// Success for well-formed UTF-8; Format "invalid utf-8 sequence of {n} bytes from index {i}" or
/// "incomplete utf-8 byte sequence from index {i}" (the bytes end inside a sequence) otherwise.
std::expected<void, AssetError> check_utf8(std::span<const std::uint8_t> bytes);

bool is_valid_utf8(std::span<const std::uint8_t> bytes);
bool is_valid_utf8(std::string_view text);

/// The first n characters of the text, never cutting one apart; a byte that starts no well-formed character
/// counts as one character.
std::string truncate_chars(std::string_view text, std::size_t n);

/// The text cut to at most `columns` display columns, one column a character, re-encoded as UTF-8: a byte that
/// starts no well-formed character becomes U+FFFD and takes a column of its own.
std::string fit_text_columns(std::string_view text, std::size_t columns);

}  // namespace ostwend::data
