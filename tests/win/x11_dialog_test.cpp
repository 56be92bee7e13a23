// The dialog manager on X11: keys, clicks, the close box, the look of the
// controls, and message boxes running their own loop.
#include "tests/win/x11_test_support.h"
// (Xlib after gtest)
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>

#include "platform/win/x11/x11_backend.h"

namespace x11test {
namespace {

using namespace win::x11;

// The three push button ids; the group box around them uses id 100.
constexpr int kAlpha = 10, kBeta = 11, kGamma = 12;
// The Win32 value for a centred button title, used for the group box whose title placement
// ControlsLookLikeWindowsControls checks.
constexpr DWORD BS_CENTER = 0x300;

class X11DialogTest : public X11Test {
 protected:
  // A group box around three buttons; Beta is the template's default button,
  // Alpha (the first tab stop) starts with the focus.
  HWND MakeButtons(HWND owner = nullptr) {
    return MakeDialog("Buttons",
                      {{100, BS_GROUPBOX | BS_CENTER, "Actions", 4, 4, 192, 40},
                       {kAlpha, BS_PUSHBUTTON | WS_TABSTOP, "&Alpha", 12, 20, 50, 14},
                       {kBeta, BS_DEFPUSHBUTTON | WS_TABSTOP, "&Beta", 75, 20, 50, 14},
                       {kGamma, BS_PUSHBUTTON | WS_TABSTOP, "&Gamma", 138, 20, 50, 14}},
                      200, 60, 0, owner);
  }
  // Looks the control up by id in the window's control list; an unknown id throws, so a wrong id
  // fails the test instead of reading a stray rectangle.
  static const RECT& RectOf(HWND hwnd, int id) {
    for (const auto& c : hwnd->controls)
      if (c.id == id) return c.rect;
    throw std::logic_error("no such control");
  }
  // Integer halves of the control's rectangle, so left 10 and right 21 give x 15.
  static POINT Centre(HWND hwnd, int id) {
    const RECT& r = RectOf(hwnd, id);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

struct Keystroke {
  unsigned long keysym;
  // The X modifier mask sent with the key, for example ShiftMask.
  unsigned state;
};

TEST_F(X11DialogTest, DialogKeysSendTheDialogManagersCommands) {
  struct KeysCase {
    const char* name;
    std::vector<Keystroke> keys;
    bool disabled;
    std::vector<int> commands;
  };
  const std::vector<KeysCase> cases = {
      {"Return presses the focused button", {{XK_Return, 0}}, false, {kAlpha}},
      {"keypad Enter is Return", {{XK_KP_Enter, 0}}, false, {kAlpha}},
      {"Escape cancels", {{XK_Escape, 0}}, false, {IDCANCEL}},
      {"Tab then Return presses the next button", {{XK_Tab, 0}, {XK_Return, 0}}, false, {kBeta}},
      {"two Tabs then Return", {{XK_Tab, 0}, {XK_Tab, 0}, {XK_Return, 0}}, false, {kGamma}},
      {"Shift+Tab goes backwards, wrapping", {{XK_Tab, ShiftMask}, {XK_Return, 0}}, false, {kGamma}},
      {"ISO_Left_Tab goes backwards", {{XK_ISO_Left_Tab, ShiftMask}, {XK_Return, 0}}, false, {kGamma}},
      {"space presses the focused button", {{XK_space, 0}}, false, {kAlpha}},
      {"Tab then space", {{XK_Tab, 0}, {XK_space, 0}}, false, {kBeta}},
      {"other keys do nothing", {{XK_a, 0}, {XK_F1, 0}}, false, {}},
      {"a disabled dialog ignores keys", {{XK_Return, 0}, {XK_Escape, 0}}, true, {}},
  };
  // One sentinel serves every case; each case syncs through it after its input, before the log is
  // read.
  HWND sentinel = MakeSentinel();
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog per case, so the focus and the command log start the same every time: focus
    // on Alpha, no commands.
    HWND dialog = MakeButtons();
    // Set before the dialog is shown, so the keys arrive at a dialog that is disabled from the
    // start.
    dialog->disabled = c.disabled;
    ShowAndWaitForPaint(dialog);
    for (const Keystroke& key : c.keys) peer_->Key(X(dialog), key.keysym, key.state);
    SyncThroughSentinel(sentinel);
    EXPECT_EQ(LogOf(dialog).commands, c.commands);
    DestroyWindow(dialog);
  }
}

TEST_F(X11DialogTest, AClickIsAPressAndReleaseInsideTheSameButton) {
  enum Kind { Press, Motion, Release };
  struct Pointer {
    Kind kind;
    int id;  // the control whose centre it happens at; 0 = the dialog's corner
  };
  struct ClickCase {
    const char* name;
    std::vector<Pointer> events;
    std::vector<int> commands;
    bool disabled = false;
  };
  const std::vector<ClickCase> cases = {
      {"press and release on a button", {{Press, kGamma}, {Release, kGamma}}, {kGamma}},
      {"release outside cancels", {{Press, kGamma}, {Release, 0}}, {}},
      {"leaving and coming back still clicks",
       {{Press, kGamma}, {Motion, 0}, {Motion, kGamma}, {Release, kGamma}},
       {kGamma}},
      {"release over another button clicks nothing", {{Press, kGamma}, {Release, kAlpha}}, {}},
      {"press outside any button, release on one", {{Press, 0}, {Release, kBeta}}, {}},
      {"the group box is not a button", {{Press, 100}, {Release, 100}}, {}},
      {"a disabled dialog ignores clicks", {{Press, kGamma}, {Release, kGamma}}, {}, true},
  };
  HWND sentinel = MakeSentinel();
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND dialog = MakeButtons();
    dialog->disabled = c.disabled;
    ShowAndWaitForPaint(dialog);
    for (const Pointer& e : c.events) {
      // The group box's centre is inside it but outside the buttons' row.
      POINT at = e.id == 0 ? POINT{2, 2} : e.id == 100 ? POINT{Centre(dialog, 100).x, RectOf(dialog, 100).bottom - 4}
                                                       : Centre(dialog, e.id);
      // Each event goes to the dialog's X window at that point; only a press and a release over
      // the same button make a command, as the cases show.
      if (e.kind == Press) peer_->Press(X(dialog), at.x, at.y);
      if (e.kind == Motion) peer_->Motion(X(dialog), at.x, at.y);
      if (e.kind == Release) peer_->Release(X(dialog), at.x, at.y);
    }
    SyncThroughSentinel(sentinel);
    EXPECT_EQ(LogOf(dialog).commands, c.commands);
    DestroyWindow(dialog);
  }
}

TEST_F(X11DialogTest, AHeldButtonLooksPressedOnlyWhileThePointerIsOverIt) {
  HWND sentinel = MakeSentinel();
  HWND dialog = MakeButtons();
  ShowAndWaitForPaint(dialog);
  const RECT& gamma = RectOf(dialog, kGamma);
  POINT centre = Centre(dialog, kGamma);
  // Just inside the default frame: lit when raised, shadowed when pressed.
  auto edge = [&] { return peer_->PixelAt(X(dialog), gamma.left + 1, gamma.top + 1); };
  // Inside the focus rectangle: the label.
  auto label = [&] {
    // The grab is inset five pixels on every side, inside the focus rectangle, so it holds only
    // the label and the button face.
    return peer_->Grab(X(dialog), gamma.left + 5, gamma.top + 5, gamma.right - gamma.left - 10,
                       gamma.bottom - gamma.top - 10);
  };

  struct Stage {
    const char* name;
    std::function<void()> input;
    bool pressed;
  };
  const std::vector<Stage> stages = {
      {"pressed", [&] { peer_->Press(X(dialog), centre.x, centre.y); }, true},
      {"pointer moved off", [&] { peer_->Motion(X(dialog), 2, 2); }, false},
      {"pointer back over it", [&] { peer_->Motion(X(dialog), centre.x, centre.y); }, true},
      {"released", [&] { peer_->Release(X(dialog), centre.x, centre.y); }, false},
  };
  std::vector<Image> pressed, raised;
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    stage.input();
    SyncThroughSentinel(sentinel);
    // The pixel one in from the corner is shadow while the button shows pressed and highlight
    // while it shows raised, whichever stage led there.
    EXPECT_EQ(edge(), stage.pressed ? kShadowColor : kHighlightColor);
    (stage.pressed ? pressed : raised).push_back(label());
  }
  // Pressing, leaving and coming back, then releasing makes exactly one command, on the release.
  EXPECT_EQ(LogOf(dialog).commands, std::vector<int>{kGamma});

