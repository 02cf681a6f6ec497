#include "vcl/Forms.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QBasicTimer>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

#include "sys/MenuClaim.h"
#include "sys/Platform.h"
#include "sys/Process.h"
#include "sys/Signals.h"
#include "sys/XEvents.h"
#include "sys/XConnection.h"
#include "vcl/ScreenStage.h"
#include "vcl/UnpaintableScreen.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

uint16_t VirtualKeyFromQt(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>('0' + key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Backspace:
      return 8;
    default:
      return 0;
  }
}

QtMessageHandler previousMessageHandler = nullptr;

// The toolkit reports a broken connection to its X server and then calls exit(); the program
// ends at once instead, with its own single line.
void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("The X11 connection broke"))) sys::EndOnLostDisplay();
  // Without XDG_RUNTIME_DIR (a bare X session, ssh, su) the toolkit uses a directory of its
  // own under /tmp, which serves the menu; saying so on every start is noise.
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (previousMessageHandler != nullptr) previousMessageHandler(type, context, text);
}

// Another client destroying a form's window closes the form, as the window manager's close
// does; the toolkit itself would go on with a window that is no more. What the window system
// tells a form's window of its place and frame lets the form keep the outer size it asked for.
class WindowWatch : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || Application == nullptr) return false;
    const uint32_t destroyed = sys::DestroyedWindow(message);
    const uint32_t placed = destroyed == 0 ? sys::PlacedWindow(message) : 0;
    if (destroyed == 0 && placed == 0) return false;
    for (TComponent* component : Application->Components()) {
      auto* form = dynamic_cast<TForm*>(component);
      if (form == nullptr) continue;
      const WId window = form->ScreenWindow()->internalWinId();
      if (window == destroyed) form->WindowGone();
      if (window == placed) form->WindowPlaced();
    }
    return false;
  }
};

}  // namespace

// The widget of a form: a top-level window that forwards keys, closing and deactivation.
class FormWidget : public ControlWidget {
 public:
  FormWidget(TForm* form) : ControlWidget(form, nullptr, Qt::Window), form_(form) {
    setFocusPolicy(Qt::StrongFocus);
    InstallUnpaintableScreenFallback();
  }

  // A window manager tells the frame's size and place some time after mapping: the outer size
  // and place are fitted again once the toolkit has taken in what it told. Only for a moment
  // after showing, and a few times, so that neither a later move by the user nor a window
  // manager that refuses the size (a tiling one) is answered by moving the window back; once
  // the window manager has put back what a correction changed, no more are asked.
  void Placed() {
    if (fitsLeft_ > 0 && shown_.isValid() && shown_.elapsed() <= kSettling &&
        !fitTimer_.isActive()) {
      fitTimer_.start(0, this);
    }
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    uint16_t key = VirtualKeyFromQt(e->key());
    form_->KeyDown(key, ShiftFromQt(e->modifiers(), Qt::NoButton));
  }
  void closeEvent(QCloseEvent* e) override {
    // The close button: the framework decides whether that ends the program or hides.
    e->ignore();
    form_->Close();
  }
  // A form shows no focus of its own: gaining or losing it changes no pixel. Qt's default
  // repaints the whole window then, every label of the menu a second time at its start.
  void focusInEvent(QFocusEvent*) override {}
  void focusOutEvent(QFocusEvent*) override {}
  void changeEvent(QEvent* e) override {
    // A dialog is not minimised: it would leave nothing on the screen to reach it by. Minimised
    // by a window manager that offers it anyway, it is shown again at once.
    if (e->type() == QEvent::WindowStateChange &&
        form_->borderStyle_ == TFormBorderStyle::bsDialog && isMinimized()) {
      QTimer::singleShot(0, this, [this] {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
      });
    }
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) {
      // Only another window of this program taking the focus deactivates the form.
      QWidget* now = QApplication::activeWindow();
      if (now != nullptr && now != this && now != form_->ScreenWindow()) form_->Deactivated();
    }
    ControlWidget::changeEvent(e);
  }
  bool event(QEvent* e) override {
    bool r = ControlWidget::event(e);
    if (e->type() == QEvent::Show) {
      shown_.start();
      fitsLeft_ = kFits;
      corrected_ = QRect();
      form_->FitFrame();
    } else if (e->type() == QEvent::Timer &&
               static_cast<QTimerEvent*>(e)->timerId() == fitTimer_.timerId()) {
      fitTimer_.stop();
      const QRect now = frameGeometry();
      if (now == corrected_) {
        fitsLeft_ = 0;  // the window manager put back what the last correction changed
      } else if (form_->FitFrame()) {
        --fitsLeft_;
        corrected_ = now;
      }
    }
    return r;
  }

 private:
  static constexpr int kFits = 8;  // corrections after a show
  static constexpr qint64 kSettling = 2000;  // ms
  TForm* form_;
  QBasicTimer fitTimer_;
  QElapsedTimer shown_;
  int fitsLeft_ = 0;
  QRect corrected_;  // where the window stood when its bounds were last asked for again
};

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  SetWidget(new FormWidget(this));
  SetVisible(false);
  SetColor(clSilver);
}

