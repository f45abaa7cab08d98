#pragma once

// A small hand-made ISO 9660 writer: deterministic images for admission fixtures and damaged volumes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostwend::support {

inline constexpr std::uint64_t ISO_SECTOR = 2048;

/// Where the builder put things, so that tests can damage them.
struct IsoLayout {
    std::map<std::string, std::uint64_t> record_at;   // path -> byte offset of the record naming it
    std::map<std::string, std::uint32_t> dir_sector;  // directory path ("" = root) -> first sector
    std::map<std::string, std::uint32_t> dir_size;    // directory path -> data length
    std::uint32_t terminator_sector = 0;
};

struct BuiltIso {
    std::vector<std::uint8_t> bytes;
    IsoLayout layout;
};

/// Builds a primary-volume image. Paths use "/" between components; a last component without ";"
/// gets the ";1" version, one with ";" is written as given. Parent directories are made implicitly.
class IsoBuilder {
public:
    IsoBuilder& label(std::string text);
    IsoBuilder& file(std::string path, std::vector<std::uint8_t> data);
    IsoBuilder& empty_file(std::string path);
    IsoBuilder& dir(std::string path);
    /// A volume descriptor of the given type (identifier "CD001", version 1) before the terminator.
    IsoBuilder& extra_descriptor(std::uint8_t type);
    /// Zero sectors after the last file, counted in the declared volume.
    IsoBuilder& pad_sectors(std::uint32_t count);

    BuiltIso build() const;

private:
    struct Dir {
        std::vector<std::string> dirs;                // child directory names
        std::map<std::string, std::size_t> files;     // identifier -> index into files_
    };
    Dir& make_dir(const std::string& path);

    std::string label_ = "OSTWEND_TEST";
    std::map<std::string, Dir> dirs_{{"", Dir{}}};
    std::vector<std::vector<std::uint8_t>> files_;
    std::vector<std::uint8_t> extra_;
    std::uint32_t pad_ = 0;
};

/// Writes value little-endian then big-endian (the "both byte orders" fields).
void put_both_u32(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint32_t value);
void put_both_u16(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint16_t value);
void put_le_u32(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint32_t value);

/// Writes bytes to a file, replacing it.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
/// The whole content of a file.
std::vector<std::uint8_t> read_file(const std::string& path);

/// Deterministic bytes for file contents.
std::vector<std::uint8_t> pattern_bytes(std::size_t count, std::uint32_t seed);

}  // namespace ostwend::support