  // Pressed, the label sits one pixel further right and down.
  ASSERT_EQ(pressed.size(), 2u);
  ASSERT_EQ(raised.size(), 2u);
  const Image& up = raised[0];
  int dark = 0;
  // The loops stop one short of the width and height so that x+1 and y+1 stay inside the pressed
  // images, which are the same size as the raised one.
  for (int y = 0; y + 1 < up.height; ++y) {
    for (int x = 0; x + 1 < up.width; ++x) {
      // Counts dark pixels of the raised label; without enough of them the shifted comparison
      // would pass on a blank face.
      dark += GetRValue(up.At(x, y)) < 100;
      // Both pressed images are compared with the first raised one: pressing moves the label one
      // pixel right and down and changes nothing else in the grabbed area.
      ASSERT_EQ(pressed[0].At(x + 1, y + 1), up.At(x, y)) << "at " << x << "," << y;
      ASSERT_EQ(pressed[1].At(x + 1, y + 1), up.At(x, y)) << "at " << x << "," << y;
    }
  }
  EXPECT_GT(dark, 5) << "the label is there to compare";
}

TEST_F(X11DialogTest, TabMovesTheFocusRectangleAndTheDefaultFrame) {
  HWND sentinel = MakeSentinel();
  HWND dialog = MakeButtons();
  ShowAndWaitForPaint(dialog);
  // The focus rectangle is dotted along the left side, four pixels in.
  auto dots = [&](int id) {
    const RECT& r = RectOf(dialog, id);
    // A one-pixel column four pixels in from the left, skipping four pixels at the top and bottom,
    // so it crosses the focus rectangle's dotted side only.
    Image column = peer_->Grab(X(dialog), r.left + 4, r.top + 4, 1, r.bottom - r.top - 8);
    int dark = 0;
    for (int y = 0; y < column.height; ++y) dark += column.At(0, y) == RGB(0, 0, 0);
    return dark;
  };
  // The outer corner pixel shows the frame colour on the button with the default frame and the
  // highlight colour on a plain raised button.
  auto corner = [&](int id) { return peer_->PixelAt(X(dialog), RectOf(dialog, id).left, RectOf(dialog, id).top); };

  EXPECT_GT(dots(kAlpha), 3);
  EXPECT_EQ(dots(kBeta), 0);
  // Beta is the template's default button, yet the frame sits on Alpha because Alpha has the
  // focus.
  EXPECT_EQ(corner(kAlpha), kFrameColor);  // the focused button is the default one
  EXPECT_EQ(corner(kBeta), kHighlightColor);

  // After one Tab both the dotted focus rectangle and the default frame move from Alpha to Beta.
  peer_->Key(X(dialog), XK_Tab);
  SyncThroughSentinel(sentinel);
  EXPECT_EQ(dots(kAlpha), 0);
  EXPECT_GT(dots(kBeta), 3);
  EXPECT_EQ(corner(kAlpha), kHighlightColor);
  EXPECT_EQ(corner(kBeta), kFrameColor);
}

TEST_F(X11DialogTest, CloseBoxSendsWmCloseWhichCancelsADialog) {
  struct CloseCase {
    const char* name;
    bool disabled;
    std::vector<UINT> messages;
    std::vector<int> commands;
  };
  const std::vector<CloseCase> cases = {
      {"enabled", false, {WM_CLOSE, WM_COMMAND}, {IDCANCEL}},
      {"disabled while its message box is up", true, {}, {}},
  };
  HWND sentinel = MakeSentinel();
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND dialog = MakeButtons();
    dialog->disabled = c.disabled;
    ShowAndWaitForPaint(dialog);
    // Cleared after showing, so only messages the close box causes are compared.
    LogOf(dialog).messages.clear();
    peer_->CloseBox(X(dialog));
    SyncThroughSentinel(sentinel);
    // An enabled dialog gets WM_CLOSE and then WM_COMMAND with IDCANCEL; a disabled one gets
    // neither.
    EXPECT_EQ(LogOf(dialog).messages, c.messages);
    EXPECT_EQ(LogOf(dialog).commands, c.commands);
    DestroyWindow(dialog);
  }
}

