// Where the reader's bytes come from: memory, or a file read with pread.
// Nothing is mapped: only the bytes asked for are read, into the caller's
// buffer, so a huge or sparse file costs what is read of it and no more.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "bytes.h"
#include "workbook/workbook.h"

namespace workbook {

using detail::Fail;

void MemoryBytes::Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const {
  if (pos > bytes_.size() || n > bytes_.size() - pos) Fail("internal read past the end of the bytes");
  if (n > 0) std::memcpy(out, bytes_.data() + pos, n);
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    FileBytes gone(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() {
  if (fd_ >= 0) ::close(fd_);
}

void FileBytes::Read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const {
  if (pos > size_ || n > size_ - pos) Fail("internal read past the end of the file");
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("cannot read at byte " + std::to_string(pos) + ": " + std::generic_category().message(errno));
    // The file was this long when it was opened: someone has cut it short.
    if (got == 0) Fail("the file changed while it was being read (it is now shorter than when it was opened)");
    out += got;
    pos += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
}

FileBytes OpenFileBytes(const std::string& path) {
  auto fail = [&](const std::string& reason) { throw ReadError(path + ": " + reason); };
  auto errno_text = [] { return std::generic_category().message(errno); };
  // O_NONBLOCK: opening a FIFO must not wait for a writer (it is refused
  // below); it changes nothing for a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail("cannot open: " + errno_text());
  FileBytes file(fd, 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("cannot stat: " + errno_text());
  if (!S_ISREG(st.st_mode)) fail("not a regular file");
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

}  // namespace workbook
