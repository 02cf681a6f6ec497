#pragma once
// Forms and the application object: creation of windows with the main-window rule, the
// message loop, closing and releasing, and the standard display of errors.
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "vcl/Controls.h"

class QApplication;
class QSocketNotifier;

namespace sys {
class Platform;
}

namespace vcl {

enum class TFormBorderStyle { bsNone, bsSingle, bsDialog, bsSizeable };
enum class TWindowState { wsNormal, wsMaximized };
enum class TPosition { poDesigned, poScreenCenter };

constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;
constexpr uint16_t VK_LEFT = 37;
constexpr uint16_t VK_RIGHT = 39;

class TApplication;
class ScreenStage;

// Buttons that close a message box.
constexpr int IDOK = 1;

// What a message box showed.
struct TMessageBoxShown {
  String Caption;
  String Text;
  bool IsError = false;  // the error icon of the exception display, else a warning
};

// What closing a form does: nothing, hide it, or free it (ending the program for the main
// window).
enum class TCloseAction { caNone, caHide, caFree };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level window. Left, Top, Width and Height are the outer frame, title bar included;
// the client size is the inside.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  const String& Caption() const { return caption_; }
  void SetCaption(const String& caption);
  void SetBorderStyle(TFormBorderStyle style);
  void SetWindowState(TWindowState state) { windowState_ = state; }
  void SetPosition(TPosition position) { position_ = position; }
  // Sets the outer size so that the inside is width x height, by the frame the window has
  // now (none before it is first shown).
  void SetClientSize(int width, int height);
  void SetVisible(bool visible) override;

  // Visible in the design data: shown when its creation completes.
  bool DesignVisible() const { return designVisible_; }
  void SetDesignVisible(bool on) { designVisible_ = on; }

  // Paints the invalid area at once.
  void Update();
  // Asks OnClose first; then closing the main window ends the program, closing another
  // window hides it. The window manager's close and another client destroying the window
  // come here too.
  void Close();
  // Destroys the window from the message loop.
  void Release();
  // Raises the window on the screen above the others and activates it, shown again if it was
  // minimised.
  void BringToFront();
  // Another client destroyed the window on the screen: the form closes from the message loop.
  void WindowGone();
  bool WindowDestroyed() const { return windowDestroyed_; }
  // The window system told of the window's place, size or frame.
  void WindowPlaced();

  TNotifyEvent OnCreate;
  TCloseEvent OnClose;
  TNotifyEvent OnDeactivate;
  TKeyEvent OnKeyDown;

  // Forms are designed at 96 pixels per inch; on a screen of another resolution their fonts
  // and design sizes are scaled when they are loaded.
  void ScaleToScreen(int screenPixelsPerInch);
  // Scales a control made after the form was scaled to the screen (one that only some paths
  // make) as ScaleToScreen scaled those made before it.
  void ScaleControl(TControl* control) const;

  // From now on the form shows at its size centred on black over the whole screen, in one
  // full-screen window of its own, at the largest whole scale that fits.
  void PlaceOnStage();
  ScreenStage* Stage() const { return stage_.get(); }
  // The window on the screen: the stage, or the form's own.
  QWidget* ScreenWindow() const;

  // The framework's creation step: runs OnCreate, showing an error that escapes it.
  void DoCreate();
  void KeyDown(uint16_t& key, TShiftState shift);
  void Deactivated();

 protected:
  void ApplyBounds() override;
  void ColorChanged() override;

 private:
  friend class FormWidget;
  bool FitFrame();  // true when the window was asked for its bounds again
  QMargins FrameMargins() const;
  QSize WantedClientSize() const;
  bool CoversScreen() const;
  // A design size at the resolution the form was scaled to.
  int Scaled(int designValue) const;
  String caption_;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TWindowState windowState_ = TWindowState::wsNormal;
  TPosition position_ = TPosition::poDesigned;
  bool designVisible_ = false;
  bool shownOnce_ = false;
  int scaledPpi_ = kPixelsPerInch;
  bool windowDestroyed_ = false;
  std::unique_ptr<ScreenStage> stage_;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Prepares the toolkit (if the process has none yet) and the system services.
  void Initialize(sys::Platform& platform);
  sys::Platform& Platform() const { return *platform_; }

  // Creates a window of class T, stores it in `ref` before its creation handler runs, and
  // makes it the main window when it completes while there is none.
  template <class T>
  void CreateAppForm(T*& ref) {
    T* form = new T(this);
    ref = form;
    form->ScaleToScreen(ScreenPixelsPerInch());
    try {
      form->DoCreate();
      if (form->DesignVisible()) form->Show();
    } catch (...) {
      ref = nullptr;
      delete form;
      throw;
    }
    AdoptMainForm(form);
  }

  TForm* MainForm() const { return mainForm_; }
  int ScreenPixelsPerInch() const;
  // Shows the main window and handles messages until the application ends.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The status the program ends with once the message loop is over.
  int ExitCode = 0;

  // From now on SIGTERM, SIGINT, SIGHUP and SIGQUIT are handed to `handler` on the message
  // loop, one at a time, with their number.
  void CatchTerminationSignals(std::function<void(int)> handler);
  // Reaps the child `pid` when it ends and then hands its wait status to `ended`, on the
  // message loop. Nothing is called for a child still running when the application goes.
  void WatchProcess(pid_t pid, std::function<void(int status)> ended);
  // From now on, a request of a later menu on the display to come to the front (see
  // sys::ClaimDisplayForMenu) brings the main window to the front, on the message loop.
  void ComeToFrontOnRequest();
  // While on, a hang-up of the platform's screen guardian is noticed on the message loop, and
  // the platform starts a new one.
  void WatchScreenGuardian(bool on);
  String Title() const;

  // The standard exception display: a message box with the error's text, the application's
  // title as caption, an error icon and OK.
  void ShowException(const std::exception& e);
  // A message box with the application's title as caption and OK; returns the button that
  // closed it.
  int MessageBox(const String& text);

  // For tests: while `record` is set, message boxes are not shown; each is appended to
  // `*record` and answered at once with `answer`.
  void AnswerMessageBoxes(std::vector<TMessageBoxShown>* record, int answer = IDOK);

 private:
  void AdoptMainForm(TForm* form);
  int ShowMessageBox(bool isError, const String& text);
  // The toolkit's messages pass through the program's filter from before the toolkit starts.
  static void WatchMessages();
  void WatchNativeEvents();
  sys::Platform* platform_ = nullptr;
  std::unique_ptr<QApplication> ownedApp_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;
  std::function<void(int)> signalHandler_;
  std::unique_ptr<QSocketNotifier> guardianNotifier_;
  std::unique_ptr<QSocketNotifier> frontNotifier_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  std::vector<TMessageBoxShown>* messageBoxRecord_ = nullptr;
  int messageBoxAnswer_ = IDOK;
};

extern TApplication* Application;

// Shows an error through the application's standard display (used by timers and handlers).
void ShowException(const std::exception& e);

}  // namespace vcl
