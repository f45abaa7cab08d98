#include "protocol/admission/secret_string.hpp"

#include <utility>

namespace ostwend::protocol {

SecretString::SecretString() : data_(std::make_unique<std::uint8_t[]>(CAPACITY)) {}

SecretString::SecretString(SecretString&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
    other.size_ = 0;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
    if (this != &other) {
        wipe();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

SecretString::~SecretString() { wipe(); }

bool SecretString::push_back(std::uint8_t byte) {
    if (size_ == CAPACITY) return false;
    if (!data_) data_ = std::make_unique<std::uint8_t[]>(CAPACITY);
    data_[size_++] = byte;
    return true;
}

void SecretString::pop_back() {
    if (size_ == 0) return;
    --size_;
    cleanse_bytes({data_.get() + size_, 1});
}

void SecretString::clear() {
    if (data_) cleanse_bytes({data_.get(), size_});
    size_ = 0;
}

SecretBytes SecretString::take() {
    SecretBytes out(bytes());
    clear();
    return out;
}

// The whole buffer, not only the live bytes: a byte popped earlier is already zero, but wiping all of it costs
// nothing and holds even if a caller's bookkeeping went wrong.
void SecretString::wipe() {
    if (data_) cleanse_bytes({data_.get(), CAPACITY});
    size_ = 0;
}

}  // namespace ostwend::protocol
