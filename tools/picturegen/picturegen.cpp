// picturegen: draws the two pictures of the title scene ("Titre" and "Bouton")
// and saves them as uncompressed top-down 24-bit BMP files in the given directory.
//
// Pure white is the transparent colour of these pictures, so the background is
// exactly #FFFFFF and nothing that belongs to a drawn shape is allowed to be.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <QtEndian>
#include <QtMath>
#include <cstdio>
#include <cstring>

namespace {

const QColor kNavy(0x00, 0x0C, 0x74);       // the menu's text colour
const QColor kInk(0x0B, 0x17, 0x5E);        // deep blue ink for the lettering
const QColor kBlue(0x23, 0x36, 0xA6);       // lighter blue for shaded faces
const QColor kGold(0xC9, 0x96, 0x1E);       // dark gold accents
const QColor kGoldLight(0xF2, 0xCE, 0x55);  // light gold faces
const QColor kCream(0xFE, 0xFA, 0xE6);      // near-white that is never keyed out
const QColor kCrimson(0xA8, 0x1E, 0x2C);    // north marker

// Composes a premultiplied ARGB drawing over white. Pixels at least half
// covered by a shape are kept off pure white so they never become holes.
QImage FlattenOnWhite(const QImage& layer) {
  const QImage src = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(src.size(), QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < src.width(); ++x) {
      const int a = qAlpha(in[x]);
      int r = qRed(in[x]) + 255 - a;
      int g = qGreen(in[x]) + 255 - a;
      int b = qBlue(in[x]) + 255 - a;
      if (a >= 128 && r == 255 && g == 255 && b == 255) r = g = b = 254;
      dst[x] = qRgb(r, g, b);
    }
  }
  return out;
}

