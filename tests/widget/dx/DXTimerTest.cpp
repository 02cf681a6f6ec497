// The frame timer: its cadence, the lag count, the pause while the application is inactive,
// no call inside a call, errors shown by the standard display, and destruction.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "dx/DXTimer.h"
#include "vcl/Forms.h"

namespace {

constexpr qint64 kMs = 1'000'000;
constexpr qint64 kSlack = kMs / 5;  // two monotonic clocks read a moment apart

// The calls a timer makes, stamped on the test's clock.
struct Calls {
  QElapsedTimer clock;
  std::function<qint64()> now = [this] { return clock.nsecsElapsed(); };
  QList<qint64> at;
  QList<int> lags;
  std::function<void(int)> extra;

  Calls() { clock.start(); }
  void Attach(dx::TDXTimer& timer) {
    timer.OnTimer = [this](vcl::TObject*, int lag) {
      at << now();
      lags << lag;
      if (extra) extra(int(at.size()));
    };
  }
  qint64 Now() const { return now(); }
  int Count() const { return int(at.size()); }
  QList<qint64> AtMs() const {
    QList<qint64> ms;
    for (qint64 t : at) ms << t / kMs;
    return ms;
  }
};

// A clock the test moves by hand, one millisecond at a time, as the idle checks would see it.
struct FakeClock {
  qint64 now = 0;
  dx::TDXTimer* timer = nullptr;

  void Attach(dx::TDXTimer& t, Calls& calls) {
    timer = &t;
    t.SetClock([this] { return now; });
    calls.now = [this] { return now; };
  }
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      now += kMs;
      timer->ClockAdvanced();
    }
  }
};

// A timer on the fake clock that ignores the application's activity, and its calls.
struct ClockedTimer {
  Calls calls;
  FakeClock clock;
  dx::TDXTimer timer{nullptr};

  explicit ClockedTimer(int interval) {
    timer.SetActiveOnly(false);
    timer.SetInterval(interval);
    calls.Attach(timer);
    clock.Attach(timer, calls);
  }
};

