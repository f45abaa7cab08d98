/*
 * Reads regular files up to a byte limit, either collected into a string or passed on piece by
 * piece. The public functions share one loop and differ in how they treat the limit: one mode
 * fails on a larger file, the other stops at the limit with success. The loop opens the file,
 * checks its kind and size, then counts the bytes it really receives, since the reported size can
 * go stale.
 */
#include "data/core/small_file.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostwend::data {

namespace {

AssetError small_file_errno(int error_number) { return AssetError::io(std::strerror(error_number)); }

// Owns one descriptor, so each early return of the read loop closes it. A failed open is held as a
// negative number, which the destructor skips.
class SmallFileHandle {
public:
    explicit SmallFileHandle(int fd) : fd_(fd) {}
    SmallFileHandle(const SmallFileHandle&) = delete;
    SmallFileHandle& operator=(const SmallFileHandle&) = delete;
    ~SmallFileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

namespace {

// Refuse treats content beyond the limit as an error; Cut ends there with what was read. Cut also
// reports a missing file as its own kind of error, not as an I/O error.
enum class SmallFileCap : std::uint8_t { Refuse, Cut };

/// The one read loop: opens without blocking, checks the kind and the cap, and hands each piece to sink.
std::expected<void, AssetError> small_file_pieces(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                  SmallFileCap cap, std::uint64_t* size_hint,
                                                  const std::function<bool(std::string_view)>& sink) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const SmallFileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT && cap == SmallFileCap::Cut) return std::unexpected(AssetError::not_found(path.string()));
        return std::unexpected(small_file_errno(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(small_file_errno(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(small_file_errno(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(AssetError::io("not a regular file"));
    const auto too_large = [&] { return AssetError::io(fmt::format("larger than {} bytes", max_bytes)); };
    // Refuses by reported size before any piece reaches the sink.
    if (cap == SmallFileCap::Refuse && static_cast<std::uint64_t>(info.st_size) > max_bytes)
        return std::unexpected(too_large());
    if (size_hint != nullptr)
        *size_hint = std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), max_bytes);

    // The size is only a hint: the file may grow or shrink while it is read, so the cap is checked on the bytes.
    std::uint64_t total = 0;
    char buffer[16384];
    for (;;) {
        // Cannot wrap: a read larger than the room left returns an error before it is added, so
        // total stays at or below max_bytes.
        const std::uint64_t room = max_bytes - total;
        // Cut asks for no more than the room left, while Refuse asks for a full buffer so that
        // excess bytes show up. With a limit of 10 and a file grown to 12, Cut reads 10 and stops;
        // Refuse receives 12 and fails.
        const std::size_t want =
            cap == SmallFileCap::Cut ? static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof buffer)) : sizeof buffer;
        // Reached in Cut mode once the limit is used up, or at once for a limit of 0.
        if (want == 0) return {};
        const ssize_t got = ::read(file.get(), buffer, want);
        if (got < 0) {
            // A signal interrupted the read before any data arrived, so the same read is tried
            // again.
            if (errno == EINTR) continue;
            return std::unexpected(small_file_errno(errno));
        }
        if (got == 0) return {};
        // The piece that crosses the limit is withheld, but earlier pieces have already gone to
        // the sink, so a streaming caller must be ready to discard them on an error.
        if (static_cast<std::uint64_t>(got) > room) return std::unexpected(too_large());
        total += static_cast<std::uint64_t>(got);
        if (!sink(std::string_view(buffer, static_cast<std::size_t>(got)))) return {};
    }
}

std::expected<std::string, AssetError> read_small_file_capped(const std::filesystem::path& path,
                                                              std::uint64_t max_bytes, SmallFileCap cap) {
    std::string text;
    std::uint64_t size_hint = 0;
    bool reserved = false;
    auto read = small_file_pieces(path, max_bytes, cap, &size_hint, [&](std::string_view piece) {
        // The hint is filled in before the first piece arrives, so the reservation waits until
        // then and happens once. An empty file delivers no piece and reserves nothing.
        if (!std::exchange(reserved, true)) text.reserve(static_cast<std::size_t>(size_hint));
        text.append(piece);
        return true;
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return text;
}

}  // namespace

std::expected<std::string, AssetError> read_small_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    return read_small_file_capped(path, max_bytes, SmallFileCap::Refuse);
}

std::expected<std::string, AssetError> read_small_file_head(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes) {
    return read_small_file_capped(path, max_bytes, SmallFileCap::Cut);
}

std::expected<void, AssetError> stream_small_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                  const std::function<bool(std::string_view)>& sink) {
    return small_file_pieces(path, max_bytes, SmallFileCap::Refuse, nullptr, sink);
}

}  // namespace ostwend::data