TForm::~TForm() {
  DestroyComponents();
  stage_.reset();  // gives the widget back, which the control then destroys
}

void TForm::PlaceOnStage() {
  if (stage_) return;
  QWidget* w = Widget();
  if (w->windowState() & Qt::WindowFullScreen) w->setWindowState(Qt::WindowNoState);
  const sys::ScreenSize screen = Application->Platform().ScreenSizeNow();
  const QRect area(0, 0, screen.Width, screen.Height);
  stage_ = std::make_unique<ScreenStage>(w, area.size());
  stage_->OnClose = [this] { Close(); };
  if (w->isVisible()) stage_->ShowFullScreen();
}

QWidget* TForm::ScreenWindow() const {
  return stage_ ? static_cast<QWidget*>(stage_.get()) : Widget();
}

void TForm::SetCaption(const String& caption) {
  caption_ = caption;
  Widget()->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  Qt::WindowFlags flags = Qt::Window;
  switch (style) {
    case TFormBorderStyle::bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case TFormBorderStyle::bsDialog:
      flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
              Qt::WindowCloseButtonHint;
      break;
    default:
      break;
  }
  Widget()->setWindowFlags(flags);
}

void TForm::SetClientSize(int width, int height) {
  const QMargins frame = FrameMargins();
  SetBounds(Left(), Top(), width + frame.left() + frame.right(),
            height + frame.top() + frame.bottom());
}

void TForm::ApplyBounds() {
  QWidget* w = Widget();
  if (w == nullptr) return;
  if (stage_) {
    w->setGeometry(Left(), Top(), std::max(1, Width()), std::max(1, Height()));
    // At once, as a window of its own would move: Quit moves the form off its stage just
    // before the screen's size changes.
    if (stage_->isVisible()) stage_->ShowNow();
    return;
  }
  // A borderless window that can be activated and covers the whole screen is a full-screen
  // window: it lies in front of desktop panels. Once it no longer covers the screen it is an
  // ordinary window again.
  const bool fullScreen = CoversScreen();
  if (!fullScreen && (w->windowState() & Qt::WindowFullScreen)) {
    w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
  }
  const QSize client = WantedClientSize();
  if (borderStyle_ == TFormBorderStyle::bsDialog) {
    w->setFixedSize(client);
  } else {
    w->resize(client);
  }
  w->move(Left(), Top());  // a window's position is that of its frame
  if (fullScreen && w->isVisible() && !(w->windowState() & Qt::WindowFullScreen)) {
    w->setWindowState(w->windowState() | Qt::WindowFullScreen);
  }
}

bool TForm::CoversScreen() const {
#ifdef QUILLORE_WINDOWED_DEBUG
  return false;
#else
  if (borderStyle_ != TFormBorderStyle::bsNone || !Enabled() || Application == nullptr ||
      stage_) {
    return false;
  }
  if (Left() != 0 || Top() != 0) return false;
  const sys::ScreenSize screen = Application->Platform().ScreenSizeNow();
  return Width() == screen.Width && Height() == screen.Height;
#endif
}

QMargins TForm::FrameMargins() const {
  QWindow* window = Widget()->windowHandle();
  return window != nullptr ? window->frameMargins() : QMargins();
}

QSize TForm::WantedClientSize() const {
  const QMargins frame = FrameMargins();
  return {std::max(1, Width() - frame.left() - frame.right()),
          std::max(1, Height() - frame.top() - frame.bottom())};
}

bool TForm::FitFrame() {
  // Under a window manager the frame is known only once the window is mapped: keep the
  // outer size and place as asked.
  QWidget* w = Widget();
  if (stage_ || w->windowHandle() == nullptr || !w->isVisible()) return false;
  if (w->size() == WantedClientSize() && w->frameGeometry().topLeft() == QPoint(Left(), Top())) {
    return false;
  }
  ApplyBounds();
  return true;
}

