/*
 * Reads a compound file: it checks the header, follows FAT and mini FAT chains, and exposes each
 * stream as a StreamView that maps stream offsets to file offsets. CompoundFile keeps the header
 * fields and finds FAT sectors through the header list and the DIFAT chain. It holds an Ownership
 * map for each sector space that records which structure claimed each sector, so a chain that
 * loops or runs into another structure fails instead of spinning or reading foreign data. A
 * StreamView walks its chain lazily, one sector per WalkOne, merging sectors that follow each
 * other in the file into extents and reading through a FileWindow buffer. The constructor opens
 * the directory; the mini stream and mini FAT are opened only when a stream below the cutoff is
 * opened.
 */
#include "compound_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "bytes.h"

namespace workbook::cfb {

using detail::Fail;
using detail::Hex;

namespace {

// [MS-CFB] 2.1 Compound File Sector Numbers and Types
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// [MS-CFB] 2.2 Compound File Header
constexpr std::size_t kHeaderSize = 512;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kHeaderDifatOffset = 0x4C;

// [MS-CFB] 2.6.1 Compound File Directory Entry
constexpr std::size_t kDirEntrySize = 128;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

constexpr std::uint32_t kMiniSectorSize = 64;

// Buffers: FAT and DIFAT entries are read a sector at a time; the directory
// and the mini FAT are small; the Workbook stream's walked runs of sectors
// are read up to 64 KiB at a time.
constexpr std::size_t kTableWindow = 4096;
constexpr std::size_t kStreamWindow = 64 * 1024;

// Rounds up; e.g. CeilDiv(1000, 512) = 2.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// A free marker where a link belongs is treated like the end of a chain.
bool IsEnd(std::uint32_t s) { return s == kEndOfChain || s == kFreeSect; }

}  // namespace

// ---------------------------------------------------------------------------
// Ownership

Owner Ownership::Claim(std::uint64_t sector, Owner owner) {
  // runs_ maps a start sector to a half-open run [start, end) with one owner; prev is the only run
  // that could contain sector.
  auto next = runs_.upper_bound(sector);
  auto prev = next == runs_.begin() ? runs_.end() : std::prev(next);
  // An already claimed sector reports its owner and nothing changes; the caller decides whether
  // that is an error.
  if (prev != runs_.end() && sector < prev->second.end) return prev->second.owner;
  // Neighbouring runs of the same owner merge, so a contiguous chain stays one map entry; e.g.
  // runs [4,6) and [7,9) become [4,9) when sector 6 is claimed.
  const bool joins_prev = prev != runs_.end() && prev->second.end == sector && prev->second.owner == owner;
  const bool joins_next = next != runs_.end() && next->first == sector + 1 && next->second.owner == owner;
  if (joins_prev && joins_next) {
    prev->second.end = next->second.end;
    runs_.erase(next);
  } else if (joins_prev) {
    prev->second.end = sector + 1;
  } else if (joins_next) {
    // The run is copied first because erase invalidates next, and its key must move down to
    // sector.
    const Run run = next->second;
    runs_.erase(next);
    runs_.emplace(sector, run);
  } else {
    runs_.emplace(sector, Run{sector + 1, owner});
  }
  // kFree tells the caller the sector was unclaimed and now belongs to owner.
  return Owner::kFree;
}

// ---------------------------------------------------------------------------
// FileWindow

const std::uint8_t* FileWindow::Get(std::uint64_t pos, std::size_t n, std::uint64_t from, std::uint64_t to) {
  // Served from the buffer only when [pos, pos + n) lies wholly inside it.
  if (valid_ && pos >= start_ && pos - start_ <= buffer_.size() && n <= buffer_.size() - (pos - start_))
    return buffer_.data() + (pos - start_);
  // If the whole range [from, to) fits, the buffer starts at from so later gets in that range hit
  // it; otherwise it starts at pos and holds up to capacity_ bytes toward to.
  const std::uint64_t start = to - from <= capacity_ ? from : pos;
  // If file_->Read throws, valid_ stays false and the half-filled buffer is never served.
  valid_ = false;  // until the read below succeeds
  buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, to - start)));
  file_->Read(start, buffer_.size(), buffer_.data());
  start_ = start;
  valid_ = true;
  return buffer_.data() + (pos - start_);
}

