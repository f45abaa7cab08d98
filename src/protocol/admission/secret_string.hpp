#pragma once

// Typed secret text (a password as it is entered): one fixed heap buffer, wiped whenever bytes leave it.

#include "protocol/admission/message.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ostwend::protocol {

/// A password being typed. The buffer of PASSWORD_TEXT_LIMIT bytes is reserved once and never grows, so no copy of
/// the text is left behind in freed memory; every byte removed is zeroed first. It has no copy, no conversion to a
/// standard string and no formatter.
class SecretString {
public:
    static constexpr std::size_t CAPACITY = PASSWORD_TEXT_LIMIT;

    SecretString();
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;
    /// Takes the other's buffer; the other is left empty and reserves a fresh buffer on its next append.
    SecretString(SecretString&& other) noexcept;
    /// Wipes this buffer, then takes the other's.
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString();

    /// Appends one byte; false, and nothing changed, when the buffer is full.
    bool push_back(std::uint8_t byte);
    /// Removes (and zeroes) the last byte; nothing when empty.
    void pop_back();
    /// Zeroes and forgets every byte; the buffer stays reserved.
    void clear();
    /// Moves the text out into a wiped-on-release buffer and clears this one.
    SecretBytes take();

    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == CAPACITY; }

private:
    void wipe();
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

}  // namespace ostwend::protocol
