#include "app/FenetreForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "app/CollectionLook.h"
#include "app/MenuAccessibility.h"
#include "app/Outils.h"
#include "app/Structure.h"
#include "app/TestConfigForm.h"
#include "core/Layout.h"
#include "core/MenuDesign.h"
#include "core/BidiControls.h"
#include "core/CollectionNames.h"
#include "core/ProgramPath.h"
#include "core/TimeBound.h"
#include "sys/Opener.h"
#include "sys/Platform.h"
#include "sys/ProcessEntry.h"
#include "sys/Signals.h"

using namespace vcl;

TFenetre* Fenetre = nullptr;
int32_t LetterSpacing = 0;
core::SummaryTable Summaries;
int32_t ButtonAngle = 0;
int32_t ButtonDirection = 0;
int32_t DisplayedAngle = 0;
bool RotationPaused = false;
core::LcgRandom RandomGenerator;
core::RandomSource* SceneRandom = &RandomGenerator;

namespace {

// One line of the rich edit for each line of the text.
void AddLines(TRichEdit* edit, const std::string& text) {
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    edit->Lines().Add(text.substr(start, end - start));
  edit->Lines().Add(text.substr(start));
}

}  // namespace

bool TFenetre::ScreenSwitchWanted(int width, int height) {
  return !KeepResolution && (width != core::kMenuWidth || height != core::kMenuHeight);
}

