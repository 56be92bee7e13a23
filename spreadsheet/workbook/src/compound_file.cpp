#include "compound_file.h"

#include <algorithm>
#include <cstring>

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

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------
// StreamView

void StreamView::Append(std::span<const std::uint8_t> file, std::uint64_t file_pos,
                        std::uint64_t length) {
  file_ = file.data();
  if (length == 0) return;
  if (!extents_.empty()) {
    Extent& last = extents_.back();
    if (last.file_pos + last.length == file_pos) {
      last.length += length;
      size_ += length;
      return;
    }
  }
  extents_.push_back(Extent{size_, file_pos, length});
  size_ += length;
}

std::size_t StreamView::Find(std::uint64_t pos) const {
  // Reads are mostly sequential: try the last piece used and its successor.
  for (std::size_t i = hint_; i < extents_.size() && i < hint_ + 2; ++i) {
    if (pos >= extents_[i].stream_pos && pos - extents_[i].stream_pos < extents_[i].length) {
      hint_ = i;
      return i;
    }
  }
  auto it = std::upper_bound(extents_.begin(), extents_.end(), pos,
                             [](std::uint64_t p, const Extent& e) { return p < e.stream_pos; });
  hint_ = static_cast<std::size_t>(it - extents_.begin()) - 1;
  return hint_;
}

const std::uint8_t* StreamView::Contiguous(std::uint64_t pos, std::size_t n) const {
  if (pos >= size_) return n == 0 ? file_ : nullptr;
  const Extent& e = extents_[Find(pos)];
  std::uint64_t off = pos - e.stream_pos;
  if (e.length - off < n) return nullptr;
  return file_ + e.file_pos + off;
}

void StreamView::Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const {
  while (n > 0) {
    const Extent& e = extents_[Find(pos)];
    std::uint64_t off = pos - e.stream_pos;
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, e.length - off));
    std::memcpy(out, file_ + e.file_pos + off, take);
    out += take;
    pos += take;
    n -= take;
  }
}

