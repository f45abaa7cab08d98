#include "data/archive/archive.hpp"

#include "data/disc/disc_source.hpp"
#include "data/archive/gzip_member.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/mman.h>

namespace ostwend::data {

namespace {

constexpr std::string_view HOMEBREW_KEY = "homebrew_cairnhold";
constexpr std::string_view HOMEBREW_RELEASE_FILE = "homebrew_cairnhold.gz";
constexpr std::size_t FIRST_WINDOW = 1u << 20;
// Enough for the largest stream the input limit allows, with its padding.
constexpr std::size_t LAST_WINDOW = static_cast<std::size_t>(MAX_PACKED_MEMBER_BYTES + ARCHIVE_SECTOR_BYTES);


// Memory a scan writes once from its start: fresh zero pages from the system, in huge pages where it grants
// them, since faulting tens of MiB in 4 KiB pages costs about as much as inflating them. Untouched pages cost
// nothing, so a buffer can be as large as its worst case.
class ScanBuffer {
public:
    explicit ScanBuffer(std::size_t size) : size_(size) {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            heap_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            data_ = heap_.get();
            return;
        }
        ::madvise(mapped, size, MADV_HUGEPAGE);  // advice only: plain pages serve as well
        data_ = static_cast<std::uint8_t*>(mapped);
    }
    ~ScanBuffer() {
        if (!heap_) ::munmap(data_, size_);
    }
    ScanBuffer(const ScanBuffer&) = delete;
    ScanBuffer& operator=(const ScanBuffer&) = delete;

    std::span<std::uint8_t> bytes() const { return {data_, size_}; }

private:
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* data_ = nullptr;
};

// A sliding window over the image: holds the bytes from a position on, read on demand.
class ImageWindow {
public:
    explicit ImageWindow(const ReadAt& read) : read_(read) {}

    /// At least `want` bytes from `position` on, or all that remain of the image. Bytes already read are
    /// moved only when more must be read behind them.
    std::expected<Bytes, AssetError> at(std::uint64_t position, std::size_t want) {
        if (position < base_ || position - base_ > filled_) {
            base_ = position;
            filled_ = 0;
            ended_ = false;
        }
        std::size_t start = static_cast<std::size_t>(position - base_);
        if (filled_ - start < want && !ended_) {
            if (start > 0) std::memmove(bytes_->bytes().data(), bytes_->bytes().data() + start, filled_ - start);
            filled_ -= start;
            base_ = position;
            start = 0;
            // Room for the largest window at once, so that a growing window is never copied.
            if (!bytes_) bytes_.emplace(std::max(want, LAST_WINDOW));
            if (bytes_->bytes().size() < want) return std::unexpected(AssetError::io("archive window too large"));
            while (filled_ < want && !ended_) {
                auto got = read_(base_ + filled_, bytes_->bytes().subspan(filled_, want - filled_));
                if (!got) return std::unexpected(std::move(got.error()));
                if (*got < want - filled_) ended_ = true;
                filled_ += *got;
            }
        }
        return Bytes{bytes_->bytes().data() + start, filled_ - start};
    }
    bool ended() const { return ended_; }

private:
    const ReadAt& read_;
    std::optional<ScanBuffer> bytes_;
    std::uint64_t base_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
};

std::expected<void, AssetError> check_region(std::uint64_t region_offset, std::uint64_t region_length,
                                             std::uint64_t source_length) {
    if (region_length > MAX_ARCHIVE_BYTES || region_length % ARCHIVE_SECTOR_BYTES != 0)
        return std::unexpected(archive_error("source must fit the 1 GiB budget in complete sectors"));
    if (region_offset > UINT64_MAX - region_length || region_offset + region_length > source_length)
        return std::unexpected(archive_error("region extends past the source file"));
    return {};
}

bool same_record(const Record& a, const Record& b) { return a == b; }

}  // namespace

Archive::Archive(std::shared_ptr<DiscSource> source, std::uint64_t region_offset, std::uint64_t region_length,
                 MemberTable table, ReleaseData release)
    : source_(std::move(source)),
      region_offset_(region_offset),
      region_length_(region_length),
      table_(std::move(table)),
      release_(release) {}

std::optional<std::uint64_t> Archive::ordinal_of(std::string_view key) const {
    const auto found = table_.lookup.find(std::string(key));
    if (found == table_.lookup.end()) return std::nullopt;
    return found->second;
}

