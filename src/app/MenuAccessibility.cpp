#include "app/MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWindow>
#include <algorithm>
#include <QTextEdit>
#include <QTimer>

#include "app/CollectionLook.h"
#include "app/FenetreForm.h"
#include "vcl/ScreenStage.h"

using namespace vcl;

namespace {

// The menu's name (the collection's, or the program's as the dialog's caption gives it): the
// window and the scene are called so.
QString MenuName() { return QString::fromStdString(WindowName("Quillore")); }

QString Text(const String& text) { return QString::fromStdString(text); }

// What a control of the menu window is to a screen reader. Decided at each question, not
// when the interface is made: the toolkit may make it while the window is still being built.
enum class Part { Other, Window, Scene, Letter, Button, AboutLine, StatusLine };

struct Identity {
  Part part = Part::Other;
  TControl* control = nullptr;
  int letter = 0;  // 1..26 for a letter
};

Identity Identify(const QWidget* widget) {
  if (Fenetre == nullptr || widget == nullptr) return {};
  if (widget == Fenetre->Widget()) return {Part::Window, Fenetre};
  if (Fenetre->DXDraw != nullptr && widget == Fenetre->DXDraw->Widget()) {
    return {Part::Scene, Fenetre->DXDraw};
  }
  for (TLabel* label : {Fenetre->Accueil, Fenetre->Quitter}) {
    if (widget == label->Widget()) return {Part::Button, label};
  }
  if (widget == Fenetre->Apropos->Widget()) return {Part::AboutLine, Fenetre->Apropos};
  if (widget == Fenetre->RichEdit3->Widget()) return {Part::StatusLine, Fenetre->RichEdit3};
  const auto letters = Fenetre->Letters();
  for (int index = 0; index < 26; ++index) {
    if (widget == letters[index]->Widget()) return {Part::Letter, letters[index], index + 1};
  }
  return {};
}

QAccessibleInterface* InterfaceOf(const TControl* control) {
  return control != nullptr ? QAccessible::queryAccessibleInterface(control->Widget()) : nullptr;
}

// The About panel covers the letter row: while it shows, no letter can be seen or pressed.
bool LettersCovered() { return Fenetre != nullptr && Fenetre->Panel1->Visible(); }

// The 26 letters, which have no widget in common: an interface without an object, owned by
// the menu window's.
class LetterList : public QAccessibleInterface {
 public:
  explicit LetterList(QAccessibleInterface* window) : window_(window) {}

  bool isValid() const override { return Fenetre != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return window_->window(); }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int index = 0; index < childCount(); ++index) {
      QAccessibleInterface* letter = child(index);
      if (letter != nullptr && letter->rect().contains(x, y)) return letter;
    }
    return nullptr;
  }
  QAccessibleInterface* parent() const override { return window_; }
  QAccessibleInterface* child(int index) const override {
    if (Fenetre == nullptr || index < 0 || index >= 26) return nullptr;
    return InterfaceOf(Fenetre->Letters()[index]);
  }
  int childCount() const override { return Fenetre != nullptr ? 26 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int index = 0; index < childCount(); ++index) {
      if (this->child(index) == child) return index;
    }
    return -1;
  }
  QString text(QAccessible::Text) const override { return {}; }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QRect all;
    for (int index = 0; index < childCount(); ++index) {
      if (QAccessibleInterface* letter = child(index)) all |= letter->rect();
    }
    return all;
  }
  QAccessible::Role role() const override { return QAccessible::List; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = LettersCovered();
    return state;
  }

 private:
  QAccessibleInterface* window_;
};

// A control of the framework: the menu window and its painted controls (the scene, a letter,
// About or Quit, the About line) get their roles, names and actions; any other (a panel, the
// backdrop, the dialog) is what the toolkit makes of a widget, a window named by its caption.
class ControlAccessible : public QAccessibleWidget {
 public:
  explicit ControlAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  ~ControlAccessible() override {
    if (list_ != nullptr) QAccessible::deleteAccessibleInterface(listId_);
  }

  // The letters' list, when this is the menu window.
  QAccessibleInterface* List() const {
    if (list_ == nullptr) {
      list_ = new LetterList(const_cast<ControlAccessible*>(this));
      listId_ = QAccessible::registerAccessibleInterface(list_);
    }
    return list_;
  }

