#pragma once
// Answers every modal message box that comes up while the watch lives, recording what the
// last one showed and how many there were.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

class MessageBoxWatch {
 public:
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int count = 0;

  MessageBoxWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        ++count;
        box->accept();
      }
    });
    timer_.start(10);
  }

 private:
  QTimer timer_;
};
