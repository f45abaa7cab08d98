/*
 * Computes SHA-256 through OpenSSL's EVP interface and returns it as text. Construction prepares
 * the context, updates feed it, and taking the digest ends it, so that call comes last and once
 * per object.
 */
#include "data/core/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>

namespace ostwend::data {

struct Sha256::State {
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    // Failure here means the crypto library itself is unusable; there is no digest to give.
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) != 1) std::abort();
}

// The move operations and destructor are defaulted here, where State is complete, as unique_ptr
// needs to delete it. A moved-from object holds no state and may only be assigned to or destroyed.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(Bytes bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex_digest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &length);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(HEX[digest[i] >> 4]);
        text.push_back(HEX[digest[i] & 15]);
    }
    return text;
}

std::string sha256_hex(Bytes bytes) {
    Sha256 sha;
    sha.update(bytes);
    return sha.hex_digest();
}

}  // namespace ostwend::data
