// What the X11 backend tests share: their own Xvfb, a second connection to
// look at and poke the windows from outside, window procedures that record
// what they get, and an event-loop driver with a watchdog.
#pragma once

// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>
// (keep this order)
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/dialog_template.h"

namespace x11test {

// An Xvfb of our own on a display it picks itself (-displayfd).
class Xvfb {
 public:
  // Null when the Xvfb binary is not installed; throws when it will not start.
  static std::unique_ptr<Xvfb> Start();
  // One per test process, started on first use.
  static Xvfb* Shared();
  ~Xvfb();
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

bool HaveProgram(const std::string& name);

// Runs a program with the test's environment without waiting for it.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  // Waits for the program and answers its exit status (-1 if it did not exit).
  int Wait();

 private:
  pid_t pid_ = -1;
};

// Pixels as the screen shows them, as COLORREFs.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A second client on the same display: reads pixels and properties and sends
// input the way a window manager or another program would.
class Peer {
 public:
  explicit Peer(const std::string& display);
  ~Peer();
  Display* display() const { return display_; }

  Image Grab(Window window, int x, int y, int width, int height);
  COLORREF PixelAt(Window window, int x, int y) { return Grab(window, x, y, 1, 1).At(0, 0); }

  // Synthetic input (XSendEvent), in the order sent.
  void Key(Window window, unsigned long keysym, unsigned state = 0);
  void Press(Window window, int x, int y);
  void Release(Window window, int x, int y);
  void Motion(Window window, int x, int y);
  void CloseBox(Window window);  // WM_DELETE_WINDOW, as a window manager sends it

  std::vector<Window> TopLevels();
  Window FindTopLevel(const std::string& utf8Title);
  std::string StringProperty(Window window, const char* name);
  std::vector<long> LongProperty(Window window, const char* name);
  std::vector<std::string> AtomListProperty(Window window, const char* name);
  void SetWmState(Window window, long state);
  // The window's position on the root window and its size.
  RECT Geometry(Window window);
  bool Viewable(Window window);
  void Sync();

 private:
  Atom Intern(const char* name);
  // Sends the event to the client that made the window, at once.
  void Send(Window window, XEvent& event);
  Display* display_;
};

// Window procedure for test windows: records every message, paints through
// an optional callback, answers the rest with DefWindowProc.
struct WindowLog {
  std::vector<UINT> messages;
  std::vector<int> commands;
  std::vector<std::pair<WPARAM, LPARAM>> sizes;
  int paints = 0;
  std::function<void(HDC)> paint;
  std::function<void(int)> onCommand;
};
WindowLog& LogOf(HWND hwnd);
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the event loop through a list of steps. Every few milliseconds a timer
// (an external source of the loop) looks at the next step: once its
// condition holds, it acts and goes on. Nested loops (message boxes) keep
// ticking it. If the steps are not done by the deadline, the tick throws, so
// a hung loop fails the test instead of freezing it.
class LoopDriver {
 public:
  explicit LoopDriver(std::chrono::seconds limit = std::chrono::seconds(20));
  ~LoopDriver();
  LoopDriver(const LoopDriver&) = delete;
  LoopDriver& operator=(const LoopDriver&) = delete;

  LoopDriver& Then(std::string what, std::function<bool()> ready, std::function<void()> act = {});
  LoopDriver& Do(std::string what, std::function<void()> act) { return Then(std::move(what), [] { return true; }, std::move(act)); }
  LoopDriver& WaitFor(std::string what, std::function<bool()> ready) { return Then(std::move(what), std::move(ready)); }
  // Another file descriptor for the loop to wait on, as the object runtime's
  // connections are.
  void Watch(int fd, std::function<void()> onReadable);
  // Runs the loop until every step is done.
  void Run();

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void Tick();
  int timer_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::seconds limit_;
  std::deque<Step> steps_;
  std::map<int, std::function<void()>> watched_;
  bool done_ = false;
};

struct DialogItem {
  int id;
  DWORD style;
  std::string title;
  short x, y, cx, cy;  // dialog units
};

// Each test gets a fresh X11 backend on the shared Xvfb and a peer.
class X11Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A hidden dialog made from a template filled in here (sizes in dialog units).
  HWND MakeDialog(const std::string& title, std::vector<DialogItem> controls, short cx = 200, short cy = 120,
                  DWORD style = 0, HWND owner = nullptr);
  // Moves the (still hidden) window so test windows do not overlap.
  void Place(HWND hwnd, int x, int y);
  // Shows the window and runs the loop until it has painted.
  void ShowAndWaitForPaint(HWND hwnd);
  Window X(HWND hwnd);
  // A small dialog out of the way whose Return answers command kSentinelId:
  // input sent before it has been handled once its command arrives, and the
  // backend's requests made meanwhile have reached the server.
  HWND MakeSentinel();
  void SyncThroughSentinel(HWND sentinel);
  static constexpr int kSentinelId = 99;

  Xvfb* xvfb_ = nullptr;
  std::unique_ptr<Peer> peer_;
  std::vector<HWND> windows_;
};

}  // namespace x11test