  QAccessible::Role role() const override {
    switch (Identify(widget()).part) {
      case Part::Window:
        return QAccessible::Window;
      case Part::Scene:
        return QAccessible::Graphic;
      case Part::Letter:
        return QAccessible::ListItem;
      case Part::Button:
        return QAccessible::Button;
      case Part::AboutLine:
        return QAccessible::StaticText;
      default:
        if (widget()->isWindow()) {
          return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
        }
        return QAccessibleWidget::role();
    }
  }
  QString text(QAccessible::Text t) const override {
    const Identity id = Identify(widget());
    if (t == QAccessible::Name) {
      switch (id.part) {
        case Part::Window:
        case Part::Scene:
          return MenuName();
        case Part::Letter:
        case Part::Button:
        case Part::AboutLine:
          return Text(static_cast<TLabel*>(id.control)->Caption());
        default:
          break;
      }
    }
    // What the status line shows when the letter is pointed at.
    if (t == QAccessible::Description && id.part == Part::Letter) {
      return Text(Summaries[id.letter - 1]);
    }
    return QAccessibleWidget::text(t);
  }
  QAccessibleInterface* parent() const override {
    switch (Identify(widget()).part) {
      case Part::Window:
        // On its stage the window is shown inside the stage's own.
        if (Fenetre->Stage() != nullptr) {
          return QAccessible::queryAccessibleInterface(Fenetre->ScreenWindow());
        }
        break;
      case Part::Letter:
        if (auto* menu = dynamic_cast<ControlAccessible*>(InterfaceOf(Fenetre))) {
          return menu->List();
        }
        break;
      case Part::AboutLine:
        // Shown over the letters, in the window's bottom row; its panel is only a frame.
        return InterfaceOf(Fenetre);
      default:
        break;
    }
    return QAccessibleWidget::parent();
  }
  int childCount() const override {
    if (Identify(widget()).part != Part::Window) return QAccessibleWidget::childCount();
    return static_cast<int>(MenuChildren().size());
  }
  QAccessibleInterface* child(int index) const override {
    if (Identify(widget()).part != Part::Window) return QAccessibleWidget::child(index);
    const auto children = MenuChildren();
    return index >= 0 && index < static_cast<int>(children.size()) ? children[index] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (Identify(widget()).part != Part::Window) return QAccessibleWidget::indexOfChild(child);
    const auto children = MenuChildren();
    for (int index = 0; index < static_cast<int>(children.size()); ++index) {
      if (children[index] == child) return index;
    }
    return -1;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const Identity id = Identify(widget());
    // In a kiosk, Quitter does nothing: the reader says so.
    if (id.part == Part::Button && id.control == Fenetre->Quitter && TFenetre::Kiosk) {
      state.disabled = true;
    }
    if (id.part == Part::Letter) {
      state.invisible = state.invisible || LettersCovered();
      state.focusable = true;
      state.focused = Fenetre->MarkedLetter() == id.letter && Fenetre->Widget()->isActiveWindow();
    }
    return state;
  }
  QStringList actionNames() const override {
    const Part part = Identify(widget()).part;
    if (part == Part::Letter || part == Part::Button) return {pressAction()};
    return QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    const Identity id = Identify(widget());
    if ((id.part == Part::Letter || id.part == Part::Button) && name == pressAction()) {
      // As a click does: a covered letter cannot be reached.
      if (id.part == Part::Letter && LettersCovered()) return;
      id.control->MouseDown(mbLeft, 0, 0, 0);
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  // The scene, the tagline and credit, the status line, then the bottom row: About, the
  // letters as one list, the About line that covers them, Quit.
  std::vector<QAccessibleInterface*> MenuChildren() const {
    std::vector<QAccessibleInterface*> children;
    for (QAccessibleInterface* iface :
         {InterfaceOf(Fenetre->DXDraw), InterfaceOf(Fenetre->RichEdit1),
          InterfaceOf(Fenetre->RichEdit2), InterfaceOf(Fenetre->RichEdit3),
          InterfaceOf(Fenetre->Accueil), List(), InterfaceOf(Fenetre->Apropos),
          InterfaceOf(Fenetre->Quitter)}) {
      if (iface != nullptr) children.push_back(iface);
    }
    return children;
  }

  mutable LetterList* list_ = nullptr;
  mutable QAccessible::Id listId_ = 0;
};

// A rich edit, which shows text and is never edited: read as text, its content its name. The
// menu's status line is a status bar whose changes are announced.
class RichEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit RichEditAccessible(QTextEdit* edit) : QAccessibleWidget(edit), edit_(edit) {
    // Clearing and adding a line are two changes: the name is announced once the line stands.
    QObject::connect(edit, &QTextEdit::textChanged, edit, [this] {
      if (announcing_) return;
      announcing_ = true;
      QTimer::singleShot(0, edit_, [this] {
        announcing_ = false;
        const QString now = Content();
        if (now == announced_) return;
        announced_ = now;
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
      });
    });
    announced_ = Content();
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QAccessible::Role role() const override {
    return Identify(widget()).part == Part::StatusLine ? QAccessible::StatusBar
                                                       : QAccessible::StaticText;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.disabled = false;  // greyed out only so that it takes no input
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? Content() : QAccessibleWidget::text(t);
  }
  int childCount() const override { return 0; }  // not its scroll bars
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    // The status line belongs to the window; its white panel is only a frame.
    if (Identify(widget()).part == Part::StatusLine) {
      return InterfaceOf(Fenetre);
    }
    return QAccessibleWidget::parent();
  }

  // Text: the content as the name gives it.
  QString text(int start, int end) const override { return Content().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Content().size()); }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // The lines without the blank ones that open or close them (the advice begins with two).
  QString Content() const {
    QString text = edit_->toPlainText();
    qsizetype first = 0;
    while (first < text.size() && text[first] == QLatin1Char('\n')) ++first;
    qsizetype end = text.size();
    while (end > first && text[end - 1] == QLatin1Char('\n')) --end;
    return text.mid(first, end - first);
  }

