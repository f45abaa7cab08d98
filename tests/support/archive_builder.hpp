#pragma once

// gzip-member archives for tests, compressed by the real gzip tool, and index documents describing them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostwend::support {

/// The gzip stream `gzip -N` writes for a file of that name, content and modification time.
std::vector<std::uint8_t> gzip_member(const std::string& name, const std::vector<std::uint8_t>& content,
                                      std::uint32_t stamp);

/// A stream of gzip's deflate data with a hand-made header carrying any name bytes (also ones no file may have).
std::vector<std::uint8_t> gzip_member_named(const std::string& name_bytes, const std::vector<std::uint8_t>& content,
                                            std::uint32_t stamp);

/// A member whose deflate data is stored blocks, made without any tool: the same bytes on every machine.
std::vector<std::uint8_t> stored_gzip_member(const std::string& name_bytes, const std::vector<std::uint8_t>& content,
                                             std::uint32_t stamp);

/// The stream padded with `fill` to the next multiple of 2,048 bytes.
std::vector<std::uint8_t> pad_to_sector(std::vector<std::uint8_t> stream, std::uint8_t fill);

/// Deterministic content that compresses somewhat: text-like runs mixed with noise.
std::vector<std::uint8_t> sample_content(std::size_t size, std::uint32_t seed);

class ArchiveBuilder {
public:
    /// Appends a member compressed by gzip -N, padded with `fill`.
    ArchiveBuilder& add(const std::string& name, const std::vector<std::uint8_t>& content, std::uint32_t stamp,
                        std::uint8_t fill = 0x00);
    /// Appends bytes as they are (a ready member, or damage).
    ArchiveBuilder& raw(const std::vector<std::uint8_t>& bytes);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

struct IndexRecordText {
    std::string name;
    std::uint32_t stamp = 0;
    std::uint64_t packed = 0, padded = 0, expanded = 0;
    std::uint32_t checksum = 0;
};

/// An index document in the release form: CR LF lines, one compact record a line.
std::string index_document(const std::string& sha256, std::uint64_t source_bytes,
                           const std::vector<IndexRecordText>& records);

/// The SHA-256 of a file as `sha256sum` writes it.
std::string sha256sum_of(const std::filesystem::path& file);

}  // namespace ostwend::support
