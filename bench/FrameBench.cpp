// One frame of the title scene (fill white, title, turned button) beside a fill of the whole
// surface alone, on the 800 x 580 scene surface at 16 and 32 bits per pixel. Frame turns the
// button to a new angle every time; Walk draws the frames the running menu draws, with the
// title's tremble and the button's random walk from the scene's own generator; WalkCold the
// same frames each drawn from caches emptied first, as the running menu draws them after
// 200 ms asleep.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/MenuDesign.h"
#include "core/Scene.h"
#include "dx/DXDraw.h"
#include "dx/DXImageList.h"

namespace {

struct SceneSurface {
  dx::TDXDraw draw{nullptr};
  dx::TDXImageList list{nullptr};
  dx::TPictureCollectionItem* title = nullptr;
  dx::TPictureCollectionItem* button = nullptr;

  explicit SceneSurface(int bits) {
    draw.AutoInitialize = false;
    draw.SetBounds(0, 0, 800, 580);
    draw.Display.BitCount = bits;
    list.SetDXDraw(&draw);
    title = list.Items().Add("Titre", QImage(QUILLORE_RESOURCE_DIR "/Titre.bmp"));
    button = list.Items().Add("Bouton", QImage(QUILLORE_RESOURCE_DIR "/Bouton.bmp"));
    draw.Initialize();
  }
  bool Ready() const { return title->Prepared() && button->Prepared(); }
};

// The whole surface filled. Colours alternate: a fill of the colour the surface already holds
// rewrites only what was drawn on it since.
void Fill(benchmark::State& state) {
  SceneSurface scene(static_cast<int>(state.range(0)));
  uint32_t colour = 0xFFFFFF;
  for (auto _ : state) {
    scene.draw.Surface()->Fill(colour);
    colour ^= 0xFFFFFF;
    benchmark::ClobberMemory();
  }
}

void Frame(benchmark::State& state) {
  SceneSurface scene(static_cast<int>(state.range(0)));
  if (!scene.Ready()) {
    state.SkipWithError("pictures not loaded from " QUILLORE_RESOURCE_DIR);
    return;
  }
  int angle = 0;
  for (auto _ : state) {
    dx::TDirectDrawSurface* s = scene.draw.Surface();
    s->Fill(0xFFFFFF);
    scene.title->Draw(s, 143, 80, 0);
    scene.button->DrawRotate(s, 400, 348, scene.button->Width(), scene.button->Height(), 0, 0.5,
                             0.5, angle);
    angle = (angle + 37) % 256;  // visits every angle
    benchmark::ClobberMemory();
  }
}

// A frame as the running menu draws it: the fill, the title trembling, the button a step
// further in its walk (or at `angle`), presented.
void DrawWalkFrame(SceneSurface& scene, core::LcgRandom& random, core::WalkState& walk,
                   int angle = -1) {
  dx::TDirectDrawSurface* s = scene.draw.Surface();
  s->Fill(0xFFFFFF);
  scene.title->Draw(s, (800 - scene.title->Width()) / 2, core::kTitleTop + random.Draw(3), 0);
  const int change = random.Draw(20), step = random.Draw(5);
  core::StepWalk(walk, change, step);
  scene.button->DrawRotate(s, core::kButtonCentreX, core::kButtonCentreY, scene.button->Width(),
                           scene.button->Height(), 0, 0.5, 0.5,
                           angle < 0 ? walk.ButtonAngle : angle);
  scene.draw.Present();
}

// The walk's frames; with `cold`, each drawn after the caches were emptied (64 MB written, not
// timed).
void WalkFrames(benchmark::State& state, bool cold) {
  SceneSurface scene(static_cast<int>(state.range(0)));
  if (!scene.Ready()) {
    state.SkipWithError("pictures not loaded from " QUILLORE_RESOURCE_DIR);
    return;
  }
  core::LcgRandom random;
  random.Seed(12345);
  // From the first turn on: the button stands still until its direction first changes.
  core::WalkState walk{100, 1};
  std::vector<uint8_t> other(cold ? size_t{64} << 20 : 0);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (size_t i = 0; i < other.size(); i += 64) other[i] += 1;
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    DrawWalkFrame(scene, random, walk);
    benchmark::ClobberMemory();
  }
}

void Walk(benchmark::State& state) { WalkFrames(state, false); }
void WalkCold(benchmark::State& state) { WalkFrames(state, true); }

BENCHMARK(Fill)->ArgName("bits")->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame)->ArgName("bits")->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(Walk)->ArgName("bits")->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkCold)->ArgName("bits")->Arg(16)->Arg(32)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

// With --digest: one SHA-1 of the surface after each of 600 frames of the walk and a turn
// through every angle, at 16 and 32 bits, to tell whether a change to the drawing layer left
// every pixel as it was (compare the line printed by builds before and after it).
void PrintDigest() {
  QCryptographicHash digest(QCryptographicHash::Sha1);
  for (int bits : {16, 32}) {
    SceneSurface scene(bits);
    core::LcgRandom random;
    random.Seed(777);
    core::WalkState walk{3, 1};
    for (int frame = 0; frame < 600; ++frame) {
      DrawWalkFrame(scene, random, walk, frame < 344 ? -1 : frame);
      const QImage& image = scene.draw.Surface()->Image();
      digest.addData(QByteArrayView(image.constBits(), image.sizeInBytes()));
    }
  }
  std::printf("%s\n", digest.result().toHex().constData());
}

// With --frames walk|angles BITS N: draws N frames and nothing else, for an instruction count
// under callgrind (subtract a run of 0 frames). `walk` is the running menu's walk, `angles`
// turns the button to each of the 256 angles in turn, so its mean is the mean over all angles.
void DrawFrames(bool walking, int bits, int frames) {
  SceneSurface scene(bits);
  core::LcgRandom random;
  random.Seed(12345);
  core::WalkState walk{100, 1};
  for (int frame = 0; frame < frames; ++frame) {
    DrawWalkFrame(scene, random, walk, walking ? -1 : frame % 256);
  }
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--digest") == 0) {
    PrintDigest();
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--frames") == 0) {
    DrawFrames(std::strcmp(argv[2], "walk") == 0, std::atoi(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
