#pragma once
// TRichEdit: a multi-line text control whose character offsets count each line break as two
// characters (CR LF), as stored by the rich edit the layout was designed on.
#include <QTextEdit>
#include <vector>

#include "vcl/Controls.h"

namespace vcl {

class TRichEdit;

// The control's lines. Every added line ends with a line break.
class TRichEditLines {
 public:
  explicit TRichEditLines(TRichEdit* owner) : owner_(owner) {}
  void Clear();
  void Add(const String& line);
  int Count() const;
  String operator[](int index) const;  // "" beyond the last line

 private:
  TRichEdit* owner_;
};

// Character style of the current selection.
class TTextAttributes {
 public:
  explicit TTextAttributes(TRichEdit* owner) : owner_(owner) {}
  TFontStyles Style() const;
  void SetStyle(TFontStyles style);

 private:
  TRichEdit* owner_;
};

// Maps a character offset that counts each line break as two characters onto a document
// position that counts it as one, given the length of each line. An offset on the LF half of
// a break maps to the start of the next line; offsets past the end clamp to the end.
int PositionFromCrLfOffset(const std::vector<int>& lineLengths, int offset);

enum class TBorderStyle { bsNone, bsSingle };
using enum TBorderStyle;

class TRichEdit : public TWinControl {
 public:
  explicit TRichEdit(TComponent* owner);

  TRichEditLines& Lines() { return lines_; }
  TTextAttributes& SelAttributes() { return selAttributes_; }

  int SelStart() const { return selStart_; }
  void SetSelStart(int start);
  int SelLength() const { return selLength_; }
  void SetSelLength(int length);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  void SetBorderStyle(TBorderStyle style);
  void SetReadOnly(bool readOnly);
  void SetWordWrap(bool wrap);
  void SetEnabled(bool enabled) override;

 protected:
  void FontChanged() override;
  void ColorChanged() override;

 private:
  friend class TRichEditLines;
  friend class TTextAttributes;
  QTextEdit* Edit() const { return static_cast<QTextEdit*>(Widget()); }
  // The document range of the selection, from offsets that count CR LF as two.
  std::pair<int, int> DocumentRange() const;
  void ApplyAlignment();
  void ShowFromTop();
  void ApplyPalette();

  TRichEditLines lines_{this};
  TTextAttributes selAttributes_{this};
  int selStart_ = 0;
  int selLength_ = 0;
  TAlignment alignment_ = taLeftJustify;
};

}  // namespace vcl
