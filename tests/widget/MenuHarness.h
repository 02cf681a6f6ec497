#pragma once
// Builds the menu window on a fake screen inside a scratch collection directory, and drives
// it with the pointer as a user would: events go to whatever control lies under the point.
#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "FakePlatform.h"
#include "app/CollectionLook.h"
#include "app/FenetreForm.h"
#include "app/Structure.h"
#include "app/TestConfigForm.h"

// The smallest rectangle holding every non-white pixel of the area.
inline QRect InkBox(const QImage& image, QRect area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box = box.united(QRect(x, y, 1, 1));
  return box;
}

// Draws given in advance; counts what was taken.
class ScriptedRandom : public core::RandomSource {
 public:
  std::deque<int> script;
  std::vector<int> asked;  // the n of every draw, in order
  int Draw(int n) override {
    asked.push_back(n);
    if (script.empty()) return 0;
    int v = script.front();
    script.pop_front();
    return v;
  }
};

// What the program writes to its standard error while one is alive: descriptor 2 goes to a
// file of its own meanwhile.
class StderrCapture {
 public:
  StderrCapture() : saved_(dup(STDERR_FILENO)), file_(std::tmpfile()) {
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Text() const {
    std::string text;
    char chunk[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fileno(file_), chunk, sizeof chunk, at)) > 0; at += n) {
      text.append(chunk, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int saved_;
  FILE* file_;
};

class MenuHarness {
 public:
  FakePlatform platform;
  vcl::TApplication app;
  QTemporaryDir dir;
  ScriptedRandom random;
  std::string previousDirectory;

  // `summaryBytes`: the content of Sommaire.txt, or nullptr for none.
  explicit MenuHarness(const char* summaryBytes = nullptr, size_t length = 0) {
    previousDirectory = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path().toStdString());
    if (summaryBytes != nullptr) {
      std::ofstream(dir.filePath("Sommaire.txt").toStdString(), std::ios::binary)
          .write(summaryBytes, static_cast<std::streamsize>(length));
    }
    platform.currentDirectory = dir.path().toStdString();
    Fenetre = nullptr;
    Look = {};  // the built-in look unless a test reads a collection file
    PageState.reset();
    ButtonAngle = ButtonDirection = DisplayedAngle = 0;
    RotationPaused = false;
    SceneRandom = &random;
    DisplayReadings = {};
    DisplayReadings.ScreenWidth = platform.width;
    DisplayReadings.ScreenHeight = platform.height;
    app.Initialize(platform);
    // Every press counts, unless a test asks for the double-click rule.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
  }
  ~MenuHarness() {
    SceneRandom = &RandomGenerator;
    std::filesystem::current_path(previousDirectory);
  }

  TFenetre* Create() {
    app.CreateAppForm(Fenetre);
    Fenetre->Widget()->show();
    return Fenetre;
  }

  QWidget* Window() const { return Fenetre->Widget(); }

  // The widget under a window point, and the point in its coordinates.
  std::pair<QWidget*, QPoint> Under(QPoint p) const {
    QWidget* target = Window()->childAt(p);
    if (target == nullptr) target = Window();
    // A text edit's viewport belongs to the edit.
    while (target->parentWidget() != nullptr && !target->parentWidget()->isWindow() &&
           qobject_cast<QTextEdit*>(target->parentWidget()) != nullptr) {
      target = target->parentWidget();
    }
    return {target, target->mapFrom(Window(), p)};
  }

  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::NoButton) {
    auto [target, local] = Under(p);
    Qt::MouseButtons buttons = type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  void MoveTo(int x, int y) { Send(QEvent::MouseMove, {x, y}); }
  void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
    Send(QEvent::MouseButtonPress, {x, y}, b);
    Send(QEvent::MouseButtonRelease, {x, y}, b);
  }
  // Waits until the menu has answered `count` presses in all.
  bool Answered(int count) {
    return QTest::qWaitFor([&] { return Fenetre->AnsweredPresses() >= count; }, 5000) &&
           Fenetre->AnsweredPresses() == count;
  }
  void DoubleClick(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
    Press(x, y, b);
    Send(QEvent::MouseButtonDblClick, {x, y}, b);
    Send(QEvent::MouseButtonRelease, {x, y}, b);
  }

  // Centre of a control in window coordinates.
  static QPoint CentreOf(vcl::TControl* c) {
    QWidget* w = c->Widget();
    return w->mapTo(w->window(), w->rect().center());
  }

  // The characters of a rich edit that are struck out, and the others, each in text order.
  static std::pair<QString, QString> SplitByStrikeOut(vcl::TRichEdit* edit) {
    QString struck, plain;
    const QTextDocument* document = qobject_cast<QTextEdit*>(edit->Widget())->document();
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
      for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        (fragment.charFormat().fontStrikeOut() ? struck : plain) += fragment.text();
      }
    }
    return {struck, plain};
  }

  QString StatusText() const { return QString::fromStdString(Fenetre->RichEdit3->Lines()[0]); }
  int StatusLines() const { return Fenetre->RichEdit3->Lines().Count(); }
  // The rows the status line's first line takes on the screen.
  int StatusRows() const {
    auto* edit = qobject_cast<QTextEdit*>(Fenetre->RichEdit3->Widget());
    if (edit == nullptr) return 0;
    edit->document()->documentLayout()->documentSize();  // laid out now
    return edit->document()->firstBlock().layout()->lineCount();
  }
};
