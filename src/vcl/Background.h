#pragma once
// Work that may block (a file on a slow medium) done on a thread of its own, with its result
// handed back on the message loop.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vcl {

class TBackground {
 public:
  TBackground();
  // Results that arrive afterwards are dropped; work still running is left to finish.
  ~TBackground();
  TBackground(const TBackground&) = delete;
  TBackground& operator=(const TBackground&) = delete;

  // Runs `work` on a new thread, then `done` with its result on the message loop.
  template <class T>
  void Run(std::function<T()> work, std::function<void(T)> done) {
    std::thread([box = box_, work = std::move(work), done = std::move(done)]() mutable {
      auto result = std::make_shared<T>(work());
      box->Post([done = std::move(done), result] { done(std::move(*result)); });
    }).detach();
  }

 private:
  struct Mailbox {
    std::mutex Lock;
    QObject* Target = nullptr;  // lives on the message loop's thread; null once gone
    void Post(std::function<void()> call);
  };
  std::shared_ptr<Mailbox> box_;
  std::unique_ptr<QObject> target_;
};

}  // namespace vcl
