/*
 * Builds byte images of BIFF8 workbook streams and of the compound file that wraps them, for
 * tests. Every record helper goes through Record, which puts a little-endian type and 16-bit size
 * in front of the data; the cell helpers share CellHeader. WorkbookStream works out the size of
 * the globals first, so that each BOUNDSHEET can hold the stream offset of its sheet's BOF.
 * BuildCfb places the streams in mini or regular sectors, then places the directory, and puts the
 * FAT and DIFAT sectors after all data before writing the header. The returned Cfb keeps layout
 * facts so that SetFat can rewrite one FAT entry in the finished image later.
 */
#include "xls_builder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace xlstest {

void PutU8(Bytes& b, std::uint8_t v) { b.push_back(v); }
// Low byte first, so 0x1234 is stored as 34 12.
void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(Bytes& b, std::uint32_t v) {
  PutU16(b, static_cast<std::uint16_t>(v));
  PutU16(b, static_cast<std::uint16_t>(v >> 16));
}
// bit_cast copies the IEEE bits unchanged, and the low 32 bits are written first.
void PutF64(Bytes& b, double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  PutU32(b, static_cast<std::uint32_t>(bits));
  PutU32(b, static_cast<std::uint32_t>(bits >> 32));
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes RecordHeader(std::uint16_t type, std::uint16_t size) {
  Bytes r;
  PutU16(r, type);
  PutU16(r, size);
  return r;
}

Bytes Record(std::uint16_t type, const Bytes& data) {
  // The size is cast to 16 bits, so data longer than 65535 bytes would not match its header.
  Bytes r = RecordHeader(type, static_cast<std::uint16_t>(data.size()));
  Append(r, data);
  return r;
}

Bytes Bof(std::uint16_t dt, std::uint16_t version) {
  Bytes d;
  PutU16(d, version);
  PutU16(d, dt);
  PutU16(d, 0x0DBB);  // build
  PutU16(d, 0x07CC);  // year
  PutU32(d, 0);
  PutU32(d, 0x06);
  return Record(0x0809, d);
}

Bytes Eof() { return Record(0x000A, {}); }

// Every cell gets the same fixed XF index 0x0F.
static Bytes CellHeader(std::uint16_t row, std::uint16_t col) {
  Bytes d;
  PutU16(d, row);
  PutU16(d, col);
  PutU16(d, 0x0F);  // ixfe
  return d;
}

Bytes Number(std::uint16_t row, std::uint16_t col, double v) {
  Bytes d = CellHeader(row, col);
  PutF64(d, v);
  return Record(0x0203, d);
}

Bytes Rk(std::uint16_t row, std::uint16_t col, std::uint32_t rk) {
  Bytes d = CellHeader(row, col);
  PutU32(d, rk);
  return Record(0x027E, d);
}

// Each cell takes 6 bytes (XF index, then RK value), and the last column is written at the end.
// For example, first_col 2 with three values gives last column 4.
Bytes MulRk(std::uint16_t row, std::uint16_t first_col, const std::vector<std::uint32_t>& rks) {
  Bytes d;
  PutU16(d, row);
  PutU16(d, first_col);
  for (std::uint32_t rk : rks) {
    PutU16(d, 0x0F);
    PutU32(d, rk);
  }
  PutU16(d, static_cast<std::uint16_t>(first_col + rks.size() - 1));
  return Record(0x00BD, d);
}

Bytes MulBlank(std::uint16_t row, std::uint16_t first_col, std::uint16_t last_col) {
  Bytes d;
  PutU16(d, row);
  PutU16(d, first_col);
  // An int counter lets the loop stop even when last_col is 0xFFFF, where a 16-bit counter would
  // wrap.
  for (int c = first_col; c <= last_col; ++c) PutU16(d, 0x0F);
  PutU16(d, last_col);
  return Record(0x00BE, d);
}

Bytes Blank(std::uint16_t row, std::uint16_t col) { return Record(0x0201, CellHeader(row, col)); }

Bytes LabelSst(std::uint16_t row, std::uint16_t col, std::uint32_t isst) {
  Bytes d = CellHeader(row, col);
  PutU32(d, isst);
  return Record(0x00FD, d);
}

Bytes BoolErr(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool is_error) {
  Bytes d = CellHeader(row, col);
  PutU8(d, value);
  PutU8(d, is_error ? 1 : 0);
  return Record(0x0205, d);
}

// `value` must be the 8-byte cached result. The formula itself is always the 3-byte ptgInt 1, so
// only the cached value varies between calls.
static Bytes FormulaWith(std::uint16_t row, std::uint16_t col, const Bytes& value) {
  Bytes d = CellHeader(row, col);
  Append(d, value);
  PutU16(d, 0);     // grbit
  PutU32(d, 0);     // chn
  PutU16(d, 3);     // cce: a 3-byte formula
  PutU8(d, 0x1E);   // ptgInt
  PutU16(d, 1);
  return Record(0x0006, d);
}

Bytes FormulaNumber(std::uint16_t row, std::uint16_t col, double v) {
  Bytes value;
  PutF64(value, v);
  return FormulaWith(row, col, value);
}

Bytes FormulaSpecial(std::uint16_t row, std::uint16_t col, std::uint8_t type, std::uint8_t value) {
  // The last two bytes are 0xFFFF, which marks the 8 bytes as a typed special value rather than a
  // double.
  Bytes v = {type, 0, value, 0, 0, 0, 0xFF, 0xFF};
  return FormulaWith(row, col, v);
}

Bytes Row(std::uint16_t row) {
  Bytes d;
  PutU16(d, row);
  PutU16(d, 0);
  PutU16(d, 8);
  PutU16(d, 0xFF);
  PutU16(d, 0);
  PutU16(d, 0);
  PutU32(d, 0x000F0100);
  return Record(0x0208, d);
}

Bytes XLUnicodeString(const std::u16string& s) {
  bool compressed = std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
  Bytes d;
  PutU16(d, static_cast<std::uint16_t>(s.size()));
  PutU8(d, compressed ? 0 : 1);
  for (char16_t c : s) {
    if (compressed)
      PutU8(d, static_cast<std::uint8_t>(c));
    else
      PutU16(d, static_cast<std::uint16_t>(c));
  }
  return d;
}

Bytes Label(std::uint16_t row, std::uint16_t col, const std::u16string& s) {
  Bytes d = CellHeader(row, col);
  Append(d, XLUnicodeString(s));
  return Record(0x0204, d);
}

Bytes StringRecord(const std::u16string& s) { return Record(0x0207, XLUnicodeString(s)); }

Bytes WorkbookStream(const std::vector<Sheet>& sheets, const Bytes& globals, std::uint16_t version) {
  std::vector<Bytes> bounds;
  // The offsets of the sheets depend on how long the globals are, so their size is added up from
  // the parts before any offset is written: BOF, the BOUNDSHEETs added in the loop, the caller's
  // records, and EOF.
  std::size_t globals_size = Bof(0x0005, version).size() + globals.size() + Eof().size();
  for (const Sheet& s : sheets) {
    Bytes d;
    PutU32(d, 0);  // patched below
    PutU8(d, 0);
    PutU8(d, s.type);
    PutU8(d, static_cast<std::uint8_t>(s.name.size()));
    PutU8(d, 0);
    // The name is copied as raw bytes with flag 0 (compressed), and its length is truncated to 8
    // bits.
    d.insert(d.end(), s.name.begin(), s.name.end());
    bounds.push_back(Record(0x0085, d));
    globals_size += bounds.back().size();
  }
  std::size_t offset = globals_size;
  std::vector<Bytes> bodies;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Sheet& s = sheets[i];
    // A nonzero bof_dt overrides the type. Otherwise chart gives 0x0020, macro gives 0x0040, and
    // anything else gives 0x0010.
    std::uint16_t dt = s.bof_dt ? s.bof_dt : s.type == 2 ? 0x0020 : s.type == 1 ? 0x0040 : 0x0010;
    Bytes body = Bof(dt, version);
    Append(body, s.records);
    Append(body, Eof());
    // The offset is where this sheet's BOF starts in the stream: the size of the globals plus the
    // bodies of all earlier sheets.
    std::uint32_t off = static_cast<std::uint32_t>(offset);
    std::memcpy(bounds[i].data() + 4, &off, 4);  // little-endian host
    offset += body.size();
    bodies.push_back(std::move(body));
  }
  Bytes out = Bof(0x0005, version);
  for (const Bytes& b : bounds) Append(out, b);
  Append(out, globals);
  Append(out, Eof());
  for (const Bytes& b : bodies) Append(out, b);
  return out;
}

