// [MS-CFB] Compound File Binary format: just enough to find one stream and
// read it. Nothing is read ahead of need: the header at once, then the
// directory entries, FAT, DIFAT and mini FAT entries and the stream sectors
// as reads reach them, so a huge or sparse file costs what is read of it.
// Every sector a chain reaches is recorded with the structure that owns it,
// so a chain that loops or runs into another chain is an error, never a hang.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook.h"

namespace workbook::cfb {

enum class Owner : std::uint8_t { kFree, kDifat, kFat, kDirectory, kMiniFat, kMiniStream, kStream };

// Which structure owns each sector visited so far, kept as runs of
// consecutive sectors with one owner (a stream written in one extent is one
// run), so the record stays small however large the file.
class Ownership {
 public:
  // The owner already recorded for `sector`; kFree after recording `owner`.
  Owner Claim(std::uint64_t sector, Owner owner);

 private:
  struct Run {
    std::uint64_t end;  // one past the last sector
    Owner owner;
  };
  std::map<std::uint64_t, Run> runs_;  // by first sector
};

// A bounded buffer over the file. Reads are small and mostly in order; a
// miss reads the bytes asked for and, as far as the buffer allows, those
// after them that the caller says belong to the same extent (the rest of a
// FAT sector, the rest of a stream's walked run of sectors), never more.
class FileWindow {
 public:
  FileWindow(const ByteSource& file, std::size_t capacity) : file_(&file), capacity_(capacity) {}
  // The n bytes at pos (n <= capacity), which lie in the extent [from, to);
  // valid until the next call. An extent that fits is read whole.
  const std::uint8_t* Get(std::uint64_t pos, std::size_t n, std::uint64_t from, std::uint64_t to);
  std::size_t capacity() const { return capacity_; }

 private:
  const ByteSource* file_;
  std::size_t capacity_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  bool valid_ = false;
};

class CompoundFile;

// A stream of the compound file, read through its sector chain. The chain
// is followed only as far as reads reach, each sector claimed on the way.
class StreamView {
 public:
  StreamView(StreamView&&) = default;
  std::uint64_t size() const { return size_; }
  // Copies the n bytes at pos to out. Requires pos + n <= size().
  void Read(std::uint64_t pos, std::size_t n, std::uint8_t* out);

 private:
  friend class CompoundFile;
  enum class Chain { kSectors, kMiniSectors };
  struct Extent {
    std::uint64_t stream_pos, file_pos, length;
  };
  // A chain of unknown length (the directory, the mini FAT) ends where the
  // chain ends; any other ends at `size`.
  StreamView(CompoundFile& cf, Chain chain, std::uint32_t start, std::optional<std::uint64_t> size,
             Owner owner, std::string what, std::size_t window);

  // Whether the stream holds [pos, pos + n): walks the chain that far.
  bool Holds(std::uint64_t pos, std::uint64_t n);
  // File offset of the n bytes at pos, which must lie in one extent.
  std::uint64_t FilePos(std::uint64_t pos, std::uint64_t n);
  bool WalkOne();  // false at the end of a chain of unknown length
  std::size_t Find(std::uint64_t pos) const;

  CompoundFile* cf_;
  Chain chain_;
  std::uint32_t start_;
  std::uint64_t size_;
  bool open_ended_;
  Owner owner_;
  std::string what_;
  std::uint32_t unit_;       // sector or mini sector size
  std::uint32_t last_ = 0;    // the last sector walked
  std::uint64_t covered_ = 0;  // stream bytes the extents hold
  std::vector<Extent> extents_;  // adjacent sectors merged
  mutable std::size_t hint_ = 0;
  FileWindow window_;
};

class CompoundFile {
 public:
  // Reads the header ([MS-CFB] 2.2) and the root directory entry (2.6).
  // Throws ReadError.
  explicit CompoundFile(const ByteSource& file);
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  // The stream named `name` (ASCII, compared case-insensitively) among the
  // root storage's children; its directory entry id.
  std::optional<std::uint32_t> FindRootStream(std::string_view name);

  // Opens a stream entry, from the FAT or from the mini stream (2.4); one
  // whose size the file cannot hold is refused here. `what` names it in
  // error messages. Call once per stream; the view reads through *this.
  StreamView OpenStream(std::uint32_t entry, const std::string& what);

 private:
  friend class StreamView;
  using Entry = std::array<std::uint8_t, 128>;

  static const char* OwnerName(Owner o);
  void Claim(std::uint32_t sector, Owner owner, const std::string& what);
  // Checks that the sector's first `length` bytes (its whole, by default)
  // lie in the file; its file offset.
  std::uint64_t SectorPos(std::uint32_t sector, const std::string& what, std::uint64_t length = UINT64_MAX) const;
  std::uint32_t FatSector(std::uint64_t index, std::uint32_t sector, const std::string& what);
  std::uint32_t NextSector(std::uint32_t sector, const std::string& what);
  std::uint32_t NextMiniSector(std::uint32_t sector, const std::string& what);
  std::uint64_t MiniSectorFilePos(std::uint32_t sector, std::uint64_t length, const std::string& what);
  void OpenMiniStream();
  std::uint64_t MiniSectorCount() const;  // mini sectors the mini stream holds
  std::optional<Entry> ReadEntry(std::uint32_t id);
  Entry RequireEntry(std::uint32_t id);
  std::uint64_t EntrySize(const Entry& entry) const;
  bool NameIs(const Entry& entry, std::string_view name) const;
  // Entry `index` of a FAT or DIFAT sector.
  std::uint32_t TableEntry(std::uint32_t sector, std::uint64_t index, const std::string& what);

  const ByteSource& file_;
  std::uint16_t major_ = 0;
  std::uint32_t sector_size_ = 0;
  std::uint64_t sector_count_ = 0;  // sectors the file holds (a short last one counts)
  std::uint32_t num_fat_ = 0;
  std::uint32_t mini_cutoff_ = 0;
  std::uint32_t first_mini_fat_ = 0;
  std::uint32_t first_difat_ = 0;
  std::vector<std::uint32_t> header_fat_;    // the FAT sectors the header lists
  std::vector<std::uint32_t> difat_chain_;   // DIFAT sectors walked so far
  std::uint64_t cached_fat_index_ = UINT64_MAX;
  std::uint32_t cached_fat_sector_ = 0;
  Ownership sectors_;
  Ownership mini_sectors_;
  FileWindow tables_;  // FAT and DIFAT sectors
  std::optional<StreamView> directory_;
  std::optional<StreamView> mini_stream_;
  std::optional<StreamView> mini_fat_;
};

// Finds and opens the BIFF8 "Workbook" stream of a compound file; refuses a
// BIFF5 "Book" stream and an encrypted OOXML package with their reasons.
StreamView OpenWorkbookStream(CompoundFile& cf);

}  // namespace workbook::cfb
