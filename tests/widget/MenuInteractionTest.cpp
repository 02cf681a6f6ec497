// The letter menu, the status line, the About toggle, the cursors, the button's pause and Quit,
// driven through the controls under the pointer.
#include <QTextDocument>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <sstream>

#include "MenuHarness.h"
#include "MessageBoxRecord.h"
#include "app/Settings.h"
#include "sys/Process.h"

using namespace vcl;

namespace {

// Summaries of a, b and c; d has a two-character line, e is missing.
const char kSummaries[] = "a: Anthologie\r\nb: Bestiaire\r\nc: Contes d\xe9j\xe0 lus\r\nd:\r\n";

// A widget without the property yields an invalid QVariant, which converts to 0, so a count can be
// read before the first rewrite.
int Rewrites(TFenetre* f) { return f->RichEdit3->Widget()->property("rewrites").toInt(); }

// Counts every rewrite of the status line.
void CountRewrites(TFenetre* f) {
  // The count is kept as a dynamic property on the edit itself, so it lives as long as the widget
  // and needs no global. Naming the edit as the connection's context ends the connection when the
  // edit is destroyed, so the lambda cannot run on a dead pointer.
  auto* edit = qobject_cast<QTextEdit*>(f->RichEdit3->Widget());
  QObject::connect(edit->document(), &QTextDocument::contentsChanged, edit, [edit] {
    edit->setProperty("rewrites", edit->property("rewrites").toInt() + 1);
  });
}

// A failing QVERIFY here returns from this helper alone: the test is marked as failed, but the
// calling test function goes on with its next line.
void MakeFile(const QTemporaryDir& dir, const char* name, bool executable) {
  QFile file(dir.filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\n");
  file.close();
  // Adds the owner's execute bit to the permissions the file already has, so its read and write
  // bits stay as they were created.
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

}  // namespace

// Each test builds its own MenuHarness, which resets the program's globals and works in a fresh
// directory, so tests can run in any order. Presses are answered later, from the event loop: a
// test sends a press, waits with Answered, and only then looks at what was started or shown.
// Answered takes the total since the window was created, not the number of new presses, so tests
// with several presses keep a running count.
class MenuInteractionTest : public QObject {
  Q_OBJECT

 private slots:
  void lettersShowTheirSummaryOnEntering() {
    // The length leaves out the terminating NUL, which would otherwise become a byte of the
    // summary file. The file has CRLF line ends and one byte for each accented letter; the status
    // line must show neither a stray carriage return nor a broken character.
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    TFenetre* f = h.Create();
    CountRewrites(f);
    QPoint c = MenuHarness::CentreOf(f->c);
    h.MoveTo(c.x(), c.y());
    QCOMPARE(h.StatusText(), QString("Contes déjà lus"));
    QCOMPARE(h.StatusLines(), 1);
    // Taken as a baseline rather than compared with 1, because replacing a document's text may
    // emit contentsChanged more than once. What matters is that the two small moves below add
    // nothing to it.
    const int once = Rewrites(f);
    h.MoveTo(c.x() + 2, c.y());
    h.MoveTo(c.x() - 2, c.y() + 1);
    QCOMPARE(Rewrites(f), once);  // staying on the letter writes nothing more
    QPoint b = MenuHarness::CentreOf(f->b);
    h.MoveTo(b.x(), b.y());
    QCOMPARE(h.StatusText(), QString("Bestiaire"));
    // The line "d:" is there but has nothing after the colon, and gives the default text. The
    // letter e has no line at all, and gives an empty text that still counts as one line.
    QPoint d = MenuHarness::CentreOf(f->d);
    h.MoveTo(d.x(), d.y());
    QCOMPARE(h.StatusText(), QString::fromStdString(Settings::DefaultStatusText));
    QPoint e = MenuHarness::CentreOf(f->e);
    h.MoveTo(e.x(), e.y());
    QCOMPARE(h.StatusText(), QString());
    QCOMPARE(h.StatusLines(), 1);
  }

  // A summary far wider than the panel stays on one row, cut at the panel's edge; the
  // controls that would reverse or reorder it are not applied.
  void longOrReversedSummariesShowAsWritten() {
    // These are the Unicode right-to-left override, its closing mark, the left-to-right isolate
    // and its closing mark. Left in the text, the override would display "exe.tnemecnal" as
    // "lancement.exe".
    const std::string rlo = "\u202E", pdf = "\u202C", lri = "\u2066", pdi = "\u2069";
    std::string text;
    // Six times 43 characters makes 258, which would wrap over several rows if the status line
    // allowed it.
    for (int i = 0; i < 6; ++i) text += "Une anthologie des contes du monde entier, ";
    const std::string file = "a: " + rlo + "exe.tnemecnal" + pdf + " " + lri + "x" + pdi + " " +
                             text + "\nb: Bestiaire\n";
    MenuHarness h(file.data(), file.size());
    TFenetre* f = h.Create();
    QPoint a = MenuHarness::CentreOf(f->a);
    h.MoveTo(a.x(), a.y());
    // The four marks are gone, while each letter and space between them stays in stored order. The
    // trailing space of the repeated sentence is kept too.
    QCOMPARE(h.StatusText(), QString::fromStdString("exe.tnemecnal x " + text));
    QCOMPARE(h.StatusRows(), 1);
    QPoint b = MenuHarness::CentreOf(f->b);
    h.MoveTo(b.x(), b.y());
    QCOMPARE(h.StatusRows(), 1);
  }

  // Walks the pointer from a letter to one place after another and checks whether the letter's
  // summary gives way to the default text. Places that don't reset it must leave the summary
  // exactly as it was.
  void whatResetsTheStatusLineAndWhatDoesNot() {
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    TFenetre* f = h.Create();
    QCOMPARE(h.StatusLines(), 0);  // empty right after start
    const QString deflt = QString::fromStdString(Settings::DefaultStatusText);
    QPoint a = MenuHarness::CentreOf(f->a);
    struct Place {
      const char* name;
      QPoint point;
      bool resets;
    };
    // The strip's first point is computed from the About label's right edge, because a label's
    // width follows its caption and font. A fixed x could land on a label, which must not reset
    // the line.
    const Place places[] = {
        {"scene", {100, 100}, true},
        {"bottom strip between labels", {f->Accueil->Left() + f->Accueil->Width() + 10, 590}, true},
        {"bottom strip at row 580", {5, 580}, true},
        {"About label", MenuHarness::CentreOf(f->Accueil), false},
        {"Quit label", MenuHarness::CentreOf(f->Quitter), false},
        {"status panel", {190, 425}, false},
        {"status line", {400, 412}, false},
        {"tagline", {400, 180}, false},
    };
    for (const Place& p : places) {
      // Going back to the letter first gives each place the same starting text, so a reset by the
      // previous place cannot be mistaken for one by this place.
      h.MoveTo(a.x(), a.y());
      QCOMPARE(h.StatusText(), QString("Anthologie"));
      h.MoveTo(p.point.x(), p.point.y());
      QCOMPARE(h.StatusText() == deflt, p.resets);
      // Differing from the default is not enough: a place that emptied the line would pass the
      // comparison above.
      if (!p.resets) QCOMPARE(h.StatusText(), QString("Anthologie"));
    }
    h.MoveTo(a.x(), a.y());
    f->Deactivated();  // another window of the program took the focus
    QCOMPARE(h.StatusText(), deflt);
  }

  void pressingALetterStartsItsProgram() {
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    MakeFile(h.dir, "c.exe", true);
    TFenetre* f = h.Create();
    const std::string path = h.dir.path().toStdString() + "/c.exe";
    QPoint c = MenuHarness::CentreOf(f->c);
    h.MoveTo(c.x(), c.y());
    h.Press(c.x(), c.y());
    QVERIFY(h.Answered(1));
    QCOMPARE(h.platform.started, std::vector<std::string>{path});
    // The pointer is still on c, but a successful start puts the default text back in place of the
    // letter's summary.
    QCOMPARE(h.StatusText(), QString::fromStdString(Settings::DefaultStatusText));
    h.Press(c.x(), c.y(), Qt::RightButton);
    h.Press(c.x(), c.y(), Qt::MiddleButton);
    // The right and middle buttons start the program as the left one does: one earlier answer plus
    // these two makes three. The presses follow each other at once, which works because the
    // harness sets the double-click interval to 0.
    QVERIFY(h.Answered(3));
    QCOMPARE(h.platform.started.size(), size_t(3));

    // Without a known current directory the program is taken relative to it.
    h.platform.currentDirectory = std::nullopt;
    // A direct call to LaunchProgram is counted among the answered presses too, hence 4.
    f->LaunchProgram("c.exe");
    QVERIFY(h.Answered(4));
    QCOMPARE(h.platform.started.back(), std::string("./c.exe"));
  }

  void aDoubleClickStartsOnce() {
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    MakeFile(h.dir, "b.exe", true);
    MakeFile(h.dir, "c.exe", true);
    TFenetre* f = h.Create();
    // This has to come after the harness is built, since its constructor sets the interval to 0
    // and would undo the rule under test.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
    const QPoint b = MenuHarness::CentreOf(f->b), c = MenuHarness::CentreOf(f->c);
    h.DoubleClick(c.x(), c.y());
    QVERIFY(h.Answered(1));
    // Answered returns as soon as the first answer is in, so without this wait a late second start
    // would go unseen.
    QTest::qWait(100);  // a second answer would have come by now
    QCOMPARE(h.platform.started.size(), size_t(1));
    // Another letter is a press of its own; past the interval the same letter is too.
    h.Press(b.x(), b.y());
    QVERIFY(h.Answered(2));
    // 450 ms is past the 400 ms interval, so the second press on b counts. The starts are then c,
    // b and b: three in all.
    QTest::qWait(450);
    h.Press(b.x(), b.y());
    QVERIFY(h.Answered(3));
    QCOMPARE(h.platform.started.size(), size_t(3));
  }

  void pressesThatStartNothingSayWhy() {
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    MakeFile(h.dir, "c.exe", true);
    // The three unscripted cases meet real file system entries: d.exe is a directory, f.exe is a
    // named pipe, and e.exe is never created.
    QVERIFY(QDir(h.dir.path()).mkdir("d.exe"));
    QVERIFY(mkfifo(h.dir.filePath("f.exe").toLocal8Bit().constData(), 0644) == 0);
    TFenetre* f = h.Create();
    using A = core::LetterAction;
    using P = core::LetterProblem;
    // Builds the result the fake platform hands back for a press, for outcomes that depend on what
    // is installed on the machine. The interpreter path is filled in for all of them, but shows
    // only in the messages about an interpreter. The error is an errno value, and the exec
    // failures print its text: EACCES gives "Permission denied".
    auto scripted = [](core::LetterFile file, A action, P problem, int error = 0) {
      sys::StartResult r;
      r.Facts.File = file;
      r.Facts.InterpreterPath = "/opt/nowhere/tclsh";
      r.Decision = {action, problem};
      r.Error = error;
      return std::optional<sys::StartResult>(r);
    };
    const QString deflt = QString::fromStdString(Settings::DefaultStatusText);
    struct Case {
      const char* letter;
      std::optional<sys::StartResult> result;  // scripted, or the press's own decision
      const char* line;                        // on standard error
      QString status;                          // in the status line
    };
    // Each case pairs an English line on standard error, which gives the technical reason, with a
    // French sentence for the user. The last case is a start that works: nothing is written and
    // the default text comes back.
    const Case cases[] = {
        {"e", {}, "quillore: e.exe not started: there is no such file in the collection\n",
         "e.exe est absent de la collection."},
        {"d", {}, "quillore: d.exe not started: it is a directory\n",
         "d.exe est un dossier, pas un programme."},
        {"f", {}, "quillore: f.exe not started: it is not a regular file\n",
         "f.exe n'est pas un fichier ordinaire."},
        {"c", scripted(core::LetterFile::Windows, A::Nothing, P::WindowsWithoutWine),
         "quillore: c.exe not started: it is a Windows program and wine is not installed\n",
         "c.exe est un programme Windows et wine n'est pas installé."},
        {"c", scripted(core::LetterFile::Script, A::Nothing, P::InterpreterMissing),
         "quillore: c.exe not started: its interpreter /opt/nowhere/tclsh is not there\n",
         "c.exe a besoin de /opt/nowhere/tclsh, qui n'est pas installé."},
        {"c", scripted(core::LetterFile::Script, A::Start, P::InterpreterCannotRun, EACCES),
         "quillore: c.exe not started: its interpreter /opt/nowhere/tclsh cannot be run\n",
         "c.exe a besoin de /opt/nowhere/tclsh, qui ne peut pas être lancé."},
        {"c", scripted(core::LetterFile::Elf, A::Start, P::CannotStart, ENOEXEC),
         "quillore: c.exe not started: exec failed (Exec format error)\n",
         "c.exe n'a pas pu être lancé."},
        {"c", scripted(core::LetterFile::NotExecutable, A::Nothing, P::NoOpener),
         "quillore: c.exe not started: it is not executable and there is no xdg-open to open it "
         "(install xdg-utils, or make the file executable)\n",
         "Aucune application n'ouvre c.exe : xdg-open n'est pas installé."},
        {"c", scripted(core::LetterFile::NotExecutable, A::Open, P::CannotStart, EACCES),
         "quillore: c.exe not started: xdg-open could not be run (Permission denied)\n",
         "c.exe n'a pas pu être lancé."},
        {"c", scripted(core::LetterFile::Elf, A::Start, P::Nothing), "", deflt},
    };
    int presses = 0;
    for (const Case& c : cases) {
      h.platform.startResult = c.result;
      // With the pointer on a, the line holds "Anthologie" before each press, so the expected
      // status must come from the press itself and not from the case before.
      h.MoveTo(MenuHarness::CentreOf(f->a).x(), MenuHarness::CentreOf(f->a).y());
      std::string said;
      {
        StderrCapture err;
        // Letters are numbered from 1: 'e' - 'a' + 1 is 5. Calling the handler directly presses
        // the letter without moving the pointer onto it.
        f->LetterMouseDown(c.letter[0] - 'a' + 1);
        const bool answered = h.Answered(++presses);
        // The text must be read while the capture is alive, because its destructor closes the
        // file. The comparisons wait until standard error is back in place.
        said = err.Text();
        QVERIFY(answered);
      }
      QCOMPARE(said, std::string(c.line));
      QCOMPARE(h.StatusText(), c.status);
      QCOMPARE(h.StatusLines(), 1);
    }

    // The line stays until the status line's usual rules change it.
    h.platform.startResult.reset();
    // With the script cleared, letter 5 (e) is judged from the directory again and found absent.
    f->LetterMouseDown(5);
    QVERIFY(h.Answered(++presses));
    h.MoveTo(MenuHarness::CentreOf(f->Quitter).x(), MenuHarness::CentreOf(f->Quitter).y());
    QCOMPARE(h.StatusText(), QString("e.exe est absent de la collection."));
    h.MoveTo(100, 100);
    QCOMPARE(h.StatusText(), deflt);

    // An answer that comes after the pointer moved on leaves the status line to the pointer.
    h.MoveTo(MenuHarness::CentreOf(f->b).x(), MenuHarness::CentreOf(f->b).y());
    f->LetterMouseDown(4);
    // The move is sent before the event loop gets a chance to deliver the answer. The press on d
    // would have reported a directory, but by then the line belongs to a.
    h.MoveTo(MenuHarness::CentreOf(f->a).x(), MenuHarness::CentreOf(f->a).y());
    QVERIFY(h.Answered(++presses));
    QCOMPARE(h.StatusText(), QString("Anthologie"));
  }

  void theOpenersLaterFailureShowsWhileThePressStillHoldsTheLine() {
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    TFenetre* f = h.Create();
    // The opener, for real: a process that ends with xdg-open's status for "no application".
    auto opener = [] {
      sys::StartResult r;
      r.Facts.File = core::LetterFile::NotExecutable;
      r.Decision = {core::LetterAction::Open, core::LetterProblem::Nothing};
      r.Pid = sys::StartProcess({{"/bin/sh", "-c", "sleep 0.2; exit 3"}}).Pid;
      return r;
    };
    const QString deflt = QString::fromStdString(Settings::DefaultStatusText);
    const char* line = "quillore: g.exe not started: xdg-open could not open it (status 3)\n";
    struct Case {
      bool pointerMovesOn;
      QString status;
    } cases[] = {{false, "Aucune application n'ouvre g.exe."}, {true, "Bestiaire"}};
    int presses = 0;
    for (const Case& c : cases) {
      // Puts the default text in the line, so the second round doesn't begin with the text left by
      // the first.
      h.MoveTo(100, 100);
      h.platform.startResult = opener();
      QVERIFY(h.platform.startResult->Pid > 0);
      bool answered = false;
      QString right;
      std::string said;
      {
        StderrCapture err;
        f->LetterMouseDown(7);
        answered = h.Answered(++presses);
        // Sampled before anything else runs the event loop, since the opener's failure may replace
        // this text shortly after.
        right = h.StatusText();
        if (c.pointerMovesOn) {
          h.MoveTo(MenuHarness::CentreOf(f->b).x(), MenuHarness::CentreOf(f->b).y());
        }
        (void)QTest::qWaitFor([&] { return !err.Text().empty(); }, 5000);  // compared below
        said = err.Text();
      }
      QVERIFY(answered);
      QCOMPARE(right, deflt);  // handed over: the press looks like any start at first
      QCOMPARE(said, std::string(line));
      QCOMPARE(h.StatusText(), c.status);
    }
  }

  void keysPointAtLettersPressThemAndQuit() {
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    MakeFile(h.dir, "c.exe", true);
    TFenetre* f = h.Create();
    const auto letters = f->Letters();
    // Kept to check at the end that marking a letter neither moves nor resizes its label, although
    // each mark changes the label's font.
    std::vector<QRect> places;
    for (TLabel* l : letters) places.push_back(l->Widget()->geometry());
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
      QTest::keyClick(h.Window(), k, mods);
    };
    // Joins the captions of all underlined letters, so a forgotten old mark shows as two letters,
    // such as "bc", and a lost mark as an empty string.
    auto underlined = [&] {
      std::string marked;
      for (TLabel* l : letters) {
        if (l->Font()->Style().Contains(fsUnderline)) marked += l->Caption();
      }
      return marked;
    };
    const QString deflt = QString::fromStdString(Settings::DefaultStatusText);
    struct Step {
      Qt::Key key;
      Qt::KeyboardModifiers mods;
      const char* marked;
      QString status;
    };
    // The steps build on each other: each one starts from the letter the previous one marked. Keys
    // that must do nothing therefore repeat the row before them, as Control+A, 1 and Tab do after
    // b.
    const Step steps[] = {
        {Qt::Key_C, Qt::NoModifier, "c", "Contes déjà lus"},
        {Qt::Key_Right, Qt::NoModifier, "d", deflt},
        {Qt::Key_Left, Qt::NoModifier, "c", "Contes déjà lus"},
        {Qt::Key_B, Qt::ShiftModifier, "b", "Bestiaire"},
        {Qt::Key_A, Qt::ControlModifier, "b", "Bestiaire"},  // a shortcut, not a letter
        {Qt::Key_1, Qt::NoModifier, "b", "Bestiaire"},
        {Qt::Key_Tab, Qt::NoModifier, "b", "Bestiaire"},
        {Qt::Key_Left, Qt::NoModifier, "a", "Anthologie"},
        {Qt::Key_Left, Qt::NoModifier, "a", "Anthologie"},   // the row has no wrap
        {Qt::Key_Z, Qt::NoModifier, "z", ""},
        {Qt::Key_Right, Qt::NoModifier, "z", ""},
    };
    for (const Step& step : steps) {
      key(step.key, step.mods);
      QCOMPARE(underlined(), std::string(step.marked));
      QCOMPARE(h.StatusText(), step.status);
    }
    // Moving the mark by key shows summaries but starts no program.
    QVERIFY(h.platform.started.empty());
    for (size_t i = 0; i < letters.size(); ++i) QCOMPARE(letters[i]->Widget()->geometry(), places[i]);

    // Pointing moves the mark; Return and Space press the marked letter.
    const QPoint c = MenuHarness::CentreOf(f->c);
    h.MoveTo(c.x(), c.y());
    QCOMPARE(underlined(), std::string("c"));
    // Leaving the letter resets the status line but not the mark, so the keys below still press c.
    h.MoveTo(100, 100);
    QCOMPARE(h.StatusText(), deflt);
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    QVERIFY(h.Answered(2));
    const std::string path = h.dir.path().toStdString() + "/c.exe";
    QCOMPARE(h.platform.started, (std::vector<std::string>{path, path}));
    QCOMPARE(underlined(), std::string("c"));

    // Under the About panel the letters cannot be reached by key either.
    f->AccueilMouseDown(f->Accueil, mbLeft, 0, 0, 0);
    key(Qt::Key_A);
    key(Qt::Key_Return);
    QCOMPARE(underlined(), std::string("c"));
    QCOMPARE(h.platform.started.size(), size_t(2));

    // Escape goes through Quit: the scene is destroyed and the screen returns from 800 to its
    // original width of 1024.
    key(Qt::Key_Escape);
    QVERIFY(f->DXDraw == nullptr);
    QCOMPARE(h.platform.width, 1024);
    QVERIFY(Application->Terminated());
  }

  void aboutTogglesThePanelOverTheLetters() {
    MenuHarness h(kSummaries, sizeof kSummaries - 1);
    MakeFile(h.dir, "a.exe", true);
    TFenetre* f = h.Create();
    QPoint about = MenuHarness::CentreOf(f->Accueil);
    QPoint a = MenuHarness::CentreOf(f->a);
    h.Press(about.x(), about.y(), Qt::RightButton);
    QVERIFY(f->Panel1->Visible());
    QVERIFY(f->Accueil->Font()->Style().Contains(fsStrikeOut));
    // The panel takes the letters' events: no summary, no start, the hand shows.
    QCOMPARE(h.Under(a).first, f->Panel1->Widget());
    QCOMPARE(h.Under(a).first->cursor().shape(), Qt::PointingHandCursor);
    h.MoveTo(a.x(), a.y());
    h.Press(a.x(), a.y());
    // No answer is expected, so there is nothing to wait for: the pause gives a wrongly accepted
    // press time to be counted.
    QTest::qWait(50);
    QCOMPARE(f->AnsweredPresses(), 0);
    QVERIFY(h.StatusText() != QString("Anthologie"));
    h.Press(about.x(), about.y());
    QVERIFY(!f->Panel1->Visible());
    QVERIFY(!f->Accueil->Font()->Style().Contains(fsStrikeOut));

    // Starting a program clears the mark, without touching the panel.
    f->Accueil->Font()->SetStyle(fsStrikeOut);
    h.Press(a.x(), a.y());
    QVERIFY(h.Answered(1));
    QCOMPARE(h.platform.started.size(), size_t(1));
    QVERIFY(!f->Accueil->Font()->Style().Contains(fsStrikeOut));
    QVERIFY(!f->Panel1->Visible());
  }

  void cursorsOverTheWindow() {
    MenuHarness h;
    TFenetre* f = h.Create();
    auto shapeAt = [&](QPoint p) {
      // The move comes first because the scene picks its cursor when the pointer moves over it;
      // reading the shape without a move would give the one left by the previous point.
      h.MoveTo(p.x(), p.y());
      return h.Under(p).first->cursor().shape();
    };
    struct Case {
      QPoint point;
      Qt::CursorShape shape;
    };
    // Pairs one pixel apart pin the button's edges: row 211 has the hand and row 210 the arrow,
    // column 255 the hand and column 254 the arrow. The point (280, 270) is inside both limits yet
    // shows the arrow, so the sensitive area is not a plain rectangle.
    const Case cases[] = {
        {{400, 348}, Qt::PointingHandCursor},  {{250, 210}, Qt::ArrowCursor},
        {{400, 211}, Qt::PointingHandCursor},  {{400, 210}, Qt::ArrowCursor},
        {{255, 348}, Qt::PointingHandCursor},  {{254, 348}, Qt::ArrowCursor},
        {{280, 270}, Qt::ArrowCursor},         {{50, 50}, Qt::ArrowCursor},
        {{5, 590}, Qt::PointingHandCursor},    {MenuHarness::CentreOf(f->q), Qt::PointingHandCursor},
        {MenuHarness::CentreOf(f->Quitter), Qt::PointingHandCursor},
    };
    for (const Case& c : cases) {
      QCOMPARE(shapeAt(c.point), c.shape);
    }
  }

  void pressOnTheButtonPausesAndReleases() {
    MenuHarness h;
    TFenetre* f = h.Create();
    h.MoveTo(400, 348);
    h.Press(400, 348);
    QVERIFY(RotationPaused);
    h.Press(400, 348, Qt::RightButton);
    QVERIFY(!RotationPaused);
    // Both halves of a double click count, so the pause is switched on and off again and ends
    // where it began.
    h.DoubleClick(400, 348);  // two presses
    QVERIFY(!RotationPaused);
    h.MoveTo(250, 210);
    h.Press(250, 210);
    QVERIFY(!RotationPaused);
    // The press is judged by the cursor the last move left.
    h.MoveTo(400, 348);
    // The coordinates 10, 10 are far from the button, yet the press counts, because the hand
    // cursor from the move above is still set.
    f->DXDrawMouseDown(f->DXDraw, mbMiddle, 0, 10, 10);
    QVERIFY(RotationPaused);
    // Another page: moves keep the cursor, presses do nothing.
    PageState->ShowPage(3);
    h.MoveTo(250, 210);
    QCOMPARE(f->DXDraw->Cursor(), crHandPoint);
    h.Press(400, 348);
    QVERIFY(RotationPaused);
  }

  // Every way out the program sees runs Quit's sequence: the window leaves the screen, the
  // scene goes with its timer, the screen comes back and the guardian is told; then the
  // program ends with the status of that way out.
  void everyWayOutRunsTheQuitSequence() {
    struct Case {
      const char* name;
      std::function<void(MenuHarness&, TFenetre*)> end;
      int status;
    };
    // A signal ends the program with 128 plus its number, as shells report it: SIGTERM is 15 and
    // gives 143, SIGINT is 2 and gives 130. The ways out chosen by the user give 0.
    const Case cases[] = {
        {"Quit, middle button",
         [](MenuHarness& h, TFenetre* f) {
           QPoint quit = MenuHarness::CentreOf(f->Quitter);
           h.Press(quit.x(), quit.y(), Qt::MiddleButton);
         },
         0},
        {"window manager's close", [](MenuHarness&, TFenetre* f) { f->Widget()->close(); }, 0},
        {"SIGTERM", [](MenuHarness&, TFenetre*) { raise(SIGTERM); }, 128 + SIGTERM},
        {"SIGINT", [](MenuHarness&, TFenetre*) { raise(SIGINT); }, 128 + SIGINT},
        {"SIGHUP", [](MenuHarness&, TFenetre*) { raise(SIGHUP); }, 128 + SIGHUP},
        {"SIGQUIT", [](MenuHarness&, TFenetre*) { raise(SIGQUIT); }, 128 + SIGQUIT},
    };
    for (const Case& c : cases) {
      MenuHarness h;
      // The handlers must be in place before a case raises its signal, since the default action
      // would kill the test process itself.
      Application->CatchTerminationSignals(EndOnSignal);
      TFenetre* f = h.Create();
      QCOMPARE(h.platform.width, 800);
      QCOMPARE(h.platform.guardians.size(), size_t(1));
      const FakePlatform::Guard& guard = h.platform.guardians.front();
      QCOMPARE(guard.changesBefore, size_t(0));  // it watches from before the switch
      QCOMPARE(QList<int>({guard.fromWidth, guard.fromHeight, guard.toWidth, guard.toHeight}),
               QList<int>({1024, 768, 800, 600}));
      // Its process was let start ahead, for the same sizes.
      QCOMPARE(h.platform.prepared.size(), size_t(1));
      const FakePlatform::Guard& early = h.platform.prepared.front();
      QCOMPARE(QList<int>({early.fromWidth, early.fromHeight, early.toWidth, early.toHeight}),
               QList<int>({1024, 768, 800, 600}));
      c.end(h, f);
      // Waits rather than checks at once, because a caught signal is acted on from the event loop
      // and not inside raise.
      QTRY_VERIFY2(Application->Terminated(), c.name);
      // The window is 800 wide, so a left edge of -800 puts it wholly outside the screen.
      QCOMPARE(f->Left(), -800);
      QVERIFY2(f->DXDraw == nullptr, c.name);
      QVERIFY2(!f->DXTimer->Enabled(), c.name);
      QCOMPARE(h.platform.width, 1024);
      QCOMPARE(h.platform.height, 768);
      QVERIFY2(!h.platform.GuardianRunning(), c.name);
      QCOMPARE(Application->ExitCode, c.status);
      // No frame runs once the scene is gone.
      h.random.asked.clear();
      f->DXTimerTimer(f->DXTimer, 1);
      QVERIFY(h.random.asked.empty());
    }
  }

  // A signal that comes while the menu is set up (its summary file being read, say) ends it
  // without switching the screen first.
  void signalDuringTheSetUpEndsTheMenuWithoutASwitch() {
    MenuHarness h;
    Application->CatchTerminationSignals(EndOnSignal);
    // Raised before the window exists, so creation has to notice the pending signal itself and
    // skip the switch: the width stays 1024.
    raise(SIGTERM);
    h.Create();
    QCOMPARE(h.platform.width, 1024);
    QVERIFY(h.platform.guardians.empty());
    QTRY_VERIFY(Application->Terminated());
    QCOMPARE(Application->ExitCode, 128 + SIGTERM);
  }

  // A screen already at 800 x 600 is not switched, and needs no guardian.
  void noGuardianWithoutASwitch() {
    MenuHarness h;
    h.platform.width = 800;
    h.platform.height = 600;
    // The harness constructor already copied the fake screen's 1024 x 768 into the readings, so
    // both must be changed, and before Create uses them.
    DisplayReadings.ScreenWidth = 800;
    DisplayReadings.ScreenHeight = 600;
    h.Create();
    // Shows that the menu was really set up, so the missing guardian is not just the result of a
    // creation that stopped early.
    QVERIFY(PageState != nullptr);
    QVERIFY(h.platform.guardians.empty());
    QVERIFY(h.platform.prepared.empty());
  }

  void refusedRestoreTellsTheUserAndEndsWithStatus1() {
    MenuHarness h;
    TFenetre* f = h.Create();
    // Set after Create, so the switch to 800 x 600 succeeds and only the way back is refused.
    h.platform.refuseChanges = true;
    // Records the message instead of showing it; a real modal box would wait for an answer and
    // block the test.
    MessageBoxRecord boxes;
    QPoint quit = MenuHarness::CentreOf(f->Quitter);
    h.Press(quit.x(), quit.y());
    QCOMPARE(boxes.Count(), 1);
    QCOMPARE(boxes.LastText(), QString("L'affichage n'a pas pu être rétabli en 1024 × 768."));
    // The failure doesn't keep the program open: it ends with status 1, and the screen stays 800
    // wide.
    QVERIFY(Application->Terminated());
    QCOMPARE(Application->ExitCode, 1);
    QCOMPARE(h.platform.width, 800);
    // The program says why it ends, so nothing of it stays behind.
    QVERIFY(!h.platform.GuardianRunning());
  }
};

// Creates the QApplication the widgets need and runs each private slot as a test. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MenuInteractionTest)
#include "MenuInteractionTest.moc"
