// Opens the input as a disc image, then looks up and reads every indexed file.

#include "data/disc/disc_source.hpp"
#include "data/disc/iso.hpp"

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

// Copies the input into an in-memory file, since the disc code reads through a descriptor, then
// passes ownership along by move from file to source to image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const int fd = ::memfd_create("fuzz-disc", MFD_CLOEXEC);
    if (fd < 0) return 0;
    DiscFile file{fd};
    // A write may take fewer bytes than asked, so the loop resumes at done. An empty input skips
    // it and leaves an empty file.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    auto source = open_disc_source(std::move(file));
    if (!source) return 0;
    auto image = open_disc_image(std::move(*source), std::nullopt);
    if (!image) return 0;
    for (const auto& [path, entry] : image->index) {
        (void)find_indexed_file(*image, path);
        (void)read_indexed_file(*image, entry, entry.size / 2, 4096);
    }
    return 0;
}
