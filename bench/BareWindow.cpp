// The references of the process benchmark: one plain Qt widget shown, nothing else; or, given
// a text, the same window showing that text in one label (what any window with words pays:
// the font configuration, the font database and a font engine).
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(argc > 1 ? argv[1] : "BareWindow");
  window.setGeometry(0, 0, 800, 600);
  if (argc > 2) {
    auto* label = new QLabel(QString::fromUtf8(argv[2]), &window);
    label->move(10, 10);
  }
  window.show();
  return app.exec();
}
