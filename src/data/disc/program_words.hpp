#pragma once

// Reads of a program image made in sequence that keep the first failure: the table readers read many fields,
// check once, and return that failure unchanged. Reads after a failure return zeros and read nothing.

#include "data/core/asset_error.hpp"
#include "data/disc/exe.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace ostwend::data {

class ProgramWords {
public:
    explicit ProgramWords(const ProgramImage& image) : image_(image) {}

    std::uint32_t u32(std::uint32_t address) { return error_ ? 0 : take(read_program_u32(image_, address)); }
    std::uint16_t u16(std::uint32_t address) { return error_ ? 0 : take(read_program_u16(image_, address)); }
    std::uint8_t u8(std::uint32_t address) { return error_ ? 0 : take(read_program_u8(image_, address)); }
    std::int32_t i32(std::uint32_t address) { return static_cast<std::int32_t>(u32(address)); }
    std::int16_t i16(std::uint32_t address) { return static_cast<std::int16_t>(u16(address)); }
    std::vector<std::uint8_t> bytes(std::uint32_t address, std::size_t count) {
        if (error_) return {};
        return take(read_program_bytes(image_, address, count));
    }
    /// The bytes before the first NUL at address.
    std::vector<std::uint8_t> cstring(std::uint32_t address) {
        if (error_) return {};
        return take(read_program_cstring(image_, address));
    }
    const std::optional<AssetError>& error() const { return error_; }
    /// The first failure, for returning it.
    std::unexpected<AssetError> failure() const { return std::unexpected(*error_); }

private:
    template <class T>
    T take(std::expected<T, AssetError> read) {
        if (read) return std::move(*read);
        if (!error_) error_ = std::move(read.error());
        return T{};
    }

    const ProgramImage& image_;
    std::optional<AssetError> error_;
};

}  // namespace ostwend::data
