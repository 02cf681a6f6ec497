// Runs the drawing-layer test classes in one process on the offscreen platform.
#include <QApplication>

int RunTimerTests(int argc, char** argv);
int RunImageListTests(int argc, char** argv);
int RunDrawTests(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int failed = 0;
  // The timer tests go first: one of them needs an application no window has activated yet.
  failed += RunTimerTests(argc, argv);
  failed += RunImageListTests(argc, argv);
  failed += RunDrawTests(argc, argv);
  return failed == 0 ? 0 : 1;
}