TEST_F(X11DialogTest, RealPointerAndKeyboardInputThroughXTest) {
  // The case needs the xdotool program, which sends real pointer and key events through the X
  // server.
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  struct RealCase {
    const char* name;
    std::function<std::vector<std::string>(Window, HWND)> command;
    std::vector<int> commands;
  };
  const std::vector<RealCase> cases = {
      {"a click on Gamma",
       [](Window w, HWND d) {
         // Centre is static, so the lambda needs no capture to reach it.
         POINT c = Centre(d, kGamma);
         return std::vector<std::string>{"xdotool", "mousemove", "--window", std::to_string(w), std::to_string(c.x),
                                         std::to_string(c.y), "click", "1"};
       },
       {kGamma}},
      {"Tab and Return typed into the focused dialog",
       [](Window w, HWND) {
         return std::vector<std::string>{"xdotool", "windowfocus", "--sync", std::to_string(w), "key", "Tab", "Return"};
       },
       {kBeta}},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND dialog = MakeButtons();
    ShowAndWaitForPaint(dialog);
    std::unique_ptr<Child> xdotool;
    LoopDriver driver;
    // xdotool runs as a child process while the driver's loop keeps handling events, until the
    // dialog has logged as many commands as the case expects.
    driver.Do("start xdotool", [&] { xdotool = std::make_unique<Child>(c.command(X(dialog), dialog)); })
        .WaitFor("the command", [&] { return LogOf(dialog).commands.size() >= c.commands.size(); });
    driver.Run();
    // An exit status of zero means xdotool carried out its whole command line.
    EXPECT_EQ(xdotool->Wait(), 0);
    EXPECT_EQ(LogOf(dialog).commands, c.commands);
    DestroyWindow(dialog);
  }
}

