/*
 * Fits a label's bounds to its single line of text and paints it. Caption, font and auto-size
 * changes all lead to AdjustSize, which measures again only for a new font or caption; Paint draws
 * inside whatever bounds result.
 */
#include "vcl/StdCtrls.h"

#include <QFontMetrics>
#include <cmath>
#include <QPainter>

namespace vcl {

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  auto* w = new ControlWidget(this, nullptr);
  w->setAttribute(Qt::WA_TranslucentBackground, false);
  SetWidget(w);
  AdjustSize();
}

void TLabel::SetCaption(const String& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  AdjustSize();
  if (Widget()) Widget()->update();
}

void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  if (Widget()) Widget()->update();
}

// Turning it off keeps the current bounds, as AdjustSize then returns at once.
void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustSize();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustSize();
}

int TLabel::TextWidth(const String& text) const {
  return QFontMetrics(const_cast<TLabel*>(this)->Font()->ToQFont())
      .horizontalAdvance(QString::fromStdString(text));
}

void TLabel::AdjustSize() {
  if (!autoSize_) return;
  // The text's cell height, its ascent and descent each rounded up as the design's
  // platform measures them (13 for an 11-pixel sans serif).
  const QFont font = Font()->ToQFont();
  // Without measured_, an empty caption in a default font could match the initial fields and yield
  // the invalid size -1 by -1.
  if (!measured_ || font != measuredFont_ || caption_ != measuredCaption_) {
    QFontMetricsF fm(font);
    // Rounding the sum instead could lose a pixel: 10.2 and 2.1 give 11 + 3 = 14, not 13.
    const int height = static_cast<int>(std::ceil(fm.ascent()) + std::ceil(fm.descent()));
    measuredSize_ = QSize(TextWidth(caption_), height);
    measuredFont_ = font;
    measuredCaption_ = caption_;
    measured_ = true;
  }
  // Also runs when nothing was measured, so bounds changed elsewhere return to the text's size.
  SetBounds(Left(), Top(), measuredSize_.width(), measuredSize_.height());
}

void TLabel::Paint(QPainter& painter) {
  painter.setFont(Font()->ToQFont());
  painter.setPen(ToQColor(Font()->Color()));
  int flags = Qt::AlignTop | Qt::TextSingleLine;
  // Matters only when the width differs from the text's, as it can with auto-size off.
  flags |= alignment_ == taCenter        ? Qt::AlignHCenter
           : alignment_ == taRightJustify ? Qt::AlignRight
                                          : Qt::AlignLeft;
  painter.drawText(QRect(0, 0, Width(), Height()), flags, QString::fromStdString(caption_));
}

}  // namespace vcl
