#pragma once
// The menu window: the title scene, the letter row with its status line, About and Quit.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <array>
#include <future>
#include <memory>
#include <string>

#include "app/StartedWindows.h"
#include "core/Scene.h"
#include "core/Summaries.h"
#include "dx/DXDraw.h"
#include "dx/DXImageList.h"
#include "dx/DXTimer.h"
#include "sys/Platform.h"
#include "vcl/Background.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TFenetre : public vcl::TForm {
 public:
  explicit TFenetre(vcl::TComponent* owner);
  ~TFenetre() override;

  // From --keep-resolution, set before the window is created: the screen keeps its size and
  // the menu shows centred on it.
  static inline bool KeepResolution = false;
  // The menu switches a screen of another size to 800 x 600 unless told to keep it.
  static bool ScreenSwitchWanted(int width, int height);
  // Kept up: Escape, Quitter and the window manager's close do nothing, Ctrl+Alt+Q quits, and
  // the menu comes back to the front when a program it started ends.
  static inline bool Kiosk = false;

  dx::TDXDraw* DXDraw;
  dx::TDXImageList* DXImageList;
  dx::TDXTimer* DXTimer;
  vcl::TLabel* Quitter;
  vcl::TLabel* Accueil;
  vcl::TLabel *a, *b, *c, *d, *e, *f, *g, *h, *i, *j, *k, *l, *m, *n, *o, *p, *q, *r, *s, *t,
      *u, *v, *w, *x, *y, *z;
  vcl::TRichEdit* RichEdit1;
  vcl::TRichEdit* RichEdit2;
  vcl::TPanel* Panel1;
  vcl::TLabel* Apropos;
  vcl::TPanel* Panel2;
  vcl::TRichEdit* RichEdit3;

  // The letter labels a..z in order; entry k-1 is the k-th letter.
  std::array<vcl::TLabel*, 26> Letters() const;

  void FormCreate(vcl::TObject* Sender);
  void FormDeactivate(vcl::TObject* Sender);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  // The keyboard: a..z point at a letter, Left and Right move along the row, Return and Space
  // press the marked letter, Escape presses Quit.
  void FormKeyDown(vcl::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift);

  void LoadSummaries();
  void ShowSummary(int index);
  void ResetStatusLine();
  void LaunchProgram(const std::string& name);
  void ClearAboutMark();

  // aMouseMove ... zMouseMove and aMouseDown ... zMouseDown: the k-th letter's handlers.
  void LetterMouseMove(int k);
  void LetterMouseDown(int k);

  // The letter last pointed at or chosen by key, 1..26, drawn underlined; 0 before any.
  int MarkedLetter() const { return markedLetter_; }
  void MarkLetter(int k);

  void AccueilMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift,
                        int X, int Y);
  void QuitterMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift,
                        int X, int Y);
  void DXDrawMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void DXDrawMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift,
                       int X, int Y);

  void StartTitleScene();
  void DXTimerTimer(vcl::TObject* Sender, int LagCount);

  // Quit's sequence, for every way out the program sees: the window leaves the screen, the
  // scene goes with its timer, then CloseRestoringScreen with `exitCode`.
  void Quit(int exitCode);
  // Puts back the screen size measured at start, when the set-up switched it, and closes the
  // window, ending the program with `exitCode`; when the size cannot be put back the user is
  // told, and the program ends all the same, with status 1. Only the first call does anything.
  void CloseRestoringScreen(int exitCode = 0);
  // The window manager's close, or another client destroying the window: Quit first.
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  bool Closing() const { return closing_; }

 // How many presses have had their answer (the start, or why nothing started).
  int AnsweredPresses() const { return answeredPresses_; }

 private:
  // Writes `text` as the status line's one line; counts the changes of what it shows.
  void SetStatusLine(const std::string& text);
  // A press's answer, on the message loop: what was started, or why nothing was.
  void AnswerPress(const std::string& name, const sys::StartResult& r, uint64_t statusAtPress);

  vcl::TBackground background_;
  // Keeps what a press started in sight under window managers that hide it behind the menu:
  // the menu and the program's other windows leave the screen and come back.
  std::unique_ptr<StartedWindows> startedWindows_;
  void StepAside();
  void ComeBack();
  std::vector<QPointer<QWidget>> steppedAside_;
  std::shared_ptr<int> alive_ = std::make_shared<int>();  // watched by the started programs' ends
  uint64_t statusChanges_ = 0;
  int answeredPresses_ = 0;
  int lastPressed_ = 0;  // the letter of the last press that counted, and when it was
  QElapsedTimer lastPress_;
  // The screen switch, made on a thread of its own while the window is built (the server's
  // part of it, and the guardian getting ready, cost the start no time); the layout waits for
  // its outcome.
  enum class SwitchOutcome { Switched, Refused, Unguarded };
  void BeginScreenSwitch();
  void FinishScreenSwitch();
  std::future<SwitchOutcome> switching_;
  // Whether the set-up switched the screen; only then does Quit put the measured size back.
  bool screenSwitched_ = false;
  bool closing_ = false;
  int markedLetter_ = 0;
};

// A termination signal numbered `signo`: the menu quits as Quit does, the advice dialog just
// ends; either way the status is 128 + signo.
void EndOnSignal(int signo);

extern TFenetre* Fenetre;

extern int32_t LetterSpacing;
extern core::SummaryTable Summaries;

// Scene variables.
extern int32_t ButtonAngle;
extern int32_t ButtonDirection;
extern int32_t DisplayedAngle;
extern bool RotationPaused;

// The program's pseudo-random generator, and the source the scene draws from (tests replace
// the source with a scripted one).
extern core::LcgRandom RandomGenerator;
extern core::RandomSource* SceneRandom;
