// The image list: look-up by name, the one pattern, plain and turned drawing on both pixel
// formats, with the transparent colour left out and the result clipped to the surface.
#include <QTest>
#include <climits>
#include <cmath>
#include <numbers>

#include "DXTestSupport.h"
#include "vcl/Classes.h"

using namespace dxtest;

namespace {

// The surface's colours, for whole-surface comparisons.
QImage Snapshot(const dx::TDirectDrawSurface* s) {
  // Reads through Pixel, so two snapshots compare by colour, whatever the surface's own format or
  // unused bytes hold.
  QImage out(s->Width(), s->Height(), QImage::Format_RGB32);
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) out.setPixel(x, y, s->Pixel(x, y));
  return out;
}

// The picture point (px, py) of a pattern drawn turned, where the turning formula puts it.
QPointF Turned(double px, double py, int x, int y, int w, int h, double cx, double cy, int angle) {
  // px and py count in the drawn size w x h, not in source pixels, so a caller that scales the
  // picture must scale the point first.
  return dx::TurnTransform(x, y, w, h, cx, cy, angle).map(QPointF(px, py));
}

// A pixel belongs to the disc when its centre is within the radius. Disc(48, 20) has its centre at
// 24: in row 24, column 4 is 19.5 away and red, column 3 is 20.5 away and stays white. The white
// rest is the part left out when the picture is drawn.
QImage Disc(int size, double radius, QRgb colour) {
  QImage image = Solid(size, size, kWhite);
  const double c = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (std::hypot(x + 0.5 - c, y + 0.5 - c) <= radius) image.setPixel(x, y, colour);
  return image;
}

}  // namespace

// Most slots follow one pattern: fill a Scene with a ground colour, draw on it, then compare its
// pixels with values worked out separately or with a second scene drawn another way. Each slot
// builds its own scenes, so none depends on another.
class DXImageListTest : public QObject {
  Q_OBJECT

