/*
 * Provides the harness that the X11 tests run on. Xvfb starts one hidden X server, shared by all
 * tests in the process. Peer opens a second connection to that server, which it uses to grab
 * pixels, send synthetic input and read window properties. RecordingProc logs each dialog's
 * messages in a per-HWND WindowLog. LoopDriver runs the backend's event loop on a 5 ms timer until
 * its queued steps are done or its watchdog fires. X11Test::SetUp points DISPLAY at the server,
 * installs a fresh backend and only then opens the Peer; TearDown undoes all of this.
 */
#include "tests/win/x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "platform/win/dialog_window.h"
#include "platform/win/loop.h"
#include "platform/win/x11/x11_backend.h"

extern char** environ;

namespace x11test {
namespace {

// The pointers point into args, so args must outlive the result. The trailing null is what exec
// needs.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

// Splits PATH at each colon and falls back to "/usr/bin:/bin" when it is unset. For "/a:/b" it
// tries /a/name, then /b/name, then stops once start reaches 6.
bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Returns null when Xvfb is not on PATH, which makes the fixture skip its tests. Throws when the
// server cannot be started or reports no display.
std::unique_ptr<Xvfb> Xvfb::Start() {
  if (!HaveProgram("Xvfb")) return nullptr;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  // With -displayfd, Xvfb picks a free display number itself and writes it to the write end of the
  // pipe.
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp"};
  auto argv = Argv(args);
  // Taken before fork so the child can check that its parent is still the test process.
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The server goes when the test process does, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl ran, the death signal would never arrive, so the child
    // leaves instead.
    if (getppid() != parent) _exit(127);
    close(pipeFds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    // Xvfb's stderr goes to /dev/null.
    if (devnull >= 0) dup2(devnull, 2);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // Closing the parent's write end lets read see EOF if the child exits without writing.
  close(pipeFds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd readable{pipeFds[0], POLLIN, 0};
  // Reads until a newline, EOF, a read error, or 20 seconds pass with nothing to read.
  while (number.find('\n') == std::string::npos && poll(&readable, 1, 20000) > 0) {
    char buffer[32];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("Xvfb did not report a display");
  }
  // Turns "5\n" into ":5".
  number.erase(number.find('\n'));
  return std::unique_ptr<Xvfb>(new Xvfb(pid, ":" + number));
}

Xvfb* Xvfb::Shared() {
  // Started on the first call and kept until the process exits. A null result is cached too, so a
  // missing Xvfb is looked up only once.
  static std::unique_ptr<Xvfb> shared = Start();
  return shared.get();
}

Xvfb::~Xvfb() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

Child::Child(const std::vector<std::string>& args) {
  auto argv = Argv(args);
  // posix_spawnp searches PATH. When spawning fails, pid_ becomes -1, so Wait returns -1 and the
  // destructor does nothing.
  if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

// Retries when waitpid is interrupted. Returns the exit code only after a normal exit and -1
// otherwise. Clearing pid_ makes any later call return -1 at once.
int Child::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid_, &status, 0);
  } while (waited < 0 && errno == EINTR);
  pid_ = -1;
  return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Peer ----

Peer::Peer(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (!display_) throw std::runtime_error("peer cannot open display " + display);
}

Peer::~Peer() { XCloseDisplay(display_); }

Atom Peer::Intern(const char* name) { return XInternAtom(display_, name, False); }

void Peer::Sync() { XSync(display_, False); }

Image Peer::Grab(Window window, int x, int y, int width, int height) {
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("XGetImage failed");
  Image out;
  out.width = width;
  out.height = height;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Reads each pixel as 0xRRGGBB, which matches the 24-bit screen Start asks for. For example,
      // 0xFF8000 becomes RGB(255, 128, 0).
      unsigned long pixel = XGetPixel(image, column, row);
      out.pixels.push_back(RGB(static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                               static_cast<int>(pixel & 0xFF)));
    }
  }
  XDestroyImage(image);
  return out;
}

void Peer::Send(Window window, XEvent& event) {
  // With an empty event mask, the event goes to the client that created the window, which is the
  // backend. The flush sends it right away.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void Peer::Key(Window window, unsigned long keysym, unsigned state) {
  XEvent event{};
  event.xkey.display = display_;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display_);
  event.xkey.same_screen = True;
  event.xkey.state = state;
  event.xkey.keycode = XKeysymToKeycode(display_, keysym);
  // Sends the same event twice, once as a press and once as a release.
  for (int type : {KeyPress, KeyRelease}) {
    event.type = type;
    Send(window, event);
  }
}

namespace {
// Button and motion events share these fields, each in a struct of its own.
template <typename PointerEvent>
void FillPointer(PointerEvent& event, Display* display, Window window, int x, int y) {
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.same_screen = True;
  event.x = x;
  event.y = y;
}

// Every button event uses button 1.
XEvent ButtonEvent(Display* display, Window window, int type, int x, int y) {
  XEvent event{};
  event.type = type;
  FillPointer(event.xbutton, display, window, x, y);
  event.xbutton.button = Button1;
  return event;
}
}  // namespace

