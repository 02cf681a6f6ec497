// The menu window's set-up and its title scene, on a fake screen that starts at 1024 x 768.
#include <QTextBlock>
#include <cstring>
#include <QTextCursor>

#include "MenuHarness.h"
#include "MessageBoxWatch.h"
#include "core/Layout.h"

using namespace vcl;

namespace {

core::TRect RectOf(TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }

// Rows of the surface that hold a non-white pixel within columns [x0, x1).
std::vector<int> InkRows(const QImage& image, int x0, int x1, int y0, int y1) {
  std::vector<int> rows;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

QRect InkBox(const QImage& image, QRect area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box = box.united(QRect(x, y, 1, 1));
  return box;
}

}  // namespace

class MenuWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void setUpSwitchesTheScreenAndPlacesEveryControl() {
    MenuHarness h;
    h.random.script = {7, 1, 5, 0};  // angle 7; a frame without a change of direction
    TFenetre* f = h.Create();
    // The screen was asked for 800 x 600 by size alone.
    QVERIFY(!h.platform.changeRequests.empty());
    const sys::DevMode& asked = h.platform.changeRequests.front();
    QCOMPARE(asked.dmFields, sys::DM_PELSWIDTH | sys::DM_PELSHEIGHT);
    QCOMPARE(asked.dmPelsWidth, 800u);
    QCOMPARE(asked.dmPelsHeight, 600u);
    QCOMPARE(app().MainForm(), static_cast<TForm*>(f));

    // Sizes the labels really have, held against the layout arithmetic.
    core::MenuLayoutInput in;
    in.Accueil = {f->Accueil->Width(), f->Accueil->Height()};
    in.Quitter = {f->Quitter->Width(), f->Quitter->Height()};
    in.A = {23, f->a->Height()};
    auto letters = f->Letters();
    for (int i = 0; i < 26; ++i) in.LetterHeights[i] = letters[i]->Height();
    in.Apropos = {f->Apropos->Width(), f->Apropos->Height()};
    const core::MenuLayout want = core::ComputeMenuLayout(in);

    QCOMPARE(RectOf(f), (core::TRect{0, 0, 800, 600}));
    QCOMPARE(f->Color(), 0x8BF3FF);
    QCOMPARE(RectOf(f->DXDraw), (core::TRect{0, 0, 800, 580}));
    QVERIFY(f->DXDraw->Visible());
    QCOMPARE(f->DXDraw->Display.BitCount, 32);
    QCOMPARE(RectOf(f->RichEdit1), (core::TRect{200, 172, 400, 26}));
    QCOMPARE(RectOf(f->RichEdit2), (core::TRect{200, 498, 400, 26}));
    QCOMPARE(RectOf(f->Panel2), (core::TRect{180, 400, 620, 30}));
    QCOMPARE(RectOf(f->RichEdit3), want.RichEdit3);
    QCOMPARE(RectOf(f->Accueil), (core::TRect{15, 584, in.Accueil.Width, in.Accueil.Height}));
    QCOMPARE(RectOf(f->Quitter), want.Quitter);
    QCOMPARE(f->Quitter->Left() + f->Quitter->Width(), 800 - 15);
    for (int i = 0; i < 26; ++i) QCOMPARE(RectOf(letters[i]), want.Letters[i]);
    QCOMPARE(f->Panel1->Left(), f->a->Left());
    QCOMPARE(f->Panel1->Left() + f->Panel1->Width(), f->z->Left() + f->z->Width());
    QCOMPARE(f->Panel1->Top(), f->a->Top());
    QVERIFY(!f->Panel1->Visible());
    QCOMPARE(RectOf(f->Apropos), want.Apropos);
    QVERIFY(f->Apropos->Caption().find("35000 Rennes") != std::string::npos);

    // Fonts and colours.
    QCOMPARE(f->a->Font()->Height(), -8);
    QCOMPARE(f->b->Font()->Height(), -11);
    QCOMPARE(f->RichEdit1->Font()->Name(), std::string("courier new"));
    QCOMPARE(f->RichEdit1->Font()->Height(), -9);
    QCOMPARE(f->RichEdit3->Font()->Name(), std::string("Arial Narrow"));
    QCOMPARE(f->RichEdit3->Font()->Color(), 0x740C00);
    QCOMPARE(f->RichEdit3->Lines().Count(), 0);
    QVERIFY(!f->Accueil->Font()->Style().Contains(fsStrikeOut));
    QCOMPARE(QString::fromStdString(f->RichEdit2->Lines()[0]), QString("éditée par varnelle"));

    // The scene started: one draw below 256, then one frame's three draws.
    QVERIFY(PageState != nullptr);
    QCOMPARE(h.random.asked, (std::vector<int>{256, 3, 20, 5}));
    QCOMPARE(ButtonAngle, 7);
    QCOMPARE(ButtonDirection, 0);
  }

