// The display-check dialog on fake displays: which path it takes, the advice lines (their
// wording is held by the unit tests), the dialog's geometry and its keys. The setup library
// in use is a test build whose minor number the environment names (QUILLORE_TEST_DSETUP_MINOR).
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QtTest>
#include <csignal>

#include "FakePlatform.h"
#include "app/CommandLine.h"
#include "app/FenetreForm.h"
#include "app/Settings.h"
#include "app/Structure.h"
#include "app/TestConfigForm.h"

using namespace vcl;

namespace {

bool LibraryReportsSix() { return qEnvironmentVariableIntValue("QUILLORE_TEST_DSETUP_MINOR") >= 6; }

QStringList LinesOf(TRichEdit* edit) {
  QStringList lines;
  for (int i = 0; i < edit->Lines().Count(); ++i) lines << QString::fromStdString(edit->Lines()[i]);
  return lines;
}

void ResetGlobals() {
  TestConfig = nullptr;
  Fenetre = nullptr;
  PageState.reset();
  DisplayReadings = {};
}

}  // namespace

class TestConfigTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ResetGlobals(); }

  void outcomes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("dpiX");
    QTest::addColumn<int>("dpiY");
    QTest::addColumn<int>("advice");  // the code whose advice shows; 0 for a display that passes
    QTest::newRow("1024x768 16 bits 96 dpi") << 1024 << 768 << 16 << 96 << 96 << 0;
    QTest::newRow("800x600 16 bits 96 dpi") << 800 << 600 << 16 << 96 << 96 << 0;
    QTest::newRow("800x600 8 bits") << 800 << 600 << 8 << 96 << 96 << 2;
    QTest::newRow("800x600 16 bits 120 dpi") << 800 << 600 << 16 << 120 << 120 << 4;
    QTest::newRow("640x480 8 bits 120 dpi") << 640 << 480 << 8 << 120 << 120 << 7;
    QTest::newRow("96 dpi across only") << 800 << 600 << 32 << 96 << 120 << 4;
    QTest::newRow("15 bits per pixel") << 800 << 600 << 15 << 96 << 96 << 2;
  }

  void outcomes() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);
    QFETCH(int, dpiX);
    QFETCH(int, dpiY);
    QFETCH(int, advice);
    FakePlatform platform;
    platform.width = width;
    platform.height = height;
    platform.bitsPerPixel = bits;
    platform.dpiX = dpiX;
    platform.dpiY = dpiY;
    platform.sizes = {{1024, 768}, {800, 600}, {640, 480}};
    TApplication app;
    app.Initialize(platform);
    app.CreateAppForm(TestConfig);
    QVERIFY(TestConfig != nullptr);

    QCOMPARE(DisplayReadings.ScreenWidth, width);
    QCOMPARE(DisplayReadings.ScreenHeight, height);
    QCOMPARE(DisplayReadings.BitsPerPixel, bits);
    QCOMPARE(DisplayReadings.PixelsPerInchY, dpiY);

    const bool displayPasses = advice == 0;
    if (displayPasses && LibraryReportsSix()) {
      // The menu window takes over; the dialog is never seen and goes with the message loop.
      QVERIFY(Fenetre != nullptr);
      QCOMPARE(app.MainForm(), static_cast<TForm*>(Fenetre));
      QPointer<QWidget> dialog = TestConfig->Widget();
      QVERIFY(!dialog->isVisible());
      QVERIFY(TestConfig->RichEdit == nullptr);  // nothing shows it, so it is never built
      QTRY_VERIFY(dialog == nullptr);
      return;
    }
    QVERIFY(Fenetre == nullptr);
    QCOMPARE(app.MainForm(), static_cast<TForm*>(TestConfig));
    QStringList expected{"", ""};
    if (!displayPasses) expected << QString::fromStdString(core::DisplayAdvice(advice)) << "";
    if (!LibraryReportsSix()) {
      expected << QString::fromStdString(core::DirectXAdvice(Settings::DirectXDownloadAddress));
    }
    QCOMPARE(LinesOf(TestConfig->RichEdit), expected);

    // Outer size 400 x 300; the rich edit placed from it.
    QCOMPARE(TestConfig->Width(), 400);
    QCOMPARE(TestConfig->Height(), 300);
    TRichEdit* edit = TestConfig->RichEdit;
    QCOMPARE(QRect(edit->Left(), edit->Top(), edit->Width(), edit->Height()),
             QRect(47, -3, 300, 281));
    // Its design font (13 pixels at 96 dpi) scaled to the screen, as the form's own.
    QCOMPARE(edit->Font()->Height(), dpiY == 120 ? -16 : -13);
  }

  void escapeWithAnyModifierClosesAndNothingElseDoes() {
    FakePlatform platform;
    platform.bitsPerPixel = 8;
    TApplication app;
    app.Initialize(platform);
    app.CreateAppForm(TestConfig);
    app.MainForm()->Show();
    QWidget* dialog = TestConfig->Widget();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_A, Qt::Key_F1, Qt::Key_Left,
                        Qt::Key_Right}) {
      QTest::keyClick(dialog, key);
      QVERIFY2(!app.Terminated(), qPrintable(QString::number(key)));
    }
    QTest::keyClick(dialog, Qt::Key_Escape, Qt::ShiftModifier);
    QVERIFY(app.Terminated());
    QCOMPARE(app.ExitCode, kExitRefused);
  }

  // The advice dialog switched nothing: a termination signal just ends the program.
  void signalEndsTheAdviceDialogWithItsStatus() {
    FakePlatform platform;
    platform.bitsPerPixel = 8;
    TApplication app;
    app.Initialize(platform);
    app.CatchTerminationSignals(EndOnSignal);
    app.CreateAppForm(TestConfig);
    app.MainForm()->Show();
    raise(SIGHUP);
    QTRY_VERIFY(app.Terminated());
    QCOMPARE(app.ExitCode, 128 + SIGHUP);
    QVERIFY(platform.guardians.empty());
    QVERIFY(platform.changeRequests.empty());
  }
};

QTEST_MAIN(TestConfigTest)
#include "TestConfigTest.moc"
