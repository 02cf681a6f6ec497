/*
 * Calls OnTimer from the event loop by re-arming a single-shot QTimer for the time still left of
 * the interval. Changes to the run conditions go through Update, which starts or stops the count
 * only when ShouldRun differs from counting_. Fire, reached from the QTimer or ClockAdvanced,
 * checks against now_ that a call is due, runs the handler and schedules the next. The interval
 * runs from the start of the previous call, so the handler's own time counts towards it.
 */
#include "dx/DXTimer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "vcl/Forms.h"

namespace dx {

namespace {

bool ApplicationIsActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

std::function<qint64()> SteadyClock() {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  return [clock] { return clock->nsecsElapsed(); };
}

constexpr qint64 kNsPerMs = 1'000'000;

}  // namespace

TDXTimer::TDXTimer(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      timer_(std::make_unique<QTimer>()),
      isActive_(ApplicationIsActive),
      now_(SteadyClock()) {
  // One single-shot wake-up for the next due time: between calls the program sleeps.
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Fire(); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    stateConnection_ = QObject::connect(app, &QGuiApplication::applicationStateChanged,
                                        timer_.get(), [this] { ApplicationActivityChanged(); });
  }
  Update();
}

TDXTimer::~TDXTimer() {
  *alive_ = false;
  QObject::disconnect(stateConnection_);
  timer_->stop();
  if (inCall_) {
    // Destroyed from inside its own call: the toolkit timer is still delivering.
    timer_->disconnect();
    timer_.release()->deleteLater();
  }
}

void TDXTimer::SetInterval(int milliseconds) {
  milliseconds = std::max(0, milliseconds);
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  // lastCallNs_ stays, so time already waited counts: going from 1000 to 300 ms after 400 ms makes
  // the call due at once.
  if (counting_) {
    timer_->stop();
    Schedule();
  }
}

void TDXTimer::SetActiveOnly(bool on) {
  activeOnly_ = on;
  Update();
}

void TDXTimer::SetEnabled(bool on) {
  enabled_ = on;
  Update();
}

void TDXTimer::SetActivitySource(std::function<bool()> isActive) {
  isActive_ = isActive ? std::move(isActive) : std::function<bool()>(ApplicationIsActive);
  Update();
}

void TDXTimer::ApplicationActivityChanged() { Update(); }

void TDXTimer::SetClock(std::function<qint64()> nowNs) {
  now_ = nowNs ? std::move(nowNs) : SteadyClock();
  if (counting_ && !inCall_) {
    lastCallNs_ = now_();
    timer_->stop();
    Schedule();
  }
}

bool TDXTimer::ShouldRun() const { return enabled_ && (!activeOnly_ || isActive_()); }

void TDXTimer::Update() {
  const bool run = ShouldRun();
  if (run == counting_) return;
  counting_ = run;
  if (run) {
    lastCallNs_ = now_();  // counting starts afresh
    Schedule();
  } else {
    timer_->stop();
  }
}

void TDXTimer::Schedule() {
  // While OnTimer runs (a message box it opened may run a nested event loop) nothing is
  // scheduled; the call that returns schedules the next one.
  if (!counting_ || inCall_) return;
  const qint64 waitNs = lastCallNs_ + interval_ * kNsPerMs - now_();
  // Rounded up, since waking early would only make Fire schedule again: 1.2 ms left waits 2 ms.
  const qint64 waitMs = waitNs <= 0 ? 0 : (waitNs + kNsPerMs - 1) / kNsPerMs;
  timer_->start(static_cast<int>(std::min<qint64>(waitMs, INT_MAX)));
}

void TDXTimer::Fire() {
  if (!counting_ || inCall_) return;
  // The activity source may have changed without a notification, so it is asked again before the
  // call.
  if (activeOnly_ && !isActive_()) {
    Update();
    return;
  }
  const qint64 now = now_();
  const qint64 elapsed = now - lastCallNs_, intervalNs = interval_ * kNsPerMs;
  if (elapsed < intervalNs) {
    Schedule();
    return;
  }
  // With a 40 ms interval and 130 ms elapsed the lag is 3; the 10 ms left over are dropped, as the
  // next count starts from now.
  const int lag =
      intervalNs > 0 ? static_cast<int>(std::clamp<qint64>(elapsed / intervalNs, 1, INT_MAX)) : 1;
  lastCallNs_ = now;

  inCall_ = true;
  // The handler may destroy this timer. This copy outlives it, and once it reads false no member
  // may be touched.
  std::shared_ptr<bool> alive = alive_;
  try {
    if (OnTimer) OnTimer(this, lag);
  } catch (const std::exception& e) {
    vcl::ShowException(e);
  } catch (...) {
    vcl::ShowException(vcl::Exception("Unknown error in the frame timer"));
  }
  if (!*alive) return;
  inCall_ = false;
  Schedule();
}

}  // namespace dx