TFenetre::TFenetre(TComponent* owner) : TForm(owner) {
  BeginScreenSwitch();
  SetName("Fenetre");
  startedWindows_ = std::make_unique<StartedWindows>(
      Application->Platform(),
      StartedWindows::Hooks{[this] { StepAside(); }, [this] { ComeBack(); }, [] {
                              std::vector<uint32_t> own;
                              for (QWidget* w : QApplication::topLevelWidgets()) {
                                if (w->internalWinId() != 0) {
                                  own.push_back(static_cast<uint32_t>(w->internalWinId()));
                                }
                              }
                              return own;
                            }});
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetCaption(WindowName("Fenetre"));
  SetColor(clSilver);
  SetCursor(crArrow);
  Font()->SetName(core::kDesignFontName);
  Font()->SetHeight(core::kDesignFontHeight);
  SetBounds(0, 0, core::kMenuWidth, core::kMenuHeight);
  SetDesignVisible(true);

  DXDraw = new dx::TDXDraw(this);
  DXDraw->SetName("DXDraw");
  DXDraw->SetParent(this);
  DXDraw->AutoInitialize = false;
  DXDraw->AutoSize = true;
  DXDraw->Display.Width = core::kMenuWidth;
  DXDraw->Display.Height = core::kMenuHeight;
  DXDraw->Display.BitCount = 16;
  DXDraw->SetColor(clYellow);
  DXDraw->SetVisible(false);
  DXDraw->SetCursor(crArrow);
  DXDraw->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    DXDrawMouseDown(s, b, sh, x, y);
  };
  DXDraw->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
    DXDrawMouseMove(s, sh, x, y);
  };

  DXImageList = new dx::TDXImageList(this);
  DXImageList->SetName("DXImageList");
  DXImageList->SetDXDraw(DXDraw);
  // The collection's own pictures take the place of the built-in ones; white is transparent
  // in a picture without an alpha channel.
  for (const auto& [name, own] : {std::pair{"Titre", &Look.Title}, std::pair{"Bouton", &Look.Wheel}}) {
    auto* item = DXImageList->Items().Add(
        name, own->isNull() ? ReadBitmap(QString(":/pictures/%1.bmp").arg(name)) : *own);
    item->Transparent = own->isNull() || !own->hasAlphaChannel();
    item->TransparentColor = clWhite;
  }

  DXTimer = new dx::TDXTimer(this);
  DXTimer->SetName("DXTimer");
  DXTimer->SetActiveOnly(true);
  DXTimer->SetInterval(core::kFrameInterval);
  DXTimer->OnTimer = [this](TObject* s, int lag) { DXTimerTimer(s, lag); };
  DXTimer->SetEnabled(true);

  // Placed by FormCreate from the layout, like every control of the window.
  auto makeLabel = [this](const char* name, const String& caption) {
    auto* label = new TLabel(this);
    label->SetName(name);
    label->SetParent(this);
    label->SetCaption(caption);
    label->SetAlignment(taCenter);
    label->SetCursor(crHandPoint);
    label->Font()->Assign(*Font());
    return label;
  };
  // The captions in the menu's language; the labels size themselves to them.
  Quitter = makeLabel("Quitter", QCoreApplication::translate("Fenetre", "Quitter").toStdString());
  Quitter->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    QuitterMouseDown(s, b, sh, x, y);
  };
  Accueil =
      makeLabel("Accueil", QCoreApplication::translate("Fenetre", "A propos...").toStdString());
  Accueil->Font()->SetCharset(TFontCharset::ANSI_CHARSET);
  Accueil->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    AccueilMouseDown(s, b, sh, x, y);
  };

  TLabel** letterFields[26] = {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j, &k, &l, &m,
                               &n, &o, &p, &q, &r, &s, &t, &u, &v, &w, &x, &y, &z};
  for (int index = 0; index < 26; ++index) {
    const String letter(1, static_cast<char>('a' + index));
    TLabel* label = makeLabel(letter.c_str(), letter);
    if (index == 0) label->Font()->SetHeight(-8);  // the letter a has a smaller font
    label->SetWidth(core::kLetterWidth);
    const int k = index + 1;
    label->OnMouseDown = [this, k](TObject*, TMouseButton, TShiftState, int, int) {
      LetterMouseDown(k);
    };
    label->OnMouseMove = [this, k](TObject*, TShiftState, int, int) { LetterMouseMove(k); };
    *letterFields[index] = label;
  }

  auto makeRichEdit = [this](const char* name, TWinControl* parent) {
    auto* edit = new TRichEdit(this);
    edit->SetName(name);
    edit->SetParent(parent);
    edit->SetBorderStyle(bsNone);
    edit->SetEnabled(false);
    edit->SetCursor(crArrow);
    edit->Font()->Assign(*Font());
    return edit;
  };
  RichEdit1 = makeRichEdit("RichEdit1", this);
  RichEdit1->SetAlignment(taCenter);
  RichEdit1->SetColor(clWhite);
  RichEdit2 = makeRichEdit("RichEdit2", this);
  RichEdit2->SetAlignment(taCenter);
  RichEdit2->SetColor(clWhite);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetCursor(crHandPoint);
  Panel1->SetVisible(false);
  Apropos = new TLabel(this);
  Apropos->SetName("Apropos");
  Apropos->SetParent(Panel1);
  Apropos->SetCursor(crHandPoint);
  Apropos->Font()->Assign(*Font());

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(this);
  Panel2->SetCursor(crArrow);
  RichEdit3 = makeRichEdit("RichEdit3", Panel2);
  RichEdit3->SetAlignment(taLeftJustify);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
  OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
  OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnKeyDown = [this](TObject* s, uint16_t& key, TShiftState sh) { FormKeyDown(s, key, sh); };
}

TFenetre::~TFenetre() {
  if (Fenetre == this) Fenetre = nullptr;
}

std::array<TLabel*, 26> TFenetre::Letters() const {
  return {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z};
}

void TFenetre::BeginScreenSwitch() {
  // The guardian watches from just before the switch: should the program end in a way it
  // cannot see, the guardian puts the screen back.
  sys::Platform& platform = Application->Platform();
  // Read before the switch, so that a slow file never holds a switched screen.
  LoadSummaries();
  // A signal that came meanwhile ends the program next: there is no point in switching.
  if (!ScreenSwitchWanted(DisplayReadings.ScreenWidth, DisplayReadings.ScreenHeight) ||
      sys::TerminationSignalWaiting()) {
    platform.StopScreenGuardian();  // one let start ahead of a switch that is not made
    return;
  }
  const int width = DisplayReadings.ScreenWidth, height = DisplayReadings.ScreenHeight;
  platform.PrepareScreenGuardian(width, height, core::kMenuWidth, core::kMenuHeight);
  // Until FinishScreenSwitch the window's building uses no service of the platform's that the
  // switch uses.
  switching_ = std::async(std::launch::async, [&platform, width, height] {
    // Unguarded, a kill would leave the screen switched: without a guardian it keeps its size.
    if (!platform.StartScreenGuardian(width, height, core::kMenuWidth, core::kMenuHeight)) {
      return SwitchOutcome::Unguarded;
    }
    return Outils::ChangeResolution(core::kMenuWidth, core::kMenuHeight) ? SwitchOutcome::Switched
                                                                         : SwitchOutcome::Refused;
  });
}

