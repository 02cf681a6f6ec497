#pragma once
// The black backdrop that covers the screen from start to exit.
#include "vcl/Forms.h"

class TSplash : public vcl::TForm {
 public:
  explicit TSplash(vcl::TComponent* owner);
};
