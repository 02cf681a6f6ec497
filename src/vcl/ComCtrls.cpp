#include "vcl/ComCtrls.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vcl {
namespace {

// The text edit behind a rich edit: input goes nowhere else, as over a window of its own.
class RichEditWidget : public QTextEdit {
 public:
  RichEditWidget() {
    setAttribute(Qt::WA_NoMousePropagation);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(1);
    viewport()->setCursor(Qt::ArrowCursor);
  }
};

}  // namespace

int PositionFromCrLfOffset(const std::vector<int>& lineLengths, int offset) {
  if (offset < 0) offset = 0;
  int crlfStart = 0;  // where the line starts when a break counts two
  int lfStart = 0;    // where it starts when a break counts one
  const int count = static_cast<int>(lineLengths.size());
  for (int i = 0; i < count; ++i) {
    const int length = lineLengths[i];
    const bool last = i + 1 == count;
    // Inside the line, or on the CR half of its break (the break itself in the one-count model).
    if (offset <= crlfStart + length || last) {
      const int within = offset - crlfStart;
      return lfStart + (within < length ? within : length);
    }
    if (offset == crlfStart + length + 1) return lfStart + length + 1;  // LF half
    crlfStart += length + 2;
    lfStart += length + 1;
  }
  return 0;
}

void TRichEditLines::Clear() {
  owner_->Edit()->document()->clear();
  owner_->ApplyAlignment();
}

void TRichEditLines::Add(const String& line) {
  // The document always ends with an empty block: the place after the last line break.
  QTextCursor cursor(owner_->Edit()->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QString::fromStdString(line));
  cursor.insertBlock();
  owner_->ApplyAlignment();
  owner_->ShowFromTop();
}

int TRichEditLines::Count() const { return owner_->Edit()->document()->blockCount() - 1; }

String TRichEditLines::operator[](int index) const {
  if (index < 0 || index >= Count()) return String();
  return owner_->Edit()->document()->findBlockByNumber(index).text().toStdString();
}

TFontStyles TTextAttributes::Style() const {
  auto [from, to] = owner_->DocumentRange();
  QTextCursor cursor(owner_->Edit()->document());
  // The style of a selection is that of its first character.
  cursor.setPosition(from);
  if (to > from) cursor.setPosition(from + 1, QTextCursor::KeepAnchor);
  QTextCharFormat f = cursor.charFormat();
  TFontStyles s = owner_->Font()->Style();
  auto set = [&s](bool on, TFontStyle st) { s = on ? s + st : s - st; };
  if (f.hasProperty(QTextFormat::FontWeight)) set(f.fontWeight() >= QFont::Bold, fsBold);
  if (f.hasProperty(QTextFormat::FontItalic)) set(f.fontItalic(), fsItalic);
  if (f.hasProperty(QTextFormat::TextUnderlineStyle)) set(f.fontUnderline(), fsUnderline);
  if (f.hasProperty(QTextFormat::FontStrikeOut)) set(f.fontStrikeOut(), fsStrikeOut);
  return s;
}

void TTextAttributes::SetStyle(TFontStyles style) {
  auto [from, to] = owner_->DocumentRange();
  if (to <= from) return;
  QTextCursor cursor(owner_->Edit()->document());
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  QTextCharFormat f;
  f.setFontWeight(style.Contains(fsBold) ? QFont::Bold : QFont::Normal);
  f.setFontItalic(style.Contains(fsItalic));
  f.setFontUnderline(style.Contains(fsUnderline));
  f.setFontStrikeOut(style.Contains(fsStrikeOut));
  cursor.mergeCharFormat(f);
}

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner) {
  // The text edit lays out its empty document as it is built, in the application's font,
  // which nothing here shows: under the control's font instead, no other font gets loaded.
  const QFont applicationFont = QGuiApplication::font();
  QGuiApplication::setFont(Font()->ToQFont());
  auto* edit = new RichEditWidget();
  QGuiApplication::setFont(applicationFont);
  SetWidget(edit);
  SetColor(clWhite);
  ApplyPalette();
}

void TRichEdit::SetSelStart(int start) {
  selStart_ = std::max(0, start);
  selLength_ = 0;  // moving the start collapses the selection
}

void TRichEdit::SetSelLength(int length) { selLength_ = std::max(0, length); }

std::pair<int, int> TRichEdit::DocumentRange() const {
  std::vector<int> lengths;
  for (QTextBlock b = Edit()->document()->begin(); b.isValid(); b = b.next()) {
    lengths.push_back(b.length() - 1);
  }
  int from = PositionFromCrLfOffset(lengths, selStart_);
  int to = PositionFromCrLfOffset(lengths, selStart_ + selLength_);
  return {from, to};
}

void TRichEdit::ShowFromTop() {
  // The control shows its text from the first line, whatever was added last.
  Edit()->moveCursor(QTextCursor::Start);
  Edit()->verticalScrollBar()->setValue(0);
}

void TRichEdit::SetAlignment(TAlignment a) {
  alignment_ = a;
  ApplyAlignment();
}

void TRichEdit::ApplyAlignment() {
  Qt::Alignment qa = alignment_ == taCenter        ? Qt::AlignHCenter
                     : alignment_ == taRightJustify ? Qt::AlignRight
                                                    : Qt::AlignLeft;
  QTextCursor cursor(Edit()->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat bf;
  bf.setAlignment(qa);
  cursor.mergeBlockFormat(bf);
}

void TRichEdit::SetBorderStyle(TBorderStyle style) {
  Edit()->setFrameShape(style == bsNone ? QFrame::NoFrame : QFrame::Box);
}

void TRichEdit::SetReadOnly(bool readOnly) { Edit()->setReadOnly(readOnly); }

void TRichEdit::SetWordWrap(bool wrap) {
  Edit()->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TRichEdit::SetEnabled(bool enabled) {
  TWinControl::SetEnabled(enabled);
  ApplyPalette();
}

void TRichEdit::FontChanged() {
  // The control's font is the default of all its text; styles set on a selection stay.
  Edit()->document()->setDefaultFont(Font()->ToQFont());
  ApplyPalette();
  ShowFromTop();
}

void TRichEdit::ColorChanged() { ApplyPalette(); }

void TRichEdit::ApplyPalette() {
  // A disabled rich edit still shows its text in its own colours.
  QPalette pal = Edit()->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, ToQColor(Color()));
    pal.setColor(group, QPalette::Window, ToQColor(Color()));
    pal.setColor(group, QPalette::Text, ToQColor(Font()->Color()));
  }
  Edit()->setPalette(pal);
  Edit()->viewport()->setPalette(pal);
}

}  // namespace vcl