std::uint64_t StreamView::FilePos(std::uint64_t pos, std::uint64_t* contiguous) const {
  const Extent& e = extents_[Find(pos)];
  std::uint64_t off = pos - e.stream_pos;
  *contiguous = e.length - off;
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

CompoundFile::CompoundFile(std::span<const std::uint8_t> file) : file_(file) {
  // [MS-CFB] 2.2 Compound File Header
  if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, sizeof kSignature) != 0)
    Fail("not a compound file (bad signature)");
  if (file.size() < kHeaderSize)
    Fail("truncated compound file: the header needs 512 bytes, the file has " +
         std::to_string(file.size()));
  major_ = detail::U16(file, 0x1A);
  if (major_ != 3 && major_ != 4)
    Fail("unsupported compound file major version " + std::to_string(major_));
  std::uint16_t sector_shift = detail::U16(file, 0x1E);
  if (sector_shift != 9 && sector_shift != 12)
    Fail("unsupported compound file sector size (shift " + std::to_string(sector_shift) + ")");
  std::uint16_t mini_shift = detail::U16(file, 0x20);
  if (mini_shift != 6)
    Fail("unsupported compound file mini sector size (shift " + std::to_string(mini_shift) + ")");
  sector_size_ = 1u << sector_shift;
  // Sector n starts at (n + 1) * sector size: the header fills sector "-1".
  if (file.size() > sector_size_) sector_count_ = CeilDiv(file.size() - sector_size_, sector_size_);
  owner_.assign(static_cast<std::size_t>(sector_count_), Owner::kFree);

  std::uint32_t num_fat = detail::U32(file, 0x2C);
  std::uint32_t first_dir = detail::U32(file, 0x30);
  mini_cutoff_ = detail::U32(file, 0x38);
  first_mini_fat_ = detail::U32(file, 0x3C);
  std::uint32_t first_difat = detail::U32(file, 0x44);

  // [MS-CFB] 2.5 Compound File DIFAT Sectors: the first 109 FAT sector
  // numbers are in the header, the rest in a chain of DIFAT sectors whose
  // last entry links to the next one.
  if (num_fat == 0) Fail("the compound file has no FAT sectors");
  if (num_fat > sector_count_)
    Fail("the compound file header lists " + std::to_string(num_fat) +
         " FAT sectors but the file holds only " + std::to_string(sector_count_) +
         " sectors (truncated?)");
  auto add_fat_sector = [&](std::uint32_t s) {
    Claim(s, Owner::kFat, "FAT");
    SectorBytes(s, "FAT");  // the whole sector must be in the file
    fat_sectors_.push_back(s);
  };
  bool listed_all = false;
  for (std::size_t i = 0; i < kHeaderDifatEntries && fat_sectors_.size() < num_fat; ++i) {
    std::uint32_t s = detail::U32(file, kHeaderDifatOffset + 4 * i);
    if (s == kFreeSect || s == kEndOfChain) {
      listed_all = true;  // fewer FAT sectors than announced: use those listed
      break;
    }
    add_fat_sector(s);
  }
  const std::size_t per_sector = sector_size_ / 4;
  std::uint32_t d = first_difat;
  while (!listed_all && fat_sectors_.size() < num_fat && d != kEndOfChain && d != kFreeSect) {
    Claim(d, Owner::kDifat, "DIFAT");
    std::span<const std::uint8_t> bytes = SectorBytes(d, "DIFAT");
    for (std::size_t j = 0; j + 1 < per_sector && fat_sectors_.size() < num_fat; ++j) {
      std::uint32_t s = detail::U32(bytes, 4 * j);
      if (s == kFreeSect || s == kEndOfChain) {
        listed_all = true;
        break;
      }
      add_fat_sector(s);
    }
    d = detail::U32(bytes, 4 * (per_sector - 1));
  }

  // [MS-CFB] 2.6 Compound File Directory Sectors
  if (first_dir == kEndOfChain || first_dir == kFreeSect)
    Fail("the compound file has no directory");
  dir_sectors_ = WalkChain(first_dir, Owner::kDirectory, "directory");
  std::span<const std::uint8_t> root = Entry(0);
  if (detail::U8(root, 0x42) != kTypeRoot)
    Fail("the compound file's first directory entry is not the root storage");
}

std::span<const std::uint8_t> CompoundFile::SectorBytes(std::uint32_t sector, const char* what) const {
  std::uint64_t pos = (static_cast<std::uint64_t>(sector) + 1) * sector_size_;
  if (pos > file_.size() || file_.size() - pos < sector_size_)
    Fail(std::string("the ") + what + " sector " + std::to_string(sector) +
         " runs past the end of the file (truncated?)");
  return file_.subspan(static_cast<std::size_t>(pos), sector_size_);
}

void CompoundFile::Claim(std::uint32_t sector, Owner owner, const std::string& what) {
  if (sector > kMaxRegSect)
    Fail("the " + what + " sector chain has an invalid link " + Hex(sector) +
         " where a sector number belongs");
  if (sector >= sector_count_)
    Fail("sector " + std::to_string(sector) + " of the " + what +
         " is out of range: the file holds only " + std::to_string(sector_count_) +
         " sectors (truncated?)");
  Owner& o = owner_[sector];
  if (o == owner)
    Fail("the " + what + " sector chain loops (sector " + std::to_string(sector) +
         " comes twice)");
  if (o != Owner::kFree)
    Fail("the " + what + " sector chain crosses the " + OwnerName(o) + " at sector " +
         std::to_string(sector));
  o = owner;
}

std::uint32_t CompoundFile::NextSector(std::uint32_t sector, const std::string& what) const {
  // [MS-CFB] 2.3 Compound File FAT Sectors
  const std::uint32_t per_sector = sector_size_ / 4;
  std::size_t index = sector / per_sector;
  if (index >= fat_sectors_.size())
    Fail("sector " + std::to_string(sector) + " of the " + what + " has no FAT entry");
  std::uint64_t pos = (static_cast<std::uint64_t>(fat_sectors_[index]) + 1) * sector_size_ +
                      (sector % per_sector) * 4;
  return detail::U32(file_, static_cast<std::size_t>(pos));
}