void TFenetre::FinishScreenSwitch() {
  if (!switching_.valid()) return;
  switch (switching_.get()) {
    case SwitchOutcome::Switched:
      screenSwitched_ = true;
      Application->WatchScreenGuardian(true);
      break;
    case SwitchOutcome::Refused:
      Application->Platform().StopScreenGuardian();
      break;
    case SwitchOutcome::Unguarded:
      sys::WriteError("quillore: no screen guardian could start; the screen keeps its size\n");
      break;
  }
}

void TFenetre::FormCreate(TObject*) {
  // Where the screen keeps another size (the switch is not wanted, refused, has no effect, or
  // could not be put back exactly) the menu is laid out for 800 x 600 all the same and shown
  // centred on it.
  sys::Platform& platform = Application->Platform();
  FinishScreenSwitch();

  core::MenuLayoutInput in;
  const sys::ScreenSize screen = platform.ScreenSizeNow();
  in.ScreenWidth = screen.Width;
  in.ScreenHeight = screen.Height;
  if (!screenSwitched_ || in.ScreenWidth != core::kMenuWidth ||
      in.ScreenHeight != core::kMenuHeight) {
    in.ScreenWidth = core::kMenuWidth;
    in.ScreenHeight = core::kMenuHeight;
    SetBounds(0, 0, core::kMenuWidth, core::kMenuHeight);
    PlaceOnStage();
  }
  in.Accueil = {Accueil->Width(), Accueil->Height()};
  in.Quitter = {Quitter->Width(), Quitter->Height()};
  const auto letters = Letters();
  for (int index = 0; index < 26; ++index) in.LetterHeights[index] = letters[index]->Height();
  in.Apropos = {Apropos->TextWidth(AboutLine()), Apropos->Height()};
  const core::MenuLayout layout = core::ComputeMenuLayout(in);
  auto place = [](TControl* control, const core::TRect& rect) {
    control->SetBounds(rect.Left, rect.Top, rect.Width, rect.Height);
  };

  place(this, layout.Window);
  SetColor(core::kWindowColour);

  place(DXDraw, layout.DXDraw);
  DXDraw->SetSurfaceWidth(DXDraw->Width());
  DXDraw->SetSurfaceHeight(DXDraw->Height());
  DXDraw->SetColor(clWhite);
  const int planes = platform.GetDeviceCaps(sys::PLANES);
  const int bits = platform.GetDeviceCaps(sys::BITSPIXEL);
  DXDraw->Display.BitCount = planes * bits;
  DXDraw->Initialize();
  DXDraw->SetVisible(true);

  LetterSpacing = layout.LetterSpacing;
  place(Accueil, layout.Accueil);
  place(Quitter, layout.Quitter);
  for (int index = 0; index < 26; ++index) place(letters[index], layout.Letters[index]);

  // The tagline and the credit: the collection's own lines or the built-in ones, in small print.
  auto fillSmallPrint = [&place](TRichEdit* edit, const core::TRect& rect,
                                 const std::optional<std::string>& own,
                                 std::initializer_list<const char*> builtIn) {
    place(edit, rect);
    edit->Lines().Clear();
    if (own) {
      AddLines(edit, *own);
    } else {
      for (const char* line : builtIn) edit->Lines().Add(line);
    }
    edit->Font()->SetName("courier new");
    edit->Font()->SetSize(7);
  };
  fillSmallPrint(RichEdit1, layout.RichEdit1, Look.Tagline,
                 {"work in progress", "revue de littérature sans rature"});
  // The built-in tagline has the six letters of "rature" in "littérature" struck out; the
  // collection's own has no struck-out word.
  if (!Look.Tagline) {
    RichEdit1->SetSelStart(32);
    RichEdit1->SetSelLength(6);
    RichEdit1->SelAttributes().SetStyle(RichEdit1->SelAttributes().Style() + fsStrikeOut);
    RichEdit1->SetSelLength(0);
  }
  fillSmallPrint(RichEdit2, layout.RichEdit2, Look.Credit, {"éditée par varnelle", "korvenne"});

  Panel2->SetColor(clWhite);
  place(Panel2, layout.Panel2);

  RichEdit3->SetColor(clWhite);
  RichEdit3->Font()->SetColor(core::kStatusTextColour);
  RichEdit3->Font()->SetName("Arial Narrow");
  RichEdit3->SetWordWrap(false);  // one row: a long summary is cut at the panel's edge
  place(RichEdit3, layout.RichEdit3);
  RichEdit3->Lines().Clear();

  // The About panel covers the letter row while it shows.
  Panel1->SetColor(core::kWindowColour);
  place(Panel1, layout.Panel1);

  Apropos->SetCaption(AboutLine());
  place(Apropos, layout.Apropos);

  StartTitleScene();
}

