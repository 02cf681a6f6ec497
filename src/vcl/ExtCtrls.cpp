/*
 * Backs a panel with a widget that forwards input to it.
 */
#include "vcl/ExtCtrls.h"

namespace vcl {

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  SetWidget(new ControlWidget(this, nullptr));
  // Same colour again, now that the widget exists.
  SetColor(Color());
}

}  // namespace vcl