TEST_F(X11DialogTest, ControlsLookLikeWindowsControls) {
  HWND dialog = MakeButtons();
  // The hollow brush leaves the rectangle unfilled, so only its outline, from x 30 to 270 and y 66
  // to 84, is drawn over the controls.
  LogOf(dialog).paint = [](HDC dc) {
    SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc, 30, 66, 270, 84);
  };
  ShowAndWaitForPaint(dialog);
  const RECT& group = RectOf(dialog, 100);
  // The top twenty rows of the group box hold its top frame line and its title.
  Image top = peer_->Grab(X(dialog), group.left, group.top, group.right - group.left, 20);

  // The etched frame: a shadow line with a highlight line under it, broken
  // where the centred title sits on it.
  int lineY = -1;
  // Scans column 2 down for the first shadow pixel; requiring it to be at least three rows down
  // shows that the line sits below the box's top edge, level with the title.
  for (int y = 0; y < top.height && lineY < 0; ++y)
    if (top.At(2, y) == kShadowColor) lineY = y;
  ASSERT_GE(lineY, 3) << "no frame line near the top of the group box";
  EXPECT_EQ(top.At(2, lineY + 1), kHighlightColor);
  // Five rows below the top line, the left side has shadow in column 0 and highlight in column 1,
  // the same etched pattern as the top line.
  EXPECT_EQ(top.At(0, lineY + 5), kShadowColor);  // left side
  EXPECT_EQ(top.At(1, lineY + 5), kHighlightColor);
  int centre = top.width / 2;
  EXPECT_NE(top.At(centre, lineY), kShadowColor) << "the title should interrupt the top line";
  int textLeft = top.width, textRight = -1;
  for (int y = 0; y < top.height; ++y)
    for (int x = 0; x < top.width; ++x)
      if (GetRValue(top.At(x, y)) < 100) textLeft = std::min(textLeft, x), textRight = std::max(textRight, x);
  ASSERT_LT(textLeft, textRight);
  // The middle of the text must be within three pixels of the grab's centre.
  EXPECT_NEAR((textLeft + textRight) / 2.0, centre, 3.0) << "the title is centred";

  // Raised push buttons: lit top-left, dark bottom-right.
  const RECT& beta = RectOf(dialog, kBeta);
  EXPECT_EQ(peer_->PixelAt(X(dialog), beta.left, beta.top), kHighlightColor);
  // The outermost bottom-right pixel is the dark shadow and the one inside it is the ordinary
  // shadow.
  EXPECT_EQ(peer_->PixelAt(X(dialog), beta.right - 1, beta.bottom - 1), kDarkShadowColor);
  EXPECT_EQ(peer_->PixelAt(X(dialog), beta.right - 2, beta.bottom - 2), kShadowColor);
  // The focused (so default) button has the extra dark frame outside that.
  const RECT& alpha = RectOf(dialog, kAlpha);
  // Alpha has the focus and so the default frame: frame colour on the outer corner and highlight
  // one pixel in, where Beta has highlight on the corner itself.
  EXPECT_EQ(peer_->PixelAt(X(dialog), alpha.left, alpha.top), kFrameColor);
  EXPECT_EQ(peer_->PixelAt(X(dialog), alpha.left + 1, alpha.top + 1), kHighlightColor);
  // WM_PAINT's rectangle is drawn over the group box's frame.
  EXPECT_EQ(peer_->PixelAt(X(dialog), 30, 70), RGB(0, 0, 0));

  // A picture to look at (not compared: it is for people).
  if (HaveProgram("import")) {
    // The folder comes from the TABRELO_X11_SCREENSHOT_DIR macro given at build time, and import
    // grabs the dialog's X window by its id.
    std::string path = std::string(TABRELO_X11_SCREENSHOT_DIR) + "/x11_dialog.png";
    Child import({"import", "-window", std::to_string(X(dialog)), path});
    EXPECT_EQ(import.Wait(), 0);
  }
}

