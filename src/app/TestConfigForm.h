#pragma once
// The display-check dialog: measures the display, then either creates the menu window or
// shows what to change.
#include "core/DisplayCheck.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"

class TTestConfig : public vcl::TForm {
 public:
  explicit TTestConfig(vcl::TComponent* owner);

  // Built by the advice path only; null while the display passes.
  vcl::TRichEdit* RichEdit = nullptr;

  int TestAffichage(vcl::TObject* Sender);
  void FormCreate(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift);

 private:
  void CreateRichEdit();
};

extern TTestConfig* TestConfig;
extern core::TDisplayReadings DisplayReadings;
