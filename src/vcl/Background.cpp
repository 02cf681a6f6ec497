#include "vcl/Background.h"

#include <QMetaObject>

namespace vcl {

TBackground::TBackground() : box_(std::make_shared<Mailbox>()), target_(std::make_unique<QObject>()) {
  box_->Target = target_.get();
}

TBackground::~TBackground() {
  {
    std::lock_guard<std::mutex> lock(box_->Lock);
    box_->Target = nullptr;
  }
  target_.reset();  // with it go the calls posted to it and not yet made
}

void TBackground::Mailbox::Post(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(Lock);
  if (Target != nullptr) QMetaObject::invokeMethod(Target, std::move(call), Qt::QueuedConnection);
}

}  // namespace vcl
