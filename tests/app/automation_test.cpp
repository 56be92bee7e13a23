// The automation proxy: its link to the dialog, the application lock, and
// its empty dispatch interface.
#include <gtest/gtest.h>

#include "platform/ole/activation.h"
#include "platform/win/loop.h"
#include "tests/app/app_test_support.h"

namespace {

using testing_support::AppTest;

// Activates the proxy class by its CLSID as a client would, asking for IDispatch; the caller owns
// the returned reference.
IDispatch* CreateProxyObject() {
  void* object = nullptr;
  HRESULT hr = CoCreateInstance(CTabreloDlgAutoProxy::guid, nullptr, CLSCTX_ALL, IID_IDispatch, &object);
  EXPECT_EQ(hr, S_OK);
  return static_cast<IDispatch*>(object);
}

TEST_F(AppTest, WhileAClientHoldsTheProxyClosingHidesAndReleasingEnds) {
  HWND hwnd = nullptr;
  RunInitInstance("/Automation", [&] {
    CTabreloDlg* dlg = MainDialog();
    hwnd = dlg->m_hWnd;
    IDispatch* proxy = CreateProxyObject();
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(dlg->m_pProxy, nullptr);
    EXPECT_EQ(dlg->m_pProxy->m_pDlg, dlg);
    // The live proxy holds the application lock, so the count is exactly 1.
    EXPECT_EQ(AfxOleGetLockCount(), 1);

    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    // Like the WM_CLOSE before it and the IDOK after it, Escape only hides the dialog while a
    // client holds the proxy.
    win::DialogKey(hwnd, win::Key::Escape);
    ::SendMessage(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(hwnd->visible);
    EXPECT_FALSE(hwnd->ended);

    // A second object from the same process is refused: every client gets a process of its own.
    void* second = nullptr;
    EXPECT_TRUE(FAILED(CoCreateInstance(CTabreloDlgAutoProxy::guid, nullptr, CLSCTX_ALL, IID_IDispatch, &second)));

    // The last unlock closes the hidden dialog through its own rules, which
    // end it only when the dialog no longer points to the proxy.
    proxy->Release();
    // Releasing the client's only reference unlinks the dialog and drops the lock to 0 before the
    // test goes on.
    EXPECT_EQ(dlg->m_pProxy, nullptr);
    EXPECT_EQ(AfxOleGetLockCount(), 0);
    EXPECT_TRUE(hwnd->ended) << "the unlock found the dialog still tied to the proxy";
    // Runs only if the loop waits again, which means the dialog did not end, so it records the
    // failure.
    backend.script.push_back([] { ADD_FAILURE() << "the hidden dialog did not end by itself"; });
  });
  ASSERT_NE(hwnd, nullptr);
  // The hidden dialog ended through its cancel path, so its result is IDCANCEL.
  EXPECT_TRUE(hwnd->ended);
  EXPECT_EQ(hwnd->result, IDCANCEL);
}

TEST_F(AppTest, ReleasingWhileTheDialogIsShownLeavesItForTheUser) {
  RunInitInstance("/Automation", [&] {
    IDispatch* proxy = CreateProxyObject();
    // The client lets go while the dialog is still shown, so the unlock must not end it; the next
    // scripted step checks that, then closes the dialog itself.
    proxy->Release();
    backend.script.push_back([&] {
      EXPECT_FALSE(theApp.m_pMainWnd->m_hWnd->ended);
      EXPECT_TRUE(theApp.m_pMainWnd->IsWindowVisible());
      ::SendMessage(theApp.m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
    });
  });
}

TEST_F(AppTest, TheDispatchInterfaceHasNoMembers) {
  RunInitInstance("/Automation", [&] {
    IDispatch* proxy = CreateProxyObject();
    void* part = nullptr;
    // IID_ITabrelo is answered with the same object pointer as IDispatch, and the extra reference
    // is given back at once.
    ASSERT_EQ(proxy->QueryInterface(IID_ITabrelo, &part), S_OK);
    EXPECT_EQ(part, static_cast<void*>(proxy));
    static_cast<IDispatch*>(part)->Release();
    void* none = nullptr;
    EXPECT_EQ(proxy->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);

    char name[] = "Visible";
    LPOLESTR names[] = {name};
    DISPID dispid = 0;
    // No name is known: the lookup fails and also writes DISPID_UNKNOWN over the 0 the slot
    // started with.
    EXPECT_EQ(proxy->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(dispid, DISPID_UNKNOWN);
    DISPPARAMS noArgs{nullptr, nullptr, 0, 0};
    // Every id tried, including 0 and a negative one, is refused as not found.
    for (DISPID member : {0, 1, 0x22E, -1}) {
      EXPECT_EQ(proxy->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &noArgs, nullptr, nullptr, nullptr),
                DISP_E_MEMBERNOTFOUND);
    }
    proxy->Release();
    ::SendMessage(theApp.m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
  });
}

TEST_F(AppTest, TheDialogDestroyedFirstLeavesTheProxyUnlinked) {
  CTabreloDlgAutoProxy* proxy = nullptr;
  {
    CTabreloDlg dlg;
    theApp.m_pMainWnd = &dlg;
    // With the dialog as main window, CreateObject links both ways; the block then destroys the
    // dialog while the proxy lives on.
    proxy = static_cast<CTabreloDlgAutoProxy*>(CTabreloDlgAutoProxy::CreateObject());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(dlg.m_pProxy, proxy);
    theApp.m_pMainWnd = nullptr;
  }
  // The dialog's destruction cleared the proxy's back pointer, but the proxy still holds the
  // application lock.
  EXPECT_EQ(proxy->m_pDlg, nullptr);
  EXPECT_EQ(AfxOleGetLockCount(), 1);
  proxy->InternalRelease();  // writes nothing into the destroyed dialog (ASan would see it)
  EXPECT_EQ(AfxOleGetLockCount(), 0);
}

TEST_F(AppTest, CreationIsRefusedWhileTheMainWindowIsNotTheDialog) {
  CWnd other;
  // With no main window and with a plain CWnd, creation yields null and takes no lock.
  for (CWnd* main : {static_cast<CWnd*>(nullptr), &other}) {
    theApp.m_pMainWnd = main;
    EXPECT_EQ(CTabreloDlgAutoProxy::CreateObject(), nullptr);
    EXPECT_EQ(AfxOleGetLockCount(), 0);
  }
  theApp.m_pMainWnd = nullptr;
}

TEST_F(AppTest, ASecondProxyTakesTheLinkOverWithoutDanglingPointers) {
  CTabreloDlgAutoProxy* first = nullptr;
  CTabreloDlgAutoProxy* second = nullptr;
  {
    CTabreloDlg dlg;
    theApp.m_pMainWnd = &dlg;
    first = static_cast<CTabreloDlgAutoProxy*>(CTabreloDlgAutoProxy::CreateObject());
    // The second proxy replaces the first in the dialog, and the first loses its back pointer.
    second = static_cast<CTabreloDlgAutoProxy*>(CTabreloDlgAutoProxy::CreateObject());
    EXPECT_EQ(dlg.m_pProxy, second);
    EXPECT_EQ(first->m_pDlg, nullptr);
    EXPECT_EQ(second->m_pDlg, &dlg);
    first->InternalRelease();
    EXPECT_EQ(dlg.m_pProxy, second) << "the displaced proxy leaves the link alone";
    theApp.m_pMainWnd = nullptr;
  }
  // The dialog's destruction unlinks the remaining proxy, and its release brings the lock back to
  // 0.
  EXPECT_EQ(second->m_pDlg, nullptr);
  second->InternalRelease();
  EXPECT_EQ(AfxOleGetLockCount(), 0);
}

}  // namespace
