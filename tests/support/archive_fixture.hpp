#pragma once

// Archive files on disk for tests of the data library: a source over written bytes, an in-memory release.

#include "data/archive/archive.hpp"
#include "data/disc/disc_source.hpp"

#include "support/archive_builder.hpp"
#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

/// A disc source over bytes written to a fresh file.
inline std::shared_ptr<data::DiscSource> source_over_bytes(const std::string& dir_name, const std::vector<std::uint8_t>& bytes,
                                                           std::filesystem::path* written = nullptr) {
    const auto path = scratch_dir(dir_name) / "image.bin";
    write_file(path.string(), bytes);
    if (written != nullptr) *written = path;
    auto file = data::DiscFile::open(path);
    EXPECT_TRUE(file.has_value());
    auto source = data::open_disc_source(std::move(*file));
    EXPECT_TRUE(source.has_value());
    return *source;
}

/// An archive scanned from the members (name, content) written in order to a fresh file.
inline std::shared_ptr<const data::Archive> archive_of_members(
    const std::string& dir_name, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
    ArchiveBuilder builder;
    std::uint32_t stamp = 1;
    for (const auto& [name, content] : members) builder.add(name, content, stamp++);
    const auto bytes = builder.bytes();
    auto archive = data::open_scanned_archive(source_over_bytes(dir_name, bytes), 0, bytes.size());
    EXPECT_TRUE(archive.has_value()) << (archive ? std::string{} : archive.error().text());
    return archive ? *archive : nullptr;
}

/// An archive of the named containers, each stored as "<name>.wbx", opened by a scan.
inline std::shared_ptr<const data::Archive> scanned_archive(
    const std::string& dir_name, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
    auto named = members;
    for (auto& member : named) member.first += ".wbx";
    return archive_of_members(dir_name, named);
}

/// Release files held by the test; the ReleaseData views them while this lives (a copy views its own).
class TestRelease {
public:
    TestRelease& add(std::string name, std::string text) {
        names_.push_back(std::move(name));
        texts_.push_back(std::move(text));
        return *this;
    }
    data::ReleaseData data() const {
        files_.clear();
        for (std::size_t i = 0; i < names_.size(); ++i)
            files_.push_back({names_[i], data::Bytes{reinterpret_cast<const std::uint8_t*>(texts_[i].data()), texts_[i].size()}});
        return data::ReleaseData{files_};
    }

private:
    std::deque<std::string> names_;
    std::deque<std::string> texts_;
    mutable std::vector<data::ReleaseFile> files_;  // rebuilt by data(), so that a copy never views the original
};

/// The records of an archive as the index document writer takes them.
inline std::vector<IndexRecordText> index_records(std::span<const data::Record> records) {
    std::vector<IndexRecordText> out;
    for (const auto& r : records) out.push_back({r.name, r.stamp, r.packed, r.padded, r.expanded, r.checksum});
    return out;
}

}  // namespace ostwend::support
