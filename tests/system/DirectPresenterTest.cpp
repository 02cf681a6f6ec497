// Frames put straight into a window on a private X server (started by with_xvnc.py), read
// back through a connection of the test's own. The presented widget paints the picture it
// was last given, so what Qt paints and what is put must agree; where they would not (an
// expose answered from Qt's older pixels), the screen tells.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "sys/WindowWriter.h"
#include "sys/XConnection.h"
#include "vcl/DirectPresenter.h"
#include "vcl/ScreenStage.h"

// Last: Xlib's macros collide with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// A stage's screen size as "500x300", or "own_window" for the form in its own window: how the
// parameters of the tests below read in their names and messages.
void PrintTo(const QSize& screen, std::ostream* os) {
  if (screen.isValid()) {
    *os << screen.width() << 'x' << screen.height();
  } else {
    *os << "own_window";
  }
}

namespace {

constexpr QRgb kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

class PictureWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QImage picture;
  QPoint origin{10, 10};
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(origin, picture);
  }
};

QImage Solid(QRgb colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(180, 80, format);  // reaches under the cover
  image.fill(QColor::fromRgb(colour));
  return image;
}

class DirectPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = XOpenDisplay(nullptr);
    ASSERT_NE(view_, nullptr);
    top_ = std::make_unique<QWidget>();
    top_->setWindowFlags(Qt::FramelessWindowHint);
    top_->setGeometry(0, 0, 300, 200);
    scene_ = new PictureWidget(top_.get());
    scene_->setGeometry(20, 30, 200, 120);
    scene_->picture = Solid(kBlue);
    // Given after the scene: it lies above the scene's right part.
    cover_ = new QWidget(top_.get());
    cover_->setGeometry(150, 30, 100, 120);
    cover_->setAutoFillBackground(true);
    QPalette palette = cover_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kGreen));
    cover_->setPalette(palette);
    presenter_ = new vcl::DirectPresenter(scene_);
  }
  void TearDown() override {
    stage_.reset();
    top_.reset();
    if (view_ != nullptr) XCloseDisplay(view_);
  }

  // The form in a window of its own, or on a stage of `screen`'s size.
  void Show(QSize screen = QSize()) {
    if (screen.isValid()) {
      stage_ = std::make_unique<vcl::ScreenStage>(top_.get(), screen);
      stage_->show();
      top_->show();
    } else {
      top_->show();
    }
    QWidget* window = stage_ ? static_cast<QWidget*>(stage_.get()) : top_.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(ShowsSoon(scene_->picture.pixel(0, 0))) << "Qt's first paint";
  }

  // Whether the screen comes to show the scene in `colour`, the cover and the scene's ground
  // in theirs, while Qt runs.
  bool ShowsSoon(QRgb colour) {
    return QTest::qWaitFor([&] {
      return ScreenPixel(60, 70) == colour && ScreenPixel(160, 70) == kGreen &&
             ScreenPixel(35, 35) == kWhite;
    });
  }

  // A form pixel as the server holds it, in 8-bit channels: on a stage, the colour of its
  // whole square there, or 0 when its corners differ.
  QRgb ScreenPixel(int x, int y) {
    XSync(sys::XConnection(), False);  // the puts have been carried out
    if (!stage_) return WindowPixel(top_->windowHandle()->winId(), x, y);
    const core::StagePlacement& at = stage_->Placement();
    const Window window = stage_->windowHandle()->winId();
    const int left = at.Left + x * at.Scale, top = at.Top + y * at.Scale;
    const QRgb first = WindowPixel(window, left, top);
    const QRgb last = WindowPixel(window, left + at.Scale - 1, top + at.Scale - 1);
    return first == last ? first : 0;
  }

  QRgb WindowPixel(Window window, int x, int y) {
    XImage* image = XGetImage(view_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    Visual* visual = DefaultVisual(view_, DefaultScreen(view_));
    auto channel = [pixel](unsigned long mask) {
      const int shift = __builtin_ctzl(mask);
      const unsigned long max = mask >> shift;
      return int(((pixel & mask) >> shift) * 255 / max);
    };
    const QRgb rgb =
        qRgb(channel(visual->red_mask), channel(visual->green_mask), channel(visual->blue_mask));
    XDestroyImage(image);
    return rgb;
  }

  // Presents a new picture over the whole scene, as a frame does, without letting Qt paint.
  void Present(const QImage& picture) {
    scene_->picture = picture;
    presenter_->Show(picture, scene_->origin, QRegion(scene_->rect()));
  }

  // Hides the window behind another client's and shows it again.
  void ExposeAgain() {
    const Window over =
        XCreateSimpleWindow(view_, DefaultRootWindow(view_), 0, 0, 1024, 768, 0, 0, 0);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    XChangeWindowAttributes(view_, over, CWOverrideRedirect, &attributes);
    XMapRaised(view_, over);
    XSync(view_, False);
    XDestroyWindow(view_, over);
    XSync(view_, False);
  }

  Display* view_ = nullptr;
  std::unique_ptr<QWidget> top_;
  std::unique_ptr<vcl::ScreenStage> stage_;
  PictureWidget* scene_ = nullptr;
  QWidget* cover_ = nullptr;
  vcl::DirectPresenter* presenter_ = nullptr;
};

