/*
 * Puts the prefix its kind calls for before an AssetError's message; an I/O message stands bare.
 */
#include "data/core/asset_error.hpp"

namespace ostwend::data {

std::string AssetError::text() const {
    switch (kind) {
    case AssetErrorKind::Io: return message;
    case AssetErrorKind::Format: return "format: " + message;
    case AssetErrorKind::NotFound: return "not found: " + message;
    }
    return message;
}

}  // namespace ostwend::data
