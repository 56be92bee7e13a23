// Top-level windows on X11 as a window manager sees them, iconic state and
// resizes, the event loop's other sources, and the connection's failures.
#include "tests/win/x11_test_support.h"
// (Xlib after gtest)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/win/icon.h"
#include "platform/win/x11/x11_backend.h"

namespace x11test {
namespace {

class X11WindowTest : public X11Test {
 protected:
  // One default push button with id 7, so a Return key sent to the dialog comes back as command 7.
  HWND MakeSimple(const std::string& title = "Simple", DWORD style = 0) {
    return MakeDialog(title, {{7, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK", 10, 10, 50, 14}}, 120, 40, style);
  }
};

// The title mixes Latin-1 characters with an en dash, which lies beyond Latin-1, so the UTF-8 and
// Latin-1 name properties differ.
TEST_F(X11WindowTest, TopLevelWindowCarriesItsNameClassProtocolsAndCentredPlace) {
  HWND dialog = MakeSimple("Tabrelo \u2013 \u00dcn\u00efcode", DS_CENTER);
  ShowAndWaitForPaint(dialog);
  Window window = X(dialog);

  EXPECT_EQ(peer_->StringProperty(window, "_NET_WM_NAME"), "Tabrelo \u2013 \u00dcn\u00efcode");
  // WM_NAME is the Latin-1 form, with "?" for the en dash. The literal is split after \xEF so that
  // "c" is not read as another hex digit.
  EXPECT_EQ(peer_->StringProperty(window, "WM_NAME"), "Tabrelo ? \xDCn\xEF" "code");
  // WM_CLASS holds two NUL-terminated strings, so the expected value is built with an explicit
  // length of 16 to keep both NULs.
  EXPECT_EQ(peer_->StringProperty(window, "WM_CLASS"), std::string("tabrelo\0Tabrelo\0", 16));
  std::vector<std::string> protocols = peer_->AtomListProperty(window, "WM_PROTOCOLS");
  EXPECT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());

  RECT place = peer_->Geometry(window);
  EXPECT_EQ(place.right - place.left, dialog->width);
  EXPECT_EQ(place.bottom - place.top, dialog->height);
  EXPECT_EQ(place.left, (1024 - dialog->width) / 2);
  EXPECT_EQ(place.top, (768 - dialog->height) / 2);
  // WM_NORMAL_HINTS: flags, x, y, width, height, ... so a window manager keeps it there.
  std::vector<long> hints = peer_->LongProperty(window, "WM_NORMAL_HINTS");
  ASSERT_GE(hints.size(), 5u);
  EXPECT_EQ(hints[0] & (PPosition | PSize), PPosition | PSize);
  EXPECT_EQ(hints[1], place.left);
  EXPECT_EQ(hints[2], place.top);

  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

// The big icon offers 16, 32 and 48 pixel images, but only its 32-pixel image reaches
// _NET_WM_ICON, followed by the small 16-pixel one. Each entry is width, height, then width*height
// ARGB values: 2 + 1024 + 2 + 256 = 1284 longs.
TEST_F(X11WindowTest, WindowIconsGoToNetWmIconInBothSizes) {
  auto image = [](int size, std::uint32_t argb) {
    return IconHandle::Image{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), argb)};
  };
  IconHandle big;
  big.images = {image(16, 0xFF111111u), image(32, 0xFF00A0FFu), image(48, 0xFF222222u)};
  IconHandle small;
  small.images = {image(16, 0x80FF0000u)};
  HWND dialog = MakeSimple();
  SendMessage(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(&big));
  SendMessage(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(&small));

  std::vector<long> icon;
  LoopDriver driver;
  // The property is written while the loop runs, so the test waits until it is longer than a
  // single 32-pixel entry.
  driver.WaitFor("both icons in _NET_WM_ICON", [&] {
    icon = peer_->LongProperty(X(dialog), "_NET_WM_ICON");
    return icon.size() > 2 + 32 * 32;
  });
  driver.Run();
  ASSERT_EQ(icon.size(), 2u + 32 * 32 + 2u + 16 * 16);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(static_cast<std::uint32_t>(icon[2 + i]), 0xFF00A0FFu);
  std::size_t second = 2 + 32 * 32;
  EXPECT_EQ(icon[second], 16);
  EXPECT_EQ(icon[second + 1], 16);
  for (int i = 0; i < 16 * 16; ++i) ASSERT_EQ(static_cast<std::uint32_t>(icon[second + 2 + i]), 0x80FF0000u);
}

TEST_F(X11WindowTest, MinimiseAndRestoreMapAndUnmapWithoutAWindowManager) {
  // The sentinel is made before the dialog so that SyncThroughSentinel can later prove that the
  // backend's own map and unmap events have been handled.
  HWND sentinel = MakeSentinel();
  HWND dialog = MakeSimple();
  ShowAndWaitForPaint(dialog);

  // The backend's requests and the peer's queries travel on different
  // connections: wait for the server to have done them.
  LoopDriver driver;
  driver
      .Do("minimise",
          [&] {
            ShowWindow(dialog, SW_MINIMIZE);
            EXPECT_TRUE(IsIconic(dialog));
          })
      .WaitFor("the window unmapped", [&] { return !peer_->Viewable(X(dialog)); })
      .Do("restore",
          [&] {
            ShowWindow(dialog, SW_RESTORE);
            EXPECT_FALSE(IsIconic(dialog));
          })
      .WaitFor("the window mapped again", [&] { return peer_->Viewable(X(dialog)); });
  driver.Run();

  // Our own requests coming back as events are not taken for the user's.
  SyncThroughSentinel(sentinel);
  // Those events were caused by the backend's own requests, so no WM_SIZE may be logged for them.
  EXPECT_TRUE(LogOf(dialog).sizes.empty());
  EXPECT_FALSE(IsIconic(dialog));
}

// Both cases expect the same two WM_SIZE messages. The WM_STATE case shows that the property does
// not change the outcome when a window manager sets it.
TEST_F(X11WindowTest, IconicStateFollowsWhatTheWindowManagerOrUserDoes) {
  struct OutsideCase {
    const char* name;
    bool withWmState;  // a window manager reports through WM_STATE
  };
  const std::vector<OutsideCase> cases = {{"window manager with WM_STATE", true}, {"bare unmap and map", false}};
  for (const OutsideCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND dialog = MakeSimple();
    ShowAndWaitForPaint(dialog);
    Window window = X(dialog);
    Display* peer = peer_->display();
    LoopDriver driver;
    driver
        .Do("iconify from outside",
            [&] {
              if (c.withWmState) peer_->SetWmState(window, IconicState);
              XUnmapWindow(peer, window);
              peer_->Sync();
            })
        .WaitFor("WM_SIZE minimised", [&] { return LogOf(dialog).sizes.size() >= 1; })
        .Do("restore from outside",
            [&] {
              EXPECT_TRUE(IsIconic(dialog));
              if (c.withWmState) peer_->SetWmState(window, NormalState);
              XMapWindow(peer, window);
              peer_->Sync();
            })
        .WaitFor("WM_SIZE restored", [&] { return LogOf(dialog).sizes.size() >= 2; });
    driver.Run();

    // The restored size packs width | height << 16. For example, 180 x 60 gives 0x003C00B4.
    LPARAM size = static_cast<LPARAM>(dialog->width | dialog->height << 16);
    std::vector<std::pair<WPARAM, LPARAM>> expected{{SIZE_MINIMIZED, 0}, {SIZE_RESTORED, size}};
    EXPECT_EQ(LogOf(dialog).sizes, expected);
    EXPECT_FALSE(IsIconic(dialog));
    // Destroying the dialog here means the second case starts with a new dialog and an empty log.
    DestroyWindow(dialog);
  }
}

TEST_F(X11WindowTest, ResizeFromOutsideUpdatesTheClientSize) {
  HWND dialog = MakeSimple();
  ShowAndWaitForPaint(dialog);
  LoopDriver driver;
  // The comma operator sends the resize and then Sync inside one statement, so the request has
  // reached the server before the wait begins.
  driver.Do("resize", [&] { XResizeWindow(peer_->display(), X(dialog), 350, 200), peer_->Sync(); })
      .WaitFor("WM_SIZE", [&] { return !LogOf(dialog).sizes.empty(); });
  driver.Run();
  EXPECT_EQ(dialog->width, 350);
  EXPECT_EQ(dialog->height, 200);
  EXPECT_EQ(LogOf(dialog).sizes.front(), (std::pair<WPARAM, LPARAM>{SIZE_RESTORED, 350 | 200 << 16}));
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 350);
  EXPECT_EQ(client.bottom, 200);
}

// The second pipe is written first, and "served" records the order of the read ends. This shows
// that each descriptor's own callback runs when that descriptor becomes readable.
TEST_F(X11WindowTest, TheLoopServesExternalSourcesWithTheirOwnDescriptor) {
  int pipes[2][2];
  ASSERT_EQ(pipe(pipes[0]), 0);
  ASSERT_EQ(pipe(pipes[1]), 0);
  std::vector<int> served;
  LoopDriver driver;
  for (auto& p : pipes) {
    int fd = p[0];
    // Each callback reads exactly one byte, which empties the pipe so the loop does not dispatch
    // it again.
    driver.Watch(fd, [fd, &served] {
      char byte;
      ASSERT_EQ(read(fd, &byte, 1), 1);
      served.push_back(fd);
    });
  }
  driver.Do("write to the second pipe", [&] { ASSERT_EQ(write(pipes[1][1], "x", 1), 1); })
      .WaitFor("it is read", [&] { return served.size() == 1; })
      .Do("write to the first pipe", [&] { ASSERT_EQ(write(pipes[0][1], "x", 1), 1); })
      .WaitFor("it is read", [&] { return served.size() == 2; });
  driver.Run();
  EXPECT_EQ(served, (std::vector<int>{pipes[1][0], pipes[0][0]}));
  for (auto& p : pipes) close(p[0]), close(p[1]);
}

TEST_F(X11WindowTest, EventsXlibAlreadyReadAreDispatchedWithoutNewInput) {
  HWND dialog = MakeSimple();
  ShowAndWaitForPaint(dialog);
  peer_->Key(X(dialog), XK_Return);
  peer_->Sync();
  // ReleaseDC waits for the server, reading the key event into Xlib's queue:
  // the connection will not turn readable for it again.
  HDC dc = GetDC(dialog);
  ReleaseDC(dialog, dc);
  LoopDriver driver;
  driver.WaitFor("the queued key's command", [&] { return !LogOf(dialog).commands.empty(); });
  driver.Run();
  EXPECT_EQ(LogOf(dialog).commands, std::vector<int>{7});
}

// The peer destroys the X window without the backend knowing. Drawing on it, hiding it and
// destroying it must then neither end the program nor stop the loop.
TEST_F(X11WindowTest, RequestsOnAWindowDestroyedElsewhereAreHarmless) {
  HWND dialog = MakeSimple();
  ShowAndWaitForPaint(dialog);
  XDestroyWindow(peer_->display(), X(dialog));
  peer_->Sync();
  HDC dc = GetDC(dialog);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 50, 50);
  Rectangle(dc, 5, 5, 40, 40);
  TextOutA(dc, 5, 5, "gone", 4);
  ReleaseDC(dialog, dc);
  ShowWindow(dialog, SW_HIDE);
  DestroyWindow(dialog);
  // Still connected and dispatching.
  SyncThroughSentinel(MakeSentinel());
}

// Covers an unset DISPLAY, an empty DISPLAY and a display that cannot be opened, each with its
// exact error text.
TEST(X11BackendCreation, NoUsableDisplayIsAClearError) {
  struct DisplayCase {
    const char* display;  // null = unset
    const char* error;
  };
  const std::vector<DisplayCase> cases = {
      {nullptr, "DISPLAY is not set"},
      {"", "DISPLAY is not set"},
      {":65000", "cannot open display :65000"},
  };
  const char* saved = std::getenv("DISPLAY");
  // The value is copied because setenv may invalidate the pointer that getenv returned, and the
  // original DISPLAY is put back afterwards.
  std::string restore = saved ? saved : "";
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "(unset)");
    if (c.display) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY");
    std::string error;
    EXPECT_EQ(CreateX11Backend(&error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  if (saved) setenv("DISPLAY", restore.c_str(), 1);
  else unsetenv("DISPLAY");
}

// This test uses a private Xvfb, not the shared one, because it kills the server. The block runs
// in a child process, which must exit with code 1 and print the display's name. Exit code 3 marks
// a backend that could not be created, so that failure is not taken for a pass.
TEST(X11ConnectionDeathTest, LosingTheDisplayEndsTheProgramNamingTheDisplay) {
  std::unique_ptr<Xvfb> server = Xvfb::Start();
  if (!server) GTEST_SKIP() << "Xvfb is not installed";
  std::string display = server->display();
  pid_t serverPid = server->pid();
  EXPECT_EXIT(
      {
        alarm(30);  // a loop that never notices dies by the signal instead
        setenv("DISPLAY", display.c_str(), 1);
        std::string error;
        auto backend = CreateX11Backend(&error);
        if (!backend) std::_Exit(3);
        win::InstallBackend(std::move(backend));
        kill(serverPid, SIGTERM);
        for (;;) win::CurrentBackend().WaitForEvents();
      },
      testing::ExitedWithCode(1), "lost the connection to X display " + display);
}

}  // namespace
}  // namespace x11test