void TFenetre::FormDeactivate(TObject*) { ResetStatusLine(); }

void TFenetre::FormMouseMove(TObject*, TShiftState, int, int Y) {
  if (Y < core::kStripTop) {
    SetCursor(crArrow);
  } else {
    SetCursor(crHandPoint);
    ResetStatusLine();
  }
}

void TFenetre::LoadSummaries() {
  // A summary file that cannot be read, or not within the time bound, costs its summaries
  // only: the menu then runs as without one.
  for (std::string& entry : Summaries) entry.clear();
  const std::string defaultText = DefaultStatus();
  // Finding the file (its name in another letter case, say) reads the medium too.
  const std::optional<core::SummaryReading> reading = core::WithinTimeBound([defaultText] {
    return core::ReadSummaryFile(core::CollectionName("", core::kSummaryFileName), defaultText);
  });
  if (!reading) {
    sys::WriteError("quillore: Sommaire.txt could not be read within " +
                    core::CollectionFileTimeBoundText() + "; the menu shows no summaries\n");
  } else if (reading->Error != 0) {
    sys::WriteError("quillore: Sommaire.txt cannot be read (" +
                    std::string(std::strerror(reading->Error)) + "); the menu shows no summaries\n");
  } else {
    // As written: no control in a summary reverses or reorders what the status line shows.
    for (int k = 0; k < 26; ++k) Summaries[k] = core::WithoutBidiControls(reading->Entries[k]);
  }
}

void TFenetre::ShowSummary(int index) {
  const std::string& entry = Summaries[index - 1];
  if (RichEdit3->Lines()[0] == entry) return;
  SetStatusLine(entry);
}

void TFenetre::ResetStatusLine() { SetStatusLine(DefaultStatus()); }