// Saves an uncompressed top-down 24-bit BMP (a negative height in the header): Qt's writer
// gives an opaque 32-bit image 24 bits a pixel, bottom row first, and its rows are put in
// the order of the picture's own, so that the program can use a built-in picture's rows where
// they lie instead of copying them. The resolution is set to 72 dpi so the files do not depend
// on the screen.
bool SaveBmp(QImage image, const QString& path) {
  image.setDotsPerMeterX(2835);
  image.setDotsPerMeterY(2835);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP")) {
    std::fprintf(stderr, "picturegen: cannot encode %s\n", qPrintable(path));
    return false;
  }
  uchar headers[54];  // the file's and the picture's
  if (bytes.size() < qsizetype(sizeof headers)) {
    std::fprintf(stderr, "picturegen: unexpected BMP layout for %s\n", qPrintable(path));
    return false;
  }
  std::memcpy(headers, bytes.constData(), sizeof headers);
  auto field = [&headers](int at) { return qFromLittleEndian<qint32>(headers + at); };
  const qint32 offset = field(10), height = field(22);
  const qsizetype stride = (qsizetype(image.width()) * 3 + 3) & ~qsizetype(3);
  if (height <= 0 || offset + stride * height != bytes.size()) {
    std::fprintf(stderr, "picturegen: unexpected BMP layout for %s\n", qPrintable(path));
    return false;
  }
  QByteArray topDown = bytes.left(offset);
  qToLittleEndian<qint32>(-height, reinterpret_cast<uchar*>(topDown.data()) + 22);
  for (qint32 row = height - 1; row >= 0; --row) topDown += bytes.mid(offset + row * stride, stride);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(topDown) != topDown.size()) {
    std::fprintf(stderr, "picturegen: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// Returns the font only if the Liberation family really resolved, so the
// pictures come out the same on every machine.
bool LiberationFont(QFont& font, const QString& family, bool bold) {
  font = QFont(family);
  font.setBold(bold);
  font.setPixelSize(100);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::NoFontMerging);
  const QString got = QFontInfo(font).family();
  if (got != family) {
    std::fprintf(stderr,
                 "picturegen: font \"%s\" not found (got \"%s\"); install fonts-liberation\n",
                 qPrintable(family), qPrintable(got));
    return false;
  }
  return true;
}

QPainterPath Diamond(QPointF c, qreal rx, qreal ry) {
  QPainterPath p;
  p.moveTo(c.x(), c.y() - ry);
  p.lineTo(c.x() + rx, c.y());
  p.lineTo(c.x(), c.y() + ry);
  p.lineTo(c.x() - rx, c.y());
  p.closeSubpath();
  return p;
}

// ---------------------------------------------------------------- Titre

QImage DrawTitle(const QFont& baseFont) {
  const int W = 513, H = 71;
  QImage layer(W, H, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);

  QFont font = baseFont;
  font.setLetterSpacing(QFont::PercentageSpacing, 110);
  QPainterPath text;
  text.addText(0, 0, font, QStringLiteral("QUILLORE"));

  // Scale the lettering so the capitals stand 44 px tall, centred in the picture.
  const QRectF capBox = [&] {
    QPainterPath cap;
    cap.addText(0, 0, font, QStringLiteral("I"));
    return cap.boundingRect();
  }();
  const qreal scale = 44.0 / capBox.height();
  const QRectF box = text.boundingRect();
  const qreal textW = box.width() * scale;
  const qreal capTop = (H - 44.0) / 2.0 - 1.0;
  QTransform t;
  t.translate((W - textW) / 2.0 - box.left() * scale, capTop - capBox.top() * scale);
  t.scale(scale, scale);
  const QPainterPath glyphs = t.map(text);
  const QRectF gb = glyphs.boundingRect();

  QPainter p(&layer);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);

  // Soft gold shadow behind the lettering.
  p.setBrush(QColor(0xE8, 0xC8, 0x6A));
  p.drawPath(glyphs.translated(2.0, 2.0));

  QLinearGradient ink(0, capTop, 0, capTop + 44.0);
  ink.setColorAt(0.0, kBlue.darker(115));
  ink.setColorAt(0.55, kInk);
  ink.setColorAt(1.0, QColor(0x05, 0x0B, 0x3C));
  p.setBrush(ink);
  p.drawPath(glyphs);

  // Ornaments at both ends: a fine rule with a gold diamond in its middle.
  const qreal midY = capTop + 22.0;
  const qreal gap = 12.0;
  auto ornament = [&](qreal inner, qreal outer) {
    const qreal lo = qMin(inner, outer), hi = qMax(inner, outer);
    const qreal mid = (lo + hi) / 2.0;
    p.setBrush(kInk);
    p.drawRect(QRectF(lo, midY - 0.7, hi - lo, 1.4));
    p.drawEllipse(QPointF(lo, midY), 1.8, 1.8);
    p.drawEllipse(QPointF(hi, midY), 1.8, 1.8);
    p.setBrush(kGold.darker(125));
    p.drawPath(Diamond(QPointF(mid, midY), 5.5, 6.5));
    p.setBrush(kGoldLight);
    p.drawPath(Diamond(QPointF(mid, midY), 3.5, 4.5));
  };
  const qreal leftEnd = 8.0, rightEnd = W - 8.0;
  if (gb.left() - gap - leftEnd > 20.0) {
    ornament(gb.left() - gap, leftEnd);
    ornament(gb.right() + gap, rightEnd);
  }
  p.end();
  return FlattenOnWhite(layer);
}

// ---------------------------------------------------------------- Bouton

QPainterPath RosePoint(QPointF c, qreal angleDeg, qreal length, qreal halfWidth, bool leftHalf) {
  // One half of a compass point, pointing up before rotation.
  QPainterPath p;
  p.moveTo(0, 0);
  p.lineTo(0, -length);
  p.lineTo(leftHalf ? -halfWidth : halfWidth, -halfWidth);
  p.closeSubpath();
  QTransform t;
  t.translate(c.x(), c.y());
  t.rotate(angleDeg);
  return t.map(p);
}

