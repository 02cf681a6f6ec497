// The menu and the advice dialog in English: the labels sized by their English captions and
// laid out from them, the About line, and advice that says what to change on an X display.
// The setup library in use is a test build whose minor number the environment names.
#include "FakePlatform.h"
#include "MenuHarness.h"
#include "app/MenuWords.h"

using namespace vcl;

namespace {

QStringList LinesOf(TRichEdit* edit) {
  QStringList lines;
  for (int i = 0; i < edit->Lines().Count(); ++i) lines << QString::fromStdString(edit->Lines()[i]);
  return lines;
}

}  // namespace

class MenuWordsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InstallMenuWords(core::MenuWords::English); }

  void englishLabelsAreLaidOutByTheirOwnSize() {
    if (qEnvironmentVariableIntValue("QUILLORE_TEST_DSETUP_MINOR") < 6) QSKIP("no menu here");
    MenuHarness h;
    TFenetre* f = h.Create();
    QCOMPARE(QString::fromStdString(f->Accueil->Caption()), QString("About..."));
    QCOMPARE(QString::fromStdString(f->Quitter->Caption()), QString("Quit"));
    // Sized by their captions: "Quit" is narrower than "Quitter", and the right margin stays 15.
    QCOMPARE(f->Quitter->Width(), f->Quitter->TextWidth("Quit"));
    QCOMPARE(f->Quitter->Left(), 800 - f->Quitter->Width() - 15);
    QCOMPARE(f->a->Left(), (800 - 26 * 23 + f->Accueil->Width() - f->Quitter->Width()) / 2);
    QCOMPARE(QString::fromStdString(f->Apropos->Caption()),
             QString::fromUtf8("varnelle korvenne, publisher — 14, rue du Pressoir, 35000 Rennes"));
    QCOMPARE(f->Apropos->Width(), f->Apropos->TextWidth(f->Apropos->Caption()));
    // The demo's tagline and credit are content, not the menu's words.
    QCOMPARE(QString::fromStdString(f->RichEdit2->Lines()[0]), QString::fromUtf8("éditée par varnelle"));
  }

  void englishAdviceSaysWhatToChangeOnX() {
    TestConfig = nullptr;
    Fenetre = nullptr;
    FakePlatform platform;
    platform.bitsPerPixel = 8;
    platform.dpiX = platform.dpiY = 120;
    TApplication app;
    app.Initialize(platform);
    app.CreateAppForm(TestConfig);
    const QStringList lines = LinesOf(TestConfig->RichEdit);
    const bool six = qEnvironmentVariableIntValue("QUILLORE_TEST_DSETUP_MINOR") >= 6;
    QCOMPARE(lines.size(), six ? 4 : 5);
    QCOMPARE(lines.mid(0, 2), QStringList({"", ""}));
    QCOMPARE(lines[3], QString());
    const QString& display = lines[2];
    QVERIFY2(display.startsWith("You need to reconfigure the display") &&
                 display.contains("-depth 24") && display.contains("Xft.dpi") &&
                 !display.contains("Windows"),
             qPrintable(display));
    if (!six) {
      QVERIFY2(lines[4].contains("libdsetup.so") && !lines[4].contains("DirectX") &&
                   !lines[4].contains("%1"),
               qPrintable(lines[4]));
    }
    // The same layout: centred lines in the rich edit of 300 x 281.
    TRichEdit* edit = TestConfig->RichEdit;
    QCOMPARE(edit->Alignment(), taCenter);
    QCOMPARE(QRect(edit->Left(), edit->Top(), edit->Width(), edit->Height()),
             QRect(47, -3, 300, 281));
  }
};

QTEST_MAIN(MenuWordsTest)
#include "MenuWordsTest.moc"