  QTextEdit* edit_;
  QString announced_;
  bool announcing_ = false;
};

// The stage's window shows the menu window inside it.
class StageAccessible : public QAccessibleWidget {
 public:
  explicit StageAccessible(QWidget* stage) : QAccessibleWidget(stage, QAccessible::Window) {}

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? MenuName() : QAccessibleWidget::text(t);
  }
  int childCount() const override { return Menu() != nullptr ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? Menu() : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child == Menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return Menu(); }

 private:
  QAccessibleInterface* Menu() const {
    if (Fenetre == nullptr || static_cast<QWidget*>(Fenetre->Stage()) != widget()) return nullptr;
    return InterfaceOf(Fenetre);
  }
};

// The application: its windows, as the toolkit lists them, but for the menu window while its
// stage shows it (the stage's window holds it then).
class ApplicationAccessible : public QAccessibleObject {
 public:
  ApplicationAccessible() : QAccessibleObject(qApp) {}

  QWindow* window() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return nullptr; }
  int childCount() const override { return static_cast<int>(Windows().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto windows = Windows();
    return index >= 0 && index < static_cast<int>(windows.size()) ? windows[index] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto windows = Windows();
    const auto found = std::find(windows.begin(), windows.end(), child);
    return found != windows.end() ? static_cast<int>(found - windows.begin()) : -1;
  }
  QAccessibleInterface* focusChild() const override {
    QWidget* focused = QApplication::activeWindow();
    return focused != nullptr ? QAccessible::queryAccessibleInterface(focused) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return QCoreApplication::applicationName();
    if (t == QAccessible::Description) return QCoreApplication::applicationFilePath();
    return {};
  }
  QAccessible::Role role() const override { return QAccessible::Application; }
  QAccessible::State state() const override { return {}; }

 private:
  std::vector<QAccessibleInterface*> Windows() const {
    const QWidget* staged =
        Fenetre != nullptr && Fenetre->Stage() != nullptr ? Fenetre->Widget() : nullptr;
    std::vector<QAccessibleInterface*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->type() == Qt::Popup || window->type() == Qt::Desktop) continue;
      QAccessibleInterface* root = window->accessibleRoot();
      if (root == nullptr || root->object() == nullptr || root->object() == staged) continue;
      windows.push_back(root);
    }
    return windows;
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (object == qApp) return new ApplicationAccessible;
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) return new RichEditAccessible(edit);
  if (auto* stage = dynamic_cast<ScreenStage*>(widget)) return new StageAccessible(stage);
  if (dynamic_cast<ControlWidget*>(widget) != nullptr) return new ControlAccessible(widget);
  return nullptr;
}

}  // namespace

void InstallMenuAccessibility() {
  // Factories installed later are asked first: these come before the toolkit's own.
  QAccessible::installFactory(Factory);
}

void AnnounceKeyboardMark(int k) {
  if (!QAccessible::isActive() || Fenetre == nullptr || k < 1 || k > 26) return;
  if (QAccessibleInterface* letter = InterfaceOf(Fenetre->Letters()[k - 1])) {
    QAccessibleEvent event(letter, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}
