/*
 * Enters each component in its owner's list when built and takes it out when destroyed, so
 * deleting an owner deletes what it owns.
 */
#include "vcl/Classes.h"

#include <algorithm>
#include <cstring>

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TComponent::DestroyComponents() {
  // Looks at the list afresh each round, since one deletion may remove more entries.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    delete last;  // its destructor removes it from the list
  }
}

EInOutError::EInOutError(int errorCode)
    : Exception("I/O error " + std::to_string(errorCode) + ": " + std::strerror(errorCode)),
      errorCode_(errorCode) {}

}  // namespace vcl
