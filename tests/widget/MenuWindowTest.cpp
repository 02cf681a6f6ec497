// The menu window's set-up and its title scene, on a fake screen that starts at 1024 x 768.
#include <cstring>
#include <iostream>
#include <sstream>

#include "MenuHarness.h"
#include "MessageBoxRecord.h"
#include "core/Layout.h"

using namespace vcl;

namespace {

core::TRect RectOf(TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }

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

    // The design fonts make "A propos..." 52 x 13 and "Quitter" 33 x 13, every letter 13
    // high; the row of letters starts at (800 - 26 * 23 + 52 - 33) / 2 = 110.
    QCOMPARE(RectOf(f), (core::TRect{0, 0, 800, 600}));
    QCOMPARE(f->Color(), 0x8BF3FF);
    QCOMPARE(RectOf(f->DXDraw), (core::TRect{0, 0, 800, 580}));
    QVERIFY(f->DXDraw->Visible());
    QCOMPARE(f->DXDraw->Display.BitCount, 32);
    QCOMPARE(RectOf(f->RichEdit1), (core::TRect{200, 172, 400, 26}));
    QCOMPARE(RectOf(f->RichEdit2), (core::TRect{200, 498, 400, 26}));
    QCOMPARE(RectOf(f->Panel2), (core::TRect{180, 400, 620, 30}));
    QCOMPARE(RectOf(f->RichEdit3), (core::TRect{0, 8, 620, 30}));
    QCOMPARE(RectOf(f->Accueil), (core::TRect{15, 584, 52, 13}));
    QCOMPARE(RectOf(f->Quitter), (core::TRect{752, 584, 33, 13}));
    const auto letters = f->Letters();
    for (int i = 0; i < 26; ++i) QCOMPARE(RectOf(letters[i]), (core::TRect{110 + 23 * i, 584, 23, 13}));
    QCOMPARE(RectOf(f->Panel1), (core::TRect{110, 584, 598, 13}));
    QVERIFY(!f->Panel1->Visible());
    QCOMPARE(RectOf(f->Apropos), (core::TRect{143, 0, 312, 13}));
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
    const auto [struck, plain] = MenuHarness::SplitByStrikeOut(f->RichEdit1);
    QCOMPARE(struck, QString("rature"));
    QCOMPARE(plain, QString("work in progressrevue de litté sans rature"));
  }

  // A summary file that cannot be opened costs its summaries only: one line on standard
  // error, no box, and the menu and its scene start as without a file.
  void unreadableSummaryFileCostsItsSummariesOnly() {
    MenuHarness h;
    QVERIFY(QFile::link(h.dir.filePath("Sommaire.txt"), h.dir.filePath("Sommaire.txt")));
    MessageBoxRecord boxes;
    std::string said;
    TFenetre* f = nullptr;
    {
      StderrCapture err;
      f = h.Create();
      said = err.Text();
    }
    QCOMPARE(boxes.Count(), 0);
    QCOMPARE(QString::fromStdString(said),
             QString("quillore: Sommaire.txt cannot be read (%1); the menu shows no summaries\n")
                 .arg(QString::fromLocal8Bit(std::strerror(ELOOP))));
    QCOMPARE(app().MainForm(), static_cast<TForm*>(f));
    QVERIFY(PageState != nullptr);
    for (const std::string& entry : Summaries) QVERIFY(entry.empty());
  }

  // The title centred across with its top at row 79 plus the frame's 0 to 2, the button
  // (unturned) centred on 400, 348.
  void framesPutTheTitleInItsRowsAndTheButtonAtItsCentre() {
    const QImage titre(":/pictures/Titre.bmp"), bouton(":/pictures/Bouton.bmp");
    QCOMPARE(titre.size(), QSize(513, 71));
    QCOMPARE(bouton.size(), QSize(300, 276));
    const QRect titleInk = InkBox(titre, titre.rect());
    const QRect buttonInk = InkBox(bouton, bouton.rect());
    const QRect titleBand(0, 60, 800, 110), buttonBand(200, 190, 400, 320);
    MenuHarness h;
    h.random.script = {0, 2, 5, 0};  // angle 0, then r = 2, no change, step 0
    TFenetre* f = h.Create();
    const QImage& surface = f->DXDraw->Surface()->Image();
    QCOMPARE(InkBox(surface, titleBand), titleInk.translated(143, 79 + 2));
    QCOMPARE(InkBox(surface, buttonBand), buttonInk.translated(400 - 150, 348 - 138));
    for (int r : {0, 1}) {
      h.random.script = {r, 5, 0};
      f->DXTimerTimer(f->DXTimer, 1);
      QCOMPARE(InkBox(f->DXDraw->Surface()->Image(), titleBand), titleInk.translated(143, 79 + r));
    }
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

  // A scene that can no longer be drawn on closes the window, putting the screen back first,
  // once however many frames follow; the rest of each frame still runs.
  void lostSceneRestoresTheScreenOnceAndCloses() {
    MenuHarness h;
    TFenetre* f = h.Create();
    f->DXDraw->Finalize();
    const size_t before = h.platform.changeRequests.size();
    h.random.asked.clear();
    for (int frame = 1; frame <= 2; ++frame) {
      f->DXTimerTimer(f->DXTimer, 1);
      QCOMPARE(h.platform.changeRequests.size(), before + 1);
      QCOMPARE(h.platform.changeRequests.back().dmPelsWidth, 1024u);
      QCOMPARE(h.random.asked.size(), size_t(3 * frame));
    }
    QCOMPARE(h.platform.width, 1024);
    QVERIFY(!h.platform.GuardianRunning());
    QVERIFY(app().Terminated());
  }

 private:
  TApplication& app() { return *Application; }
};

QTEST_MAIN(MenuWindowTest)
#include "MenuWindowTest.moc"