void TForm::ColorChanged() {
  QPalette pal = Widget()->palette();
  pal.setColor(QPalette::Window, ToQColor(Color()));
  Widget()->setPalette(pal);
  Widget()->setAutoFillBackground(true);
}

void TForm::SetVisible(bool visible) {
  if (!visible) {
    TWinControl::SetVisible(false);
    if (stage_) stage_->hide();
    return;
  }
  if (stage_) {
    TWinControl::SetVisible(true);
    stage_->ShowFullScreen();
    return;
  }
  QWidget* w = Widget();
  if (!shownOnce_) {
    shownOnce_ = true;
    const sys::ScreenSize screen = Application->Platform().ScreenSizeNow();
    const QRect area(0, 0, screen.Width, screen.Height);
    if (windowState_ == TWindowState::wsMaximized) {
      // Maximised, also where no window manager would do it.
      TWinControl::SetBounds(area.x(), area.y(), area.width(), area.height());
    } else if (position_ == TPosition::poScreenCenter) {
      TWinControl::SetBounds(area.x() + (area.width() - Width()) / 2,
                             area.y() + (area.height() - Height()) / 2, Width(), Height());
    }
  }
  TWinControl::SetVisible(true);
  if (windowState_ == TWindowState::wsMaximized) w->setWindowState(Qt::WindowMaximized);
  if (CoversScreen()) w->setWindowState(w->windowState() | Qt::WindowFullScreen);
  w->raise();
  if (w->isEnabled() && !(w->windowFlags() & Qt::WindowDoesNotAcceptFocus)) w->activateWindow();
}

void TForm::WindowPlaced() { static_cast<FormWidget*>(Widget())->Placed(); }

void TForm::WindowGone() {
  windowDestroyed_ = true;
  QMetaObject::invokeMethod(qApp, [this] { Close(); }, Qt::QueuedConnection);
}

void TForm::Update() {
  ScreenWindow()->repaint();
  QApplication::sendPostedEvents();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm::Close() {
  const bool main = Application != nullptr && Application->MainForm() == this;
  TCloseAction action = main ? TCloseAction::caFree : TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (main) {
    Application->Terminate();
  } else if (action == TCloseAction::caFree) {
    Widget()->hide();
    Release();
  } else {
    Widget()->hide();
  }
}

void TForm::BringToFront() {
  QWidget* w = ScreenWindow();
  if (w == nullptr || !w->isVisible()) return;
  // Only the minimised state goes: a full-screen window stays full screen.
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->raise();
  w->activateWindow();
}

void TForm::Release() {
  QPointer<QWidget> guard = Widget();
  QMetaObject::invokeMethod(
      qApp, [this, guard] { if (guard) delete this; }, Qt::QueuedConnection);
}

int TForm::Scaled(int designValue) const {
  return (designValue * scaledPpi_ + kPixelsPerInch / 2) / kPixelsPerInch;
}

void TForm::ScaleToScreen(int ppi) {
  if (ppi == kPixelsPerInch || ppi <= 0) return;
  scaledPpi_ = ppi;
  Font()->SetHeight(-Scaled(-Font()->Height()));
  SetBounds(Left(), Top(), Scaled(Width()), Scaled(Height()));
  for (TComponent* component : Components()) {
    if (auto* control = dynamic_cast<TControl*>(component)) ScaleControl(control);
  }
}

void TForm::ScaleControl(TControl* c) const {
  if (scaledPpi_ == kPixelsPerInch) return;
  c->Font()->SetHeight(-Scaled(-c->Font()->Height()));
  c->SetBounds(Scaled(c->Left()), Scaled(c->Top()), Scaled(c->Width()), Scaled(c->Height()));
}

void TForm::DoCreate() {
  try {
    if (OnCreate) OnCreate(this);
  } catch (const std::exception& e) {
    Application->ShowException(e);
  }
}

void TForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TForm::Deactivated() {
  if (OnDeactivate) OnDeactivate(this);
}

TApplication::TApplication() : TComponent(nullptr) { Application = this; }

TApplication::~TApplication() {
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize(sys::Platform& platform) {
  platform_ = &platform;
  WatchMessages();
  if (QApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "quillore";
    static char* argv[] = {name, nullptr};
    ownedApp_ = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setQuitOnLastWindowClosed(false);
  TFont::RegisterSubstitutes();
  WatchNativeEvents();
}

void TApplication::WatchMessages() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  previousMessageHandler = qInstallMessageHandler(MessageHandler);
}

void TApplication::WatchNativeEvents() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  static WindowWatch watch;
  qApp->installNativeEventFilter(&watch);
}

void TApplication::CatchTerminationSignals(std::function<void(int)> handler) {
  signalHandler_ = std::move(handler);
  if (signalNotifier_) return;
  const int fd = sys::CatchTerminationSignals();
  if (fd < 0) return;
  signalNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this, fd] {
    while (int signo = sys::TakeCaughtSignal(fd)) {
      if (signalHandler_) signalHandler_(signo);
    }
  });
}

