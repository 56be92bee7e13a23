/*
 * Walks the BIFF records of a stream view and reads values that may spill from one record into the
 * CONTINUE records after it. RecordReader parses each 4-byte header and checks that the payload
 * fits in the stream. It copies the payload into its own buffer only when Data is called.
 * ContinuedReader holds a span into that buffer; when the span runs dry, it advances the shared
 * RecordReader to the next record if that record is a CONTINUE. Advancing the RecordReader
 * replaces the buffer contents, so while a ContinuedReader reads it must be the only user of the
 * RecordReader, and the caller resumes from wherever it stopped. Character arrays decode to UTF-8,
 * from Latin-1 bytes when compressed and from UTF-16LE otherwise.
 */
#include "biff_records.h"

#include <algorithm>

#include "bytes.h"

namespace workbook::biff {

using detail::Fail;
using detail::Hex;

// ---------------------------------------------------------------------------
// RecordReader

RecordReader::RecordReader(cfb::StreamView& stream, std::uint64_t pos) : stream_(&stream), next_(pos) {}

bool RecordReader::Next() {
  const std::uint64_t total = stream_->size();
  // next_ > total guards the subtraction. With fewer than 4 bytes left there is no header, so the
  // walk ends quietly instead of failing.
  if (next_ > total || total - next_ < 4) return false;
  std::uint8_t header[4];
  stream_->Read(next_, 4, header);
  offset_ = next_;
  // Type and size are little-endian 16-bit values; e.g. header bytes 09 08 10 00 give type 0x0809
  // and size 16.
  type_ = static_cast<std::uint16_t>(header[0] | (header[1] << 8));
  size_ = static_cast<std::uint16_t>(header[2] | (header[3] << 8));
  // total - next_ is at least 4 here, so this cannot underflow. A payload that overruns the stream
  // is an error, unlike a short tail.
  if (total - next_ - 4 < size_)
    Fail("record " + Hex(type_, 4) + " at offset " + std::to_string(offset_) + " (" +
         std::to_string(size_) + " bytes) runs past the end of the Workbook stream");
  // next_ moves past the payload before it is read, so Data can be skipped for records the caller
  // ignores.
  next_ += 4 + static_cast<std::uint64_t>(size_);
  // Marks the cached payload stale so the next Data call reads this record.
  have_data_ = false;
  return true;
}

std::span<const std::uint8_t> RecordReader::Data() {
  if (!have_data_) {
    // One buffer serves every record, and resizing it may move it, so spans from earlier calls
    // must not be used after Next.
    data_.resize(size_);
    stream_->Read(offset_ + 4, size_, data_.data());
    have_data_ = true;
  }
  return data_;
}

// ---------------------------------------------------------------------------
// ContinuedReader

ContinuedReader::ContinuedReader(RecordReader& records, std::size_t pos, const char* what)
    : records_(&records), data_(records.Data()), pos_(std::min(pos, data_.size())), what_(what) {}

void ContinuedReader::Ended() const {
  Fail(std::string("the ") + what_ + " ends in the middle of a string");
}

bool ContinuedReader::NextContinue() {
  // The next record is consumed even when it is not a CONTINUE; the RecordReader then stands on
  // that record, and the caller can go on from it.
  if (!records_->Next() || records_->type() != kContinue) return false;
  data_ = records_->Data();
  pos_ = 0;
  return true;
}

bool ContinuedReader::More() {
  // Loops so that empty CONTINUE records are passed over.
  while (pos_ >= data_.size()) {
    if (!NextContinue()) return false;
  }
  return true;
}

void ContinuedReader::Fill(std::uint8_t* out, std::size_t n) {
  while (n > 0) {
    // Plain fields cross record boundaries byte for byte with no flag byte; e.g. a U32 with 2
    // bytes left takes 2 here and 2 from the next CONTINUE.
    if (pos_ >= data_.size() && !NextContinue()) Ended();
    std::size_t take = std::min(n, data_.size() - pos_);
    std::copy_n(data_.data() + pos_, take, out);
    pos_ += take;
    out += take;
    n -= take;
  }
}

std::uint8_t ContinuedReader::U8() {
  std::uint8_t b[1];
  Fill(b, 1);
  return b[0];
}

std::uint16_t ContinuedReader::U16() {
  std::uint8_t b[2];
  Fill(b, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ContinuedReader::U32() {
  std::uint8_t b[4];
  Fill(b, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void ContinuedReader::Skip(std::uint64_t n) {
  while (n > 0) {
    if (pos_ >= data_.size() && !NextContinue()) Ended();
    // The min with the bytes left keeps the cast to size_t in range even when n is a large 64-bit
    // count.
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, data_.size() - pos_));
    pos_ += take;
    n -= take;
  }
}

namespace {

// Picks 1 to 4 bytes by range; e.g. 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// UTF-16 code units to UTF-8; a surrogate pair may be split between calls.
struct Utf16ToUtf8 {
  std::string* out;
  std::uint32_t high = 0;  // pending high surrogate

  // A high surrogate is held until the next unit arrives; e.g. D83D then DE00 give 0x10000 + (0x3D
  // << 10) + 0x200 = 0x1F600.
  void Unit(std::uint16_t u) {
    if (high != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        AppendUtf8(*out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
        high = 0;
        return;
      }
      // The held unit is flushed as U+FFFD, and u is then handled on its own below.
      AppendUtf8(*out, kReplacement);  // unpaired high surrogate
      high = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      high = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(*out, kReplacement);  // unpaired low surrogate
    } else {
      AppendUtf8(*out, u);
    }
  }
  // Must run after the last unit, or a trailing high surrogate would be dropped silently.
  void Finish() {
    if (high != 0) AppendUtf8(*out, kReplacement);
    high = 0;
  }
};

}  // namespace

void ContinuedReader::Chars(std::uint32_t count, bool high_byte, std::string* out) {
  Utf16ToUtf8 utf16{out};
  while (count > 0) {
    if (pos_ >= data_.size()) {
      // [MS-XLS] 2.4.58: a character array that goes on in a CONTINUE record
      // starts it with a flag byte: fHighByte in bit 0. (An empty CONTINUE
      // carries no flag; take the next one.)
      if (!NextContinue()) Ended();
      if (data_.empty()) continue;
      // The flag re-states compression for the remaining characters, so a string can switch
      // between 1- and 2-byte characters at a record boundary.
      high_byte = (data_[0] & 0x01) != 0;
      pos_ = 1;
      continue;
    }
    const std::size_t avail = data_.size() - pos_;
    const std::uint8_t* p = data_.data() + pos_;
    if (high_byte) {
      // avail / 2 counts whole UTF-16 units; e.g. with 5 bytes left and 10 characters wanted, n is
      // 2 and one byte remains.
      std::size_t n = std::min<std::size_t>(count, avail / 2);
      if (n == 0) {
        pos_ = data_.size();  // a lone odd byte before the record's end: drop it
        continue;
      }
      if (out != nullptr)
        for (std::size_t i = 0; i < n; ++i)
          utf16.Unit(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
      pos_ += 2 * n;
      count -= static_cast<std::uint32_t>(n);
    } else {
      std::size_t n = std::min<std::size_t>(count, avail);
      if (out != nullptr) {
        // Latin-1 bytes cannot complete a pending surrogate, so that surrogate is flushed before
        // they are appended.
        utf16.Finish();
        for (std::size_t i = 0; i < n; ++i) AppendUtf8(*out, p[i]);  // Latin-1
      }
      pos_ += n;
      count -= static_cast<std::uint32_t>(n);
    }
  }
  if (out != nullptr) utf16.Finish();
}

void ReadRichString(ContinuedReader& in, std::string* out, bool consume_tail) {
  // The optional fields follow flags in fixed order: the run count before the extension size.
  const std::uint16_t cch = in.U16();
  const std::uint8_t flags = in.U8();
  std::uint16_t runs = 0;
  std::uint32_t ext_size = 0;
  if (flags & 0x08) runs = in.U16();     // fRichSt: cRun
  if (flags & 0x04) ext_size = in.U32();  // fExtSt: cbExtRst
  in.Chars(cch, (flags & 0x01) != 0, out);
  // Each formatting run is 4 bytes; e.g. 3 runs and a 10-byte extension skip 22 bytes, possibly
  // across CONTINUE records.
  if (consume_tail) in.Skip(4ull * runs + ext_size);  // rgRun, ExtRst
}

}  // namespace workbook::biff
