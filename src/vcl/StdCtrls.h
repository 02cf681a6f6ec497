#pragma once
// TLabel: a caption painted on its parent, sized to its text.
#include "vcl/Controls.h"

namespace vcl {

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* owner);

  const String& Caption() const { return caption_; }
  void SetCaption(const String& caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);

  // Width of a text in the label's font.
  int TextWidth(const String& text) const;

  void Paint(QPainter& painter) override;

 protected:
  void FontChanged() override;

 private:
  void AdjustSize();
  String caption_;
  // The size last measured, with what it was measured for: a label is often given the same
  // font or caption again, and measuring shapes the whole text.
  bool measured_ = false;
  QFont measuredFont_;
  String measuredCaption_;
  QSize measuredSize_;
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
};

}  // namespace vcl