// The form in its own window, and on stages that show it centred (1x) and enlarged (2x, 3x).
class DirectPresenterWhereverShownTest : public DirectPresenterTest,
                                         public ::testing::WithParamInterface<QSize> {};

TEST_P(DirectPresenterWhereverShownTest, putsWhatNothingCoversAndLeavesTheRestToQt) {
  Show(GetParam());
  ASSERT_EQ(ScreenPixel(60, 70), kBlue);  // Qt's first paint
  for (const QImage& picture :
       {Solid(kRed), Solid(kRed, QImage::Format_RGB16), Solid(kRed, QImage::Format_BGR888)}) {
    Present(Solid(kBlue));
    ASSERT_TRUE(ShowsSoon(kBlue));  // and Qt has painted what it was asked to
    Present(picture);
    // On screen at once, before Qt has run at all: the picture was put, not repainted.
    EXPECT_EQ(ScreenPixel(60, 70), kRed) << picture.format();
    EXPECT_EQ(ScreenPixel(30, 40), kRed) << "the picture's first pixel";
    EXPECT_EQ(ScreenPixel(35, 35), kWhite) << "outside the picture, the widget's own ground";
    EXPECT_EQ(ScreenPixel(160, 70), kGreen) << "the widget above keeps its pixels";
  }
}

// A picture of noise, every pixel its own, then frames that change a few of its pixels: each
// form pixel shows as its own scale x scale square, exactly, wherever the picture was put (the
// scene left of the cover).
TEST_P(DirectPresenterWhereverShownTest, everyPixelPutIsItsSharpSquare) {
  Show(GetParam());
  const int depth = DefaultDepth(view_, DefaultScreen(view_));
  const QImage::Format screenFormat = depth == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
  // The picture's part that nothing covers, in form pixels.
  const QRect shown(scene_->pos() + scene_->origin, QSize(130 - scene_->origin.x(), 80));
  const core::StagePlacement at = stage_ ? stage_->Placement() : core::StagePlacement{1, 0, 0};
  const Window window =
      (stage_ ? static_cast<QWidget*>(stage_.get()) : top_.get())->windowHandle()->winId();
  auto expectShown = [&](const QImage& picture, const char* frame) {
    XSync(sys::XConnection(), False);
    const QImage expected = picture.convertToFormat(screenFormat);
    XImage* image = XGetImage(view_, window, at.Left + shown.x() * at.Scale,
                              at.Top + shown.y() * at.Scale, shown.width() * at.Scale,
                              shown.height() * at.Scale, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    for (int y = 0; y < shown.height() * at.Scale && wrong < 5; ++y) {
      for (int x = 0; x < shown.width() * at.Scale && wrong < 5; ++x) {
        const QPoint in(x / at.Scale, y / at.Scale);
        const unsigned long want =
            depth == 16 ? reinterpret_cast<const uint16_t*>(expected.constScanLine(in.y()))[in.x()]
                        : expected.pixel(in) & 0xffffff;
        const unsigned long got = XGetPixel(image, x, y) & (depth == 16 ? 0xffff : 0xffffff);
        if (got != want) {
          ADD_FAILURE() << frame << ": screen pixel " << x << "," << y << " of form pixel "
                        << in.x() << "," << in.y() << ": " << std::hex << got << " instead of "
                        << want << " (picture format " << std::dec << picture.format() << ")";
          ++wrong;
        }
      }
    }
    XDestroyImage(image);
  };
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB16}) {
    QImage noise(180, 80, QImage::Format_RGB32);  // a width no vector of pixels divides
    uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
      for (int x = 0; x < noise.width(); ++x) {
        seed = seed * 1103515245u + 12345u;
        noise.setPixel(x, y, 0xff000000u | (seed >> 8));
      }
    }
    noise = noise.convertToFormat(format);
    Present(noise);
    expectShown(noise, "the first frame");
    // Each frame changes a few pixels of the one before, which stays on screen elsewhere.
    const struct {
      const char* frame;
      QRect changed;
    } kFrames[] = {
        {"the first pixel", QRect(0, 0, 1, 1)},
        {"the last pixel shown", QRect(shown.width() - 1, 79, 1, 1)},
        {"a block inside", QRect(51, 20, 7, 11)},
        {"a whole row", QRect(0, 60, 180, 1)},
        {"nothing", QRect()},
    };
    QImage frame = noise;
    for (const auto& f : kFrames) {
      frame = frame.copy();
      for (int y = f.changed.top(); y <= f.changed.bottom(); ++y) {
        for (int x = f.changed.left(); x <= f.changed.right(); ++x) {
          frame.setPixel(x, y, ~frame.pixel(x, y) | 0xff000000u);
        }
      }
      Present(frame);
      expectShown(frame, f.frame);
    }
  }
}