TEST_F(X11DialogTest, MessageBoxRunsANestedLoopAndOtherDialogsKeepWorking) {
  HWND owner = MakeButtons();
  HWND other = MakeDialog("Other", {{50, BS_DEFPUSHBUTTON | WS_TABSTOP, "Other", 4, 4, 50, 14}}, 60, 24);
  // The other dialog is placed at (700,20), away from the owner, so the keys each test step sends
  // reach a separate window.
  Place(other, 700, 20);
  int answer = 0;
  bool returned = false;
  bool ownerDisabledDuringBox = false;
  // Only Alpha opens the box, and MessageBoxA runs its own loop until the box is dismissed, so
  // returned stays false while the driver's later steps run inside that loop.
  LogOf(owner).onCommand = [&](int id) {
    if (id != kAlpha) return;
    answer = MessageBoxA(owner, "The workbook could not be opened.\nCheck the file name.", "Tabrelo Error",
                         MB_OK | MB_ICONEXCLAMATION);
    returned = true;
  };
  ShowAndWaitForPaint(owner);
  ShowAndWaitForPaint(other);

  Window box = None;
  LoopDriver driver;
  driver.Do("press Return in the owner", [&] { peer_->Key(X(owner), XK_Return); })
      .WaitFor("the message box on the screen",
               [&] {
                 box = peer_->FindTopLevel("Tabrelo Error");
                 return box != None && peer_->Viewable(box);
               })
      .Do("input to the owner and to the other dialog",
          [&] {
            // Read while the box is up; checked after the run together with the owner being
            // enabled again once MessageBoxA has returned.
            ownerDisabledDuringBox = owner->disabled;
            // The owner's Return would press Alpha again and open a second box if the owner were
            // still enabled; the command count checked at the end proves it did not.
            peer_->Key(X(owner), XK_Return);  // ignored: the owner is disabled
            peer_->Key(X(other), XK_Return);
          })
      .WaitFor("the other dialog's command", [&] { return !LogOf(other).commands.empty(); })
      .Do("dismiss the box with Return",
          [&] {
            // The other dialog's command has already run while MessageBoxA has not returned, which
            // shows that the box's loop dispatches events to other windows.
            EXPECT_FALSE(returned) << "the box is still up while the other dialog's command runs";
            EXPECT_EQ(peer_->StringProperty(box, "WM_NAME"), "Tabrelo Error");
            RECT r = peer_->Geometry(box);
            EXPECT_NEAR((r.left + r.right) / 2, 512, 1);
            EXPECT_NEAR((r.top + r.bottom) / 2, 384, 1);
            EXPECT_GT(r.right - r.left, 200) << "the box is as wide as its text";
            peer_->Key(box, XK_Return);
          })
      .WaitFor("MessageBoxA to return", [&] { return returned; });
  driver.Run();

  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(ownerDisabledDuringBox);
  EXPECT_FALSE(owner->disabled);
  EXPECT_EQ(LogOf(owner).commands, std::vector<int>{kAlpha});
  EXPECT_EQ(LogOf(other).commands, std::vector<int>{50});
  // Sync makes the server process the box's teardown before its window is looked up by title.
  peer_->Sync();
  EXPECT_EQ(peer_->FindTopLevel("Tabrelo Error"), None) << "the box's window is gone";
}

