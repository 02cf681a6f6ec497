#pragma once
// While it lives, message boxes are answered at once instead of shown, and kept here.
#include <QString>
#include <vector>

#include "vcl/Forms.h"

class MessageBoxRecord {
 public:
  std::vector<vcl::TMessageBoxShown> shown;

  explicit MessageBoxRecord(int answer = vcl::IDOK) {
    vcl::Application->AnswerMessageBoxes(&shown, answer);
  }
  ~MessageBoxRecord() {
    if (vcl::Application != nullptr) vcl::Application->AnswerMessageBoxes(nullptr);
  }
  MessageBoxRecord(const MessageBoxRecord&) = delete;
  MessageBoxRecord& operator=(const MessageBoxRecord&) = delete;

  int Count() const { return static_cast<int>(shown.size()); }
  QString LastText() const {
    return shown.empty() ? QString() : QString::fromStdString(shown.back().Text);
  }
};