TEST_P(DirectPresenterWhereverShownTest, anExposeShowsTheLatestFrame) {
  Show(GetParam());
  Present(Solid(kRed));
  ExposeAgain();
  // Until Qt answers the expose the server shows the other client's black there; an answer
  // from Qt's older pixels would show blue for good.
  EXPECT_TRUE(ShowsSoon(kRed)) << std::hex << ScreenPixel(60, 70);
}

INSTANTIATE_TEST_SUITE_P(Screens, DirectPresenterWhereverShownTest,
                         ::testing::Values(QSize(), QSize(500, 300), QSize(700, 500), QSize(1000, 700)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return ::testing::PrintToString(info.param);
                         });

TEST_F(DirectPresenterTest, aWindowMadeAnewIsReachedToo) {
  Show();
  Present(Solid(kRed));
  // New flags give the widget a new X window under the same QWindow.
  top_->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  top_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top_.get()));
  ASSERT_TRUE(ShowsSoon(kRed)) << "Qt's first paint of the new window";
  Present(Solid(kBlue));
  EXPECT_EQ(ScreenPixel(60, 70), kBlue);
}

// In a window of its own the scene is never painted by Qt: every pixel of it is put, its
// ground is the X server's, an expose is answered with the latest picture, and the widget
// given after it stays above it.
TEST_F(DirectPresenterTest, aWindowOfItsOwnIsPutAndNeverPainted) {
  QPalette palette = scene_->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(kWhite));
  scene_->setPalette(palette);
  ASSERT_TRUE(presenter_->TakeWindow([this](const QRegion& lost) {
    presenter_->Show(scene_->picture, scene_->origin, lost, true);
  }));
  Present(Solid(kBlue));  // before the window is shown: put once it is exposed
  Show();
  for (const QImage& picture : {Solid(kRed), Solid(kRed, QImage::Format_RGB16)}) {
    Present(Solid(kBlue));
    ASSERT_EQ(ScreenPixel(60, 70), kBlue);
    Present(picture);
    EXPECT_EQ(ScreenPixel(60, 70), kRed) << picture.format();
    EXPECT_EQ(ScreenPixel(35, 35), kWhite) << "outside the picture, the widget's own ground";
    EXPECT_EQ(ScreenPixel(160, 70), kGreen) << "the widget above keeps its pixels";
  }
  ExposeAgain();
  EXPECT_TRUE(ShowsSoon(kRed)) << std::hex << ScreenPixel(60, 70);
  EXPECT_EQ(scene_->paints, 0);
}

int foreignErrors = 0;
int CountError(Display*, XErrorEvent*) {
  ++foreignErrors;
  return 0;
}

// The writer's own requests may fail (a window destroyed meanwhile, the error coming back
// after the request was made) without ending the program; the error of any other request
// still reaches the handler that was there before.
TEST(WindowWriterErrors, OwnAreDroppedOthersPassedOn) {
  Display* dpy = sys::XConnection();
  ASSERT_NE(dpy, nullptr);
  foreignErrors = 0;
  const XErrorHandler before = XSetErrorHandler(&CountError);
  const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 40, 30, 0, 0, 0);
  XMapWindow(dpy, window);
  XSync(dpy, False);
  std::unique_ptr<sys::WindowWriter> writer = sys::WindowWriter::Open(window);
  ASSERT_NE(writer, nullptr);
  const std::vector<uint32_t> picture(40 * 30, 0xffff0000);
  EXPECT_TRUE(writer->PutConverted(40, 30, picture.data(), 40 * 4));

  XDestroyWindow(dpy, window);
  XSync(dpy, False);
  EXPECT_FALSE(writer->PutConverted(40, 30, picture.data(), 40 * 4));
  ASSERT_NE(writer->Layout(), sys::WindowWriter::Pixels::kOther);
  int stride = 0;
  writer->Room(40, 30, &stride);
  writer->Put(0, 0, {{0, 0, 10, 10}});
  XSync(dpy, False);  // the put's error comes back now, after the put returned
  EXPECT_EQ(foreignErrors, 0);

  XMapWindow(dpy, window);  // somebody else's request into the window that has gone
  XSync(dpy, False);
  EXPECT_EQ(foreignErrors, 1);
  writer.reset();
  XSync(dpy, False);
  EXPECT_EQ(foreignErrors, 1);
  XSetErrorHandler(before);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
