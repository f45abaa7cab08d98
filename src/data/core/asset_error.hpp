#pragma once

#include <cstdint>
#include <string>

namespace ostwend::data {

enum class AssetErrorKind : std::uint8_t {
    Io,        // an I/O failure of the underlying source; the text is the failure's own
    Format,    // malformed or refused data; the text starts with the reader's prefix
    NotFound,  // the name of something looked up and absent, as the caller gave it
};

/// The error value of every data-package reader.
struct AssetError {
    AssetErrorKind kind = AssetErrorKind::Format;
    std::string message;

    static AssetError io(std::string text) { return {AssetErrorKind::Io, std::move(text)}; }
    static AssetError format(std::string text) { return {AssetErrorKind::Format, std::move(text)}; }
    static AssetError not_found(std::string name) { return {AssetErrorKind::NotFound, std::move(name)}; }

    /// The text shown to the user: the I/O text, "format: " and the message, or "not found: " and the name.
    std::string text() const;

    friend bool operator==(const AssetError&, const AssetError&) = default;
};

}  // namespace ostwend::data