namespace {

// Why a press started nothing: the status line's text, in the menu's language (%1 is the
// file's name, %2 a script's interpreter), and standard error's.
struct PressFailure {
  QString Screen;
  std::string Stderr;
};

PressFailure WhyNotStarted(const std::string& name, const sys::StartResult& r, int status = 0) {
  using P = core::LetterProblem;
  const std::string& interpreter = r.Facts.InterpreterPath;
  PressFailure f;
  switch (r.Decision.Problem) {
    case P::Missing:
      f = {QCoreApplication::translate("Fenetre", "%1 est absent de la collection."), "there is no such file in the collection"};
      break;
    case P::Directory:
      f = {QCoreApplication::translate("Fenetre", "%1 est un dossier, pas un programme."), "it is a directory"};
      break;
    case P::NotRegular:
      f = {QCoreApplication::translate("Fenetre", "%1 n'est pas un fichier ordinaire."), "it is not a regular file"};
      break;
    case P::Unreadable:
      f = {QCoreApplication::translate("Fenetre", "%1 ne peut pas être lu."),
           std::string("it cannot be looked at (") + std::strerror(r.Facts.Error) + ")"};
      break;
    case P::WindowsWithoutWine:
      f = {QCoreApplication::translate("Fenetre", "%1 est un programme Windows et wine n'est pas installé."),
           "it is a Windows program and wine is not installed"};
      break;
    case P::InterpreterMissing:
      f = {QCoreApplication::translate("Fenetre", "%1 a besoin de %2, qui n'est pas installé."),
           "its interpreter " + interpreter + " is not there"};
      break;
    case P::InterpreterCannotRun:
      f = {QCoreApplication::translate("Fenetre", "%1 a besoin de %2, qui ne peut pas être lancé."),
           "its interpreter " + interpreter + " cannot be run"};
      break;
    case P::NoOpener:
      f = {QCoreApplication::translate("Fenetre", "Aucune application n'ouvre %1 : xdg-open n'est pas installé."),
           r.Facts.File == core::LetterFile::NotExecutable
               ? "it is not executable and there is no xdg-open to open it (install "
                 "xdg-utils, or make the file executable)"
               : "the system cannot run its format and there is no xdg-open to open it "
                 "(install xdg-utils)"};
      break;
    case P::OpenerFailed:
      f = {QCoreApplication::translate("Fenetre", "Aucune application n'ouvre %1."),
           "xdg-open could not open it (status " + std::to_string(status) + ")"};
      break;
    case P::CannotStart:
    case P::Nothing:
      f = {QCoreApplication::translate("Fenetre", "%1 n'a pas pu être lancé."),
           (r.Decision.Action == core::LetterAction::Open ? "xdg-open could not be run ("
            : r.Decision.Action == core::LetterAction::StartWithWine ? "wine could not be run ("
                                                                     : "exec failed (") +
               std::string(std::strerror(r.Error)) + ")"};
      break;
  }
  f.Screen = f.Screen.arg(QString::fromStdString(name));
  if (f.Screen.contains(QLatin1String("%2"))) f.Screen = f.Screen.arg(QString::fromStdString(interpreter));
  f.Stderr = "quillore: " + name + " not started: " + f.Stderr + "\n";
  return f;
}

}  // namespace

void TFenetre::SetStatusLine(const std::string& text) {
  const bool same = RichEdit3->Lines().Count() == 1 && RichEdit3->Lines()[0] == text;
  RichEdit3->Lines().Clear();
  RichEdit3->Lines().Add(text);
  if (!same) ++statusChanges_;
}

void TFenetre::LaunchProgram(const std::string& name) {
  // A collection deeper than the system's path limit is reached relative to the current
  // directory, which is the collection; the check and the start use the same path.
  // Looked at and started on a thread of its own, the directory's listing included (A.EXE
  // serves for a.exe): a file on a slow medium never holds the menu. The answer comes back
  // on the message loop.
  const std::string directory = Outils::CurrentDirectory();
  sys::Platform* platform = &Application->Platform();
  const uint64_t statusAtPress = statusChanges_;
  background_.Run<sys::StartResult>(
      [platform, directory, name] {
        const std::string found = core::CollectionName(directory, name);
        std::string path = core::ProgramPath(directory, found);
        if (path.empty() || path.size() >= PATH_MAX) path = "./" + found;
        return platform->ShellExecute(path);
      },
      [this, name, statusAtPress](sys::StartResult r) { AnswerPress(name, r, statusAtPress); });
}