std::vector<std::uint32_t> CompoundFile::WalkChain(std::uint32_t start, Owner owner,
                                                   const std::string& what) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t s = start; s != kEndOfChain; s = NextSector(s, what)) {
    Claim(s, owner, what);  // bounds the walk: each sector is claimed once
    SectorBytes(s, what.c_str());
    chain.push_back(s);
  }
  return chain;
}

StreamView CompoundFile::RegularStream(std::uint32_t start, std::uint64_t size, Owner owner,
                                       const std::string& what) {
  StreamView view;
  const std::uint64_t need = CeilDiv(size, sector_size_);
  if (need > sector_count_)
    Fail("the " + what + " claims " + std::to_string(size) +
         " bytes, more than the file holds (truncated?)");
  std::uint32_t s = start;
  for (std::uint64_t i = 0; i < need; ++i) {
    if (s == kEndOfChain)
      Fail("the " + what + " sector chain ends after " + std::to_string(i) + " of " +
           std::to_string(need) + " sectors (truncated?)");
    Claim(s, owner, what);
    std::uint64_t pos = (static_cast<std::uint64_t>(s) + 1) * sector_size_;
    std::uint64_t len = std::min<std::uint64_t>(sector_size_, size - i * sector_size_);
    if (pos > file_.size() || file_.size() - pos < len)
      Fail("the " + what + " runs past the end of the file (truncated?)");
    view.Append(file_, pos, len);
    if (i + 1 < need) s = NextSector(s, what);
  }
  return view;
}

StreamView CompoundFile::MiniStream(std::uint32_t start, std::uint64_t size, const std::string& what) {
  // [MS-CFB] 2.4 Compound File Mini FAT Sectors: small streams live in
  // 64-byte mini sectors of the mini stream, which is the root entry's data.
  if (!mini_ready_) {
    std::span<const std::uint8_t> root = Entry(0);
    mini_stream_ = RegularStream(detail::U32(root, 0x74), EntrySize(root), Owner::kMiniStream,
                                 "mini stream");
    if (first_mini_fat_ != kEndOfChain && first_mini_fat_ != kFreeSect)
      mini_fat_sectors_ = WalkChain(first_mini_fat_, Owner::kMiniFat, "mini FAT");
    mini_ready_ = true;
  }
  const std::uint64_t mini_count = CeilDiv(mini_stream_.size(), kMiniSectorSize);
  const std::uint64_t need = CeilDiv(size, kMiniSectorSize);
  if (need > mini_count)
    Fail("the " + what + " claims " + std::to_string(size) +
         " bytes, more than the mini stream holds");
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(mini_count), 0);
  const std::uint32_t per_sector = sector_size_ / 4;
  StreamView view;
  std::uint32_t m = start;
  for (std::uint64_t i = 0; i < need; ++i) {
    if (m == kEndOfChain)
      Fail("the " + what + " mini sector chain ends after " + std::to_string(i) + " of " +
           std::to_string(need) + " mini sectors");
    if (m >= mini_count)
      Fail("mini sector " + std::to_string(m) + " of the " + what +
           " is out of range: the mini stream holds only " + std::to_string(mini_count));
    if (seen[m]) Fail("the " + what + " mini sector chain loops (mini sector " + std::to_string(m) + " comes twice)");
    seen[m] = 1;
    std::uint64_t stream_pos = static_cast<std::uint64_t>(m) * kMiniSectorSize;
    std::uint64_t len = std::min<std::uint64_t>(kMiniSectorSize, size - i * kMiniSectorSize);
    if (mini_stream_.size() - stream_pos < len)
      Fail("the " + what + " runs past the end of the mini stream");
    // A mini sector never straddles two regular sectors: 64 divides both sizes.
    std::uint64_t contiguous = 0;
    std::uint64_t file_pos = mini_stream_.FilePos(stream_pos, &contiguous);
    if (contiguous < len) Fail("the " + what + " mini sector straddles a sector boundary");
    view.Append(file_, file_pos, len);
    if (i + 1 < need) {
      std::size_t index = m / per_sector;
      if (index >= mini_fat_sectors_.size())
        Fail("mini sector " + std::to_string(m) + " of the " + what + " has no mini FAT entry");
      std::uint64_t pos = (static_cast<std::uint64_t>(mini_fat_sectors_[index]) + 1) * sector_size_ +
                          (m % per_sector) * 4;
      m = detail::U32(file_, static_cast<std::size_t>(pos));
    }
  }
  return view;
}