// ---------------------------------------------------------------------------
// StreamView

StreamView::StreamView(CompoundFile& cf, Chain chain, std::uint32_t start, std::optional<std::uint64_t> size,
                       Owner owner, std::string what, std::size_t window)
    : cf_(&cf),
      chain_(chain),
      start_(start),
      size_(size.value_or(UINT64_MAX)),
      open_ended_(!size),
      owner_(owner),
      what_(std::move(what)),
      unit_(chain == Chain::kSectors ? cf.sector_size_ : kMiniSectorSize),
      window_(cf.file_, window) {}

bool StreamView::WalkOne() {
  // The first link is the start sector from the directory entry; later links come from the FAT or
  // mini FAT entry of the last sector walked.
  const std::uint32_t next =
      extents_.empty() ? start_
                       : (chain_ == Chain::kSectors ? cf_->NextSector(last_, what_) : cf_->NextMiniSector(last_, what_));
  // A chain of unknown size ends at end-of-chain, or at once when its start is the free marker;
  // its size then becomes the bytes walked so far.
  if (next == kEndOfChain || (extents_.empty() && open_ended_ && next == kFreeSect)) {
    if (open_ended_) {
      size_ = covered_;
      open_ended_ = false;
      return false;
    }
    // A chain of known size that ends early is an error; e.g. a 2000-byte stream with 512-byte
    // sectors that ends after 2 sectors reports 2 of 4.
    Fail("the " + what_ + (chain_ == Chain::kMiniSectors ? " mini" : "") + " sector chain ends after " +
         std::to_string(covered_ / unit_) + " of " + std::to_string(CeilDiv(size_, unit_)) + " sectors (truncated?)");
  }
  // With a known size the last sector holds only the remainder; e.g. 1000 bytes in 512-byte
  // sectors give 512, then 488.
  const std::uint64_t length = open_ended_ ? unit_ : std::min<std::uint64_t>(unit_, size_ - covered_);
  std::uint64_t file_pos;
  if (chain_ == Chain::kSectors) {
    // Each sector is claimed before any data is read from it, so loops and crossings are caught as
    // the chain is walked.
    cf_->Claim(next, owner_, what_);
    file_pos = cf_->SectorPos(next, what_, length);  // a stream's last sector may end the file early
  } else {
    file_pos = cf_->MiniSectorFilePos(next, length, what_);
  }
  // A sector that follows the previous one in the file extends the last extent, so a contiguous
  // stream maps to one extent and Find stays cheap.
  if (!extents_.empty() && extents_.back().file_pos + extents_.back().length == file_pos)
    extents_.back().length += length;
  else
    extents_.push_back(Extent{covered_, file_pos, length});
  covered_ += length;
  last_ = next;
  return true;
}

bool StreamView::Holds(std::uint64_t pos, std::uint64_t n) {
  // The first test guards the subtraction; the chain is then walked only as far as the range
  // needs.
  if (pos > size_ || n > size_ - pos) return false;
  while (covered_ < pos + n)
    if (!WalkOne()) return false;  // a chain of unknown length ended before
  return true;
}

std::size_t StreamView::Find(std::uint64_t pos) const {
  // Reads are mostly sequential: try the last extent used and its successor.
  for (std::size_t i = hint_; i < extents_.size() && i < hint_ + 2; ++i) {
    if (pos >= extents_[i].stream_pos && pos - extents_[i].stream_pos < extents_[i].length) {
      hint_ = i;
      return i;
    }
  }
  // Extents are sorted by stream_pos and cover the stream from 0 without gaps, so the extent
  // before the first one starting past pos contains pos.
  auto it = std::upper_bound(extents_.begin(), extents_.end(), pos,
                             [](std::uint64_t p, const Extent& e) { return p < e.stream_pos; });
  hint_ = static_cast<std::size_t>(it - extents_.begin()) - 1;
  return hint_;
}