void TFenetre::AnswerPress(const std::string& name, const sys::StartResult& r,
                           uint64_t statusAtPress) {
  ++answeredPresses_;
  // What the press shows stands only while the status line holds what it held at the press.
  const bool untouched = statusChanges_ == statusAtPress;
  if (!r) {
    const PressFailure why = WhyNotStarted(name, r);
    sys::WriteError(why.Stderr);
    if (untouched) SetStatusLine(why.Screen.toStdString());
    return;
  }
  ClearAboutMark();
  if (untouched) ResetStatusLine();
  startedWindows_->Started();
  const uint64_t statusAfter = statusChanges_;
  std::weak_ptr<int> alive = alive_;
  Application->WatchProcess(r.Pid, [this, alive, name, r, statusAfter](int status) {
    if (alive.expired()) return;
    startedWindows_->Ended();
    // A kiosk's menu comes back over what the program left; not after the opener, which ends
    // as soon as it has handed the file on.
    const bool opener = r.Decision.Action == core::LetterAction::Open;
    if (Kiosk && !opener && !Closing()) {
      if (startedWindows_->SteppedAside()) {
        startedWindows_->ComeBackNow();
      } else {
        BringToFront();
      }
    }
    // Only the opener's failure is ours to tell: nobody else would see it.
    if (!opener) return;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0) return;
    sys::StartResult failed = r;
    failed.Decision.Problem = core::LetterProblem::OpenerFailed;
    const PressFailure why = WhyNotStarted(name, failed, WEXITSTATUS(status));
    sys::WriteError(why.Stderr);
    if (statusChanges_ == statusAfter) SetStatusLine(why.Screen.toStdString());
  });
}

void TFenetre::StepAside() {
  // The backdrop too: a tiling window manager would give it a share of the screen.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w != ScreenWindow()) {
      steppedAside_.push_back(w);
      w->hide();
    }
  }
  SetVisible(false);
}

void TFenetre::ComeBack() {
  for (const QPointer<QWidget>& w : steppedAside_) {
    if (w) w->show();
  }
  steppedAside_.clear();
  SetVisible(true);  // full screen, raised and active
}

void TFenetre::ClearAboutMark() {
  TFontStyles style = Accueil->Font()->Style();
  if (style.Contains(fsStrikeOut)) Accueil->Font()->SetStyle(style - fsStrikeOut);
}

void TFenetre::LetterMouseMove(int k) {
  ShowSummary(k);
  MarkLetter(k);
}

void TFenetre::MarkLetter(int k) {
  if (k == markedLetter_) return;
  const auto letters = Letters();
  // A font change resizes a label to its text: each keeps the place the layout gave it.
  auto restyle = [&letters](int index, bool marked) {
    TLabel* label = letters[index - 1];
    const int left = label->Left(), top = label->Top(), width = label->Width(),
              height = label->Height();
    const TFontStyles style = label->Font()->Style();
    label->Font()->SetStyle(marked ? style + fsUnderline : style - fsUnderline);
    label->SetBounds(left, top, width, height);
  };
  if (markedLetter_ != 0) restyle(markedLetter_, false);
  markedLetter_ = k;
  if (k != 0) restyle(k, true);
}

void TFenetre::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE) {
    QuitterMouseDown(this, mbLeft, 0, 0, 0);
    return;
  }
  // The kiosk's one way out from the keyboard.
  if (Kiosk && Key == 'Q' && (Shift & ssCtrl) && (Shift & ssAlt)) {
    Quit(0);
    return;
  }
  // Under the About panel no letter can be reached, by key as by pointer.
  if (Panel1->Visible() || Closing()) return;
  int k = 0;
  if (Key >= 'A' && Key <= 'Z') {
    if (Shift & (ssCtrl | ssAlt)) return;
    k = Key - 'A' + 1;
  } else if (Key == VK_LEFT) {
    k = markedLetter_ == 0 ? 26 : std::max(1, markedLetter_ - 1);
  } else if (Key == VK_RIGHT) {
    k = markedLetter_ == 0 ? 1 : std::min(26, markedLetter_ + 1);
  } else if ((Key == VK_RETURN || Key == VK_SPACE) && markedLetter_ != 0) {
    LetterMouseDown(markedLetter_);
    return;
  } else {
    return;
  }
  LetterMouseMove(k);
  AnnounceKeyboardMark(k);
}

void TFenetre::LetterMouseDown(int k) {
  // A double click is one press: its second press starts nothing.
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  if (k == lastPressed_ && lastPress_.isValid() && lastPress_.elapsed() < interval) return;
  lastPressed_ = k;
  lastPress_.start();
  LaunchProgram(std::string(1, static_cast<char>('a' + k - 1)) + ".exe");
}