std::span<const std::uint8_t> CompoundFile::Entry(std::uint32_t id) const {
  const std::uint32_t per_sector = sector_size_ / kDirEntrySize;
  std::size_t index = id / per_sector;
  if (index >= dir_sectors_.size())
    Fail("directory entry " + std::to_string(id) + " is beyond the directory");
  std::uint64_t pos = (static_cast<std::uint64_t>(dir_sectors_[index]) + 1) * sector_size_ +
                      (id % per_sector) * kDirEntrySize;
  return file_.subspan(static_cast<std::size_t>(pos), kDirEntrySize);
}

std::uint64_t CompoundFile::EntrySize(std::span<const std::uint8_t> entry) const {
  // [MS-CFB] 2.6.3: in version 3 files the high 32 bits may hold garbage.
  return major_ == 3 ? detail::U32(entry, 0x78) : detail::U64(entry, 0x78);
}

bool CompoundFile::NameIs(std::span<const std::uint8_t> entry, std::string_view name) const {
  // [MS-CFB] 2.6.1: UTF-16 name, its length in bytes including the final NUL.
  std::uint16_t len = detail::U16(entry, 0x40);
  if (len < 2 || len > 64 || len % 2 != 0) return false;
  std::size_t chars = len / 2 - 1;
  if (chars != name.size()) return false;
  for (std::size_t i = 0; i < chars; ++i) {
    std::uint16_t c = detail::U16(entry, 2 * i);
    auto lower = [](unsigned x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
    if (c >= 0x80 || lower(c) != lower(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::optional<std::uint32_t> CompoundFile::FindRootStream(std::string_view name) const {
  const std::uint64_t count = dir_sectors_.size() * static_cast<std::uint64_t>(sector_size_ / kDirEntrySize);
  // [MS-CFB] 2.6.4 Red-Black Tree: the root's children hang off its child
  // link through left/right sibling links. Walk it with a visited map.
  std::vector<std::uint8_t> visited(static_cast<std::size_t>(count), 0);
  std::vector<std::uint32_t> pending;
  pending.push_back(detail::U32(Entry(0), 0x4C));
  while (!pending.empty()) {
    std::uint32_t id = pending.back();
    pending.pop_back();
    if (id == kNoStream || id >= count || visited[id]) continue;
    visited[id] = 1;
    std::span<const std::uint8_t> e = Entry(id);
    if (detail::U8(e, 0x42) == kTypeStream && NameIs(e, name)) return id;
    pending.push_back(detail::U32(e, 0x44));
    pending.push_back(detail::U32(e, 0x48));
  }
  // A damaged sibling tree: fall back to any stream entry of that name.
  for (std::uint32_t id = 1; id < count; ++id) {
    std::span<const std::uint8_t> e = Entry(id);
    if (detail::U8(e, 0x42) == kTypeStream && NameIs(e, name)) return id;
  }
  return std::nullopt;
}

StreamView CompoundFile::OpenStream(std::uint32_t entry, const std::string& what) {
  std::span<const std::uint8_t> e = Entry(entry);
  std::uint64_t size = EntrySize(e);
  std::uint32_t start = detail::U32(e, 0x74);
  if (size < mini_cutoff_) return MiniStream(start, size, what);
  return RegularStream(start, size, Owner::kStream, what);
}

StreamView OpenWorkbookStream(std::span<const std::uint8_t> file) {
  CompoundFile cf(file);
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
