#pragma once
// The frame timer: calls OnTimer once at least Interval milliseconds have passed since its
// previous call, from the event loop, and optionally only while the application is active.
#include <QMetaObject>
#include <functional>
#include <memory>

#include "vcl/Classes.h"

class QTimer;

namespace dx {

// LagCount: the whole intervals passed since the previous call, at least 1.
using TDXTimerEvent = std::function<void(vcl::TObject* Sender, int LagCount)>;

class TDXTimer : public vcl::TComponent {
 public:
  explicit TDXTimer(vcl::TComponent* owner);
  ~TDXTimer() override;

  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  // No calls while the application is inactive; counting starts afresh when it is active.
  bool ActiveOnly() const { return activeOnly_; }
  void SetActiveOnly(bool on);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);

  TDXTimerEvent OnTimer;

  // Where the timer learns whether the application is active (by default the toolkit's
  // application state). Whoever replaces it calls ApplicationActivityChanged on changes.
  void SetActivitySource(std::function<bool()> isActive);
  void ApplicationActivityChanged();

  // Where the timer reads the time, in nanoseconds of a monotonic clock (by default a steady
  // clock of its own). A new clock starts the count afresh. Whoever replaces it calls
  // ClockAdvanced after moving it, and the timer then makes the call that has come due.
  void SetClock(std::function<qint64()> nowNs);
  void ClockAdvanced() { Fire(); }

 private:
  bool ShouldRun() const;
  void Update();
  void Schedule();
  void Fire();

  std::unique_ptr<QTimer> timer_;
  QMetaObject::Connection stateConnection_;
  std::function<bool()> isActive_;
  std::function<qint64()> now_;
  qint64 lastCallNs_ = 0;
  int interval_ = 1000;
  bool activeOnly_ = true;
  bool enabled_ = true;
  bool counting_ = false;
  bool inCall_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dx
