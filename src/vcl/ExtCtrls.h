#pragma once
// TPanel: a plain windowed container in its own colour, without bevel.
#include "vcl/Controls.h"

namespace vcl {

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
};

}  // namespace vcl
