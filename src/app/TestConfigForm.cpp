#include "app/TestConfigForm.h"

#include <iostream>

#include "app/CommandLine.h"
#include "app/FenetreForm.h"
#include "app/Outils.h"
#include "app/Settings.h"
#include "sys/Platform.h"

using namespace vcl;

TTestConfig* TestConfig = nullptr;
core::TDisplayReadings DisplayReadings;

TTestConfig::TTestConfig(TComponent* owner) : TForm(owner) {
  SetName("TestConfig");
  SetCaption("Quillore");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetColor(clBlack);
  Font()->SetColor(clWhite);
  Font()->SetHeight(-11);
  Font()->SetName("MS Sans Serif");
  SetPosition(TPosition::poScreenCenter);
  SetCursor(crArrow);
  SetLeft(342);
  SetTop(344);
  SetClientSize(451, 304);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); };
}

void TTestConfig::CreateRichEdit() {
  RichEdit = new TRichEdit(this);
  RichEdit->SetName("RichEdit");
  RichEdit->SetParent(this);
  RichEdit->SetBounds(216, 64, 100, 100);
  RichEdit->SetAlignment(taCenter);
  RichEdit->SetBorderStyle(bsNone);
  RichEdit->SetColor(clBlack);
  RichEdit->SetEnabled(false);
  RichEdit->SetReadOnly(true);
  RichEdit->Font()->SetColor(clWhite);
  RichEdit->Font()->SetHeight(-13);
  RichEdit->Font()->SetName("MS Sans Serif");
  RichEdit->SetWordWrap(true);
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
  int code = TestAffichage(Sender);
  if (code < 2 && Outils::DirectXVersionOK()) {
    Application->CreateAppForm(Fenetre);
    Close();
    Release();
    return;
  }

  // Advice is the outcome: a script can tell a refused display from a Quit.
  Application->ExitCode = kExitRefused;
  // Only the advice shows the rich edit; the menu's path never builds it.
  CreateRichEdit();
  SetWidth(400);
  SetHeight(300);
  RichEdit->Lines().Clear();
  RichEdit->Lines().Add("");
  RichEdit->Lines().Add("");
  RichEdit->SetWidth(Width() - 100);
  RichEdit->SetLeft((Width() - RichEdit->Width()) / 2 - 3);
  RichEdit->SetHeight(Height() - 19);
  RichEdit->SetTop((Height() - RichEdit->Height()) / 2 - 12);

  if (TestAffichage(Sender) >= 2) {
    RichEdit->Lines().Add(core::DisplayAdvice(TestAffichage(Sender)));
    RichEdit->Lines().Add("");
  }
  const bool directXOk = Outils::DirectXVersionOK();
  if (!directXOk) {
    RichEdit->Lines().Add(core::DirectXAdvice(Settings::DirectXDownloadAddress));
  }
  // The advice is French and shown on the display; whoever started the program reads why here.
  for (const std::string& line : core::DisplayProblems(DisplayReadings, directXOk)) {
    std::cerr << "quillore: " << line << '\n';
  }
}

void TTestConfig::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key == VK_ESCAPE) Close();
}