TEST_F(X11DialogTest, EveryWayOfDismissingAMessageBoxAnswersOk) {
  struct DismissCase {
    const char* name;
    std::function<void(Peer&, Window)> dismiss;
  };
  const std::vector<DismissCase> cases = {
      {"Return", [](Peer& p, Window box) { p.Key(box, XK_Return); }},
      {"Escape", [](Peer& p, Window box) { p.Key(box, XK_Escape); }},
      {"space", [](Peer& p, Window box) { p.Key(box, XK_space); }},
      {"a click on OK",
       [](Peer& p, Window box) {
         // Maps the box's X window back to its window record, whose only control is OK at focus
         // index 0; the click goes to that control's centre.
         HWND hwnd = X11WindowHandleOf(box);
         ASSERT_NE(hwnd, nullptr);
         ASSERT_EQ(hwnd->controls.size(), 1u);
         EXPECT_EQ(hwnd->controls[0].id, IDOK);
         EXPECT_EQ(hwnd->focus, 0);
         const RECT& ok = hwnd->controls[0].rect;
         p.Press(box, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
         p.Release(box, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
       }},
      {"the close box", [](Peer& p, Window box) { p.CloseBox(box); }},
  };
  for (const DismissCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND dialog = MakeButtons();
    ShowAndWaitForPaint(dialog);
    int answer = 0;
    bool returned = false;
    // Starts true, so the final check fails unless the dismiss step actually ran and read the
    // flag.
    bool dialogDisabled = true;
    LogOf(dialog).onCommand = [&](int) {
      // The box has no owner, so the dialog that opened it is expected to stay enabled while it is
      // up.
      answer = MessageBoxA(nullptr, "Done.", "Tabrelo", MB_OK);
      returned = true;
    };
    Window box = None;
    LoopDriver driver;
    driver.Do("open the box", [&] { peer_->Key(X(dialog), XK_Return); })
        .WaitFor("the box on the screen",
                 [&] {
                   box = peer_->FindTopLevel("Tabrelo");
                   return box != None && peer_->Viewable(box);
                 })
        .Do("dismiss it",
            [&] {
              dialogDisabled = dialog->disabled;
              c.dismiss(*peer_, box);
            })
        .WaitFor("MessageBoxA to return", [&] { return returned; });
    driver.Run();
    EXPECT_EQ(answer, IDOK);
    EXPECT_FALSE(dialogDisabled) << "a box without an owner disables nothing";
    DestroyWindow(dialog);
  }
}

}  // namespace
}  // namespace x11test