void TApplication::ComeToFrontOnRequest() {
  const int fd = sys::FrontRequestsDescriptor();
  if (fd < 0 || frontNotifier_) return;
  frontNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(frontNotifier_.get(), &QSocketNotifier::activated, [this] {
    if (sys::TakeFrontRequests() && mainForm_ != nullptr) mainForm_->BringToFront();
  });
}

void TApplication::WatchProcess(pid_t pid, std::function<void(int)> ended) {
  if (pid <= 0) return;
  const int fd = sys::ProcessEndDescriptor(pid);
  // Owned by the application, so that none outlives it; without a descriptor, a look a second.
  QObject* watch = fd >= 0 ? static_cast<QObject*>(new QSocketNotifier(fd, QSocketNotifier::Read, qApp))
                           : new QTimer(qApp);
  auto check = [pid, fd, watch, ended = std::move(ended)] {
    const std::optional<int> status = sys::ReapIfEnded(pid);
    if (!status) return;
    if (auto* notifier = qobject_cast<QSocketNotifier*>(watch)) notifier->setEnabled(false);
    watch->deleteLater();
    if (fd >= 0) close(fd);
    if (ended) ended(*status);
  };
  if (auto* timer = qobject_cast<QTimer*>(watch)) {
    QObject::connect(timer, &QTimer::timeout, check);
    timer->start(1000);
  } else {
    QObject::connect(static_cast<QSocketNotifier*>(watch), &QSocketNotifier::activated, check);
  }
}

void TApplication::WatchScreenGuardian(bool on) {
  guardianNotifier_.reset();
  const int fd = on ? Platform().ScreenGuardianSocket() : -1;
  if (fd < 0) return;
  guardianNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(guardianNotifier_.get(), &QSocketNotifier::activated, [this, fd] {
    Platform().ServeScreenGuardian();
    // A new guardian has a socket of its own.
    if (Platform().ScreenGuardianSocket() != fd) {
      guardianNotifier_->setEnabled(false);
      QTimer::singleShot(0, [this] { WatchScreenGuardian(true); });
    }
  });
}

void TApplication::AdoptMainForm(TForm* form) {
  if (mainForm_ != nullptr) return;
  form->ScreenWindow()->winId();  // the main window has its window handle
  mainForm_ = form;
}

void TApplication::Run() {
  if (mainForm_ != nullptr) mainForm_->Show();
  if (terminated_) return;
  QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  // Before the message loop runs there is nothing to stop: Run sees the flag.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

int TApplication::ScreenPixelsPerInch() const {
  return platform_ != nullptr ? platform_->GetDeviceCaps(sys::LOGPIXELSY) : kPixelsPerInch;
}

String TApplication::Title() const {
  return QCoreApplication::applicationName().toStdString();
}

void TApplication::ShowException(const std::exception& e) { ShowMessageBox(true, e.what()); }

int TApplication::MessageBox(const String& text) { return ShowMessageBox(false, text); }

void TApplication::AnswerMessageBoxes(std::vector<TMessageBoxShown>* record, int answer) {
  messageBoxRecord_ = record;
  messageBoxAnswer_ = answer;
}

int TApplication::ShowMessageBox(bool isError, const String& text) {
  if (messageBoxRecord_ != nullptr) {
    messageBoxRecord_->push_back({Title(), text, isError});
    return messageBoxAnswer_;
  }
  QMessageBox box(isError ? QMessageBox::Critical : QMessageBox::Warning,
                  QString::fromStdString(Title()), QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
  return IDOK;
}

void ShowException(const std::exception& e) {
  if (Application != nullptr) Application->ShowException(e);
}

}  // namespace vcl
