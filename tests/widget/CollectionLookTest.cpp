// The menu set up from a collection's quillore.ini: its pictures, texts and window name, the
// wheel's zone following the picture, and a faulty file keeping the built-ins.
#include <sys/stat.h>

#include <QPainter>
#include <sstream>

#include "MenuHarness.h"
#include "app/CollectionLook.h"

using namespace vcl;

namespace {

void WriteFile(const MenuHarness& h, const char* name, const std::string& bytes) {
  std::ofstream(h.dir.filePath(name).toStdString(), std::ios::binary) << bytes;
}

// A 1000 x 150 title whose left half is transparent and right half dark blue, and a
// 100 x 81 wheel of 24 bits, a black disc on white.
void WritePictures(const MenuHarness& h) {
  QImage title(1000, 150, QImage::Format_ARGB32);
  title.fill(Qt::transparent);
  QPainter(&title).fillRect(500, 0, 500, 150, QColor(0x20, 0x20, 0x60));
  QVERIFY(title.save(h.dir.filePath("titre.png")));
  QImage wheel(100, 81, QImage::Format_RGB888);
  wheel.fill(Qt::white);
  {
    QPainter p(&wheel);
    p.setBrush(Qt::black);
    p.drawEllipse(10, 10, 80, 61);
  }
  QVERIFY(wheel.save(h.dir.filePath("Roue.bmp")));
}

}  // namespace

class CollectionLookTest : public QObject {
  Q_OBJECT