void Peer::Press(Window window, int x, int y) {
  XEvent event = ButtonEvent(display_, window, ButtonPress, x, y);
  Send(window, event);
}

void Peer::Release(Window window, int x, int y) {
  XEvent event = ButtonEvent(display_, window, ButtonRelease, x, y);
  // X reports the state from before the event, and button 1 is still down at that point.
  event.xbutton.state = Button1Mask;
  Send(window, event);
}

void Peer::Motion(Window window, int x, int y) {
  XEvent event{};
  event.type = MotionNotify;
  FillPointer(event.xmotion, display_, window, x, y);
  // Motion is always sent as a drag with button 1 held.
  event.xmotion.state = Button1Mask;
  Send(window, event);
}

// Sends the same WM_DELETE_WINDOW client message that a window manager sends when the user clicks
// the close box.
void Peer::CloseBox(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  Send(window, event);
}

// Lists the root window's direct children, or nothing if the query fails.
std::vector<Window> Peer::TopLevels() {
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    found.assign(children, children + count);
    if (children) XFree(children);
  }
  return found;
}

Window Peer::FindTopLevel(const std::string& utf8Title) {
  for (Window window : TopLevels())
    if (StringProperty(window, "_NET_WM_NAME") == utf8Title) return window;
  return None;
}

