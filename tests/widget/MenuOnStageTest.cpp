// The menu on a screen that keeps another size than 800 x 600: laid out as on 800 x 600,
// shown centred on black (enlarged on a screen twice its size), and used through that window.
// Runs on an offscreen screen of the size the fake platform reports (see CMakeLists.txt).
#include <QGraphicsView>
#include <QScreen>

#include "MenuHarness.h"
#include "vcl/ScreenStage.h"

using namespace vcl;

namespace {

const char kSummaries[] = "a: alpha\r\nb: beta\r\nc: gamma\r\n";

// Every control's place and visibility, with the texts that the set-up fills in.
QStringList Layout(TFenetre* f) {
  QStringList out;
  for (TComponent* c : f->Components()) {
    if (auto* control = dynamic_cast<TControl*>(c)) {
      out << QString("%1 %2,%3 %4x%5 visible %6 colour %7")
                 .arg(QString::fromStdString(control->Name()))
                 .arg(control->Left())
                 .arg(control->Top())
                 .arg(control->Width())
                 .arg(control->Height())
                 .arg(control->Visible())
                 .arg(control->Color(), 6, 16);
    }
  }
  for (TRichEdit* edit : {f->RichEdit1, f->RichEdit2, f->RichEdit3}) {
    for (int line = 0; line < edit->Lines().Count(); ++line) {
      out << QString::fromStdString(edit->Lines()[line]);
    }
  }
  out << QString::fromStdString(f->Apropos->Caption());
  return out;
}

// What the set-up gives on a screen that does switch to 800 x 600.
QStringList LayoutOn800x600() {
  MenuHarness h(kSummaries, sizeof kSummaries - 1);
  QStringList layout = Layout(h.Create());
  return layout;
}

// A pointer event at a screen point, as the window system gives it to the stage.
void SendToStage(ScreenStage* stage, QEvent::Type type, QPoint p,
                 Qt::MouseButton button = Qt::NoButton) {
  QWidget* viewport = stage->viewport();
  // The buttons held once the event has happened.
  Qt::MouseButtons buttons =
      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
  QMouseEvent event(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

void ClickOnStage(ScreenStage* stage, QPoint p) {
  SendToStage(stage, QEvent::MouseButtonPress, p, Qt::LeftButton);
  SendToStage(stage, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

// The screen point over the centre of a menu control.
QPoint OnStage(ScreenStage* stage, TControl* c) {
  const core::StagePlacement at = stage->Placement();
  return QPoint(at.Left, at.Top) + MenuHarness::CentreOf(c) * at.Scale;
}

// What the window system was given (not a fresh rendering) shows the form's own image, each
// pixel a square of the scale, on black. Answers the number of pixels that differ; the tests
// wait until it is 0, since the stage repaints on the event loop.
int DifferencesFromTheForm(ScreenStage* stage, TFenetre* f) {
  const QImage screen = stage->screen()
                            ->grabWindow(stage->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
  const QImage menu = f->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const core::StagePlacement at = stage->Placement();
  int wrong = 0;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const int mx = (x - at.Left) / at.Scale, my = (y - at.Top) / at.Scale;
      const bool inside = x >= at.Left && y >= at.Top && mx < 800 && my < 600;
      const QRgb want = inside ? menu.pixel(mx, my) : qRgb(0, 0, 0);
      wrong += screen.pixel(x, y) != want;
    }
  }
  return wrong;
}

enum class Mode { Refused, NoEffect, Kept };

}  // namespace

Q_DECLARE_METATYPE(Mode)

class MenuOnStageTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { TFenetre::KeepResolution = false; }
  void cleanup() { TFenetre::KeepResolution = false; }

  void wholeMenuRunsCentredAndQuitRestoresOnlyASwitch_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("requestsAtStart");  // screen changes asked by the set-up
    QTest::addColumn<bool>("restoredAtQuit");  // and guarded until then
    QTest::newRow("switch refused") << Mode::Refused << 1 << false;
    QTest::newRow("switch without effect") << Mode::NoEffect << 1 << true;
    QTest::newRow("--keep-resolution") << Mode::Kept << 0 << false;
  }

  void wholeMenuRunsCentredAndQuitRestoresOnlyASwitch() {
    QFETCH(Mode, mode);
    QFETCH(int, requestsAtStart);
    QFETCH(bool, restoredAtQuit);
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
    const QStringList expected = LayoutOn800x600();

    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    h.platform.refuseChanges = mode == Mode::Refused;
    h.platform.changesHaveNoEffect = mode == Mode::NoEffect;
    TFenetre::KeepResolution = mode == Mode::Kept;
    TFenetre* f = h.Create();
    QCOMPARE(int(h.platform.changeRequests.size()), requestsAtStart);
    QCOMPARE(h.platform.GuardianRunning(), restoredAtQuit);
    ScreenStage* stage = f->Stage();
    QVERIFY(stage != nullptr);
    QCOMPARE(f->ScreenWindow(), static_cast<QWidget*>(stage));
    QVERIFY(QTest::qWaitForWindowExposed(stage));
    QCOMPARE(stage->windowTitle(), QString("Fenetre"));
    QCOMPARE(stage->Placement(), (core::StagePlacement{1, 112, 84}));

    // Every step of the set-up ran as for an 800 x 600 screen.
    QCOMPARE(Layout(f), expected);
    QVERIFY(PageState != nullptr);
    QCOMPARE(h.StatusLines(), 0);
    QTRY_COMPARE(DifferencesFromTheForm(stage, f), 0);

    // The pointer reaches the letters and the About label through the stage.
    SendToStage(stage, QEvent::MouseMove, OnStage(stage, f->c));
    QCOMPARE(h.StatusText(), QString("gamma"));
    ClickOnStage(stage, OnStage(stage, f->Accueil));
    QVERIFY(f->Panel1->Visible());
    QTRY_COMPARE(DifferencesFromTheForm(stage, f), 0);  // what changed reached the screen
    ClickOnStage(stage, OnStage(stage, f->Accueil));

    // Keys typed on the stage reach the form.
    std::vector<uint16_t> keys;
    f->OnKeyDown = [&keys](TObject*, uint16_t& key, TShiftState) { keys.push_back(key); };
    QTest::keyClick(stage, Qt::Key_C);
    QTest::keyClick(stage, Qt::Key_Return);
    QCOMPARE(keys, (std::vector<uint16_t>{'C', VK_RETURN}));

    ClickOnStage(stage, OnStage(stage, f->Quitter));
    QVERIFY(app().Terminated());
    // The menu left the screen within Quit itself, before the restore: only black remains.
    const QImage gone = stage->screen()
                            ->grabWindow(stage->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    for (int y = 0; y < gone.height(); ++y)
      for (int x = 0; x < gone.width(); ++x) lit += (gone.pixel(x, y) & 0xFFFFFF) != 0;
    QCOMPARE(lit, 0);
    QCOMPARE(int(h.platform.changeRequests.size()), requestsAtStart + (restoredAtQuit ? 1 : 0));
    if (restoredAtQuit) QCOMPARE(h.platform.changeRequests.back().dmPelsWidth, 1024u);
    QVERIFY(!h.platform.GuardianRunning());
  }

  // On a 2560 x 1440 screen (its own run).
  void twiceTheSizeDoublesEveryPixel() {
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(2560, 1440));
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    h.platform.width = 2560;
    h.platform.height = 1440;
    h.platform.sizes = {{2560, 1440}};
    TFenetre* f = h.Create();
    ScreenStage* stage = f->Stage();
    QVERIFY(stage != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(stage));
    QCOMPARE(stage->Placement(), (core::StagePlacement{2, 480, 120}));
    QTRY_COMPARE(DifferencesFromTheForm(stage, f), 0);
    // Menu coordinates stay the form's: both screen columns of b's last column are b, the
    // next one is c.
    const int y = OnStage(stage, f->b).y();
    const int lastOfB = 480 + 2 * (f->c->Left() - 1);
    for (int x : {lastOfB, lastOfB + 1}) {
      SendToStage(stage, QEvent::MouseMove, {x, y});
      QCOMPARE(h.StatusText(), QString("beta"));
    }
    SendToStage(stage, QEvent::MouseMove, {lastOfB + 2, y});
    QCOMPARE(h.StatusText(), QString("gamma"));
    ClickOnStage(stage, OnStage(stage, f->Accueil));
    QVERIFY(f->Panel1->Visible());
    QTRY_COMPARE(DifferencesFromTheForm(stage, f), 0);
  }

 private:
  TApplication& app() { return *Application; }
};

QTEST_MAIN(MenuOnStageTest)
#include "MenuOnStageTest.moc"
