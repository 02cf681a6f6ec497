// The reference of the process benchmark: one plain Qt widget shown, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(argc > 1 ? argv[1] : "BareWindow");
  window.setGeometry(0, 0, 800, 600);
  window.show();
  return app.exec();
}
