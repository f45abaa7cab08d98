#pragma once

// SHA-256 digests as 64 lower-case hexadecimal characters.

#include "data/core/byte_read.hpp"

#include <memory>
#include <string>

namespace ostwend::data {

/// A running SHA-256 digest, fed piece by piece.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(Bytes bytes);
    /// The digest of everything fed so far, as 64 lower-case hexadecimal characters; ends the digest.
    std::string hex_digest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The SHA-256 of bytes, as 64 lower-case hexadecimal characters.
std::string sha256_hex(Bytes bytes);

}  // namespace ostwend::data