 private slots:
  void findComparesNamesWithoutCase_data() {
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found");  // empty: not found
    QTest::newRow("as stored") << "Titre"
                               << "Titre";
    QTest::newRow("upper case") << "TITRE"
                                << "Titre";
    QTest::newRow("lower case") << "bouton"
                                << "Bouton";
    // Ignoring case has to work beyond ASCII: É and é are each two bytes in UTF-8 and differ in
    // the second.
    QTest::newRow("accented letter") << "ÉCLAIR"
                                     << "éclair";
    // This row and the two after it hold that the whole name must match: no prefixes, no trimming
    // of blanks, and no item for an empty name.
    QTest::newRow("prefix") << "Titr"
                            << "";
    QTest::newRow("trailing blank") << "Titre "
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void findComparesNamesWithoutCase() {
    QFETCH(QString, asked);
    QFETCH(QString, found);
    dx::TDXImageList list(nullptr);
    for (const char* name : {"Titre", "Bouton", "éclair"})
      list.Items().Add(name, Solid(2, 2, kRed));
    const std::string name = asked.toStdString();
    if (!found.isEmpty()) {
      // Compares the stored spelling, which shows which item was returned and that the look-up did
      // not rename it to what was asked.
      QCOMPARE(QString::fromStdString(list.Items().Find(name)->Name), found);
      return;
    }
    try {
      list.Items().Find(name);
      QFAIL("an unknown name was found");
    } catch (const vcl::Exception& e) {
      // The message quotes the name as it was asked, with its blanks and its case.
      QCOMPARE(QString::fromUtf8(e.what()), QString("Image '%1' not found").arg(asked));
    }
  }

  // The picture is its one pattern, number 0; other numbers draw nothing.
  void drawTakesPatternZeroOnly_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("pattern 0") << 0;
    QTest::newRow("pattern 1") << 1;
    QTest::newRow("negative") << -1;
  }
  void drawTakesPatternZeroOnly() {
    QFETCH(int, index);
    Scene scene(40, 30, 32);
    auto* item = scene.Add("p", Solid(40, 30, kRed));
    QCOMPARE(QSize(item->Width(), item->Height()), QSize(40, 30));
    scene.Surface()->Fill(Raw(32, kGreen));
    item->Draw(scene.Surface(), 0, 0, index);
    // Turned by 0 about its middle at (20, 15), the 40 x 30 copy covers the same pixels as the
    // plain one, so both calls can share one expected colour.
    item->DrawRotate(scene.Surface(), 20, 15, 40, 30, index, 0.5, 0.5, 0);
    // With another index both calls must leave the green ground whole.
    const QRgb expected = index == 0 ? kRed : kGreen;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) QCOMPARE(scene.Surface()->Pixel(x, y), expected);
  }

  void drawLeavesOutWhiteAndClips_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<bool>("asRead");  // in the blue, green, red bytes of a bitmap file
    for (int bits : {16, 32}) {
      // The 4 x 3 picture fits the 8 x 6 surface here, in columns 2 to 5 and rows 1 to 3. At (-1,
      // -1) its first row and column are lost, and at (6, 4) only its top-left 2 x 2 remains.
      QTest::addRow("%d bits, inside", bits) << bits << 2 << 1 << true << false;
      QTest::addRow("%d bits, over the top-left corner", bits) << bits << -1 << -1 << true << false;
      QTest::addRow("%d bits, over the bottom-right corner", bits)
          << bits << 6 << 4 << true << false;
      // At x = -4 the last column falls on -1, and at y = 6 the first row falls just below row 5:
      // one step nearer and pixels would appear.
      QTest::addRow("%d bits, just left of it", bits) << bits << -4 << 0 << true << false;
      QTest::addRow("%d bits, just below it", bits) << bits << 0 << 6 << true << false;
      // Adding the picture's width to INT_MAX - 1 overflows an int, so the clipping has to be
      // worked out without that sum.
      QTest::addRow("%d bits, far out", bits)
          << bits << INT_MAX - 1 << INT_MIN + 1 << true << false;
      QTest::addRow("%d bits, opaque", bits) << bits << 2 << 1 << false << false;
      // The same picture with its bytes in the other order must give the same pixels, both with
      // white left out and opaque.
      QTest::addRow("%d bits, inside, as read", bits) << bits << 2 << 1 << true << true;
      QTest::addRow("%d bits, opaque, as read", bits) << bits << 2 << 1 << false << true;
    }
  }
  void drawLeavesOutWhiteAndClips() {
    QFETCH(int, bits);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, transparent);
    QFETCH(bool, asRead);
    const QImage picture = Picture({"RWBW",  //
                                    "WKWR",  //
                                    "BBWW"});
    Scene scene(8, 6, bits);
    auto* item = scene.Add("p", asRead ? picture.convertToFormat(QImage::Format_BGR888) : picture);
    // Set after Add, when the item may already be prepared; the setting has to count at the time
    // of drawing.
    item->Transparent = transparent;
    scene.Surface()->Fill(Raw(bits, kGreen));
    item->Draw(scene.Surface(), x, y, 0);
    for (int sy = 0; sy < 6; ++sy) {
      for (int sx = 0; sx < 8; ++sx) {
        // Worked out in 64 bits, because with y = INT_MIN + 1 the difference sy - y is 2147483647
        // or more and passes the range of int from row 1 on.
        const int64_t px = int64_t{sx} - x, py = int64_t{sy} - y;
        QRgb expected = kGreen;
        if (px >= 0 && py >= 0 && px < 4 && py < 3) {
          const QRgb c = picture.pixel(int(px), int(py));
          // The picture has no green, so a green pixel can only be ground: outside the picture, or
          // under a white pixel that was left out.
          if (!transparent || c != kWhite) expected = c;
        }
        QVERIFY2(scene.Surface()->Pixel(sx, sy) == expected,
                 qPrintable(QString("pixel %1,%2").arg(sx).arg(sy)));
      }
    }
  }

  // Another transparent colour, set after the picture was prepared, is the one left out.
  void transparentColourTakesEffectAfterPreparing() {
    Scene scene(3, 1, 32);
    auto* item = scene.Add("p", Picture({"RWB"}));
    item->TransparentColor = 0xFF0000;  // $BBGGRR: blue
    scene.Surface()->Fill(Raw(32, kGreen));
    item->Draw(scene.Surface(), 0, 0, 0);
    // Red is drawn as before, white is now an ordinary colour and must appear, and blue leaves the
    // ground.
    QCOMPARE(scene.Surface()->Pixel(0, 0), kRed);
    QCOMPARE(scene.Surface()->Pixel(1, 0), kWhite);
    QCOMPARE(scene.Surface()->Pixel(2, 0), kGreen);
  }

  // Pictures are drawn only once the component they are bound to has prepared them.
  void nothingIsDrawnUnprepared() {
    // The surface drawn on is initialised and usable throughout, so when nothing appears the
    // reason lies with the item.
    Scene target(4, 4, 32);
    // Tries the plain and the turned way in turn; either one drawing would break the green ground.
    auto check = [&](dx::TPictureCollectionItem* item, const char* what) {
      target.Surface()->Fill(Raw(32, kGreen));
      item->Draw(target.Surface(), 0, 0, 0);
      item->DrawRotate(target.Surface(), 2, 2, 4, 4, 0, 0.5, 0.5, 10);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) QVERIFY2(target.Surface()->Pixel(x, y) == kGreen, what);
    };
    {
      dx::TDXImageList unbound(nullptr);
      check(unbound.Items().Add("p", Solid(4, 4, kRed)), "unbound list");
    }
    {
      // Declared before the list, so the list is destroyed first and never outlives the component
      // it is bound to.
      dx::TDXDraw idle(nullptr);
      dx::TDXImageList list(nullptr);
      list.SetDXDraw(&idle);
      check(list.Items().Add("p", Solid(4, 4, kRed)), "component not initialised");
    }
    {
      Scene other(4, 4, 32);
      auto* item = other.Add("p", Solid(4, 4, kRed));
      QVERIFY(item->Prepared());
      // Finalising takes the preparation away from the items, and initialising again gives it back
      // without the picture being added anew.
      other.draw->Finalize();
      check(item, "component finalised");
      other.draw->Initialize();
      QVERIFY(item->Prepared());
      other.list->SetDXDraw(nullptr);
      check(item, "list unbound");
    }
    {
      Scene other(4, 4, 32);
      auto* item = other.Add("p", Solid(4, 4, kRed));
      // Here the component goes first while its list and the item live on, so the item must notice
      // the loss and not reach for the destroyed component.
      other.draw.reset();
      check(item, "component destroyed");
    }
    Scene bound(4, 4, 32);
    auto* item = bound.Add("p", Solid(4, 4, kRed));
    item->Draw(nullptr, 0, 0, 0);  // no surface: nothing, and no crash
    // The counterpart to the cases above: a prepared item may draw on the surface of another
    // scene. The target is still green from the last check, so red at (3, 3) comes from this call.
    item->Draw(target.Surface(), 0, 0, 0);
    QCOMPARE(target.Surface()->Pixel(3, 3), kRed);
  }

  // The turning formula: the pattern's point (cx * width, cy * height) lands at (x, y), and
  // the offset (100, 30) from it turns clockwise on the screen, one step being 360/256 degrees.
  void turnTransformTurnsClockwise_data() {
    QTest::addColumn<int>("angle");
    QTest::addColumn<QPointF>("at");
    QTest::newRow("0") << 0 << QPointF(500, 378);
    // A quarter turn takes the offset (100, 30) to (-30, 100), because y grows downwards; added to
    // (400, 348) that is (370, 448).
    QTest::newRow("64: right of the centre goes below it") << 64 << QPointF(370, 448);
    QTest::newRow("128") << 128 << QPointF(300, 318);
    QTest::newRow("192") << 192 << QPointF(430, 248);
    QTest::newRow("256") << 256 << QPointF(500, 378);
    QTest::newRow("320") << 320 << QPointF(370, 448);
    QTest::newRow("-64") << -64 << QPointF(430, 248);
    const double a = 2 * std::numbers::pi / 256, c = std::cos(a), s = std::sin(a);
    // One step is 1.40625 degrees. Quarter turns alone would not show a wrong step size that still
    // agrees at multiples of 64.
    QTest::newRow("1") << 1 << QPointF(400 + 100 * c - 30 * s, 348 + 100 * s + 30 * c);
  }
  void turnTransformTurnsClockwise() {
    QFETCH(int, angle);
    QFETCH(QPointF, at);
    // With a pattern of 300 x 276 and a turning point of 0.5, 0.5, the point that must stay fixed
    // is (150, 138). The second point, (250, 168), is that plus (100, 30).
    const QTransform t = dx::TurnTransform(400, 348, 300, 276, 0.5, 0.5, angle);
    QCOMPARE(t.map(QPointF(150, 138)), QPointF(400, 348));
    const QPointF p = t.map(QPointF(250, 168));
    // The sine and cosine of a quarter turn are not exact in floating point, so a tiny difference
    // is allowed.
    QVERIFY2(std::abs(p.x() - at.x()) < 1e-9 && std::abs(p.y() - at.y()) < 1e-9,
             qPrintable(QString("%1,%2").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12)));
  }

  // A red mark on a blue 12 x 8 picture lands where the turning formula puts it, and the
  // turned picture covers the turned rectangle.
  void drawRotateFollowsTheFormula_data() {
    QTest::addColumn<int>("angle");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("cx");
    QTest::addColumn<double>("cy");
    QTest::newRow("0") << 0 << 1.0 << 0.5 << 0.5;
    // The rows with 64 and 192 would change places if the turn ran the other way, and those about
    // a corner or (0.25, 0.75) show whether the turning point is taken from the scaled size.
    QTest::newRow("64: a quarter turn clockwise") << 64 << 1.0 << 0.5 << 0.5;
    QTest::newRow("128") << 128 << 1.0 << 0.5 << 0.5;
    QTest::newRow("192") << 192 << 1.0 << 0.5 << 0.5;
    QTest::newRow("32: an eighth") << 32 << 1.0 << 0.5 << 0.5;
    QTest::newRow("256 + 64") << 320 << 1.0 << 0.5 << 0.5;
    QTest::newRow("-192") << -192 << 1.0 << 0.5 << 0.5;
    QTest::newRow("-64") << -64 << 1.0 << 0.5 << 0.5;
    QTest::newRow("0 about the top-left corner") << 0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("64 scaled 2x about (0.25, 0.75)") << 64 << 2.0 << 0.25 << 0.75;
    QTest::newRow("100 scaled 3x") << 100 << 3.0 << 0.5 << 0.5;
    QTest::newRow("20 scaled to half") << 20 << 0.5 << 0.5 << 0.5;
  }
  void drawRotateFollowsTheFormula() {
    QFETCH(int, angle);
    QFETCH(double, scale);
    QFETCH(double, cx);
    QFETCH(double, cy);
    QImage picture = Solid(12, 8, kBlue);
    // The mark sits off the middle in both directions, so no two quarter turns put it in the same
    // place.
    picture.setPixel(9, 2, kRed);
    if (scale < 1) {  // a mark that survives the shrinking
      for (int y = 2; y < 4; ++y)
        for (int x = 8; x < 10; ++x) picture.setPixel(x, y, kRed);
    }
    Scene scene(64, 64, 32);
    auto* item = scene.Add("p", picture);
    const int x = 30, y = 28, w = int(12 * scale), h = int(8 * scale);
    // On black, the sum of red and blue tells how much of the picture a pixel holds, which the
    // coverage check below relies on.
    scene.Surface()->Fill(0);
    item->DrawRotate(scene.Surface(), x, y, w, h, 0, cx, cy, angle);

    // Aims at the middle of the mark. At half size the 2 x 2 block is centred on (9, 3), otherwise
    // the single pixel on (9.5, 2.5). At angle 64 and scale 1 the offset from the picture's middle
    // is (3.5, -1.5), which turns to (1.5, 3.5) and lands on (31.5, 31.5), pixel (31, 31).
    const QPointF mark =
        scale < 1 ? Turned(9 * scale, 3 * scale, x, y, w, h, cx, cy, angle)
                  : Turned((9 + 0.5) * scale, (2 + 0.5) * scale, x, y, w, h, cx, cy, angle);
    QPoint reddest(-1, -1);
    int best = -1;
    QRect covered;
    for (int sy = 0; sy < 64; ++sy) {
      for (int sx = 0; sx < 64; ++sx) {
        const QRgb c = scene.Surface()->Pixel(sx, sy);
        // Blue gives -255, black 0 and the mark a positive value. The first black pixel already
        // sets best to 0, so the demand for more than 20 below is what proves that a mark was
        // found.
        if (qRed(c) - qBlue(c) > best) best = qRed(c) - qBlue(c), reddest = {sx, sy};
        // Counts a pixel as covered when at least about half of it is picture: pure red and pure
        // blue both sum to 255.
        if (qRed(c) + qBlue(c) >= 128) covered |= QRect(sx, sy, 1, 1);
      }
    }
    const QString where = QString("reddest %1,%2, expected %3,%4")
                              .arg(reddest.x())
                              .arg(reddest.y())
                              .arg(mark.x())
                              .arg(mark.y());
    QVERIFY2(best > 20, qPrintable(where));  // an enlarged mark spreads over its neighbours
    QVERIFY2(std::abs(reddest.x() - std::floor(mark.x())) <= 1 &&
                 std::abs(reddest.y() - std::floor(mark.y())) <= 1,
             qPrintable(where));

    // The expected box spans the four turned corners. At angle 64 and scale 1 the offsets of 6 and
    // 4 change places, which gives 26 to 34 across and 22 to 34 down.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (double px : {0.0, double(w)})
      for (double py : {0.0, double(h)}) {
        const QPointF p = Turned(px, py, x, y, w, h, cx, cy, angle);
        minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
      }
    const QString box = QString("covered %1,%2 to %3,%4; expected %5,%6 to %7,%8")
                            .arg(covered.left())
                            .arg(covered.top())
                            .arg(covered.right() + 1)
                            .arg(covered.bottom() + 1)
                            .arg(minX)
                            .arg(minY)
                            .arg(maxX)
                            .arg(maxY);
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to compare them with
    // the outer edges. One pixel of play allows for the blended rim.
    QVERIFY2(std::abs(covered.left() - minX) <= 1 && std::abs(covered.top() - minY) <= 1 &&
                 std::abs(covered.right() + 1 - maxX) <= 1 &&
                 std::abs(covered.bottom() + 1 - maxY) <= 1,
             qPrintable(box));
  }

  void angleIsTakenModulo256_data() {
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("same");
    QTest::newRow("256 + 64") << 320 << 64;
    QTest::newRow("-192") << -192 << 64;
    QTest::newRow("64 + 512") << 576 << 64;
    QTest::newRow("256") << 256 << 0;
    QTest::newRow("-256") << -256 << 0;
    // Negative angles wrap upwards: -56 + 256 = 200. A plain % in C++ would leave -56.
    QTest::newRow("-56") << -56 << 200;
  }
  void angleIsTakenModulo256() {
    QFETCH(int, angle);
    QFETCH(int, same);
    // No turn maps this picture onto itself, and the turning point of 0.3, 0.6 is off-centre, so
    // two different angles cannot look alike by chance.
    const QImage picture = Picture({"RRRWWB",  //
                                    "RKWWBB",  //
                                    "WWWBBB",  //
                                    "GWWWWW"});
    // Each call makes its own scene, so the second result cannot come from something the first one
    // kept.
    auto draw = [&](int a) {
      Scene scene(24, 24, 16);
      auto* item = scene.Add("p", picture.scaled(18, 12));
      scene.Surface()->Fill(Raw(16, kGreen));
      item->DrawRotate(scene.Surface(), 11, 13, 18, 12, 0, 0.3, 0.6, a);
      return Snapshot(scene.Surface());
    };
    QCOMPARE(draw(angle), draw(same));
  }

  // A disc on white turned over a green ground: its edge blends red into green with no trace
  // of the white around it, its inside has no holes, and the ground outside is untouched.
  void turnedEdgesAreCleanAndWhole_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("angle");
    QTest::addColumn<double>("scale");
    for (int bits : {16, 32}) {
      QTest::addRow("%d bits, angle 37", bits) << bits << 37 << 1.0;
      QTest::addRow("%d bits, angle 100", bits) << bits << 100 << 1.0;
      QTest::addRow("%d bits, angle 5, scaled 1.5x", bits) << bits << 5 << 1.5;
    }
  }
  void turnedEdgesAreCleanAndWhole() {
    QFETCH(int, bits);
    QFETCH(int, angle);
    QFETCH(double, scale);
    Scene scene(100, 100, bits);
    auto* item = scene.Add("disc", Disc(48, 20, kRed));
    scene.Surface()->Fill(Raw(bits, kGreen));
    const int size = int(48 * scale);
    item->DrawRotate(scene.Surface(), 50, 50, size, size, 0, 0.5, 0.5, angle);
    // The blended edge is about one source pixel wide on each side.
    const double r = 20 * scale, margin = 1.5 * std::max(1.0, scale);
    // A 5-bit red moves in steps of about 8 and a 6-bit green in steps of about 4, so at 16 bits
    // their sum may be off by about 12.
    const int tolerance = bits == 16 ? 12 : 3;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const QRgb c = scene.Surface()->Pixel(x, y);
        const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
        const QString at = QString("pixel %1,%2: %3").arg(x).arg(y).arg(c, 8, 16);
        // Red and green have no blue in them, so even a trace of blue must come from the white
        // around the disc.
        QVERIFY2(qBlue(c) == 0, qPrintable("white fringe at " + at));
        // Inside and outside the rim the colours must be exact. At scale 1 that means up to 18.5
        // and from 21.5 pixels from the centre; at 1.5 it means up to 27.75 and from 32.25.
        if (d <= r - margin) QVERIFY2(c == kRed, qPrintable("hole at " + at));
        if (d >= r + margin) QVERIFY2(c == kGreen, qPrintable("ground changed at " + at));
        // A pixel with a share t of red has 255t of red and 255(1 - t) of green, so the sum stays
        // 255. A rim mixed with black would fall short of it.
        QVERIFY2(std::abs(qRed(c) + qGreen(c) - 255) <= tolerance, qPrintable("halo at " + at));
      }
    }
  }

  // Pictures drawn where the surface still holds only its fill are composed apart and copied
  // in; they give the pixels that blending them in place over the same colour gives. The
  // ground is painted over first on the reference, so nothing there is composed apart.
  void composedPicturesMatchBlendedOnes_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<QRgb>("ground");
    for (int bits : {16, 32}) {
      QTest::addRow("%d bits on white", bits) << bits << kWhite;
      QTest::addRow("%d bits on green", bits) << bits << kGreen;
    }
  }
  void composedPicturesMatchBlendedOnes() {
    QFETCH(int, bits);
    QFETCH(QRgb, ground);
    const QImage disc = Disc(48, 20, kRed);
    const QImage mark = Picture({"RRWBB", "RKWBW", "WWGGW", "BWWWR"}).scaled(20, 16);
    Scene composed(120, 90, bits), blended(120, 90, bits);
    dx::TPictureCollectionItem* turned[] = {composed.Add("disc", disc), blended.Add("disc", disc)};
    dx::TPictureCollectionItem* plain[] = {composed.Add("mark", mark), blended.Add("mark", mark)};
    auto* cover = blended.Add("cover", Solid(120, 90, ground));
    // Needed for the white ground: the cover is then all white, which a transparent picture leaves
    // out, and it would paint nothing.
    cover->Transparent = false;
    for (int frame = 0; frame < 24; ++frame) {
      // The division comes first, so frames 0 and 1 have angle 0, 2 and 3 have 23, and so on up to
      // 253. Each angle comes twice, at a position that moves on.
      const int angle = frame / 2 * 23, x = 40 + frame % 7, y = 45 + frame % 3;
      for (int i = 0; i < 2; ++i) {
        Scene& scene = i == 0 ? composed : blended;
        scene.Surface()->Fill(Raw(bits, ground));
        if (i == 1) cover->Draw(scene.Surface(), 0, 0, 0);
        // The mark stays in columns 90 to 113, while the turned picture reaches at most about 34
        // pixels from x = 46. They never overlap, so each one meets only the fill.
        plain[i]->Draw(scene.Surface(), 90 + frame % 5, 2 + frame % 4, 0);
        turned[i]->DrawRotate(scene.Surface(), x, y, 48, 48, 0, 0.5, 0.5, angle);
      }
      // Compares the whole images exactly, with no tolerance for rounding between the two ways of
      // drawing.
      QVERIFY2(composed.Surface()->Image() == blended.Surface()->Image(),
               qPrintable(QString("frame %1").arg(frame)));
    }
  }

  // A turned copy repeated on the same ground gives what a first copy gives, whatever was
  // drawn, filled or moved in between.
  void repeatedTurnsMatchFreshOnes_data() {
    QTest::addColumn<int>("bits");
    for (int bits : {16, 32}) QTest::addRow("%d bits", bits) << bits;
  }
  void repeatedTurnsMatchFreshOnes() {
    QFETCH(int, bits);
    struct Frame {
      QRgb ground;
      int angle, x;
      int under;  // a picture drawn before the turned one at this y (-1: none)
      int over;   // and after it
      // Initialises the kept scene again just before this frame, so nothing remembered from the
      // old surface may be used for the new one.
      bool reinitialise;
    };
    // The order matters, because the kept scene carries over whatever the earlier frames left.
    // After a change of ground, angle, position or neighbouring picture, later frames check that
    // no outdated copy is used.
    const Frame frames[] = {
        {kWhite, 10, 50, -1, -1, false}, {kWhite, 10, 50, -1, -1, false},
        {kWhite, 10, 50, 30, -1, false},  // drawn underneath first
        {kWhite, 10, 50, -1, -1, false}, {kWhite, 10, 50, -1, -1, false},
        {kGreen, 10, 50, -1, -1, false},  // another ground
        {kGreen, 10, 50, -1, -1, false}, {kGreen, 11, 50, -1, -1, false},
        {kGreen, 11, 51, -1, -1, false}, {kGreen, 11, 51, -1, 35, false},
        {kGreen, 11, 51, -1, 35, false}, {kGreen, 11, 51, -1, -1, true},
        {kGreen, 11, 51, -1, -1, false},
    };
    const QImage disc = Disc(48, 20, kRed);
    // Wide enough to cross the whole disc: drawn at y 30 or 35 it passes through the disc's rows
    // 20 to 59, either beneath or on top.
    const QImage bar = Solid(90, 12, kBlue);
    auto frame = [&](Scene& scene, dx::TPictureCollectionItem* turned,
                     dx::TPictureCollectionItem* plain, const Frame& f) {
      scene.Surface()->Fill(Raw(bits, f.ground));
      if (f.under >= 0) plain->Draw(scene.Surface(), 5, f.under, 0);
      turned->DrawRotate(scene.Surface(), f.x, 40, 48, 48, 0, 0.5, 0.5, f.angle);
      if (f.over >= 0) plain->Draw(scene.Surface(), 5, f.over, 0);
    };
    Scene kept(100, 80, bits);
    auto* turned = kept.Add("disc", disc);
    auto* plain = kept.Add("bar", bar);
    int n = 0;
    for (const Frame& f : frames) {
      if (f.reinitialise) kept.draw->Initialize();
      frame(kept, turned, plain, f);
      // A scene made for this frame alone has no earlier turn to repeat, so it always shows a
      // first copy.
      Scene fresh(100, 80, bits);
      frame(fresh, fresh.Add("disc", disc), fresh.Add("bar", bar), f);
      QVERIFY2(Snapshot(kept.Surface()) == Snapshot(fresh.Surface()),
               qPrintable(QString("frame %1").arg(n)));
      ++n;
    }
  }

  // Turned copies that reach past any edge are clipped; sizes of zero draw nothing.
  void drawRotateClipsToTheSurface_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("size");
    QTest::addColumn<QPoint>("red");  // a pixel the disc must cover, or (-1,-1)
    QTest::newRow("centred on the top-left corner") << 0 << 0 << 48 << QPoint(2, 2);
    // (40, 30) is one past the last pixel in each direction, so only the top-left quarter of the
    // disc is visible, and (38, 28) lies well inside it.
    QTest::newRow("centred on the bottom-right corner") << 40 << 30 << 48 << QPoint(38, 28);
    QTest::newRow("far out") << -100000 << 100000 << 48 << QPoint(-1, -1);
    // A full copy would have 10,000,000,000 pixels, so the work has to be limited to the surface
    // before pixels are made. The disc is then about 41,667 in radius and covers the whole
    // surface.
    QTest::newRow("huge") << 20 << 15 << 100000 << QPoint(20, 15);
    QTest::newRow("empty") << 20 << 15 << 0 << QPoint(-1, -1);
    QTest::newRow("negative size") << 20 << 15 << -48 << QPoint(-1, -1);
  }
  void drawRotateClipsToTheSurface() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, size);
    QFETCH(QPoint, red);
    Scene scene(40, 30, 32);
    auto* item = scene.Add("disc", Disc(48, 20, kRed));
    scene.Surface()->Fill(Raw(32, kGreen));
    item->DrawRotate(scene.Surface(), x, y, size, size, 0, 0.5, 0.5, 45);
    // Counts only pure red. The rows that expect nothing must have none at all, while the others
    // need just the one named pixel; since the disc is round, the angle of 45 does not affect
    // where that is.
    int reds = 0;
    for (int sy = 0; sy < 30; ++sy)
      for (int sx = 0; sx < 40; ++sx) reds += scene.Surface()->Pixel(sx, sy) == kRed;
    if (red.x() < 0) {
      QCOMPARE(reds, 0);
    } else {
      QCOMPARE(scene.Surface()->Pixel(red.x(), red.y()), kRed);
    }
  }
};

// Gives the caller Qt Test's result for this class, as RunDrawTests does for its own.
int RunImageListTests(int argc, char** argv) {
  DXImageListTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DXImageListTest.moc"