void StreamView::Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) {
  if (!Holds(pos, n)) Fail("internal read past the end of the " + what_);
  while (n > 0) {
    const Extent& e = extents_[Find(pos)];
    const std::uint64_t off = pos - e.stream_pos;
    // Each piece stays within one extent and one window load; e.g. a 100-byte read with 40 bytes
    // left in its extent takes 40, then 60 from the next extent.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>({n, e.length - off, window_.capacity()}));
    const std::uint64_t at = e.file_pos + off;
    // The window may load from at up to the extent's end, so nearby reads in the same extent hit
    // the buffer.
    std::memcpy(out, window_.Get(at, take, at, e.file_pos + e.length), take);
    out += take;
    pos += take;
    n -= take;
  }
}

std::uint64_t StreamView::FilePos(std::uint64_t pos, std::uint64_t n) {
  if (!Holds(pos, n)) Fail("internal read past the end of the " + what_);
  const Extent& e = extents_[Find(pos)];
  const std::uint64_t off = pos - e.stream_pos;
  // The caller treats the result as one contiguous file range of n bytes, so that range must lie
  // in one extent.
  if (e.length - off < n) Fail("a mini sector straddles two sectors of the " + what_);
  return e.file_pos + off;
}

// ---------------------------------------------------------------------------
// CompoundFile

const char* CompoundFile::OwnerName(Owner o) {
  switch (o) {
    case Owner::kFree: return "free";
    case Owner::kDifat: return "DIFAT";
    case Owner::kFat: return "FAT";
    case Owner::kDirectory: return "directory";
    case Owner::kMiniFat: return "mini FAT";
    case Owner::kMiniStream: return "mini stream";
    case Owner::kStream: return "stream";
  }
  return "?";
}

