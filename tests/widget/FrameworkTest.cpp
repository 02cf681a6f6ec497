// The window framework's rules: main window, closing, releasing, errors in creation handlers,
// message boxes, design names and labels.
#include <QApplication>
#include <QBuffer>
#include <QResource>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "FakePlatform.h"
#include "MessageBoxRecord.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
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

// Counts the paint events of the widget it watches.
class PaintCount : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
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
    app_ = std::make_unique<TApplication>();
    app_->Initialize(platform_);
  }
  void cleanup() { app_.reset(); }

  void firstCompletedCreationBecomesMainWindow() {
    OuterForm::createInner = true;
    app_->CreateAppForm(Outer);
    QVERIFY(Outer != nullptr && Inner != nullptr);
    QVERIFY(Outer->seenSelfInVariable);
    QVERIFY(Inner->seenSelfInVariable);
    // The inner creation completed first.
    QCOMPARE(app_->MainForm(), static_cast<TForm*>(Inner));
    QVERIFY(Inner->Widget()->isVisible());
    QVERIFY(!Outer->Widget()->isVisible());
  }

  void closingMainEndsOtherHides() {
    OuterForm::createInner = true;
    app_->CreateAppForm(Outer);
    Outer->Widget()->show();
    Outer->Close();
    QVERIFY(!Outer->Widget()->isVisible());
    QVERIFY(!app_->Terminated());
    Inner->Close();
    QVERIFY(app_->Terminated());
  }

  // OnClose decides: caNone keeps even the main window; the window manager's close asks too.
  void closeHandlerDecidesWhatClosingDoes() {
    OuterForm::createInner = true;
    app_->CreateAppForm(Outer);
    Outer->Widget()->show();
    Inner->Widget()->show();
    int asked = 0;
    TCloseAction answer = TCloseAction::caNone;
    Inner->OnClose = [&](TObject* sender, TCloseAction& action) {
      QCOMPARE(sender, static_cast<TObject*>(Inner));
      QCOMPARE(action, TCloseAction::caFree);  // the main window's default
      ++asked;
      action = answer;
    };
    Inner->Widget()->close();  // as the window manager's close
    QCOMPARE(asked, 1);
    QVERIFY(!app_->Terminated());
    QVERIFY(Inner->Widget()->isVisible());
    answer = TCloseAction::caFree;
    Inner->Close();
    QVERIFY(app_->Terminated());

    // Another window hides by default, and goes when the handler says caFree.
    Outer->OnClose = [](TObject*, TCloseAction& action) {
      QCOMPARE(action, TCloseAction::caHide);
      action = TCloseAction::caFree;
    };
    QPointer<QWidget> outer = Outer->Widget();
    Outer->Close();
    QVERIFY(!outer->isVisible());
    QTRY_VERIFY(outer == nullptr);
  }

  void releaseDestroysFromTheMessageLoop() {
    app_->CreateAppForm(Outer);
    QPointer<QWidget> widget = Outer->Widget();
    Outer->Release();
    QVERIFY(widget != nullptr);  // still there inside the handler that asked
    QTRY_VERIFY(widget == nullptr);
    QVERIFY(app_->Components().empty());
  }

  void errorInCreationHandlerIsShownOnceAndWindowStillCreated() {
    MessageBoxRecord boxes;
    OuterForm::createInner = true;
    OuterForm::fail = true;
    app_->CreateAppForm(Outer);
    QCOMPARE(boxes.Count(), 1);
    QCOMPARE(boxes.LastText(), QString("boom in creation"));
    QCOMPARE(boxes.shown[0].Caption, app_->Title());
    QVERIFY(boxes.shown[0].IsError);
    QVERIFY(Outer != nullptr);
    QVERIFY(!Outer->reachedAfterError);
    QCOMPARE(app_->MainForm(), static_cast<TForm*>(Inner));
  }

  void errorWithoutInnerWindowStillMakesTheMainWindow() {
    MessageBoxRecord boxes;
    OuterForm::fail = true;
    app_->CreateAppForm(Outer);
    QCOMPARE(boxes.Count(), 1);
    QCOMPARE(app_->MainForm(), static_cast<TForm*>(Outer));
  }

  // Without a record the boxes really come up, modal, with the title, the text and the icon.
  void messageBoxesShowTheTitleTheTextAndTheirIcon() {
    struct Seen {
      QString title, text;
      QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    auto answerWhenShown = [](Seen& seen) {
      QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        seen = {box->windowTitle(), box->text(), box->icon()};
        box->accept();
      });
    };
    {
      MessageBoxRecord boxes;  // boxes show again once the record is gone
      app_->MessageBox("recorded");
    }
    Seen error, warning;
    answerWhenShown(error);
    app_->ShowException(Exception("Échec"));
    answerWhenShown(warning);
    QCOMPARE(app_->MessageBox("Écran"), IDOK);
    const QString title = QString::fromStdString(app_->Title());
    QCOMPARE(error.title, title);
    QCOMPARE(error.text, QString("Échec"));
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(warning.title, title);
    QCOMPARE(warning.text, QString("Écran"));
    QCOMPARE(warning.icon, QMessageBox::Warning);
  }

  void recordedMessageBoxesGetTheGivenAnswer() {
    MessageBoxRecord boxes(7);
    QCOMPARE(app_->MessageBox("one"), 7);
    QCOMPARE(boxes.Count(), 1);
    QVERIFY(!boxes.shown[0].IsError);
    QCOMPARE(boxes.LastText(), QString("one"));
  }

  // Only another window of the program taking the focus deactivates a form.
  void deactivationComesFromAnotherWindowOfTheProgram() {
    TForm first(app_.get()), second(app_.get());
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

  // Taking or losing the focus changes no pixel of a form: none of its controls is painted again.
  void focusPaintsNothingAgain() {
    TForm form(app_.get());
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetCaption("a");
    PaintCount paints;
    label->Widget()->installEventFilter(&paints);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Widget()));
    QTRY_VERIFY(paints.count > 0);
    QTest::qWait(50);
    const int shown = paints.count;
    QApplication::setActiveWindow(form.Widget());
    form.Widget()->setFocus();
    QTRY_VERIFY(form.Widget()->hasFocus());
    QTest::qWait(50);
    QCOMPARE(paints.count, shown);
    form.Widget()->clearFocus();
    QTRY_VERIFY(!form.Widget()->hasFocus());
    QTest::qWait(50);
    QCOMPARE(paints.count, shown);
  }

  // Tests and debugging tools find controls by their design names.
  void designNamesAreTheWidgetsObjectNames() {
    TForm form(app_.get());
    form.SetName("Fenetre");
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetName("Quitter");
    QCOMPARE(form.Widget()->objectName(), QString("Fenetre"));
    QCOMPARE(form.Widget()->findChild<QWidget*>("Quitter"), label->Widget());
    label->SetName("Accueil");
    QCOMPARE(form.Widget()->findChild<QWidget*>("Accueil"), label->Widget());
  }

  void labelsSizeToTheirCaption() {
    TForm form(app_.get());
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

  // Every kind of file gives the picture Qt's own reader gives, or none where it gives none.
  void bitmapsReadAsQtReadsThem() {
    QTemporaryDir dir;
    QImage picture(7, 3, QImage::Format_RGB32);  // 21 bytes a row: the rows are padded
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(40 * x, 90 * y, 255 - x));
    }
    auto write = [&dir](const char* name, const QByteArray& bytes) {
      QFile file(dir.filePath(name));
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
                 ? dir.filePath(name)
                 : QString();
    };
    QByteArray bottomUp;
    {
      QBuffer buffer(&bottomUp);
      QVERIFY(buffer.open(QIODevice::WriteOnly));
      QVERIFY(picture.save(&buffer, "BMP"));  // 24 bits, the bottom row first
    }
    QCOMPARE(int(bottomUp[28]), 24);
    // The same rows stored from the top: a negative height.
    QByteArray topDown = bottomUp.left(54);
    const qint32 negative = -picture.height();
    memcpy(topDown.data() + 22, &negative, 4);
    const int stride = 24;
    for (int row = picture.height() - 1; row >= 0; --row) topDown += bottomUp.mid(54 + row * stride, stride);
    QByteArray paletted;
    {
      QBuffer buffer(&paletted);
      QVERIFY(buffer.open(QIODevice::WriteOnly));
      QVERIFY(picture.convertToFormat(QImage::Format_Indexed8).save(&buffer, "BMP"));
    }
    // What a file must give: the picture drawn above, what Qt's reader gives, or no more than
    // an image where Qt gives one (a truncated file's missing rows are undefined).
    enum Expect { Picture, AsQt, SameNullness };
    struct Case {
      const char* name;
      QByteArray bytes;
      Expect expect;
    };
    const Case cases[] = {
        {"bottom-up.bmp", bottomUp, Picture},
        {"top-down.bmp", topDown, Picture},
        {"paletted.bmp", paletted, AsQt},
        {"truncated.bmp", bottomUp.left(bottomUp.size() - 10), SameNullness},
        {"header-only.bmp", bottomUp.left(30), SameNullness},
    };
    for (const Case& c : cases) {
      const QString path = write(c.name, c.bytes);
      QVERIFY(!path.isEmpty());
      const QImage read = ReadBitmap(path).convertToFormat(QImage::Format_RGB32);
      const QImage byQt = QImage(path, "BMP").convertToFormat(QImage::Format_RGB32);
      QVERIFY2(read.isNull() == byQt.isNull(), c.name);
      if (c.expect == Picture) QVERIFY2(read == picture, c.name);
      if (c.expect == AsQt) QVERIFY2(!read.isNull() && read == byQt, c.name);
    }
    QVERIFY(ReadBitmap(dir.filePath("missing.bmp")).isNull());
    // The built-in pictures keep no copy: their rows are used where the program holds them
    // (a picture stored bottom row first, or compressed, would be copied at every start).
    for (const char* name : {":/pictures/Titre.bmp", ":/pictures/Bouton.bmp"}) {
      const QResource resource(QString::fromLatin1(name));
      const QImage builtIn = ReadBitmap(QString::fromLatin1(name));
      QVERIFY2(!builtIn.isNull() && resource.isValid(), name);
      const uchar* bytes = resource.data();
      QVERIFY2(builtIn.constBits() >= bytes && builtIn.constBits() < bytes + resource.size(), name);
    }
  }

 private:
  FakePlatform platform_;
  std::unique_ptr<TApplication> app_;
};

QTEST_MAIN(FrameworkTest)
#include "FrameworkTest.moc"
