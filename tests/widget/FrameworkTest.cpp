// The window framework's rules: main window, closing, releasing, errors in creation handlers,
// labels and rich edits.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QtTest>

#include "FakePlatform.h"
#include "MessageBoxWatch.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

namespace {

class InnerForm;
InnerForm* Inner = nullptr;
class OuterForm;
OuterForm* Outer = nullptr;

class InnerForm : public TForm {
 public:
  explicit InnerForm(TComponent* owner) : TForm(owner) {
    SetDesignVisible(true);
    OnCreate = [this](TObject*) { seenSelfInVariable = (Inner == this); };
  }
  bool seenSelfInVariable = false;
};

class OuterForm : public TForm {
 public:
  explicit OuterForm(TComponent* owner) : TForm(owner) {
    OnCreate = [this](TObject*) {
      seenSelfInVariable = (Outer == this);
      if (createInner) Application->CreateAppForm(Inner);
      if (fail) throw Exception("boom in creation");
      reachedAfterError = true;
    };
  }
  bool seenSelfInVariable = false;
  bool reachedAfterError = false;
  static inline bool createInner = false;
  static inline bool fail = false;
};

}  // namespace

class FrameworkTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Inner = nullptr;
    Outer = nullptr;
    OuterForm::createInner = false;
    OuterForm::fail = false;
  }

  void firstCompletedCreationBecomesMainWindow() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    OuterForm::createInner = true;
    app.CreateAppForm(Outer);
    QVERIFY(Outer != nullptr && Inner != nullptr);
    QVERIFY(Outer->seenSelfInVariable);
    QVERIFY(Inner->seenSelfInVariable);
    // The inner creation completed first.
    QCOMPARE(app.MainForm(), static_cast<TForm*>(Inner));
    QVERIFY(Inner->Widget()->isVisible());
    QVERIFY(!Outer->Widget()->isVisible());
  }

  void closingMainEndsOtherHides() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    OuterForm::createInner = true;
    app.CreateAppForm(Outer);
    Outer->Widget()->show();
    Outer->Close();
    QVERIFY(!Outer->Widget()->isVisible());
    QVERIFY(!app.Terminated());
    Inner->Close();
    QVERIFY(app.Terminated());
  }

  void releaseDestroysFromTheMessageLoop() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    app.CreateAppForm(Outer);
    QPointer<QWidget> widget = Outer->Widget();
    Outer->Release();
    QVERIFY(widget != nullptr);  // still there inside the handler that asked
    QTRY_VERIFY(widget == nullptr);
    QVERIFY(app.Components().empty());
  }

  void errorInCreationHandlerIsShownOnceAndWindowStillCreated() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    MessageBoxWatch seen;
    OuterForm::createInner = true;
    OuterForm::fail = true;
    app.CreateAppForm(Outer);
    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.text, QString("boom in creation"));
    QCOMPARE(seen.title, QString::fromStdString(app.Title()));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(Outer != nullptr);
    QVERIFY(!Outer->reachedAfterError);
    QCOMPARE(app.MainForm(), static_cast<TForm*>(Inner));
  }

  void errorWithoutInnerWindowStillMakesTheMainWindow() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    MessageBoxWatch seen;
    OuterForm::fail = true;
    app.CreateAppForm(Outer);
    QCOMPARE(seen.count, 1);
    QCOMPARE(app.MainForm(), static_cast<TForm*>(Outer));
  }

  // Only another window of the program taking the focus deactivates a form.
  void deactivationComesFromAnotherWindowOfTheProgram() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    TForm first(&app), second(&app);
    int deactivations = 0;
    first.OnDeactivate = [&](TObject* sender) {
      QCOMPARE(sender, static_cast<TObject*>(&first));
      ++deactivations;
    };
    first.Show();
    QApplication::setActiveWindow(first.Widget());
    QTRY_VERIFY(first.Widget()->isActiveWindow());
    QApplication::setActiveWindow(nullptr);  // another application took the focus
    QTRY_VERIFY(!first.Widget()->isActiveWindow());
    QCOMPARE(deactivations, 0);
    QApplication::setActiveWindow(first.Widget());
    QTRY_VERIFY(first.Widget()->isActiveWindow());
    second.Show();
    QApplication::setActiveWindow(second.Widget());
    QTRY_VERIFY(second.Widget()->isActiveWindow());
    QCOMPARE(deactivations, 1);
  }

  void labelsSizeToTheirCaption() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    TForm form(&app);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetCaption("A propos...");
    const int wide = label->Width();
    QVERIFY(wide > 20);
    QVERIFY(label->Height() >= 11);
    label->SetWidth(100);  // holds until the caption or the font changes
    QCOMPARE(label->Width(), 100);
    label->SetCaption("A");
    QVERIFY(label->Width() < wide);
    label->Font()->SetHeight(-30);
    QVERIFY(label->Height() > 30);
  }

  // Offsets count each line break as two characters: 32..37 is "rature" of "littérature".
  void richEditStrikesBySelectionWithTwoCharacterLineBreaks() {
    FakePlatform platform;
    TApplication app;
    app.Initialize(platform);
    TForm form(&app);
    auto* edit = new TRichEdit(&form);
    edit->SetParent(&form);
    edit->Lines().Add("work in progress");
    edit->Lines().Add("revue de littérature sans rature");
    QCOMPARE(edit->Lines().Count(), 2);
    QCOMPARE(QString::fromStdString(edit->Lines()[1]), QString("revue de littérature sans rature"));
    edit->SetSelStart(32);
    edit->SetSelLength(6);
    edit->SelAttributes().SetStyle(edit->SelAttributes().Style() + fsStrikeOut);
    edit->SetSelLength(0);

    auto* qedit = qobject_cast<QTextEdit*>(edit->Widget());
    QVERIFY(qedit != nullptr);
    QString struck;
    for (QTextBlock b = qedit->document()->begin(); b.isValid(); b = b.next()) {
      for (int i = 0; i < b.length() - 1; ++i) {
        QTextCursor c(b);
        c.setPosition(b.position() + i);
        c.setPosition(b.position() + i + 1, QTextCursor::KeepAnchor);
        if (c.charFormat().fontStrikeOut()) struck += c.selectedText();
      }
    }
    QCOMPARE(struck, QString("rature"));
    // And the text as stored has its CR LF breaks.
    QCOMPARE(QString::fromStdString(edit->Text()).mid(32, 6), QString("rature"));
  }
};

QTEST_MAIN(FrameworkTest)
#include "FrameworkTest.moc"