CompoundFile::CompoundFile(const ByteSource& file) : file_(file), tables_(file, kTableWindow) {
  // [MS-CFB] 2.2 Compound File Header
  std::uint8_t head[kHeaderSize] = {};
  // At most 512 bytes are read; head starts zeroed, so a short file still leaves defined bytes for
  // the checks below.
  const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kHeaderSize));
  file.Read(0, have, head);
  const std::span<const std::uint8_t> header(head, kHeaderSize);
  // The signature is checked before the length, so a short file that is not a compound file gets
  // the signature message.
  if (have < sizeof kSignature || std::memcmp(head, kSignature, sizeof kSignature) != 0)
    Fail("not a compound file (bad signature)");
  if (have < kHeaderSize)
    Fail("truncated compound file: the header needs 512 bytes, the file has " + std::to_string(file.size()));
  major_ = detail::U16(header, 0x1A);
  if (major_ != 3 && major_ != 4) Fail("unsupported compound file major version " + std::to_string(major_));
  const std::uint16_t sector_shift = detail::U16(header, 0x1E);
  if (sector_shift != 9 && sector_shift != 12)
    Fail("unsupported compound file sector size (shift " + std::to_string(sector_shift) + ")");
  const std::uint16_t mini_shift = detail::U16(header, 0x20);
  if (mini_shift != 6) Fail("unsupported compound file mini sector size (shift " + std::to_string(mini_shift) + ")");
  // Shift 9 gives 512-byte sectors, shift 12 gives 4096-byte sectors.
  sector_size_ = 1u << sector_shift;
  // [MS-CFB] 2.9: a header, a FAT sector and a directory sector at least.
  if (file.size() < 3ull * sector_size_)
    Fail("truncated compound file: " + std::to_string(file.size()) + " bytes cannot hold one with " +
         std::to_string(sector_size_) + "-byte sectors (at least 3 sectors, " + std::to_string(3 * sector_size_) +
         " bytes)");
  // Sector n starts at (n + 1) * sector size: the header fills sector "-1".
  // [MS-CFB] 2.9 limits a file of 512-byte sectors to 2 GB; a longer one is
  // read as far as its structures reach, and the rest is never touched.
  sector_count_ = CeilDiv(file.size() - sector_size_, sector_size_);

  // Header fields are little-endian 32-bit values at fixed offsets.
  num_fat_ = detail::U32(header, 0x2C);
  const std::uint32_t first_dir = detail::U32(header, 0x30);
  mini_cutoff_ = detail::U32(header, 0x38);
  first_mini_fat_ = detail::U32(header, 0x3C);
  first_difat_ = detail::U32(header, 0x44);

  // [MS-CFB] 2.5 Compound File DIFAT Sectors: the first 109 FAT sector
  // numbers are in the header, the rest in a chain of DIFAT sectors (read
  // when a FAT entry that far is needed).
  if (num_fat_ == 0) Fail("the compound file has no FAT sectors");
  // Each FAT sector is its own sector of the file, so more FAT sectors than the file has sectors
  // cannot be right.
  if (num_fat_ > sector_count_)
    Fail("the compound file header lists " + std::to_string(num_fat_) +
         " FAT sectors but the file holds only " + std::to_string(sector_count_) + " sectors (truncated?)");
  for (std::size_t i = 0; i < kHeaderDifatEntries && i < num_fat_; ++i) {
    const std::uint32_t s = detail::U32(header, kHeaderDifatOffset + 4 * i);
    if (IsEnd(s)) break;  // fewer FAT sectors than announced: use those listed
    // Claiming each listed FAT sector makes a repeated entry fail as a loop; SectorPos then checks
    // the sector against the file size.
    Claim(s, Owner::kFat, "FAT");
    SectorPos(s, "FAT");
    header_fat_.push_back(s);
  }

  // [MS-CFB] 2.6 Compound File Directory Sectors
  if (IsEnd(first_dir)) Fail("the compound file has no directory");
  // The directory's size is not stored, so it is opened without a size and its length is found by
  // walking its chain.
  directory_.emplace(StreamView(*this, StreamView::Chain::kSectors, first_dir, std::nullopt, Owner::kDirectory,
                                "directory", kTableWindow));
  // RequireEntry walks the directory only as far as entry 0 needs; byte 0x42 is the entry type
  // compared here.
  if (RequireEntry(0)[0x42] != kTypeRoot)
    Fail("the compound file's first directory entry is not the root storage");
}

void CompoundFile::Claim(std::uint32_t sector, Owner owner, const std::string& what) {
  // Values above kMaxRegSect are markers, not sector numbers.
  if (sector > kMaxRegSect)
    Fail("the " + what + " sector chain has an invalid link " + Hex(sector) + " where a sector number belongs");
  if (sector >= sector_count_)
    Fail("sector " + std::to_string(sector) + " of the " + what + " is out of range: the file holds only " +
         std::to_string(sector_count_) + " sectors (truncated?)");
  const Owner o = sectors_.Claim(sector, owner);
  // Meeting the same owner again is reported as a loop.
  if (o == owner)
    Fail("the " + what + " sector chain loops (sector " + std::to_string(sector) + " comes twice)");
  if (o != Owner::kFree)
    Fail("the " + what + " sector chain crosses the " + OwnerName(o) + " at sector " + std::to_string(sector));
}

std::uint64_t CompoundFile::SectorPos(std::uint32_t sector, const std::string& what, std::uint64_t length) const {
  // Sector n starts one sector in, past the header; e.g. sector 0 with 512-byte sectors is at
  // offset 512.
  const std::uint64_t pos = (static_cast<std::uint64_t>(sector) + 1) * sector_size_;
  // Only the first min(length, sector size) bytes must lie in the file, so a stream's last sector
  // may be cut short.
  if (pos > file_.size() || file_.size() - pos < std::min<std::uint64_t>(length, sector_size_))
    Fail("the " + what + " sector " + std::to_string(sector) + " runs past the end of the file (truncated?)");
  return pos;
}

