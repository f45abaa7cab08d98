/*
 * Replaces a file through a temporary one. The order carries the guarantee: the text is written
 * and synced, the descriptor closed, the temporary file renamed over the target, and the folder
 * synced last. A failure reports its stage and leaves the temporary file to the caller, except
 * when a create-only rename finds the target taken.
 */
#include "client/settings/file_replace.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ostwend::client {

namespace {

// Call it straight after the failing call, before another one can overwrite `errno`. The generic
// category lets the result compare with `std::errc` values.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Owns one descriptor; it can't be copied, so no second owner closes the same number.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the error a deferred write may only show here.
    std::error_code close() {
        // Forgotten before closing, so the destructor doesn't close the number again even when
        // this close fails.
        const int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0) return last_error();
        return {};
    }

private:
    int fd_;
};

// The rename is only durable once the folder's entry is on disk; a failure here loses nothing.
void sync_folder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Only these two codes mean the exclusive rename is unsupported; others, such as an existing
    // target, are final.
    if (errno != EINVAL && errno != ENOSYS) return last_error();
    // File systems without the exclusive rename: a hard link is exclusive too.
    if (::link(from.c_str(), to.c_str()) != 0) return last_error();
    ::unlink(from.c_str());
    return {};
}

}  // namespace

std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& temp,
                                                 const std::filesystem::path& target, std::string_view text,
                                                 ReplaceMode mode) {
    const auto fail = [](ReplaceStage stage, std::error_code error) {
        return std::unexpected(ReplaceFailure{.stage = stage, .error = error});
    };
    FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) return fail(ReplaceStage::Open, last_error());
    std::size_t done = 0;
    // One write may take only part: after 4 of 10 bytes the next starts at offset 4 with 6 left.
    // An interrupted call is repeated.
    while (done < text.size()) {
        const ssize_t n = ::write(file.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ReplaceStage::Write, last_error());
        }
        done += static_cast<std::size_t>(n);
    }
    // Synced before the rename, or a crash could leave the target's name on text that never
    // reached the disk.
    if (::fsync(file.get()) != 0) return fail(ReplaceStage::Sync, last_error());
    if (auto ec = file.close()) return fail(ReplaceStage::Sync, ec);
    if (mode == ReplaceMode::CreateOnly) {
        if (auto ec = rename_no_replace(temp, target)) {
            if (ec == std::errc::file_exists) ::unlink(temp.c_str());
            return fail(ReplaceStage::Rename, ec);
        }
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(ReplaceStage::Rename, last_error());
    }
    sync_folder(target.parent_path());
    return {};
}

}  // namespace ostwend::client
