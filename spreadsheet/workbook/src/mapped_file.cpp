// Workbook files mapped read-only. A mapped file that another program
// truncates raises SIGBUS on the next read past its new end; the guard
// here puts a page of zeros in its place and notes the change, so the
// reader finishes on harmless bytes and the caller reports the change.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "workbook/workbook.h"

namespace workbook {
namespace {

struct GuardedMapping {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> changed{false};
};
// A process holds few workbooks open at once. A mapping beyond this many
// gets no slot: a truncation under it ends the process, as it would have
// without the guard.
constexpr int kSlots = 64;
GuardedMapping g_slots[kSlots];
struct sigaction g_previous {};

void OnSigbus(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (auto& slot : g_slots) {
    if (address < slot.begin.load() || address >= slot.end.load()) continue;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* at = reinterpret_cast<void*>(address & ~(page - 1));
    if (::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slot.changed.store(true);
      return;
    }
  }
  // Not ours: whatever handled it before (by default, the end of the process).
  if (g_previous.sa_flags & SA_SIGINFO) {
    g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != SIG_DFL) {
    g_previous.sa_handler(signal);
  } else {
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
  }
}

void InstallGuardOnce() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnSigbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
    return true;
  }();
  (void)installed;
}

int ClaimSlot(const std::uint8_t* data, std::size_t size) {
  for (int i = 0; i < kSlots; ++i) {
    std::uintptr_t expected = 0;
    if (g_slots[i].begin.compare_exchange_strong(expected, reinterpret_cast<std::uintptr_t>(data))) {
      g_slots[i].changed.store(false);
      g_slots[i].end.store(reinterpret_cast<std::uintptr_t>(data) + size);
      return i;
    }
  }
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot < 0) return;
  g_slots[slot].end.store(0);
  g_slots[slot].begin.store(0);
}

}  // namespace

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      slot_(std::exchange(other.slot_, -1)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    FileBytes gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

FileBytes::~FileBytes() {
  ReleaseSlot(slot_);
  if (data_ && size_ > 0) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

bool FileBytes::Changed() const { return slot_ >= 0 && g_slots[slot_].changed.load(); }

FileBytes ReadFileBytes(const std::string& path) {
  auto fail = [&](const std::string& reason) { throw ReadError(path + ": " + reason); };
  auto errno_text = [] { return std::generic_category().message(errno); };
  // O_NONBLOCK: opening a FIFO must not wait for a writer (it is refused
  // below); it changes nothing for a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail("cannot open: " + errno_text());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("cannot stat: " + errno_text());
  if (!S_ISREG(st.st_mode)) fail("not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > static_cast<std::uint64_t>(PTRDIFF_MAX) / 2) fail("the file is too large");
  FileBytes bytes;
  if (size == 0) return bytes;
  InstallGuardOnce();
  void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapped == MAP_FAILED) fail("cannot read: " + errno_text());
  bytes.data_ = static_cast<const std::uint8_t*>(mapped);
  bytes.size_ = static_cast<std::size_t>(size);
  bytes.slot_ = ClaimSlot(bytes.data_, bytes.size_);
  return bytes;
}

Block ReadFirstSheetBlock(const FileBytes& file, int rows, int cols) {
  const char* changed = "the file changed while it was being read";
  Block block;
  try {
    block = ReadFirstSheetBlock(file.span(), rows, cols);
  } catch (const ReadError&) {
    // Zeros where the file was cut short are a symptom, not the reason.
    if (file.Changed()) throw ReadError(changed);
    throw;
  }
  if (file.Changed()) throw ReadError(changed);
  return block;
}

}  // namespace workbook