std::uint32_t CompoundFile::TableEntry(std::uint32_t sector, std::uint64_t index, const std::string& what) {
  const std::uint64_t pos = SectorPos(sector, what);
  // The window covers the whole table sector, so consecutive entries of one sector share one file
  // read.
  const std::uint8_t* p = tables_.Get(pos + 4 * index, 4, pos, pos + sector_size_);
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The FAT sector that holds FAT entry number `index` (of `sector`, for the
// message).
std::uint32_t CompoundFile::FatSector(std::uint64_t index, std::uint32_t sector, const std::string& what) {
  // A one-entry cache: consecutive sectors usually share a FAT sector.
  if (index == cached_fat_index_) return cached_fat_sector_;
  auto missing = [&] { Fail("sector " + std::to_string(sector) + " of the " + what + " has no FAT entry"); };
  if (index >= num_fat_) missing();
  std::uint32_t fat;
  if (index < kHeaderDifatEntries) {
    if (index >= header_fat_.size()) missing();
    fat = header_fat_[index];
  } else {
    // [MS-CFB] 2.5: each DIFAT sector lists sector size / 4 - 1 FAT sectors;
    // its last entry links to the next DIFAT sector.
    const std::uint64_t per = sector_size_ / 4 - 1;
    // With 512-byte sectors per is 127, so FAT index 109 + 130 lies in the second DIFAT sector (k
    // = 1) at slot 3.
    const std::uint64_t k = (index - kHeaderDifatEntries) / per;
    if (header_fat_.size() < kHeaderDifatEntries) missing();  // the list ended in the header
    // The DIFAT chain is extended only as far as k, and each sector is claimed as it is found.
    while (difat_chain_.size() <= k) {
      const std::uint32_t d =
          difat_chain_.empty() ? first_difat_ : TableEntry(difat_chain_.back(), per, "DIFAT");
      if (IsEnd(d)) missing();
      Claim(d, Owner::kDifat, "DIFAT");  // TableEntry checks that it lies in the file
      difat_chain_.push_back(d);
    }
    fat = TableEntry(difat_chain_[k], (index - kHeaderDifatEntries) % per, "DIFAT");
    if (IsEnd(fat)) missing();
    if (fat > kMaxRegSect || fat >= sector_count_)
      Fail("FAT sector " + std::to_string(fat) + " listed in the DIFAT is out of range: the file holds only " +
           std::to_string(sector_count_) + " sectors (truncated?)");
    // Listed by the DIFAT, a FAT sector may be looked up again: only another
    // owner is an error.
    if (const Owner o = sectors_.Claim(fat, Owner::kFat); o != Owner::kFree && o != Owner::kFat)
      Fail("the FAT sector " + std::to_string(fat) + " crosses the " + OwnerName(o));
  }
  // Remembered only after every check has passed, so a failed lookup is never cached.
  cached_fat_index_ = index;
  cached_fat_sector_ = fat;
  return fat;
}

std::uint32_t CompoundFile::NextSector(std::uint32_t sector, const std::string& what) {
  // [MS-CFB] 2.3 Compound File FAT Sectors
  const std::uint32_t per_sector = sector_size_ / 4;
  // Each FAT sector holds sector_size / 4 entries; e.g. with 512-byte sectors, sector 300 is entry
  // 44 of FAT sector index 2.
  const std::uint32_t fat = FatSector(sector / per_sector, sector, what);
  return TableEntry(fat, sector % per_sector, "FAT");
}

void CompoundFile::OpenMiniStream() {
  // [MS-CFB] 2.4 Compound File Mini FAT Sectors: small streams live in
  // 64-byte mini sectors of the mini stream, which is the root entry's data.
  const Entry root = RequireEntry(0);
  const std::span<const std::uint8_t> r(root);
  const std::uint64_t size = EntrySize(root);
  // A size that needs more sectors than the file holds is rejected before any chain is walked.
  if (CeilDiv(size, sector_size_) > sector_count_)
    Fail("the mini stream claims " + std::to_string(size) + " bytes, more than the file holds (truncated?)");
  // The mini stream is the root entry's own chain, starting at its 0x74 field, with the root's
  // size.
  mini_stream_.emplace(StreamView(*this, StreamView::Chain::kSectors, detail::U32(r, 0x74), size,
                                  Owner::kMiniStream, "mini stream", kTableWindow));
  // Without a mini FAT, mini_fat_ stays empty, and any later mini sector lookup fails in
  // NextMiniSector.
  if (!IsEnd(first_mini_fat_))
    mini_fat_.emplace(StreamView(*this, StreamView::Chain::kSectors, first_mini_fat_, std::nullopt, Owner::kMiniFat,
                                 "mini FAT", kTableWindow));
}

// E.g. a 1000-byte mini stream holds 16 mini sectors, the last one partial.
std::uint64_t CompoundFile::MiniSectorCount() const { return CeilDiv(mini_stream_->size(), kMiniSectorSize); }

std::uint32_t CompoundFile::NextMiniSector(std::uint32_t sector, const std::string& what) {
  std::uint8_t entry[4];
  // Each mini FAT entry is 4 bytes, so the entry of mini sector s is at offset 4 * s of the mini
  // FAT stream.
  if (!mini_fat_ || !mini_fat_->Holds(4ull * sector, 4))
    Fail("mini sector " + std::to_string(sector) + " of the " + what + " has no mini FAT entry");
  mini_fat_->Read(4ull * sector, 4, entry);
  return detail::U32(entry, 0);
}

std::uint64_t CompoundFile::MiniSectorFilePos(std::uint32_t sector, std::uint64_t length, const std::string& what) {
  if (sector > kMaxRegSect)
    Fail("the " + what + " mini sector chain has an invalid link " + Hex(sector));
  if (sector >= MiniSectorCount())
    Fail("mini sector " + std::to_string(sector) + " of the " + what +
         " is out of range: the mini stream holds only " + std::to_string(MiniSectorCount()));
  // Mini sectors have their own ownership map; any earlier claim is reported as a loop.
  if (mini_sectors_.Claim(sector, Owner::kStream) != Owner::kFree)
    Fail("the " + what + " mini sector chain loops (mini sector " + std::to_string(sector) + " comes twice)");
  const std::uint64_t stream_pos = static_cast<std::uint64_t>(sector) * kMiniSectorSize;
  // The count check keeps stream_pos below the mini stream size, so this cannot underflow; the
  // check catches a partial last mini sector that is too short for length.
  if (mini_stream_->size() - stream_pos < length) Fail("the " + what + " runs past the end of the mini stream");
  // A mini sector never straddles two regular sectors: 64 divides both sizes.
  return mini_stream_->FilePos(stream_pos, length);
}

std::optional<CompoundFile::Entry> CompoundFile::ReadEntry(std::uint32_t id) {
  // Entries are 128 bytes, so entry id starts at id * 128 in the directory stream.
  const std::uint64_t pos = static_cast<std::uint64_t>(id) * kDirEntrySize;
  // Holds walks the directory chain only as far as needed; an id past the chain's end gives
  // nullopt, not an error.
  if (!directory_->Holds(pos, kDirEntrySize)) return std::nullopt;
  Entry e;
  directory_->Read(pos, kDirEntrySize, e.data());
  return e;
}

CompoundFile::Entry CompoundFile::RequireEntry(std::uint32_t id) {
  std::optional<Entry> e = ReadEntry(id);
  if (!e) Fail("directory entry " + std::to_string(id) + " is beyond the directory");
  return *e;
}

std::uint64_t CompoundFile::EntrySize(const Entry& entry) const {
  // [MS-CFB] 2.6.3: in version 3 files the high 32 bits may hold garbage.
  const std::span<const std::uint8_t> e(entry);
  // Version 4 files use the full 64-bit size.
  return major_ == 3 ? detail::U32(e, 0x78) : detail::U64(e, 0x78);
}

bool CompoundFile::NameIs(const Entry& entry, std::string_view name) const {
  // [MS-CFB] 2.6.1: UTF-16 name, its length in bytes including the final NUL.
  const std::span<const std::uint8_t> e(entry);
  const std::uint16_t len = detail::U16(e, 0x40);
  // Lengths up to 64 bytes allow at most 31 characters plus the NUL; an odd or too-short length
  // never matches.
  if (len < 2 || len > 64 || len % 2 != 0) return false;
  const std::size_t chars = len / 2 - 1;
  if (chars != name.size()) return false;
  for (std::size_t i = 0; i < chars; ++i) {
    const std::uint16_t c = detail::U16(e, 2 * i);
    // Only ASCII case is ignored; any unit at or above 0x80 fails the match.
    auto lower = [](unsigned x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
    if (c >= 0x80 || lower(c) != lower(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::optional<std::uint32_t> CompoundFile::FindRootStream(std::string_view name) {
  // [MS-CFB] 2.6.4 Red-Black Tree: the root's children hang off its child
  // link through left/right sibling links. Walk it with a visited set.
  std::unordered_set<std::uint32_t> visited;
  // The walk starts from the root's link at 0x4C; each visited entry then pushes its links at 0x44
  // and 0x48.
  std::vector<std::uint32_t> pending{detail::U32(std::span<const std::uint8_t>(RequireEntry(0)), 0x4C)};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    // The visited set stops a cyclic tree from looping forever.
    if (id == kNoStream || !visited.insert(id).second) continue;
    const std::optional<Entry> e = ReadEntry(id);
    if (!e) continue;
    if ((*e)[0x42] == kTypeStream && NameIs(*e, name)) return id;
    pending.push_back(detail::U32(std::span<const std::uint8_t>(*e), 0x44));
    pending.push_back(detail::U32(std::span<const std::uint8_t>(*e), 0x48));
  }
  // A damaged sibling tree: fall back to any stream entry of that name.
  for (std::uint32_t id = 1;; ++id) {
    // Scans entries from 1 upward until the directory ends.
    const std::optional<Entry> e = ReadEntry(id);
    if (!e) return std::nullopt;
    if ((*e)[0x42] == kTypeStream && NameIs(*e, name)) return id;
  }
}

StreamView CompoundFile::OpenStream(std::uint32_t entry, const std::string& what) {
  const Entry e = RequireEntry(entry);
  const std::uint64_t size = EntrySize(e);
  const std::uint32_t start = detail::U32(std::span<const std::uint8_t>(e), 0x74);
  // Streams smaller than the cutoff live in the mini stream, which is opened on first need.
  if (size < mini_cutoff_) {
    if (!mini_stream_) OpenMiniStream();
    if (CeilDiv(size, kMiniSectorSize) > MiniSectorCount())
      Fail("the " + what + " claims " + std::to_string(size) + " bytes, more than the mini stream holds");
    return StreamView(*this, StreamView::Chain::kMiniSectors, start, size, Owner::kStream, what, kTableWindow);
  }
  if (CeilDiv(size, sector_size_) > sector_count_)
    Fail("the " + what + " claims " + std::to_string(size) + " bytes, more than the file holds (truncated?)");
  // Large streams read through a 64 KiB window instead of a table-sized one.
  return StreamView(*this, StreamView::Chain::kSectors, start, size, Owner::kStream, what, kStreamWindow);
}

StreamView OpenWorkbookStream(CompoundFile& cf) {
  // The other names are looked up only to give a clearer failure message.
  std::optional<std::uint32_t> id = cf.FindRootStream("Workbook");
  if (!id) {
    if (cf.FindRootStream("Book"))
      Fail("BIFF5 or older workbooks are not supported (the file has a \"Book\" stream, "
           "not a \"Workbook\" one)");
    if (cf.FindRootStream("EncryptedPackage"))
      Fail("encrypted workbooks are not supported (this is a password-protected .xlsx)");
    Fail("no Workbook stream in the compound file (not an Excel workbook?)");
  }
  StreamView view = cf.OpenStream(*id, "Workbook stream");
  if (view.size() == 0) Fail("the Workbook stream is empty");
  return view;
}

}  // namespace workbook::cfb