// Asks for at most 65536 32-bit units. Anything that is not 8-bit data comes back as an empty
// string.
std::string Peer::StringProperty(Window window, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(display_, window, Intern(name), 0, 65536, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8) {
    value.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return value;
}

// Xlib returns format-32 data as an array of long, so the values are read as long.
std::vector<long> Peer::LongProperty(Window window, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> value;
  if (XGetWindowProperty(display_, window, Intern(name), 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    auto* longs = reinterpret_cast<long*>(data);
    value.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return value;
}

// Atoms without a name are skipped.
std::vector<std::string> Peer::AtomListProperty(Window window, const char* name) {
  std::vector<std::string> names;
  for (long atom : LongProperty(window, name)) {
    char* text = XGetAtomName(display_, static_cast<Atom>(atom));
    if (text) {
      names.emplace_back(text);
      XFree(text);
    }
  }
  return names;
}

void Peer::SetWmState(Window window, long state) {
  // Writes the state with None as the icon window, the way a window manager would.
  long data[2] = {state, None};
  Atom wmState = Intern("WM_STATE");
  XChangeProperty(display_, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
  XFlush(display_);
}

RECT Peer::Geometry(Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  int x = 0, y = 0;
  Window child;
  // Width and height come from the attributes, and the position comes from translating the
  // window's origin to root coordinates.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return RECT{x, y, x + attributes.width, y + attributes.height};
}

bool Peer::Viewable(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

// ---- Recording window procedure ----

namespace {
std::map<HWND, WindowLog>& Logs() {
  // Keyed by HWND. LogOf uses operator[], which creates an empty record on first use, so a test
  // can set paint or onCommand before the window gets any message.
  static std::map<HWND, WindowLog> logs;
  return logs;
}
}  // namespace

WindowLog& LogOf(HWND hwnd) { return Logs()[hwnd]; }

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowLog& log = LogOf(hwnd);
  // Every message is logged, including the ones passed to DefWindowProc.
  log.messages.push_back(msg);
  switch (msg) {
    case WM_COMMAND:
      log.commands.push_back(LOWORD(wParam));
      if (log.onCommand) log.onCommand(LOWORD(wParam));
      return 0;
    case WM_SIZE:
      log.sizes.emplace_back(wParam, lParam);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (log.paint) log.paint(dc);
      EndPaint(hwnd, &ps);
      // Counted after EndPaint, so anyone waiting on paints sees a finished paint.
      ++LogOf(hwnd).paints;
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---- Loop driver ----

LoopDriver::LoopDriver(std::chrono::seconds limit)
    : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)), limit_(limit) {
  if (timer_ < 0) throw std::runtime_error("timerfd_create failed");
  // The timer fires every 5 ms, and each firing drives Tick.
  itimerspec every{{0, 5'000'000}, {0, 5'000'000}};
  timerfd_settime(timer_, 0, &every, nullptr);
  // The fd list is built from the current watched_ whenever the loop asks for it. A timer fd goes
  // to Tick; any other fd goes to its Watch callback.
  win::SetExternalSources({[this] {
                             std::vector<int> fds{timer_};
                             for (const auto& [fd, callback] : watched_) fds.push_back(fd);
                             return fds;
                           },
                           [this](int fd) {
                             if (fd == timer_) Tick();
                             else watched_.at(fd)();
                           }});
}

// Watching the same fd again replaces its callback.
void LoopDriver::Watch(int fd, std::function<void()> onReadable) { watched_[fd] = std::move(onReadable); }

LoopDriver::~LoopDriver() {
  // Unregisters from the loop before closing the timer, so the loop never polls a closed fd.
  win::SetExternalSources({});
  close(timer_);
}

LoopDriver& LoopDriver::Then(std::string what, std::function<bool()> ready, std::function<void()> act) {
  // Steps run strictly in order, and each one runs only after the one before it.
  steps_.push_back({std::move(what), std::move(ready), std::move(act)});
  return *this;
}

void LoopDriver::Tick() {
  std::uint64_t expirations;
  // The timer is non-blocking, so this drains every pending expiration and then stops.
  while (read(timer_, &expirations, sizeof expirations) > 0) {
  }
  // A step's action may run a nested loop that ticks again: take the step
  // off the list before acting.
  while (!steps_.empty() && steps_.front().ready()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.act) step.act();
  }
  if (steps_.empty()) {
    // Setting done_ is what ends RunLoopUntil in Run.
    done_ = true;
    return;
  }
  // The watchdog throws out of the loop callback, naming the step it was still waiting for.
  if (std::chrono::steady_clock::now() > deadline_) {
    std::string what = steps_.front().what;
    steps_.clear();
    throw std::runtime_error("event-loop watchdog: still waiting for \"" + what + "\" after " +
                             std::to_string(limit_.count()) + " s");
  }
}

void LoopDriver::Run() {
  // Steps must be queued before Run. A driver with no steps finishes on its first tick.
  done_ = false;
  deadline_ = std::chrono::steady_clock::now() + limit_;
  win::RunLoopUntil(done_);
}

// ---- Fixture ----

void X11Test::SetUp() {
  xvfb_ = Xvfb::Shared();
  if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed";
  // DISPLAY must be set before CreateX11Backend connects to the server.
  setenv("DISPLAY", xvfb_->display().c_str(), 1);
  std::string error;
  auto backend = CreateX11Backend(&error);
  ASSERT_TRUE(backend) << error;
  win::InstallBackend(std::move(backend));
  peer_ = std::make_unique<Peer>(xvfb_->display());
}

void X11Test::TearDown() {
  if (!xvfb_) return;
  for (HWND hwnd : windows_) {
    DestroyWindow(hwnd);  // the record itself stays with the window code
  }
  windows_.clear();
  // Clearing the logs means a new window that reuses an HWND starts with an empty record.
  Logs().clear();
  // Drops any LoopDriver sources that are still registered before the backend is replaced.
  win::SetExternalSources({});
  // Closing the backend's connection takes its remaining windows with it.
  win::InstallBackend(nullptr);
  peer_.reset();
}

HWND X11Test::MakeDialog(const std::string& title, std::vector<DialogItem> controls, short cx, short cy, DWORD style,
                         HWND owner) {
  win::DialogTemplate t{};
  t.title = title;
  t.style = style;
  t.cx = cx;
  t.cy = cy;
  for (const DialogItem& item : controls) {
    win::DialogControl c{};
    c.id = item.id;
    c.style = item.style;
    c.title = item.title;
    c.x = item.x;
    c.y = item.y;
    c.cx = item.cx;
    c.cy = item.cy;
    // 0x0080 is the dialog-template ordinal for the button class.
    c.classOrdinal = 0x0080;
    t.controls.push_back(c);
  }
  // Every dialog is recorded so that TearDown can destroy it.
  HWND hwnd = win::CreateDialogWindow(t, owner, RecordingProc);
  windows_.push_back(hwnd);
  return hwnd;
}

void X11Test::Place(HWND hwnd, int x, int y) {
  // Moves the window through the peer and syncs, so the move has reached the server when this
  // returns.
  XMoveWindow(peer_->display(), X(hwnd), x, y);
  peer_->Sync();
}

Window X11Test::X(HWND hwnd) { return static_cast<Window>(X11WindowOf(hwnd)); }

void X11Test::ShowAndWaitForPaint(HWND hwnd) {
  int before = LogOf(hwnd).paints;
  // ShowWindow is expected to lead to at least one WM_PAINT; if none comes, the watchdog throws.
  ShowWindow(hwnd, SW_SHOW);
  LoopDriver driver;
  driver.WaitFor("first paint", [&] { return LogOf(hwnd).paints > before; });
  driver.Run();
}

HWND X11Test::MakeSentinel() {
  HWND sentinel = MakeDialog("sentinel", {{kSentinelId, BS_DEFPUSHBUTTON | WS_TABSTOP, "Sync", 4, 4, 50, 14}}, 60, 24);
  // Placed near the corner of the 1024 x 768 screen, away from the other test windows.
  Place(sentinel, 900, 700);
  ShowAndWaitForPaint(sentinel);
  return sentinel;
}

void X11Test::SyncThroughSentinel(HWND sentinel) {
  // Clearing the commands first means the wait below can only see this Return.
  LogOf(sentinel).commands.clear();
  // Once the sentinel's command has arrived, the backend has handled this Return, and with it any
  // input the peer sent earlier.
  peer_->Key(X(sentinel), XK_Return);
  LoopDriver driver;
  driver.WaitFor("the sentinel's command", [&] { return !LogOf(sentinel).commands.empty(); });
  driver.Run();
  LogOf(sentinel).commands.clear();
  // ReleaseDC waits for the server: what the backend drew or asked for while
  // handling that input is done before the peer looks.
  ReleaseDC(sentinel, GetDC(sentinel));
}

}  // namespace x11test
