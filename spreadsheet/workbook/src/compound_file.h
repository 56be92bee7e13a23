// [MS-CFB] Compound File Binary format: just enough to find one stream and
// read it in place. Sector chains are walked with an ownership map (which
// structure owns each sector), so a chain that loops or runs into another
// chain is an error, never a hang.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::cfb {

// A stream of the compound file, read in place: the pieces of the file that
// hold it, in order. Adjacent sectors are merged, so a stream written in one
// run of sectors is a single piece.
class StreamView {
 public:
  std::uint64_t size() const { return size_; }
  // Pointer to the n bytes at pos when they lie in one piece of the file,
  // else nullptr. Requires pos + n <= size().
  const std::uint8_t* Contiguous(std::uint64_t pos, std::size_t n) const;
  // Copies the n bytes at pos to out. Requires pos + n <= size().
  void Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const;
  // File offset of the byte at stream position pos (pos < size()), and how
  // many bytes from there on are contiguous in the file.
  std::uint64_t FilePos(std::uint64_t pos, std::uint64_t* contiguous) const;

  // Building: appends the file range [file_pos, file_pos + length).
  void Append(std::span<const std::uint8_t> file, std::uint64_t file_pos, std::uint64_t length);

 private:
  struct Extent {
    std::uint64_t stream_pos, file_pos, length;
  };
  std::size_t Find(std::uint64_t pos) const;

  const std::uint8_t* file_ = nullptr;
  std::vector<Extent> extents_;
  std::uint64_t size_ = 0;
  mutable std::size_t hint_ = 0;
};

class CompoundFile {
 public:
  // Parses the header ([MS-CFB] 2.2), the DIFAT (2.5) and the directory
  // chain (2.6). Throws ReadError.
  explicit CompoundFile(std::span<const std::uint8_t> file);

  // The stream named `name` (ASCII, compared case-insensitively) among the
  // root storage's children; its directory entry id.
  std::optional<std::uint32_t> FindRootStream(std::string_view name) const;

  // Opens a stream entry, from the FAT or from the mini stream (2.4).
  // `what` names it in error messages. Call once per stream.
  StreamView OpenStream(std::uint32_t entry, const std::string& what);

 private:
  enum class Owner : std::uint8_t { kFree, kDifat, kFat, kDirectory, kMiniFat, kMiniStream, kStream };
  static const char* OwnerName(Owner o);

  std::span<const std::uint8_t> SectorBytes(std::uint32_t sector, const char* what) const;
  void Claim(std::uint32_t sector, Owner owner, const std::string& what);
  std::uint32_t NextSector(std::uint32_t sector, const std::string& what) const;
  // Walks a chain of unknown length to ENDOFCHAIN.
  std::vector<std::uint32_t> WalkChain(std::uint32_t start, Owner owner, const std::string& what);
  // Walks the first ceil(size / sector size) sectors of a chain into a view.
  StreamView RegularStream(std::uint32_t start, std::uint64_t size, Owner owner,
                           const std::string& what);
  StreamView MiniStream(std::uint32_t start, std::uint64_t size, const std::string& what);
  std::span<const std::uint8_t> Entry(std::uint32_t id) const;
  std::uint64_t EntrySize(std::span<const std::uint8_t> entry) const;
  bool NameIs(std::span<const std::uint8_t> entry, std::string_view name) const;

  std::span<const std::uint8_t> file_;
  std::uint16_t major_ = 0;
  std::uint32_t sector_size_ = 0;
  std::uint64_t sector_count_ = 0;  // sectors the file holds (a short last one counts)
  std::uint32_t mini_cutoff_ = 0;
  std::uint32_t first_mini_fat_ = 0;
  std::vector<std::uint32_t> fat_sectors_;  // from the DIFAT
  std::vector<std::uint32_t> dir_sectors_;
  std::vector<Owner> owner_;  // per sector: which structure's chain holds it
  bool mini_ready_ = false;
  StreamView mini_stream_;
  std::vector<std::uint32_t> mini_fat_sectors_;
};

// Finds and opens the BIFF8 "Workbook" stream of a compound file; refuses a
// BIFF5 "Book" stream and an encrypted OOXML package with their reasons.
StreamView OpenWorkbookStream(std::span<const std::uint8_t> file);

}  // namespace workbook::cfb