std::shared_ptr<const Archive> assemble_archive(std::shared_ptr<DiscSource> source, std::uint64_t region_offset,
                                                std::uint64_t region_length, MemberTable table, ReleaseData release) {
    return std::make_shared<const Archive>(std::move(source), region_offset, region_length, std::move(table), release);
}

namespace {

constexpr std::array<std::uint8_t, 4> SCAN_MEMBER_MAGIC{0x1F, 0x8B, 0x08, 0x08};

/// The offset of the first sector after the start whose bytes open a member, or nullopt when none of the
/// sectors from `from` on within `bytes` does.
std::optional<std::size_t> next_member_sector(Bytes bytes, std::size_t from) {
    for (std::size_t at = std::max<std::size_t>(from, ARCHIVE_SECTOR_BYTES); at + SCAN_MEMBER_MAGIC.size() <= bytes.size();
         at += ARCHIVE_SECTOR_BYTES)
        if (std::equal(SCAN_MEMBER_MAGIC.begin(), SCAN_MEMBER_MAGIC.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            return at;
    return std::nullopt;
}

/// The member at `position` inflated once, over the bytes up to the next sector that opens a member (or the
/// region's end); nullopt when those bytes do not hold it, so that the caller retries on widening windows.
std::optional<Record> scan_member_once(ImageWindow& window, std::uint64_t position, std::uint64_t left,
                                       std::span<std::uint8_t> scratch) {
    std::size_t want = FIRST_WINDOW;
    std::size_t searched = 0;
    while (true) {
        auto bytes = window.at(position, want);
        if (!bytes) return std::nullopt;
        const Bytes in_region = bytes->first(static_cast<std::size_t>(std::min<std::uint64_t>(bytes->size(), left)));
        std::optional<std::size_t> end = next_member_sector(in_region, searched);
        if (!end && (in_region.size() == left || window.ended() || want == LAST_WINDOW)) end = in_region.size();
        if (end) {
            auto member = read_gzip_member(in_region.first(*end), scratch);
            if (!member) return std::nullopt;
            return std::move(*member);
        }
        // Sectors already searched are not searched again; the last one may lack its whole magic.
        searched = in_region.size() / ARCHIVE_SECTOR_BYTES * ARCHIVE_SECTOR_BYTES;
        want = std::min(want * 2, LAST_WINDOW);
    }
}

}  // namespace

std::expected<MemberTable, AssetError> scan_member_table(const ReadAt& read, std::uint64_t region_offset,
                                                         std::uint64_t region_length) {
    MemberTable table;
    ImageWindow window(read);
    // Decoded bytes are only counted and checksummed, so one buffer under the member cap serves every member;
    // it is never cleared, as each member overwrites what it reads back.
    const ScanBuffer scratch_bytes(static_cast<std::size_t>(MAX_MEMBER_BYTES));
    const std::span<std::uint8_t> scratch = scratch_bytes.bytes();
    std::uint64_t p = 0;
    while (p < region_length) {
        std::optional<Record> once = scan_member_once(window, region_offset + p, region_length - p, scratch);
        std::expected<Record, MemberFault> member = std::unexpected(MemberFault{});
        if (once) member = std::move(*once);
        // A member the bytes before the next member's sector do not hold (damage, or a stream whose data
        // happens to open a sector like a member) is read as it stands, on widening windows.
        std::size_t want = FIRST_WINDOW;
        while (!once) {
            auto bytes = window.at(region_offset + p, want);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            member = read_gzip_member(*bytes, scratch);
            if (member || !member.error().short_input || window.ended() || want == LAST_WINDOW) break;
            want = std::min(want * 2, LAST_WINDOW);
        }
        if (!member) return std::unexpected(std::move(member.error().error));
        const std::uint64_t ordinal = table.members.size();
        if (!table.lookup.emplace(archive_member_stem(member->name), ordinal).second)
            return std::unexpected(archive_error("duplicate asset lookup key"));
        table.members.push_back(ArchiveMember{member->name, ordinal, p, member->padded, member->stamp});
        p += member->padded;
        table.records.push_back(std::move(*member));
    }
    if (p != region_length) return std::unexpected(archive_error("last member exceeds the source region"));
    return table;
}

std::expected<std::shared_ptr<const Archive>, AssetError> open_scanned_archive(std::shared_ptr<DiscSource> source,
                                                                               std::uint64_t region_offset,
                                                                               std::uint64_t region_length,
                                                                               const ReleaseData& release) {
    auto region = check_region(region_offset, region_length, source->length());
    if (!region) return std::unexpected(std::move(region.error()));
    auto table = source->with_source([&](DiscFile& file) -> std::expected<MemberTable, AssetError> {
        file.advise_sequential();
        const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::expected<std::size_t, AssetError> {
            auto seek = file.seek(offset);
            if (!seek) return std::unexpected(std::move(seek.error()));
            std::size_t done = 0;
            while (done < into.size()) {
                auto got = file.read_some(into.subspan(done));
                if (!got) return std::unexpected(std::move(got.error()));
                if (*got == 0) break;
                done += *got;
            }
            return done;
        };
        return scan_member_table(read, region_offset, region_length);
    });
    if (!table) return std::unexpected(std::move(table.error()));
    return assemble_archive(std::move(source), region_offset, region_length, std::move(*table), release);
}

const ArchiveMember* find_archive_member(const Archive& archive, std::string_view name) {
    const auto ordinal = archive.ordinal_of(archive_member_stem(name));
    if (!ordinal) return nullptr;
    return &archive.members()[static_cast<std::size_t>(*ordinal)];
}

std::expected<std::vector<std::uint8_t>, AssetError> load_archive_member(const Archive& archive,
                                                                         const ArchiveMember& member) {
    DiscSource& source = *archive.source();
    auto slot = source.with_source([&](DiscFile& file) {
        return read_extent(file, archive.region_offset() + member.offset, member.padded, source.length());
    });
    if (!slot) return std::unexpected(std::move(slot.error()));

    const Record& expected = archive.records()[static_cast<std::size_t>(member.ordinal)];
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(std::min(expected.expanded, MAX_MEMBER_BYTES)));
    auto record = read_gzip_member(*slot, decoded);
    if (!record && record.error().output_short) {
        // Longer than its record: inflate again under the full cap to tell which rule it breaks.
        decoded.assign(static_cast<std::size_t>(MAX_MEMBER_BYTES), 0);
        record = read_gzip_member(*slot, decoded);
    }
    if (!record) return std::unexpected(std::move(record.error().error));
    if (!same_record(*record, expected)) return std::unexpected(archive_error("source member changed after indexing"));
    auto unchanged = ensure_source_unchanged(source);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    return decoded;
}

std::expected<std::vector<std::uint8_t>, AssetError> load_homebrew_member(const ReleaseData& release) {
    const auto stream = release.file(HOMEBREW_RELEASE_FILE);
    if (!stream) return std::unexpected(AssetError::not_found(std::string(HOMEBREW_KEY)));
    return inflate_gzip_stream(*stream);
}

std::expected<DecodedBytes, AssetError> fetch_archive_member(const Archive& archive, std::string_view name) {
    const std::string key = archive_member_stem(name);
    if (key == HOMEBREW_KEY) {
        auto unchanged = ensure_source_unchanged(*archive.source());
        if (!unchanged) return std::unexpected(std::move(unchanged.error()));
        return archive.cache().fetch(archive.members().size(), [&] { return load_homebrew_member(archive.release()); });
    }
    const ArchiveMember* member = find_archive_member(archive, name);
    if (member == nullptr) return std::unexpected(AssetError::not_found(std::string(name)));
    return fetch_member_cached(archive, *member);
}

std::expected<DecodedBytes, AssetError> fetch_member_cached(const Archive& archive, const ArchiveMember& member) {
    const auto members = archive.members();
    if (member.ordinal >= members.size() || !(members[static_cast<std::size_t>(member.ordinal)] == member))
        return std::unexpected(archive_error("member does not belong to this archive index"));
    auto unchanged = ensure_source_unchanged(*archive.source());
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    return archive.cache().fetch(member.ordinal, [&] { return load_archive_member(archive, member); });
}

std::expected<std::vector<std::uint8_t>, AssetError> copy_decoded_member(const Archive& archive,
                                                                         const DecodedBytes& bytes) {
    return archive.cache().copy(bytes);
}

std::uint64_t member_count(const Archive& archive) { return archive.members().size(); }
std::uint64_t source_length(const Archive& archive) { return archive.region_length(); }
std::uint64_t resident_source_bytes(const Archive&) { return 0; }

}  // namespace ostwend::data
