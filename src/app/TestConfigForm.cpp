#include "app/TestConfigForm.h"

#include <string>

#include "app/CollectionLook.h"
#include "app/CommandLine.h"
#include "app/MenuWords.h"
#include "app/FenetreForm.h"
#include "app/Outils.h"
#include "app/Settings.h"
#include "core/MenuDesign.h"
#include "sys/Platform.h"
#include "sys/ProcessEntry.h"

using namespace vcl;

TTestConfig* TestConfig = nullptr;
core::TDisplayReadings DisplayReadings;

TTestConfig::TTestConfig(TComponent* owner) : TForm(owner) {
  SetName("TestConfig");
  SetCaption(WindowName("Quillore"));
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetColor(clBlack);
  Font()->SetColor(clWhite);
  Font()->SetHeight(core::kDesignFontHeight);
  Font()->SetName(core::kDesignFontName);
  SetPosition(TPosition::poScreenCenter);
  SetCursor(crArrow);
  SetLeft(core::kTestConfigDesign.Left);
  SetTop(core::kTestConfigDesign.Top);
  SetClientSize(core::kTestConfigDesign.Width, core::kTestConfigDesign.Height);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); };
}

void TTestConfig::CreateRichEdit() {
  RichEdit = new TRichEdit(this);
  RichEdit->SetName("RichEdit");
  RichEdit->SetParent(this);
  const core::TRect& design = core::kAdviceEditDesign;
  RichEdit->SetBounds(design.Left, design.Top, design.Width, design.Height);
  RichEdit->SetAlignment(taCenter);
  RichEdit->SetBorderStyle(bsNone);
  RichEdit->SetColor(clBlack);
  RichEdit->SetEnabled(false);
  RichEdit->SetReadOnly(true);
  RichEdit->Font()->SetColor(clWhite);
  RichEdit->Font()->SetHeight(core::kAdviceEditFontHeight);
  RichEdit->Font()->SetName(core::kDesignFontName);
  RichEdit->SetWordWrap(true);
  // Made after the form was scaled to the screen: its design font is scaled the same way.
  ScaleControl(RichEdit);
}

int TTestConfig::TestAffichage(TObject*) {
  sys::Platform& p = Application->Platform();
  DisplayReadings.ScreenWidth = p.GetDeviceCaps(sys::HORZRES);
  DisplayReadings.ScreenHeight = p.GetDeviceCaps(sys::VERTRES);
  DisplayReadings.PixelsPerInchX = p.GetDeviceCaps(sys::LOGPIXELSX);
  DisplayReadings.PixelsPerInchY = p.GetDeviceCaps(sys::LOGPIXELSY);
  DisplayReadings.ColourPlanes = p.GetDeviceCaps(sys::PLANES);
  DisplayReadings.BitsPerPixel = p.GetDeviceCaps(sys::BITSPIXEL);
  return core::DisplayCheckCode(DisplayReadings);
}

void TTestConfig::FormCreate(TObject* Sender) {
  // Of the flags, only a size other than 800 x 600 lets the menu run: it switches the size.
  int code = TestAffichage(Sender);
  if (code < core::kFlagFewColours && Outils::DirectXVersionOK()) {
    Application->CreateAppForm(Fenetre);
    Close();
    Release();
    return;
  }

  // Advice is the outcome: a script can tell a refused display from a Quit.
  Application->ExitCode = kExitRefused;
  Application->Platform().StopScreenGuardian();  // one let start ahead: no switch is made
  // Only the advice shows the rich edit; the menu's path never builds it.
  CreateRichEdit();
  SetWidth(core::kAdviceSize.Width);
  SetHeight(core::kAdviceSize.Height);
  RichEdit->Lines().Clear();
  RichEdit->Lines().Add("");
  RichEdit->Lines().Add("");
  RichEdit->SetWidth(Width() - core::kAdviceEditShort.Width);
  RichEdit->SetLeft((Width() - RichEdit->Width()) / 2 - core::kAdviceEditNudge.Width);
  RichEdit->SetHeight(Height() - core::kAdviceEditShort.Height);
  RichEdit->SetTop((Height() - RichEdit->Height()) / 2 - core::kAdviceEditNudge.Height);

  if (TestAffichage(Sender) >= core::kFlagFewColours) {
    RichEdit->Lines().Add(Translated("TestConfig", core::DisplayAdvice(TestAffichage(Sender))));
    RichEdit->Lines().Add("");
  }
  const bool directXOk = Outils::DirectXVersionOK();
  if (!directXOk) {
    RichEdit->Lines().Add(core::DirectXAdvice(Settings::DirectXDownloadAddress,
                                              Translated("TestConfig", core::kDirectXAdvice)));
  }
  // The advice is shown on the display; whoever started the program reads why here, in English.
  for (const std::string& line : core::DisplayProblems(DisplayReadings, directXOk)) {
    sys::WriteError("quillore: " + line + "\n");
  }
}

void TTestConfig::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key == VK_ESCAPE) Close();
}
