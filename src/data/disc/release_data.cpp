/*
 * Finds release files by scanning for an exact name, the first match winning.
 */
#include "data/disc/release_data.hpp"

namespace ostwend::data {

std::optional<Bytes> ReleaseData::file(std::string_view name) const {
    for (const ReleaseFile& f : files_)
        if (f.name == name) return f.bytes;
    return std::nullopt;
}

std::optional<std::string_view> ReleaseData::text(std::string_view name) const {
    const auto bytes = file(name);
    if (!bytes) return std::nullopt;
    // The view covers exactly the file's bytes, without the zero byte that follows them.
    return std::string_view{reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

ReleaseData embedded_release() { return ReleaseData{embedded_release_files()}; }

}  // namespace ostwend::data
