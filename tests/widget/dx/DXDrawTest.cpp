// The scene component: surfaces in each pixel format, the can-draw test, and presentation on
// the control.
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <vector>

#include "DXTestSupport.h"
#include "vcl/ExtCtrls.h"

using namespace dxtest;

namespace {

// A window holding a scene component of 100 x 80 at (10, 10) whose own colour is yellow.
struct Shown {
  // Declared before draw, so it is destroyed after it: the child component goes before the panel
  // it sits on.
  vcl::TPanel host{nullptr};
  dx::TDXDraw draw{nullptr};

  // A surface width of 0 asks for AutoSize, which gives a surface of the control's 100 x 80. With
  // 60 x 40 the surface keeps its own size, and the frame is shown centred, from (20, 20) to (79,
  // 59) of the control.
  explicit Shown(int bits, int surfaceWidth = 0, int surfaceHeight = 0) {
    host.SetBounds(0, 0, 200, 150);
    host.SetColor(vcl::clBlack);
    // Turned off because the constructor calls Initialize itself, once the bit count and the sizes
    // are set; host.Show() then finds the component ready.
    draw.AutoInitialize = false;
    draw.SetParent(&host);
    draw.SetBounds(10, 10, 100, 80);
    draw.SetColor(vcl::clYellow);
    draw.Display.BitCount = bits;
    draw.AutoSize = surfaceWidth == 0;
    draw.SetSurfaceWidth(surfaceWidth);
    draw.SetSurfaceHeight(surfaceHeight);
    draw.Initialize();
    host.Show();
  }
  // Renders the control through its normal painting, so the image holds what a repaint would show.
  // That painting also reaches an installed PaintRecorder, so a recorder has to be cleared after a
  // grab.
  QImage Grab() { return draw.Widget()->grab().toImage(); }
};

// What a widget was asked to paint.
struct PaintRecorder : QObject {
  // Gathers the union of the regions since it was last cleared; a test resets it to an empty
  // region before the step it wants to measure.
  QRegion painted;
  // Returning false lets the event go on to the widget, which still paints as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

}  // namespace

// Qt Test runs each slot once for every row of the slot with the same name and _data. The slots
// share no state: each builds its own components, so they can be run singly or in another order.
class DXDrawTest : public QObject {
  Q_OBJECT