 private slots:
  void theFileGivesPicturesTextsAndName() {  // its wheel named in another case
    const char summaries[] = "a: Anthologie\r\nb:\r\n";
    MenuHarness h(summaries, sizeof summaries - 1);
    WritePictures(h);
    WriteFile(h, "quillore.ini",
              "[Menu]\nTitle=titre.png\nWheel=roue.BMP\nTagline=un\\ndeux\nCredit=par nous\n"
              "About=Le club, 3 rue Haute\nStatus=c l u b\nName=Les Contes\nName[en]=Tales\n");
    std::string err;
    Look = LoadCollectionLook("fr_FR", [&err](std::string_view t) { err += t; });
    QCOMPARE(QString::fromStdString(err), QString());
    h.random.script = {0, 1, 5, 0};  // angle 0, the title one row down
    TFenetre* f = h.Create();

    // Pictures: the title scaled to 600 x 90 keeping its alpha, the wheel as it is, keyed.
    auto* titre = f->DXImageList->Items().Find("Titre");
    auto* bouton = f->DXImageList->Items().Find("Bouton");
    QCOMPARE(QSize(titre->Width(), titre->Height()), QSize(600, 90));
    QVERIFY(!titre->Transparent);
    QCOMPARE(QSize(bouton->Width(), bouton->Height()), QSize(100, 81));
    QVERIFY(bouton->Transparent);
    // The title centred (from 100) one row down, only its right half drawn; the wheel's disc
    // around 400, 348.
    const QImage& surface = f->DXDraw->Surface()->Image();
    const QRect title = InkBox(surface, QRect(0, 60, 800, 112));
    QVERIFY2(std::abs(title.left() - 400) <= 1, qPrintable(QString::number(title.left())));
    QCOMPARE(title.right(), 699);
    QCOMPARE(title.top(), 80);
    QCOMPARE(title.bottom(), 80 + 89);
    const QRect disc = InkBox(surface, QRect(200, 200, 400, 195));
    QVERIFY2(std::abs(disc.center().x() - 400) <= 1 && std::abs(disc.top() - 318) <= 1,
             qPrintable(QString("%1 %2").arg(disc.center().x()).arg(disc.top())));

    // Texts: the tagline's two lines with nothing struck out, the credit, About, the status.
    QCOMPARE(f->RichEdit1->Lines().Count(), 2);
    QCOMPARE(QString::fromStdString(f->RichEdit1->Lines()[1]), QString("deux"));
    QCOMPARE(MenuHarness::SplitByStrikeOut(f->RichEdit1).first, QString());
    QCOMPARE(QString::fromStdString(f->RichEdit2->Lines()[0]), QString("par nous"));
    QCOMPARE(QString::fromStdString(f->Apropos->Caption()), QString("Le club, 3 rue Haute"));
    QCOMPARE(f->Apropos->Left(), (f->Panel1->Width() - f->Apropos->Width()) / 2);
    h.MoveTo(50, 50);
    QCOMPARE(h.StatusText(), QString("c l u b"));
    // A summary line too short to give one shows the collection's status text too.
    h.MoveTo(MenuHarness::CentreOf(f->b).x(), MenuHarness::CentreOf(f->b).y());
    QCOMPARE(h.StatusText(), QString("c l u b"));
    QCOMPARE(h.Window()->windowTitle(), QString("Les Contes"));

    // The zone of the smaller wheel: half its height (40.5) up and down, 42 across.
    const struct {
      QPoint at;
      Qt::CursorShape shape;
    } cases[] = {
        {{400, 348}, Qt::PointingHandCursor}, {{400, 308}, Qt::PointingHandCursor},
        {{400, 307}, Qt::ArrowCursor},        {{442, 348}, Qt::PointingHandCursor},
        {{443, 348}, Qt::ArrowCursor},        {{400, 250}, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
      h.MoveTo(c.at.x(), c.at.y());
      QVERIFY2(h.Under(c.at).first->cursor().shape() == c.shape,
               qPrintable(QString("(%1, %2)").arg(c.at.x()).arg(c.at.y())));
    }
  }

  void aFaultyFileIsToldAndKeepsTheBuiltIns() {
    MenuHarness h;
    // A FIFO named as a picture must not hold the menu up.
    QCOMPARE(mkfifo(h.dir.filePath("tube").toLocal8Bit().constData(), 0600), 0);
    // Written elsewhere: the file is found ignoring case, and named as found.
    WriteFile(h, "Quillore.INI",
              "[Menu]\nTitle=tube\nColour=red\nTagline=a\\nb\\nc\nWheel=Quillore.INI\n");
    std::string err;
    Look = LoadCollectionLook("fr", [&err](std::string_view t) { err += t; });
    const QStringList lines = QString::fromStdString(err).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QString("quillore: Quillore.INI, line 2, key Title: cannot read the "
                               "picture tube (not a regular file)"));
    QCOMPARE(lines[1], QString("quillore: Quillore.INI, line 3, key Colour: unknown key"));
    QVERIFY2(lines[2].startsWith("quillore: Quillore.INI, line 4, key Tagline: "), qPrintable(lines[2]));
    QVERIFY2(lines[3].startsWith("quillore: Quillore.INI, line 5, key Wheel: cannot read"),
             qPrintable(lines[3]));

    TFenetre* f = h.Create();
    QCOMPARE(f->DXImageList->Items().Find("Titre")->Width(), 513);
    QCOMPARE(f->DXImageList->Items().Find("Bouton")->Height(), 276);
    QCOMPARE(MenuHarness::SplitByStrikeOut(f->RichEdit1).first, QString("rature"));
    QCOMPARE(h.Window()->windowTitle(), QString("Fenetre"));
    // The built-in zone: 138 up from the centre, not 139.
    h.MoveTo(400, 211);
    QCOMPARE(f->DXDraw->Cursor(), crHandPoint);
    h.MoveTo(400, 210);
    QCOMPARE(f->DXDraw->Cursor(), crArrow);
  }

  // --check: each key with what it gives, the others the menu's own, then what is wrong; the
  // collection's status text is what a short summary line shows.
  void checkTellsEachKey() {
    const char summaries[] = "a: Anthologie\r\nb:\r\n";
    MenuHarness h(summaries, sizeof summaries - 1);
    WritePictures(h);
    WriteFile(h, "quillore.ini", "[Menu]\nTitle=titre.png\nStatus=s t\nColour=red\n");
    std::ostringstream out;
    RunCollectionCheck(out, [](const std::string&) { return sys::OpenerInfo{}; },
                       [] { return DescribeCollectionLook("fr"); });
    const QStringList lines = QString::fromStdString(out.str()).split('\n');
    for (const char* want : {
             "quillore.ini: code page 1252, localised keys for fr",
             "  Title (line 2): titre.png, 1000 x 150, scaled down to 600 x 90, its alpha "
             "channel kept",
             "  Wheel: the menu's own",
             "  Status (line 3): \"s t\"",
             "  Name: the menu's own",
             "  line 4, key Colour, wrong: unknown key",
             "b.exe  nothing  missing; summary: the default text",
         }) {
      QVERIFY2(lines.contains(want), out.str().c_str());
    }
  }
};

QTEST_MAIN(CollectionLookTest)
#include "CollectionLookTest.moc"
