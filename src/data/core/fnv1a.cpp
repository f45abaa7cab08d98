/*
 * Folds bytes into a 64-bit hash, xor before multiply, wrapping modulo 2^64.
 */
#include "data/core/fnv1a.hpp"

namespace ostwend::data {

std::uint64_t fnv1a_64(Bytes bytes) {
    std::uint64_t h = FNV1A_64_OFFSET_BASIS;
    for (const std::uint8_t b : bytes) h = (h ^ b) * FNV1A_64_PRIME;
    return h;
}

}  // namespace ostwend::data