// ---------------------------------------------------------------------------
// Compound file

namespace {
constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD,
                        kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
// Streams shorter than this many bytes go into the mini stream. The same value is written as the
// header's cutoff.
constexpr std::size_t kCutoff = 4096;

void Put32At(Bytes& b, std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16At(Bytes& b, std::size_t pos, std::uint16_t v) {
  b[pos] = static_cast<std::uint8_t>(v);
  b[pos + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Each name byte is widened to one UTF-16 unit. The length field counts bytes including the
// terminator, so "Root Entry" (10 characters) gives 22. The left sibling is always none.
Bytes DirEntry(const std::string& name, std::uint8_t type, std::uint32_t start, std::uint64_t size,
               std::uint32_t child, std::uint32_t right) {
  Bytes e(128, 0);
  for (std::size_t i = 0; i < name.size(); ++i) Put16At(e, 2 * i, static_cast<std::uint8_t>(name[i]));
  Put16At(e, 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
  e[0x42] = type;
  e[0x43] = 1;  // black
  Put32At(e, 0x44, kNoStream);
  Put32At(e, 0x48, right);
  Put32At(e, 0x4C, child);
  Put32At(e, 0x74, start);
  Put32At(e, 0x78, static_cast<std::uint32_t>(size));
  Put32At(e, 0x7C, static_cast<std::uint32_t>(size >> 32));
  return e;
}
}  // namespace

void Cfb::SetFat(std::uint32_t sector, std::uint32_t value) {
  // Sector n of the file starts at (n + 1) * sector_size, because the header fills the first slot.
  // For example, with 512-byte sectors and first_fat_sector 5, sector 130 sits in FAT sector 6 at
  // entry 2, which is byte 3592.
  std::uint32_t per = sector_size / 4;
  // FAT sectors are consecutive (BuildCfb allocates them in one run).
  std::size_t pos = (static_cast<std::size_t>(first_fat_sector + sector / per) + 1) * sector_size +
                    (sector % per) * 4;
  Put32At(file, pos, value);
}

Cfb BuildCfb(const std::vector<CfbStream>& streams, CfbOptions options) {
  const std::uint32_t ss = 1u << options.sector_shift;
  const std::uint32_t per = ss / 4;
  // Rounds up, so 513 bytes with 512-byte sectors takes 2 sectors.
  auto sectors_for = [&](std::size_t n) { return static_cast<std::uint32_t>((n + ss - 1) / ss); };
  std::vector<std::uint32_t> fat;
  struct Chunk {
    std::uint32_t sector;
    Bytes data;
  };
  std::vector<Chunk> chunks;

  // Allocates a chain for `data` (reversed when scattering); returns its sectors.
  auto alloc_chain = [&](const Bytes& data, bool scatter) {
    std::uint32_t n = sectors_for(data.size());
    std::uint32_t first = static_cast<std::uint32_t>(fat.size());
    fat.resize(fat.size() + n, kEnd);
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i) order[i] = scatter ? first + n - 1 - i : first + i;
    for (std::uint32_t i = 0; i < n; ++i) {
      fat[order[i]] = i + 1 < n ? order[i + 1] : kEnd;
      Bytes sectorBytes(ss, 0);
      std::size_t from = static_cast<std::size_t>(i) * ss;
      // The last sector gets only what is left and keeps zero padding after it.
      std::copy_n(data.begin() + from, std::min<std::size_t>(ss, data.size() - from), sectorBytes.begin());
      chunks.push_back(Chunk{order[i], std::move(sectorBytes)});
    }
    return order;
  };

  Cfb out;
  out.sector_size = ss;
  // Mini stream for the small streams.
  Bytes mini;
  std::vector<std::uint32_t> minifat;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;  // start, size
  for (const CfbStream& s : streams) {
    // Mini chains are consecutive 64-byte sectors. For example, a 100-byte stream takes 2 mini
    // sectors, with minifat entries [first + 1, end], and `mini` is padded to a multiple of 64.
    if (s.data.size() < kCutoff && !s.data.empty()) {
      std::uint32_t first = static_cast<std::uint32_t>(minifat.size());
      std::uint32_t n = static_cast<std::uint32_t>((s.data.size() + 63) / 64);
      for (std::uint32_t i = 0; i < n; ++i) minifat.push_back(i + 1 < n ? first + i + 1 : kEnd);
      mini.insert(mini.end(), s.data.begin(), s.data.end());
      mini.resize(static_cast<std::size_t>(minifat.size()) * 64, 0);
      entries.emplace_back(first, s.data.size());
    } else if (s.data.empty()) {
      // An empty stream gets no sectors: its start is end-of-chain and its size is 0.
      entries.emplace_back(kEnd, 0);
    } else {
      std::vector<std::uint32_t> chain = alloc_chain(s.data, options.scatter);
      out.chains[s.name] = chain;
      entries.emplace_back(chain.front(), s.data.size());
    }
  }
  std::uint32_t root_start = kEnd, minifat_start = kEnd, num_minifat = 0;
  if (!mini.empty()) {
    // The root entry's start and size describe the mini stream itself. The mini FAT is stored in
    // regular sectors right after it.
    root_start = alloc_chain(mini, false).front();
    Bytes mf;
    for (std::uint32_t v : minifat) PutU32(mf, v);
    num_minifat = sectors_for(mf.size());
    minifat_start = alloc_chain(mf, false).front();
  }
  // The directory is a flat list. The root's child is entry 1, and each stream entry i + 1 points
  // to i + 2 as its right sibling, so the whole tree is one right-leaning line of black nodes.
  Bytes dir = DirEntry("Root Entry", 5, root_start, mini.size(), streams.empty() ? kNoStream : 1, kNoStream);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kNoStream;
    Append(dir, DirEntry(streams[i].name, 2, entries[i].first, entries[i].second, kNoStream, right));
  }
  out.dir_sector = alloc_chain(dir, false).front();

  // FAT and DIFAT sectors: grow until they cover everything, themselves included.
  std::uint32_t data_sectors = static_cast<std::uint32_t>(fat.size());
  std::uint32_t num_fat = 0, num_difat = 0;
  // Adding FAT or DIFAT sectors adds sectors the FAT must cover, so the loop runs until the counts
  // stop changing. The header lists 109 FAT sectors, and each DIFAT sector lists per - 1 more plus
  // a link. For example, with 200 data sectors and per = 128, the first pass gives 2 FAT sectors
  // and the second pass confirms it.
  for (;;) {
    std::uint32_t total = data_sectors + num_fat + num_difat;
    std::uint32_t need_fat = (total + per - 1) / per;
    std::uint32_t need_difat = need_fat > 109 ? (need_fat - 109 + per - 2) / (per - 1) : 0;
    if (need_fat == num_fat && need_difat == num_difat) break;
    num_fat = need_fat;
    num_difat = need_difat;
  }
  // FAT sectors follow every data sector in one run, which is the layout SetFat depends on.
  out.first_fat_sector = data_sectors;
  out.num_difat = num_difat;
  for (std::uint32_t i = 0; i < num_fat; ++i) fat.push_back(kFatSect);
  std::uint32_t first_difat = num_difat ? static_cast<std::uint32_t>(fat.size()) : kEnd;
  for (std::uint32_t i = 0; i < num_difat; ++i) fat.push_back(kDifSect);
  const std::uint32_t used = static_cast<std::uint32_t>(fat.size());
  // Entries past the last used sector are marked free to fill the final FAT sector.
  fat.resize(static_cast<std::size_t>(num_fat) * per, kFree);

  Bytes header(512, 0);
  const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy_n(sig, 8, header.begin());
  Put16At(header, 0x18, 0x3E);
  Put16At(header, 0x1A, options.sector_shift == 9 ? 3 : 4);
  Put16At(header, 0x1C, 0xFFFE);
  Put16At(header, 0x1E, static_cast<std::uint16_t>(options.sector_shift));
  Put16At(header, 0x20, 6);
  // The count of directory sectors is written only for 4096-byte sectors. Otherwise it is 0.
  Put32At(header, 0x28, options.sector_shift == 12 ? sectors_for(dir.size()) : 0);
  Put32At(header, 0x2C, num_fat);
  Put32At(header, 0x30, out.dir_sector);
  Put32At(header, 0x38, kCutoff);
  Put32At(header, 0x3C, minifat_start);
  Put32At(header, 0x40, num_minifat);
  Put32At(header, 0x44, first_difat);
  Put32At(header, 0x48, num_difat);
  // The header holds the first 109 FAT sector numbers, and unused slots are free.
  for (std::uint32_t i = 0; i < 109; ++i)
    Put32At(header, 0x4C + 4 * i, i < num_fat ? data_sectors + i : kFree);

  // The image holds the header slot plus every used sector. With 4096-byte sectors, the header is
  // followed by zeros up to the first sector.
  out.file.assign(static_cast<std::size_t>(used + 1) * ss, 0);
  std::copy(header.begin(), header.end(), out.file.begin());
  for (const Chunk& c : chunks)
    std::copy(c.data.begin(), c.data.end(), out.file.begin() + (static_cast<std::size_t>(c.sector) + 1) * ss);
  for (std::uint32_t i = 0; i < num_fat; ++i)
    for (std::uint32_t j = 0; j < per; ++j)
      Put32At(out.file, (static_cast<std::size_t>(data_sectors + i) + 1) * ss + 4 * j, fat[i * per + j]);
  // DIFAT sectors: FAT sector numbers past the first 109, then the next link.
  std::uint32_t listed = 109;
  // Each DIFAT sector continues the list at index 109. Its last slot links to the next DIFAT
  // sector, or holds end-of-chain for the final one.
  for (std::uint32_t k = 0; k < num_difat; ++k) {
    std::size_t base = (static_cast<std::size_t>(first_difat + k) + 1) * ss;
    for (std::uint32_t j = 0; j + 1 < per; ++j, ++listed)
      Put32At(out.file, base + 4 * j, listed < num_fat ? data_sectors + listed : kFree);
    Put32At(out.file, base + 4 * (per - 1), k + 1 < num_difat ? first_difat + k + 1 : kEnd);
  }
  return out;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file throws, and the message names the path.
  if (!in) throw std::runtime_error("cannot open fixture " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace xlstest