  void onlyTheLettersOfRatureAreStruckOut() {
    MenuHarness h;
    TFenetre* f = h.Create();
    auto* edit = qobject_cast<QTextEdit*>(f->RichEdit1->Widget());
    QString struck, plain;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
      for (int i = 0; i < b.length() - 1; ++i) {
        QTextCursor c(b);
        c.setPosition(b.position() + i);
        c.setPosition(b.position() + i + 1, QTextCursor::KeepAnchor);
        (c.charFormat().fontStrikeOut() ? struck : plain) += c.selectedText();
      }
    }
    QCOMPARE(struck, QString("rature"));
    QCOMPARE(plain, QString("work in progressrevue de litté sans rature"));
  }

  // A summary file that cannot be opened: the error is shown once, the window still becomes
  // the main window, and the scene is not started.
  void unreadableSummaryFileIsShownOnceAndStopsTheSetUp() {
    MenuHarness h;
    QVERIFY(QFile::link(h.dir.filePath("Sommaire.txt"), h.dir.filePath("Sommaire.txt")));
    MessageBoxWatch seen;
    TFenetre* f = h.Create();
    QCOMPARE(seen.count, 1);
    QVERIFY2(seen.text.contains(QString::fromLocal8Bit(std::strerror(ELOOP))),
             qPrintable(seen.text));
    QCOMPARE(app().MainForm(), static_cast<TForm*>(f));
    QVERIFY(PageState == nullptr);
    QVERIFY(f->Apropos->Caption().find("Rennes") != std::string::npos);  // steps before ran
  }

  void refusedSwitchLeavesTheDesignAndQuitStillWorks() {
    MenuHarness h;
    h.platform.refuseChanges = true;
    TFenetre* f = h.Create();
    QVERIFY(PageState == nullptr);
    QVERIFY(!f->DXDraw->Visible());
    QCOMPARE(f->Color(), clSilver);
    QCOMPARE(h.StatusLines(), 0);
    // The timer and scene handlers do nothing without a page state.
    f->DXTimerTimer(f->DXTimer, 1);
    f->DXDrawMouseMove(f->DXDraw, 0, 400, 348);
    f->DXDrawMouseDown(f->DXDraw, mbLeft, 0, 400, 348);
    QVERIFY(!RotationPaused);
    // Quit where the design data puts it: the restore is refused too, so the user is told and
    // the program ends all the same.
    h.platform.refuseChanges = false;
    h.Press(f->Quitter->Left() + 3, f->Quitter->Top() + 3);
    QVERIFY(app().Terminated());
  }

  void framesPutTheTitleInItsRowsAndTheButtonAtItsCentre() {
    MenuHarness h;
    h.random.script = {0, 2, 5, 0};  // angle 0, then r = 2, no change, step 0
    TFenetre* f = h.Create();
    const QImage& first = f->DXDraw->Surface()->Image();
    std::vector<int> titleRows = InkRows(first, 143, 143 + 513, 60, 170);
    QVERIFY(!titleRows.empty());
    QVERIFY(titleRows.front() >= 81 && titleRows.back() <= 81 + 70);
    QRect button = InkBox(first, QRect(200, 190, 400, 320));
    QVERIFY2(qAbs(button.center().x() - 400) <= 2 && qAbs(button.center().y() - 348) <= 2,
             qPrintable(QString("%1,%2").arg(button.center().x()).arg(button.center().y())));

    for (int r : {0, 1}) {
      h.random.script = {r, 5, 0};
      f->DXTimerTimer(f->DXTimer, 1);
      titleRows = InkRows(f->DXDraw->Surface()->Image(), 143, 143 + 513, 60, 170);
      QVERIFY(!titleRows.empty());
      QVERIFY2(titleRows.front() >= 79 + r, qPrintable(QString::number(titleRows.front())));
      QVERIFY(titleRows.back() <= 79 + r + 70);
    }
    // The title's left edge: (800 - 513) div 2 = 143.
    QRect title = InkBox(f->DXDraw->Surface()->Image(), QRect(100, 60, 600, 110));
    QVERIFY(title.left() >= 143 && title.right() <= 143 + 512);
  }

  void walkAndPauseOverFrames() {
    MenuHarness h;
    h.random.script = {10, 0, 5, 3};  // angle 10; first frame: direction stays 0
    TFenetre* f = h.Create();
    QCOMPARE(ButtonAngle, 10);
    h.random.script = {0, 0, 4};  // the first change gives +1
    f->DXTimerTimer(f->DXTimer, 1);
    QCOMPARE(ButtonDirection, 1);
    QCOMPARE(ButtonAngle, 14);
    QCOMPARE(DisplayedAngle, 14);

    RotationPaused = true;
    for (int i = 0; i < 3; ++i) {
      h.random.script = {0, 5, 2};
      f->DXTimerTimer(f->DXTimer, 1);
    }
    QCOMPARE(ButtonAngle, 20);
    QCOMPARE(DisplayedAngle, 14);
    RotationPaused = false;
    h.random.script = {0, 5, 1};
    f->DXTimerTimer(f->DXTimer, 1);
    QCOMPARE(DisplayedAngle, 21);
  }

  void anotherPageStopsTheAnimation() {
    MenuHarness h;
    TFenetre* f = h.Create();
    h.random.asked.clear();
    PageState->ShowPage(3);
    QCOMPARE(PageState->CurrentPage, 3);
    f->DXTimerTimer(f->DXTimer, 1);
    DrawTitlePage(0, -1);
    QVERIFY(h.random.asked.empty());
    PageState->ShowPage(0);
    QCOMPARE(h.random.asked.size(), size_t(3));
  }

  // A scene that can no longer be drawn on closes the window, putting the screen back first;
  // the rest of the frame still runs.
  void lostSceneRestoresTheScreenAndClosesEveryFrame() {
    MenuHarness h;
    TFenetre* f = h.Create();
    f->DXDraw->SimulateSurfaceLoss(false);
    const size_t before = h.platform.changeRequests.size();
    h.random.asked.clear();
    for (int frame = 1; frame <= 2; ++frame) {
      f->DXTimerTimer(f->DXTimer, 1);
      QCOMPARE(h.platform.changeRequests.size(), before + frame);
      QCOMPARE(h.platform.changeRequests.back().dmPelsWidth, 1024u);
      QCOMPARE(h.random.asked.size(), size_t(3 * frame));
    }
    QCOMPARE(h.platform.width, 1024);
    QVERIFY(app().Terminated());
  }

 private:
  TApplication& app() { return *Application; }
};

QTEST_MAIN(MenuWindowTest)
#include "MenuWindowTest.moc"