void TFenetre::AccueilMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  TFontStyles style = Accueil->Font()->Style();
  if (style.Contains(fsStrikeOut)) {
    Accueil->Font()->SetStyle(style - fsStrikeOut);
    Panel1->Hide();
  } else {
    Accueil->Font()->SetStyle(style + fsStrikeOut);
    Panel1->Show();
  }
}

void TFenetre::QuitterMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  if (!Kiosk) Quit(0);
}

void TFenetre::FormClose(TObject*, TCloseAction& Action) {
  if (closing_) return;
  Action = TCloseAction::caNone;  // Quit closes the window once the screen is back
  // A kiosk stays up against the window manager's close; a window destroyed is gone.
  if (Kiosk && !WindowDestroyed()) return;
  Quit(0);
}

void TFenetre::Quit(int exitCode) {
  if (closing_) return;
  SetLeft(-Width());
  if (DXDraw != nullptr) {
    DXDraw->Hide();
    // The frame timer goes with the scene, so no frame can run on a destroyed component.
    DXTimer->SetEnabled(false);
    DXImageList->SetDXDraw(nullptr);
    delete DXDraw;
    DXDraw = nullptr;
  }
  CloseRestoringScreen(exitCode);
}

void TFenetre::CloseRestoringScreen(int exitCode) {
  if (closing_) return;
  closing_ = true;
  if (!screenSwitched_) {
    Application->ExitCode = exitCode;
    Close();
    return;
  }
  const int width = DisplayReadings.ScreenWidth;
  const int height = DisplayReadings.ScreenHeight;
  if (!Outils::ChangeResolution(static_cast<uint16_t>(width), static_cast<uint16_t>(height))) {
    exitCode = 1;
    Application->MessageBox(
        QCoreApplication::translate("Fenetre", "L'affichage n'a pas pu être rétabli en %1 × %2.")
            .arg(width)
            .arg(height)
            .toStdString());
  }
  Application->WatchScreenGuardian(false);
  Application->Platform().StopScreenGuardian();
  Application->ExitCode = exitCode;
  Close();
}

void EndOnSignal(int signo) {
  if (Fenetre != nullptr && Fenetre->Closing()) {
    Application->Terminate();  // a second one ends even the box that says the restore failed
  } else if (Fenetre != nullptr && Application->MainForm() == Fenetre) {
    Fenetre->Quit(128 + signo);
  } else {
    Application->ExitCode = 128 + signo;
    Application->Terminate();
  }
}

void TFenetre::DXDrawMouseMove(TObject*, TShiftState, int X, int Y) {
  ResetStatusLine();
  if (PageState == nullptr || PageState->CurrentPage != 0) return;
  // The zone lies around the point the button turns about, as high as its picture.
  const int height = DXImageList->Items().Find("Bouton")->Height();
  DXDraw->SetCursor(
      core::InButtonZone(X, Y, core::kButtonCentreX, core::kButtonCentreY, height) ? crHandPoint
                                                                                    : crArrow);
}

void TFenetre::DXDrawMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  if (PageState != nullptr && PageState->CurrentPage == 0 && DXDraw->Cursor() == crHandPoint) {
    RotationPaused = !RotationPaused;
  }
}

void TFenetre::StartTitleScene() {
  RandomGenerator.Seed(core::MillisecondsSinceMidnightUtc());
  ButtonAngle = SceneRandom->Draw(256);
  RotationPaused = false;
  DisplayedAngle = ButtonAngle;
  PageState = std::make_unique<THypertexte>();
  DXTimer->SetInterval(core::kFrameInterval);
  PageState->ShowPage(0);
}

void TFenetre::DXTimerTimer(TObject*, int) {
  // Without a started scene (or once Quit destroyed it) there is no page to draw.
  if (PageState == nullptr || DXDraw == nullptr) return;
  if (PageState->CurrentPage != 0) return;
  DXTimer->SetInterval(core::kFrameInterval);
  PageState->ShowPage(0);
}