// A quill laid across the emblem, drawn upright with its tip at the origin
// pointing down, then rotated into place.
void DrawQuill(QPainter& p, QPointF nibTip, qreal angleDeg) {
  p.save();
  p.translate(nibTip);
  p.rotate(angleDeg);

  const qreal len = 190.0;  // tip to end of the feather

  // Vane: wider on one side than the other, as real flight feathers are.
  QPainterPath vane;
  vane.moveTo(0, -44);
  vane.cubicTo(-20, -70, -30, -120, -24, -150);
  vane.cubicTo(-20, -170, -8, -182, 2, -len);
  vane.cubicTo(10, -176, 16, -150, 14, -120);
  vane.cubicTo(12, -92, 8, -64, 0, -44);
  vane.closeSubpath();

  QLinearGradient vg(-26, 0, 16, 0);
  vg.setColorAt(0.0, QColor(0xFB, 0xF1, 0xC6));
  vg.setColorAt(0.55, kCream);
  vg.setColorAt(1.0, QColor(0xF1, 0xDE, 0x96));
  p.setBrush(vg);
  p.setPen(QPen(kNavy, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(vane);

  // Barbs, kept inside the vane, then the shaft.
  p.save();
  p.setClipPath(vane, Qt::IntersectClip);
  p.setPen(QPen(QColor(0x6A, 0x74, 0xB8), 0.9, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 12; ++i) {
    const qreal y = -58 - i * 10.5;
    const qreal lw = (i < 9) ? 14 + i * 0.9 : 20 - (i - 9) * 4;
    const qreal rw = (i < 9) ? 7 + i * 0.4 : 10 - (i - 9) * 2.5;
    p.drawLine(QPointF(1, y), QPointF(-lw, y - 9));
    p.drawLine(QPointF(1, y), QPointF(rw, y - 7));
  }
  p.restore();
  QPainterPath shaft;
  shaft.moveTo(-1.8, -20);
  shaft.cubicTo(-1.6, -80, 0.5, -150, 2, -len + 4);
  shaft.cubicTo(1.5, -150, 1.5, -80, 1.8, -20);
  shaft.closeSubpath();
  p.setBrush(kNavy);
  p.setPen(Qt::NoPen);
  p.drawPath(shaft);

  // Gold nib with its slit and breather hole.
  QPainterPath nib;
  nib.moveTo(0, 0);
  nib.cubicTo(-3, -6, -6, -14, -5.5, -24);
  nib.lineTo(5.5, -24);
  nib.cubicTo(6, -14, 3, -6, 0, 0);
  nib.closeSubpath();
  QLinearGradient ng(-6, 0, 6, 0);
  ng.setColorAt(0.0, kGold);
  ng.setColorAt(0.45, kGoldLight);
  ng.setColorAt(1.0, kGold.darker(130));
  p.setBrush(ng);
  p.setPen(QPen(kNavy, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(nib);
  p.setPen(QPen(kNavy, 1.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(0, -1.5), QPointF(0, -13));
  p.setBrush(kNavy);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(0, -15), 1.5, 1.5);

  p.restore();
}

QImage DrawButton() {
  const int W = 300, H = 276;
  QImage layer(W, H, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  QPainter p(&layer);
  p.setRenderHint(QPainter::Antialiasing);

  const QPointF c(W / 2.0, H / 2.0);
  const qreal rOuter = 134.0;  // end of the handles
  const qreal rRim = 112.0;    // outside of the rim
  const qreal rRimIn = 97.0;   // inside of the rim
  const int spokes = 8;

  // Handles: turned knobs standing out of the rim between the compass points.
  for (int i = 0; i < spokes; ++i) {
    const qreal a = 22.5 + i * 45.0;
    p.save();
    p.translate(c);
    p.rotate(a);
    QPainterPath h;
    h.moveTo(-5.5, -rRim + 2);
    h.cubicTo(-5.5, -rRim - 6, -3.5, -rRim - 8, -3.5, -rRim - 11);
    h.cubicTo(-8.5, -rRim - 14, -8.5, -rOuter + 2, 0, -rOuter);
    h.cubicTo(8.5, -rOuter + 2, 8.5, -rRim - 14, 3.5, -rRim - 11);
    h.cubicTo(3.5, -rRim - 8, 5.5, -rRim - 6, 5.5, -rRim + 2);
    h.closeSubpath();
    QLinearGradient hg(-8, 0, 8, 0);
    const bool marked = (i == 7);  // one gold handle shows the turn
    hg.setColorAt(0.0, marked ? kGold.darker(120) : kNavy);
    hg.setColorAt(0.4, marked ? kGoldLight : kBlue);
    hg.setColorAt(1.0, marked ? kGold.darker(140) : kNavy);
    p.setBrush(hg);
    p.setPen(QPen(marked ? kGold.darker(170) : kNavy, 1.0));
    p.drawPath(h);
    p.restore();
  }

  // Rim: navy ring with gold inlay lines and studs.
  QPainterPath rim;
  rim.addEllipse(c, rRim, rRim);
  rim.addEllipse(c, rRimIn, rRimIn);
  rim.setFillRule(Qt::OddEvenFill);
  QRadialGradient rg(c, rRim);
  rg.setColorAt(rRimIn / rRim, kNavy);
  rg.setColorAt(0.94, kBlue);
  rg.setColorAt(1.0, kNavy);
  p.setPen(Qt::NoPen);
  p.setBrush(rg);
  p.drawPath(rim);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kGoldLight, 1.4));
  p.drawEllipse(c, rRim - 3.0, rRim - 3.0);
  p.setPen(QPen(kGold, 1.2));
  p.drawEllipse(c, rRimIn + 2.5, rRimIn + 2.5);

  // Dial face inside the rim.
  QRadialGradient face(c - QPointF(20, 24), rRimIn * 1.25);
  face.setColorAt(0.0, kCream);
  face.setColorAt(0.55, QColor(0xFF, 0xF6, 0xB0));
  face.setColorAt(1.0, QColor(0xF4, 0xDC, 0x6C));
  p.setPen(QPen(kNavy, 1.2));
  p.setBrush(face);
  p.drawEllipse(c, rRimIn, rRimIn);

  // Graduation: a tick every 10 degrees, longer every 30.
  for (int i = 0; i < 36; ++i) {
    const qreal a = qDegreesToRadians(i * 10.0);
    const qreal r0 = rRimIn - ((i % 3 == 0) ? 10.0 : 5.0);
    const QPointF dir(qSin(a), -qCos(a));
    p.setPen(QPen(kNavy, (i % 3 == 0) ? 1.6 : 1.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(c + dir * r0, c + dir * (rRimIn - 1.0));
  }

  // Compass rose: long navy points, short gold ones, the north one crimson.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    const qreal a = 45.0 + i * 90.0;
    p.setBrush(kGoldLight);
    p.drawPath(RosePoint(c, a, 62, 12, true));
    p.setBrush(kGold);
    p.drawPath(RosePoint(c, a, 62, 12, false));
  }
  for (int i = 0; i < 4; ++i) {
    const qreal a = i * 90.0;
    const bool north = (i == 0);
    p.setBrush(north ? QColor(0xD2, 0x3A, 0x44) : kBlue);
    p.drawPath(RosePoint(c, a, 84, 15, true));
    p.setBrush(north ? kCrimson : kNavy);
    p.drawPath(RosePoint(c, a, 84, 15, false));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kNavy, 1.1));
  p.drawEllipse(c, 40.0, 40.0);

  // A gold star on the rim above the north point.
  {
    QPainterPath star;
    const QPointF sc = c + QPointF(0, -(rRim + rRimIn) / 2.0);
    for (int k = 0; k < 10; ++k) {
      const qreal a = qDegreesToRadians(k * 36.0);
      const qreal r = (k % 2 == 0) ? 7.5 : 3.2;
      const QPointF pt = sc + QPointF(r * qSin(a), -r * qCos(a));
      if (k == 0)
        star.moveTo(pt);
      else
        star.lineTo(pt);
    }
    star.closeSubpath();
    p.setBrush(kGoldLight);
    p.setPen(QPen(kGold.darker(150), 0.8));
    p.drawPath(star);
  }

  // Quill across the dial, nib towards the lower left.
  DrawQuill(p, c + QPointF(-52, 58), 42.0);

  // Hub on top.
  QRadialGradient hub(c - QPointF(3, 3), 13);
  hub.setColorAt(0.0, kGoldLight);
  hub.setColorAt(1.0, kGold.darker(115));
  p.setBrush(hub);
  p.setPen(QPen(kNavy, 2.0));
  p.drawEllipse(c, 11.0, 11.0);
  p.setBrush(kNavy);
  p.setPen(Qt::NoPen);
  p.drawEllipse(c, 3.5, 3.5);

  p.end();
  return FlattenOnWhite(layer);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  if (argc != 2) {
    std::fprintf(stderr, "usage: picturegen <output directory>\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.exists()) {
    std::fprintf(stderr, "picturegen: no such directory %s\n", argv[1]);
    return 2;
  }

  QFont serif;
  if (!LiberationFont(serif, QStringLiteral("Liberation Serif"), true)) return 1;

  const QImage title = DrawTitle(serif);
  const QImage button = DrawButton();
  if (!SaveBmp(title, dir.filePath(QStringLiteral("Titre.bmp"))) ||
      !SaveBmp(button, dir.filePath(QStringLiteral("Bouton.bmp"))))
    return 1;
  return 0;
}