// Runs the event loop until a toolkit timer of `interval` ms has fired `count` times, long
// enough for a timer of that interval that is still running to have called.
void WaitIntervals(int interval, int count) {
  QTimer reference;
  int fired = 0;
  QObject::connect(&reference, &QTimer::timeout, [&] { ++fired; });
  reference.start(interval);
  QVERIFY(QTest::qWaitFor([&] { return fired >= count; }, 10'000));
}

QList<qint64> Every(int interval, int first, int last) {
  QList<qint64> out;
  for (int t = first; t <= last; t += interval) out << t;
  return out;
}

}  // namespace

class DXTimerTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs first: the offscreen application is inactive until a window is activated.
  void defaultSourceFollowsTheApplication() {
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
      QSKIP("the application is already active");
    }
    Calls calls;
    FakeClock clock;
    dx::TDXTimer timer(nullptr);
    timer.SetInterval(20);
    calls.Attach(timer);
    clock.Attach(timer, calls);
    clock.Advance(150);
    QCOMPARE(calls.Count(), 0);
    QWidget window;
    window.resize(40, 30);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // Counting starts when the application becomes active.
    clock.Advance(19);
    QCOMPARE(calls.Count(), 0);
    clock.Advance(1);
    QCOMPARE(calls.AtMs(), QList<qint64>{170});
  }

  void callsComeAtTheInterval() {
    ClockedTimer clocked(40);
    auto& [calls, clock, timer] = clocked;
    clock.Advance(450);
    QCOMPARE(calls.AtMs(), Every(40, 40, 440));
    QCOMPARE(calls.lags, QList<int>(11, 1));
  }

  // A call that overran comes back at the next check with the whole intervals passed since
  // it started; the cadence counts from the start of the previous call.
  void lagCountIsTheWholeIntervalsPassed_data() {
    QTest::addColumn<int>("overrun");  // how long the first call takes, in ms
    QTest::addColumn<int>("nextAt");
    QTest::addColumn<int>("lag");
    QTest::newRow("quick") << 0 << 60 << 1;
    QTest::newRow("under an interval") << 29 << 60 << 1;
    QTest::newRow("a whole interval") << 30 << 61 << 1;
    QTest::newRow("one and a half intervals") << 45 << 76 << 1;
    QTest::newRow("two intervals at the next check") << 59 << 90 << 2;
    QTest::newRow("three intervals and more") << 100 << 131 << 3;
  }
  void lagCountIsTheWholeIntervalsPassed() {
    QFETCH(int, overrun);
    QFETCH(int, nextAt);
    QFETCH(int, lag);
    ClockedTimer clocked(30);
    auto& [calls, clock, timer] = clocked;
    calls.extra = [&](int n) {
      if (n == 1) clock.now += overrun * kMs;
    };
    clock.Advance(nextAt - overrun);
    QCOMPARE(calls.AtMs(), (QList<qint64>{30, nextAt}));
    QCOMPARE(calls.lags, (QList<int>{1, lag}));
  }

  void noCallsWhileTheApplicationIsInactive() {
    Calls calls;
    FakeClock clock;
    bool active = false;
    dx::TDXTimer timer(nullptr);
    timer.SetInterval(60);
    timer.SetActivitySource([&] { return active; });
    calls.Attach(timer);
    clock.Attach(timer, calls);
    auto activate = [&](bool on) {
      active = on;
      timer.ApplicationActivityChanged();
    };
    clock.Advance(200);
    QCOMPARE(calls.Count(), 0);

    activate(true);  // at 200
    clock.Advance(100);
    QCOMPARE(calls.AtMs(), QList<qint64>{260});

    // Inactive for a moment just before the next call was due: the count starts afresh.
    clock.Advance(5);
    activate(false);  // at 305
    clock.Advance(40);
    activate(true);  // at 345
    clock.Advance(100);
    QCOMPARE(calls.AtMs(), (QList<qint64>{260, 405}));

    // Without ActiveOnly the state does not matter.
    activate(false);
    timer.SetActiveOnly(false);  // at 445
    clock.Advance(120);
    QCOMPARE(calls.AtMs(), (QList<qint64>{260, 405, 505, 565}));
  }

  // Setting the interval it already has changes nothing; another one counts from the
  // previous call.
  void settingTheIntervalKeepsTheCount_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("firstAt");
    QTest::newRow("the same") << 300 << 300;
    QTest::newRow("shorter") << 250 << 250;
    QTest::newRow("shorter than the time passed") << 150 << 200;
    QTest::newRow("longer") << 400 << 400;
  }
  void settingTheIntervalKeepsTheCount() {
    QFETCH(int, interval);
    QFETCH(int, firstAt);
    ClockedTimer clocked(300);
    auto& [calls, clock, timer] = clocked;
    clock.Advance(199);
    timer.SetInterval(interval);  // at 199
    clock.Advance(1);  // the check at 200 finds a shorter interval already passed
    clock.Advance(firstAt - 200);
    QCOMPARE(calls.AtMs(), QList<qint64>{firstAt});
  }

  void disablingStopsAndEnablingCountsAfresh() {
    ClockedTimer clocked(50);
    auto& [calls, clock, timer] = clocked;
    clock.Advance(30);
    timer.SetEnabled(false);  // at 30
    clock.Advance(120);
    QCOMPARE(calls.Count(), 0);
    timer.SetEnabled(true);  // at 150
    clock.Advance(100);
    QCOMPARE(calls.AtMs(), (QList<qint64>{200, 250}));
  }

  // A call that runs an event loop of its own gets no call inside it, even when it changes
  // the timer's settings meanwhile.
  void noCallInsideACall() {
    Calls calls;
    dx::TDXTimer timer(nullptr);
    timer.SetActiveOnly(false);
    timer.SetInterval(20);
    int depth = 0, deepest = 0, countAfterLoop = 0;
    calls.Attach(timer);
    calls.extra = [&](int n) {
      deepest = std::max(deepest, ++depth);
      if (n == 1) {
        timer.SetInterval(25);
        timer.SetEnabled(false);
        timer.SetEnabled(true);
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
        countAfterLoop = calls.Count();
      }
      --depth;
    };
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() >= 3, 2000);
    QCOMPARE(countAfterLoop, 1);
    QCOMPARE(deepest, 1);
  }

  // An error escaping a call is shown by the application's message box; while it is up no
  // call comes, and afterwards the timer keeps running.
  void errorsAreShownAndTheTimerGoesOn() {
    vcl::TApplication application;
    Calls calls;
    dx::TDXTimer timer(nullptr);
    timer.SetActiveOnly(false);
    timer.SetInterval(20);
    calls.Attach(timer);
    calls.extra = [](int n) {
      if (n == 1) throw vcl::Exception("Frame failed");
    };
    QString shown;
    qint64 shownAt = -1;
    int callsWhileShown = -1;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      if (shownAt < 0) {
        shownAt = calls.Now();
        shown = box->text();
      } else if (calls.Now() - shownAt > 150 * kMs) {
        callsWhileShown = calls.Count();
        box->done(QMessageBox::Ok);
      }
    });
    watcher.start();
    QTRY_VERIFY_WITH_TIMEOUT(callsWhileShown >= 0 && calls.Count() >= 3, 3000);
    QCOMPARE(shown, QString("Frame failed"));
    QCOMPARE(callsWhileShown, 1);
  }

  void destroyingTheTimerStopsIt() {
    Calls calls;
    auto* timer = new dx::TDXTimer(nullptr);
    timer->SetActiveOnly(false);
    timer->SetInterval(20);
    calls.Attach(*timer);
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() >= 1, 2000);
    delete timer;
    const int count = calls.Count();
    WaitIntervals(20, 5);
    QCOMPARE(calls.Count(), count);

    // Destroyed from inside its own call.
    int inside = 0;
    dx::TDXTimer* self = new dx::TDXTimer(nullptr);
    self->SetActiveOnly(false);
    self->SetInterval(20);
    self->OnTimer = [&inside, &self](vcl::TObject*, int) {
      ++inside;
      dx::TDXTimer* doomed = self;
      self = nullptr;
      delete doomed;
    };
    QTRY_VERIFY_WITH_TIMEOUT(self == nullptr, 2000);
    WaitIntervals(20, 5);
    QCOMPARE(inside, 1);
  }
};

int RunTimerTests(int argc, char** argv) {
  DXTimerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DXTimerTest.moc"
