// Makes the desktop icon from the title scene's button picture: white becomes transparent and
// the picture is scaled, keeping its shape, into a square of the size asked for.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PICTURE.bmp SIZE OUTPUT.png\n", argv[0]);
    return 2;
  }
  QImage picture(QString::fromLocal8Bit(argv[1]));
  const int size = std::atoi(argv[2]);
  if (picture.isNull() || size <= 0) {
    std::fprintf(stderr, "%s: cannot read %s or bad size %s\n", argv[0], argv[1], argv[2]);
    return 1;
  }
  picture = picture.convertToFormat(QImage::Format_ARGB32);
  picture.setAlphaChannel(picture.createMaskFromColor(QColor(Qt::white).rgb(), Qt::MaskOutColor));
  const QImage scaled = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage icon(size, size, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
  painter.end();
  if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