 private slots:
  void fillSetsTheRawValue_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<uint>("raw");
    QTest::addColumn<QRgb>("colour");
    // At 16 bits only the low 16 bits of the value fit a pixel: $FFFFFF leaves $FFFF, where the
    // 5-6-5 fields are full, so the same raw value means white in both formats.
    QTest::newRow("16 bits, $FFFFFF") << 16 << 0xFFFFFFu << kWhite;
    QTest::newRow("32 bits, $FFFFFF") << 32 << 0xFFFFFFu << kWhite;
    QTest::newRow("16 bits, red 5-6-5") << 16 << 0xF800u << kRed;
    QTest::newRow("16 bits, green 5-6-5") << 16 << 0x07E0u << kGreen;
    QTest::newRow("16 bits, blue 5-6-5") << 16 << 0x001Fu << kBlue;
    QTest::newRow("32 bits, red") << 32 << 0xFF0000u << kRed;
    QTest::newRow("32 bits, blue") << 32 << 0x0000FFu << kBlue;
    QTest::newRow("32 bits, green") << 32 << 0x00FF00u << kGreen;
    QTest::newRow("32 bits, black") << 32 << 0u << kBlack;
  }
  // Fills a small surface and reads it back three ways: through Pixel, through the QImage, and as
  // bytes. The odd width of 7 makes a row of 14 bytes at 16 bits, which is not a multiple of four,
  // so code has to go by the row's stride.
  void fillSetsTheRawValue() {
    QFETCH(int, bits);
    QFETCH(uint, raw);
    QFETCH(QRgb, colour);
    Scene scene(7, 5, bits);
    scene.Surface()->Fill(raw);
    const QImage& image = scene.Surface()->Image();
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        QCOMPARE(scene.Surface()->Pixel(x, y), colour);
        QCOMPARE(image.pixel(x, y), colour);  // the toolkit reads the format the same way
      }
    }
    // The stored bytes are the raw value, low byte first (32 bits: the low three).
    const uchar* p = image.constScanLine(4) + 6 * (bits / 8);
    // The pointer stands on the last pixel, (6, 4). Raw $07E0 at 16 bits must be stored as E0, 07,
    // and $FF0000 at 32 bits as 00, 00, FF. The fourth byte of a 32-bit pixel is left unchecked.
    for (int i = 0; i < std::min(bits / 8, 3); ++i) QCOMPARE(uint(p[i]), (raw >> (8 * i)) & 0xFF);
  }

  void onlySupportedBitCountsInitialise_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("ok");
    for (int bits : {16, 32}) QTest::addRow("%d", bits) << bits << true;
    // 15 and 24 are real display depths close to the accepted ones, and -16 catches a check that
    // loses the sign.
    for (int bits : {0, 1, 4, 8, 12, 15, 24, 48, -16}) QTest::addRow("%d", bits) << bits << false;
  }
  void onlySupportedBitCountsInitialise() {
    QFETCH(int, bits);
    QFETCH(bool, ok);
    dx::TDXDraw draw(nullptr);
    draw.SetBounds(0, 0, 20, 10);
    draw.Display.BitCount = bits;
    if (ok) {
      draw.Initialize();
      QVERIFY(draw.Initialized());
      QCOMPARE(draw.Surface()->BitCount(), bits);
      QVERIFY(draw.CanDraw());
      return;
    }
    // The message is checked too, hence the written-out try. QFAIL leaves the function, so the
    // checks after the block are reached only by way of the catch.
    try {
      draw.Initialize();
      QFAIL("initialised");
    } catch (const vcl::Exception& e) {
      // The blank after the number keeps a count of 1 from matching a message about 12 or 15.
      QVERIFY2(QString(e.what()).contains(QString("BitCount %1 ").arg(bits)), e.what());
    }
    QVERIFY(!draw.Initialized());
    QVERIFY(!draw.CanDraw());
    // Surface() still gives an object after a failed Initialize; callers ask it whether it is
    // usable and need no null check here.
    QVERIFY(!draw.Surface()->Usable());
    draw.Surface()->Fill(0xFFFFFF);  // an unusable surface ignores drawing
    draw.Present();
  }

  void surfaceSizeFollowsTheSettings_data() {
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<QSize>("control");
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("auto size") << true << QSize(120, 90) << QSize(50, 40) << QSize(120, 90);
    QTest::newRow("own size") << false << QSize(120, 90) << QSize(50, 40) << QSize(50, 40);
    // QSize() is -1 x -1, so isEmpty() holds for it; the rows that expect it are those where
    // Initialize must throw.
    QTest::newRow("auto size, empty control") << true << QSize(0, 90) << QSize(50, 40) << QSize();
    QTest::newRow("empty surface") << false << QSize(120, 90) << QSize(50, 0) << QSize();
  }
  // The size properties are set in every row, also where AutoSize must override them, so a row
  // shows which of the two sources wins.
  void surfaceSizeFollowsTheSettings() {
    QFETCH(bool, autoSize);
    QFETCH(QSize, control);
    QFETCH(QSize, surface);
    QFETCH(QSize, expected);
    dx::TDXDraw draw(nullptr);
    draw.AutoSize = autoSize;
    draw.SetBounds(0, 0, control.width(), control.height());
    draw.SetSurfaceWidth(surface.width());
    draw.SetSurfaceHeight(surface.height());
    if (expected.isEmpty()) {
      QVERIFY_THROWS_EXCEPTION(vcl::Exception, draw.Initialize());
      QVERIFY(!draw.Initialized());
      return;
    }
    draw.Initialize();
    QCOMPARE(QSize(draw.Surface()->Width(), draw.Surface()->Height()), expected);
    // After Initialize the properties report the size in use: in the auto size row the 50 x 40 set
    // above has become 120 x 90.
    QCOMPARE(QSize(draw.SurfaceWidth(), draw.SurfaceHeight()), expected);
  }

  // CanDraw must follow the state both ways, and Finalize must leave a surface object that can
  // still be asked and answers that it is unusable.
  void canDrawFollowsInitialisation() {
    dx::TDXDraw draw(nullptr);
    draw.SetBounds(0, 0, 8, 8);
    QVERIFY(!draw.CanDraw());
    draw.Initialize();
    QVERIFY(draw.CanDraw());
    draw.Finalize();
    QVERIFY(!draw.CanDraw());
    QVERIFY(!draw.Surface()->Usable());
  }

  // Before any frame the control shows its colour; a presented frame smaller than the
  // control is centred on it, and repaints show it again.
  void presentShowsTheFrameCentred_data() {
    QTest::addColumn<int>("bits");
    for (int bits : {16, 32}) QTest::addRow("%d bits", bits) << bits;
  }
  void presentShowsTheFrameCentred() {
    QFETCH(int, bits);
    Shown shown(bits, 60, 40);
    QImage screen = shown.Grab();
    QCOMPARE(screen.size(), QSize(100, 80));
    // The surface exists by now, but nothing has been presented, so even the middle of the control
    // shows its own yellow.
    QCOMPARE(screen.pixel(50, 40), kYellow);

    shown.draw.Surface()->Fill(Raw(bits, kRed));
    shown.draw.Present();
    // The second pass grabs after a forced repaint with no new Present, which shows that the
    // component keeps the presented frame.
    for (int pass = 0; pass < 2; ++pass) {
      screen = shown.Grab();
      // The four corner pixels of the frame: (100 - 60) / 2 = 20 and (80 - 40) / 2 = 20 give
      // columns 20 to 79 and rows 20 to 59.
      for (QPoint p : {QPoint(20, 20), QPoint(79, 20), QPoint(20, 59), QPoint(79, 59)})
        QVERIFY2(screen.pixel(p) == kRed, qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
      // One pixel outside each of the four sides, so a frame shifted or enlarged by a single pixel
      // is noticed.
      for (QPoint p : {QPoint(19, 20), QPoint(80, 20), QPoint(20, 19), QPoint(20, 60)})
        QVERIFY2(screen.pixel(p) == kYellow, qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
      shown.draw.Widget()->repaint();
    }
  }

  // Only Present changes what the control shows: composing a frame asks for no repaint.
  void framesBeingComposedAreNotSeen() {
    Shown shown(16);
    // Painting only reaches a window that is on the screen; without this wait, an empty record
    // further down would prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(shown.host.Widget()));
    PaintRecorder recorder;
    shown.draw.Widget()->installEventFilter(&recorder);
    dx::TDXImageList list(nullptr);
    list.SetDXDraw(&shown.draw);
    auto* item = list.Items().Add("p", Solid(30, 30, kBlue));

    shown.draw.Surface()->Fill(0xFFFFFF);
    shown.draw.Present();
    // Waits until the first frame has been painted, so that its late repaint is not counted
    // against the drawing that follows.
    QTRY_VERIFY(!recorder.painted.isEmpty());
    recorder.painted = QRegion();
    shown.draw.Surface()->Fill(Raw(16, kRed));
    item->Draw(shown.draw.Surface(), 0, 0, 0);
    item->DrawRotate(shown.draw.Surface(), 50, 40, 30, 30, 0, 0.5, 0.5, 20);
    // A repaint that was asked for is a posted event. It has to be delivered here before the
    // record can be called empty.
    QCoreApplication::processEvents();
    QVERIFY(recorder.painted.isEmpty());

    shown.draw.Present();
    // From all white to red and blue every pixel changes, so the repaint must cover the whole
    // control; the subtraction leaves nothing only if it does.
    QTRY_VERIFY(QRegion(shown.draw.Widget()->rect()).subtracted(recorder.painted).isEmpty());
    const QImage screen = shown.Grab();
    // (5, 5) lies in the plain picture at the origin. The turned one is centred on (50, 40) and
    // reaches about 21 pixels from there, so (90, 10) shows the fill.
    QCOMPARE(screen.pixel(5, 5), kBlue);
    QCOMPARE(screen.pixel(90, 10), kRed);
  }

  // Controls laid over the scene stay visible when frames are presented under them.
  void controlsOverTheSceneStayVisible() {
    Shown shown(32);
    // Given its parent after the scene component, so Qt stacks it above; declared after shown, so
    // it is destroyed before the host.
    vcl::TPanel over(nullptr);
    over.SetParent(&shown.host);
    over.SetBounds(40, 40, 30, 20);
    over.SetColor(0x00FF00);
    for (int frame = 0; frame < 2; ++frame) {
      shown.draw.Surface()->Fill(frame == 0 ? 0xFF0000 : 0x0000FF);
      shown.draw.Present();
      // The host is grabbed, not the scene control, because only the host's image includes the
      // panel lying over the scene.
      const QImage window = shown.host.Widget()->grab().toImage();
      // (50, 50) is inside the panel, which covers 40 to 69 by 40 to 59 of the host; (15, 15) is
      // scene only and proves that the new frame did arrive.
      QCOMPARE(window.pixel(50, 50), kGreen);
      QCOMPARE(window.pixel(15, 15), frame == 0 ? kRed : kBlue);
    }
  }

  // A fill of the value the surface already holds rewrites only what was drawn since, and
  // Present brings only what was written since up to date: over a random mix of fills, plain
  // and turned pictures and presents, every fill still covers the whole surface and the screen
  // copy always equals the surface.
  void fillsAndPresentsStayExactOverAnyFrames_data() {
    QTest::addColumn<int>("bits");
    for (int bits : {16, 32}) QTest::addRow("%d bits", bits) << bits;
  }
  void fillsAndPresentsStayExactOverAnyFrames() {
    QFETCH(int, bits);
    Shown shown(bits);  // a 100 x 80 surface
    dx::TDXImageList list(nullptr);
    list.SetDXDraw(&shown.draw);
    // Each letter becomes a block of 5 x 4 pixels. The white blocks are left out when drawn, so
    // the picture has holes through which earlier content must stay correct.
    auto* plain =
        list.Items().Add("plain", Picture({"RRWBB", "RKWBW", "WWGGW", "BWWWR"}).scaled(25, 16));
    QImage disc(40, 30, QImage::Format_RGB888);
    disc.fill(kWhite);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        if ((x - 20) * (x - 20) + (y - 15) * (y - 15) < 180)
          disc.setPixel(x, y, x < 20 ? kBlue : kRed);
    auto* turned = list.Items().Add("turned", disc);
    dx::TDirectDrawSurface* s = shown.draw.Surface();
    // A fixed seed makes a failing step come back on the next run.
    uint32_t seed = 12345;
    auto next = [&](int n) {
      // A linear congruential generator modulo 2^32, whose low bits repeat quickly, so the upper
      // 16 are used. The first call turns 12345 into 3554416254; shifted right by 16 that is
      // 54236, and next(6) gives 2, a plain Draw.
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % uint32_t(n));
    };
    // White stands three times among the four values, so a fill mostly repeats the value already
    // held, and green now and then forces a complete change.
    const uint32_t values[] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, Raw(bits, kGreen)};
    for (int step = 0; step < 120; ++step) {
      switch (next(6)) {
        case 0: {
          const uint32_t v = values[next(4)];
          s->Fill(v);
          // Compares the surface with its own first pixel, which finds remains of a picture that a
          // partial refill missed. That the colour itself is right is held by fillSetsTheRawValue.
          const QRgb c = s->Pixel(0, 0);
          for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
              QVERIFY2(s->Pixel(x, y) == c,
                       qPrintable(QString("step %1: %2,%3").arg(step).arg(x).arg(y)));
          break;
        }
        case 1:
        case 2:
          // x runs from -15 to 114 and y from -15 to 94, so the 25 x 16 picture lands inside,
          // across an edge, or wholly past the right or bottom.
          plain->Draw(s, next(130) - 15, next(110) - 15, 0);
          break;
        case 3:
        case 4:
          // Sizes run from 20 x 15 to 79 x 59, the turning point from one edge of the picture to
          // the other in tenths, and the angle from -256 to 255, so copies are stretched,
          // off-centre and clipped.
          turned->DrawRotate(s, next(120) - 10, next(100) - 10, 20 + next(60), 15 + next(45), 0,
                             next(11) / 10.0, next(11) / 10.0, next(512) - 256);
          break;
        default: {
          shown.draw.Present();
          // Surface and control are both 100 x 80, so a pixel has the same coordinates in the grab
          // and on the surface.
          const QImage screen = shown.Grab();
          for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
              QVERIFY2(screen.pixel(x, y) == s->Pixel(x, y),
                       qPrintable(QString("step %1: %2,%3").arg(step).arg(x).arg(y)));
        }
      }
    }
  }

  // Frames of the scene's kind, where pictures often stand where they stood: each frame gives
  // what the same frame drawn on a new surface gives, the screen shows it after Present, and
  // a frame that changes nothing repaints nothing.
  void framesOfStandingPicturesStayExact_data() {
    QTest::addColumn<int>("bits");
    for (int bits : {16, 32}) QTest::addRow("%d bits", bits) << bits;
  }
  void framesOfStandingPicturesStayExact() {
    QFETCH(int, bits);
    const QImage bar = Picture({"RRWBB", "KKWGG"}).scaled(30, 8);
    QImage disc = Solid(30, 30, kWhite);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        if ((x - 15) * (x - 15) + (y - 15) * (y - 15) < 150)
          disc.setPixel(x, y, x < 15 ? kBlue : kRed);
    // One frame of the sequence: the fill colour, the bar's y, the disc's angle and the x of its
    // centre. Small changes from frame to frame leave some pictures standing while others move.
    struct Frame {
      QRgb ground;
      int titleY, angle, buttonX;
      int over;  // the bar drawn again over the disc at this y (-1: not)
    };
    std::vector<Frame> frames;
    uint32_t seed = 99;
    auto next = [&](int n) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % uint32_t(n));
    };
    for (int i = 0; i < 40; ++i) {
      // The bar moves between y 4 and 5, the disc between x 50 and 51, and the angle stays 20 in
      // about two frames of three. Green comes at i = 12, 25 and 38. Braces evaluate their parts
      // left to right, so the seed fixes the whole sequence.
      frames.push_back({i % 13 == 12 ? kGreen : kWhite, 4 + next(2), next(3) == 0 ? 20 + i : 20,
                        50 + next(2), next(7) == 0 ? 40 + next(20) : -1});
    }
    frames[4].over = -1;
    // Inserting a vector's own element is allowed by the standard. Frames 4 and 5 are now equal
    // and there are 41 in all; the check on n == 5 below depends on this position.
    frames.insert(frames.begin() + 5, frames[4]);  // nothing changes
    // Both surfaces are drawn by this one function, so they get the same calls in the same order.
    // The second bar covers columns 35 to 64 and crosses the disc, whose picture is 30 pixels wide
    // around buttonX.
    auto draw = [&](dx::TDirectDrawSurface* s, dx::TPictureCollectionItem* title,
                    dx::TPictureCollectionItem* button, const Frame& f) {
      s->Fill(Raw(bits, f.ground));
      title->Draw(s, 10, f.titleY, 0);
      button->DrawRotate(s, f.buttonX, 50, 30, 30, 0, 0.5, 0.5, f.angle);
      if (f.over >= 0) title->Draw(s, 35, f.over, 0);
    };
    Shown shown(bits);
    QVERIFY(QTest::qWaitForWindowExposed(shown.host.Widget()));
    PaintRecorder recorder;
    shown.draw.Widget()->installEventFilter(&recorder);
    dx::TDXImageList list(nullptr);
    list.SetDXDraw(&shown.draw);
    auto* title = list.Items().Add("bar", bar);
    auto* button = list.Items().Add("disc", disc);
    for (size_t n = 0; n < frames.size(); ++n) {
      // A new surface for each frame has no earlier content to build on, so it is the reference
      // for the one that is kept through all frames.
      Scene fresh(100, 80, bits);
      draw(fresh.Surface(), fresh.Add("bar", bar), fresh.Add("disc", disc), frames[n]);
      // Clears what the previous frame's Grab painted, so the record holds only what this frame
      // causes.
      recorder.painted = QRegion();
      draw(shown.draw.Surface(), title, button, frames[n]);
      QVERIFY2(shown.draw.Surface()->Image() == fresh.Surface()->Image(),
               qPrintable(QString("frame %1").arg(n)));
      shown.draw.Present();
      QCoreApplication::processEvents();
      // Frame 5 repeats frame 4. The events have been processed, so a repaint asked for by Present
      // would be in the record by now.
      if (n == 5) QVERIFY2(recorder.painted.isEmpty(), "a frame that changed nothing repainted");
      const QImage screen = shown.Grab();
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
          QVERIFY2(screen.pixel(x, y) == shown.draw.Surface()->Pixel(x, y),
                   qPrintable(QString("frame %1: %2,%3").arg(n).arg(x).arg(y)));
    }
  }

  // What Present repaints covers every pixel that changed, and nothing is repainted when
  // nothing changed.
  void presentRepaintsWhatChanged() {
    Shown shown(32, 60, 40);  // centred at (20, 20)
    QWidget* w = shown.draw.Widget();
    QVERIFY(QTest::qWaitForWindowExposed(shown.host.Widget()));
    PaintRecorder recorder;
    w->installEventFilter(&recorder);
    dx::TDXImageList list(nullptr);
    list.SetDXDraw(&shown.draw);
    auto* item = list.Items().Add("p", Solid(3, 2, kRed));

    // (QRegion::contains(QRect) only tells whether they overlap.)
    auto covers = [](const QRegion& region, const QRect& r) {
      // r minus the region is empty exactly when the region holds every pixel of r.
      return QRegion(r).subtracted(region).isEmpty();
    };
    shown.draw.Surface()->Fill(0xFFFFFF);
    shown.draw.Present();
    // The first white frame replaces yellow over the full 60 x 40, and waiting for it keeps its
    // repaint out of the first case.
    QTRY_VERIFY(covers(recorder.painted, QRect(20, 20, 60, 40)));

    struct Case {
      QPoint at;      // where the picture goes on the surface, or none
      QRect changed;  // the pixels of the control that change
    };
    // The cases build on each other: the second removes what the first drew, and the third repeats
    // the second. Control positions are surface positions plus (20, 20), so (57, 38) becomes (77,
    // 58), and the 3 x 2 picture ends exactly at the surface's corner.
    const Case cases[] = {
        {QPoint(10, 5), QRect(30, 25, 3, 2)},   // drawn
        {QPoint(-1, -1), QRect(30, 25, 3, 2)},  // the fill takes it away again
        {QPoint(-1, -1), QRect()},              // nothing changed
        {QPoint(57, 38), QRect(77, 58, 3, 2)},  // the bottom-right corner
    };
    for (const Case& c : cases) {
      recorder.painted = QRegion();
      shown.draw.Surface()->Fill(0xFFFFFF);
      if (c.at.x() >= 0) item->Draw(shown.draw.Surface(), c.at.x(), c.at.y(), 0);
      shown.draw.Present();
      // The repaint asked for is a posted event.
      QCoreApplication::processEvents();
      if (c.changed.isEmpty()) {
        QVERIFY(recorder.painted.isEmpty());
      } else {
        // Only covering is asked for; a repaint larger than the change is allowed.
        QTRY_VERIFY2(covers(recorder.painted, c.changed),
                 qPrintable(QString("%1,%2")
                                .arg(recorder.painted.boundingRect().x())
                                .arg(recorder.painted.boundingRect().y())));
      }
    }
  }

  void mouseAndCursorReachTheControl() {
    Shown shown(16);
    QList<QPoint> downs, moves;
    // Starts as the left button so that the right click below has to change it.
    vcl::TMouseButton button = vcl::mbLeft;
    shown.draw.OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x,
                                 int y) {
      button = b;
      downs << QPoint(x, y);
    };
    shown.draw.OnMouseMove = [&](vcl::TObject*, vcl::TShiftState, int x, int y) {
      moves << QPoint(x, y);
    };
    QTest::mouseClick(shown.draw.Widget(), Qt::RightButton, {}, QPoint(12, 7));
    // Built by hand with no button held and sent directly, so the handler has run by the time
    // sendEvent returns. Positions are the control's own, not the host's.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), QPointF(30, 20), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(shown.draw.Widget(), &move);
    QCOMPARE(downs, QList<QPoint>{QPoint(12, 7)});
    QCOMPARE(button, vcl::mbRight);
    QCOMPARE(moves, QList<QPoint>{QPoint(30, 20)});
    shown.draw.SetCursor(vcl::crHandPoint);
    QCOMPARE(shown.draw.Widget()->cursor().shape(), Qt::PointingHandCursor);
  }

  void autoInitializeOnFirstShow_data() {
    QTest::addColumn<bool>("autoInitialize");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
  }
  void autoInitializeOnFirstShow() {
    QFETCH(bool, autoInitialize);
    vcl::TPanel host(nullptr);
    host.SetBounds(0, 0, 50, 50);
    dx::TDXDraw draw(nullptr);
    draw.AutoInitialize = autoInitialize;
    draw.SetParent(&host);
    draw.SetBounds(0, 0, 30, 20);
    QVERIFY(!draw.Initialized());
    host.Show();
    // The parent's first Show is what triggers the initialisation; being given a parent and a size
    // was not enough, as the check before it shows.
    QCOMPARE(draw.Initialized(), autoInitialize);
    // AutoSize keeps its default here, and the surface takes the control's width.
    if (autoInitialize) QCOMPARE(draw.Surface()->Width(), 30);
  }
};

// Runs the class with the caller's arguments and hands back Qt Test's result, which is not 0 if a
// test failed.
int RunDrawTests(int argc, char** argv) {
  DXDrawTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DXDrawTest.moc"
