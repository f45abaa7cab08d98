/*
 * Reads byte ranges from an open disc file and notices when that file changes during use. Opening
 * a source records the file's length and modification time as a stamp. Operations on the source
 * run one at a time under a mutex, with the current stamp compared before and after, so data from
 * a file that was altered meanwhile is reported as an error. Below that, DiscFile owns the
 * descriptor and turns system call failures into error values.
 */
#include "data/disc/disc_source.hpp"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostwend::data {

namespace {

AssetError system_error(int code) { return AssetError::io(std::strerror(code)); }

}  // namespace

DiscFile& DiscFile::operator=(DiscFile&& other) noexcept {
    // Without this test, a self-move would close the descriptor that the object is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The source is left at -1, so its destructor does not close the descriptor a second time.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DiscFile::~DiscFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<DiscFile, AssetError> DiscFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK changes nothing for regular files and keeps a FIFO in the disc folder from blocking the open.
    int fd = -1;
    // A signal can interrupt the open, which is then repeated; other failures leave the loop.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(system_error(errno));
    return DiscFile{fd};
}

std::expected<FileStamp, AssetError> DiscFile::stamp() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(system_error(errno));
    // The time is joined into one nanosecond count: 2 s and 5 ns give 2,000,000,005.
    return FileStamp{
        .length = static_cast<std::uint64_t>(st.st_size),
        .write_time = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000u +
                      static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
    };
}

std::expected<void, AssetError> DiscFile::seek(std::uint64_t offset) {
    // A larger offset would turn negative in the signed off_t.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(system_error(EINVAL));
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(system_error(errno));
    return {};
}

// Makes one successful read, which may fill only part of out. A result of 0 means the end of the
// file, or that out was empty.
std::expected<std::size_t, AssetError> DiscFile::read_some(std::span<std::uint8_t> out) {
    for (;;) {
        const ssize_t n = ::read(fd_, out.data(), out.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(system_error(errno));
    }
}

std::expected<void, AssetError> DiscFile::read_exact(std::span<std::uint8_t> out) {
    // Short reads are normal, so the span shrinks to the part still missing: 60 of 100 bytes
    // received leaves 40 to fetch. On failure the front of the caller's buffer may already be
    // overwritten.
    while (!out.empty()) {
        auto n = read_some(out);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) return std::unexpected(AssetError::io("unexpected end of file"));
        out = out.subspan(*n);
    }
    return {};
}

void DiscFile::advise_sequential() const { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

std::expected<void, AssetError> DiscSource::locked(
    const std::function<std::expected<void, AssetError>(DiscFile&)>& op) {
    std::lock_guard lock(mutex_);
    // This function does not clear the flag again, so after one exception each later call stops
    // here, before touching the file.
    if (poisoned_) return std::unexpected(AssetError::format("disc source lock was poisoned"));
    auto before = file_.stamp();
    if (!before) return std::unexpected(std::move(before.error()));
    if (*before != stamp_)
        return std::unexpected(AssetError::format("disc source changed; reopen and verify the image"));
    try {
        auto result = op(file_);
        // An operation's own error returns at once, without the second stamp check and without
        // poisoning the source. The file position stays where the operation left it, so the next
        // one has to seek for itself.
        if (!result) return result;
    } catch (...) {
        // The file position and any half-done work are unknown now; no later operation may trust them.
        poisoned_ = true;
        return std::unexpected(AssetError::format("disc source lock was poisoned"));
    }
    // The operation has succeeded, but its data counts only if the stamp still holds; on an error
    // here the caller must drop whatever the operation produced.
    auto after = file_.stamp();
    if (!after) return std::unexpected(std::move(after.error()));
    if (*after != stamp_) return std::unexpected(AssetError::format("disc source changed while reading"));
    return {};
}

// The stamp is taken before the descriptor moves into the source, and becomes the baseline for
// later comparisons.
std::expected<std::shared_ptr<DiscSource>, AssetError> open_disc_source(DiscFile file) {
    auto stamp = file.stamp();
    if (!stamp) return std::unexpected(std::move(stamp.error()));
    return std::make_shared<DiscSource>(std::move(file), *stamp);
}

std::expected<void, AssetError> ensure_source_unchanged(DiscSource& source) {
    return source.with_source([](DiscFile&) -> std::expected<void, AssetError> { return {}; });
}

std::expected<std::vector<std::uint8_t>, AssetError> read_extent(DiscFile& file, std::uint64_t offset,
                                                                 std::uint64_t count, std::uint64_t bound) {
    // Subtracting after the first test cannot wrap, whereas offset + count could. With bound 100
    // and offset 90, a count of 10 passes and 11 is refused.
    if (bound < offset || bound - offset < count)
        return std::unexpected(AssetError::format("Lathrim disc: extent exceeds its source"));
    std::vector<std::uint8_t> buffer;
    // A count too large for memory comes back as an error value. Thrown out of an operation run by
    // DiscSource::locked, the exception would poison the whole source.
    try {
        buffer.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return std::unexpected(AssetError::format("Lathrim disc: cannot allocate requested read"));
    } catch (const std::length_error&) {
        return std::unexpected(AssetError::format("Lathrim disc: cannot allocate requested read"));
    }
    // The seek is needed each time, because earlier reads have moved the shared file position.
    auto seeked = file.seek(offset);
    if (!seeked) return std::unexpected(std::move(seeked.error()));
    auto read = file.read_exact(buffer);
    if (!read) return std::unexpected(std::move(read.error()));
    return buffer;
}

}  // namespace ostwend::data
