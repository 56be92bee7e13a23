// The application: starts the object runtime, registers or publishes the
// automation server, and runs the main dialog as the program's one loop.
#pragma once

#include "platform/afx/app.h"

class CTabreloApp : public CWinApp {
 public:
  CTabreloApp();
  ~CTabreloApp() override;

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CTabreloApp theApp;
