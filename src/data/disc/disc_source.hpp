#pragma once

// The user's disc image file behind one lock, with change detection by length and last-write time.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostwend::data {

/// The length and last-write time of an open file, compared exactly and never interpreted.
struct FileStamp {
    std::uint64_t length = 0;
    std::uint64_t write_time = 0;  // nanoseconds of the modification time
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// An open file for reading; closed when destroyed.
class DiscFile {
public:
    DiscFile() = default;
    explicit DiscFile(int fd) : fd_(fd) {}
    DiscFile(DiscFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    DiscFile& operator=(DiscFile&& other) noexcept;
    DiscFile(const DiscFile&) = delete;
    DiscFile& operator=(const DiscFile&) = delete;
    ~DiscFile();

    /// Opens path for reading; an Io error with the system's text on failure.
    static std::expected<DiscFile, AssetError> open(const std::filesystem::path& path);

    /// The file's current length and last-write time, or an Io error.
    std::expected<FileStamp, AssetError> stamp() const;
    /// Moves the read position to offset from the start, or an Io error.
    std::expected<void, AssetError> seek(std::uint64_t offset);
    /// Reads up to out.size() bytes at the read position (0 at the end of the file), retrying interruptions.
    std::expected<std::size_t, AssetError> read_some(std::span<std::uint8_t> out);
    /// Reads exactly out.size() bytes; an Io error "unexpected end of file" when the file ends first.
    std::expected<void, AssetError> read_exact(std::span<std::uint8_t> out);
    /// Tells the system the file will be read from start to end.
    void advise_sequential() const;

private:
    int fd_ = -1;
};

/// The one shared way to the disc image file: serialises every access and refuses a changed file.
class DiscSource {
public:
    explicit DiscSource(DiscFile file, FileStamp stamp) : file_(std::move(file)), stamp_(stamp) {}

    /// The length recorded when the source was made; the bound of every read of the image.
    std::uint64_t length() const { return stamp_.length; }
    std::uint64_t write_time() const { return stamp_.write_time; }

    /// Runs operation on the open file under the lock, with the file's stamp checked before and after.
    /// Errors: "disc source lock was poisoned", "disc source changed; reopen and verify the image",
    /// "disc source changed while reading", an Io error of the stamp query, or the operation's own error.
    template <class Op>
    auto with_source(Op&& operation) -> std::invoke_result_t<Op, DiscFile&> {
        using Result = std::invoke_result_t<Op, DiscFile&>;
        std::optional<Result> result;
        auto status = locked([&](DiscFile& file) -> std::expected<void, AssetError> {
            result.emplace(operation(file));
            if (!result->has_value()) return std::unexpected(result->error());
            return {};
        });
        if (!status) return std::unexpected(std::move(status.error()));
        return std::move(*result);
    }

private:
    std::expected<void, AssetError> locked(const std::function<std::expected<void, AssetError>(DiscFile&)>& op);

    std::mutex mutex_;
    DiscFile file_;          // guarded by mutex_
    bool poisoned_ = false;  // guarded by mutex_
    const FileStamp stamp_;
};

/// A shared source over an open file, its stamp recorded now; an Io error when the query fails.
std::expected<std::shared_ptr<DiscSource>, AssetError> open_disc_source(DiscFile file);

/// Runs the stamp checks alone; the errors of `with_source`.
std::expected<void, AssetError> ensure_source_unchanged(DiscSource& source);

/// Reads count bytes at offset inside a locked operation. Errors: "Lathrim disc: extent exceeds its source"
/// when [offset, offset + count) leaves [0, bound), "Lathrim disc: cannot allocate requested read", Io errors.
std::expected<std::vector<std::uint8_t>, AssetError> read_extent(DiscFile& file, std::uint64_t offset,
                                                                 std::uint64_t count, std::uint64_t bound);

}  // namespace ostwend::data
