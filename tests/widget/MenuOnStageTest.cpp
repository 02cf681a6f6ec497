// The menu on a screen that keeps another size than 800 x 600: laid out as on 800 x 600,
// shown centred on black (enlarged on a screen twice its size), and used through that window.
#include <QGraphicsView>
#include <QScreen>
#include <QWindow>
#include <QBackingStore>
#include <QGraphicsProxyWidget>

#include "MenuHarness.h"
#include "vcl/ScreenStage.h"

using namespace vcl;

namespace {

const char kSummaries[] = "a: alpha\r\nb: beta\r\nc: gamma\r\n";

// Sends a pointer event to the stage at a screen point, as the window system would.
void SendToStage(QWidget* viewport, QEvent::Type type, QPoint p,
                 Qt::MouseButton button = Qt::NoButton) {
  Qt::MouseButtons buttons = type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

// Every control's place, with the texts that the set-up fills in.
QStringList Layout(TFenetre* f) {
  QStringList out;
  for (TComponent* c : f->Components()) {
    if (auto* control = dynamic_cast<TControl*>(c)) {
      out << QString("%1 %2,%3 %4x%5 visible %6")
                 .arg(QString::fromStdString(control->Name()))
                 .arg(control->Left()).arg(control->Top())
                 .arg(control->Width()).arg(control->Height())
                 .arg(control->Visible());
    }
  }
  out << QString::fromStdString(f->RichEdit1->Text()) << QString::fromStdString(f->RichEdit2->Text())
      << QString::fromStdString(f->Apropos->Caption());
  return out;
}

QStringList LayoutOn800x600() {
  MenuHarness h(kSummaries, sizeof kSummaries - 1);
  return Layout(h.Create());
}

// The stage shows the form's own image, each pixel as a square of the scale, on black.
void ExpectShown(ScreenStage* stage, TFenetre* f) {
  QTest::qWait(200);
  // What the window system was given, not a fresh rendering.
  const QImage screen =
      stage->screen()->grabWindow(stage->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage menu = f->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const core::StagePlacement at = stage->Placement();
  QCOMPARE(menu.size(), QSize(800, 600));
  int wrong = 0, blackMissing = 0;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const int mx = (x - at.Left) / at.Scale, my = (y - at.Top) / at.Scale;
      const bool inside = x >= at.Left && y >= at.Top && mx < 800 && my < 600;
      if (inside) {
        wrong += screen.pixel(x, y) != menu.pixel(mx, my);
      } else {
        blackMissing += (screen.pixel(x, y) & 0xFFFFFF) != 0;
      }
    }
  }
  QCOMPARE(wrong, 0);
  QCOMPARE(blackMissing, 0);
}

}  // namespace

class MenuOnStageTest : public QObject {
  Q_OBJECT

 private slots:
  void refusedSwitchShowsTheWholeMenuCentred() {
    const QStringList expected = LayoutOn800x600();
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    h.platform.refuseChanges = true;
    TFenetre* f = h.Create();
    ScreenStage* stage = f->Stage();
    QVERIFY(stage != nullptr);
    QVERIFY(PageState != nullptr);
    QCOMPARE(f->Color(), TColor(0x8BF3FF));
    QCOMPARE(Layout(f), expected);
    QVERIFY(QTest::qWaitForWindowExposed(stage));
    const core::StagePlacement at = stage->Placement();

    QWidget* vp = stage->viewport();
    const QPoint origin(at.Left, at.Top);
    SendToStage(vp, QEvent::MouseMove, origin + h.CentreOf(f->c));
    QCOMPARE(h.StatusText(), QString("gamma"));
    SendToStage(vp, QEvent::MouseButtonPress, origin + h.CentreOf(f->Accueil), Qt::LeftButton);
    SendToStage(vp, QEvent::MouseButtonRelease, origin + h.CentreOf(f->Accueil), Qt::LeftButton);
    QVERIFY(f->Panel1->Visible());
    ExpectShown(stage, f);
  }
};

QTEST_MAIN(MenuOnStageTest)
#include "MenuOnStageTest.moc"
