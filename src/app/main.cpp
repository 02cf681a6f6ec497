// Entry sequence: the command line, then the backdrop, then the display check, which hands
// over to the menu.
#include <cstdlib>
#include <string>

#include "app/CollectionLook.h"
#include "app/CommandLine.h"
#include "app/FenetreForm.h"
#include "app/MenuWords.h"
#include "app/MenuAccessibility.h"
#include "app/SplashForm.h"
#include "app/TestConfigForm.h"
#include "core/MenuDesign.h"
#include "core/MenuLanguage.h"
#include "sys/FontConfiguration.h"
#include "sys/MenuClaim.h"
#include "sys/Platform.h"
#include "sys/Process.h"
#include "sys/ProcessEntry.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  sys::SecureProcessEntry();
  // --help, --version, --check and every error that stops the program need no display.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const core::MenuLanguage language = core::ChooseMenuLanguage([](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  });
  const HandledCommandLine line = HandleCommandLine(
      args, sys::WriteOut, sys::WriteError, sys::XDisplayProblem,
      [&language] { return DescribeCollectionLook(language.Locale); });
  if (line.ExitStatus) return *line.ExitStatus;
  TFenetre::KeepResolution = line.Parsed.KeepResolution;
  // Only X11 lets a client change the screen size, also inside a Wayland session.
  // These are the menu's own: the programs it starts get the environment it was started with.
  sys::SetOwnEnvironment("QT_QPA_PLATFORM", "xcb");
  // Every size is in device pixels; the display check insists on 96 dpi.
  sys::SetOwnEnvironment("QT_ENABLE_HIGHDPI_SCALING", "0");
  // After the last change to the environment, which the loader reads.
  sys::FontConfigurationLoader fonts;  // while the toolkit starts and the backdrop shows
  // One menu per display: a second one measures and switches nothing and touches none of the
  // first one's windows; the first comes to the front at its request. The claim is answered
  // while the toolkit starts, which shows nothing.
  std::future<sys::MenuClaim> claim = sys::ClaimDisplayForMenu();

  vcl::TApplication application;
  vcl::Application->Initialize(sys::DesktopPlatform());
  if (claim.get() == sys::MenuClaim::AnotherRuns) {
    const char* display = std::getenv("DISPLAY");
    sys::WriteError("quillore: a menu already runs on the display " +
                    std::string(display ? display : "") + "; it was brought to the front\n");
    return 0;
  }
  // Where the screen is likely to be switched, the guardian's process starts now, so that it is
  // ready by the switch; the display check stops it when no switch comes.
  sys::Platform& platform = vcl::Application->Platform();
  const sys::ScreenSize screen = platform.ScreenSizeNow();
  if (TFenetre::ScreenSwitchWanted(screen.Width, screen.Height)) {
    platform.PrepareScreenGuardian(screen.Width, screen.Height, core::kMenuWidth,
                                   core::kMenuHeight);
  }
  InstallMenuAccessibility();
  vcl::Application->CatchTerminationSignals(EndOnSignal);
  vcl::Application->ComeToFrontOnRequest();
  InstallMenuWords(language.Words);
  auto* splash = new TSplash(vcl::Application);
  splash->Show();
  splash->Update();
  // The collection's own look, read behind the backdrop before the dialog and the menu are made.
  Look = LoadCollectionLook(language.Locale, sys::WriteError);
  TFenetre::Kiosk = line.Parsed.Kiosk || Look.Kiosk;
  fonts.Wait();
  vcl::Application->CreateAppForm(TestConfig);
  vcl::Application->Run();
  return vcl::Application->ExitCode;
}
