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
  QList<qint64> at;
  QList<int> lags;
  std::function<void(int)> extra;

  Calls() { clock.start(); }
  void Attach(dx::TDXTimer& timer) {
    timer.OnTimer = [this](vcl::TObject*, int lag) {
      at << clock.nsecsElapsed();
      lags << lag;
      if (extra) extra(int(at.size()));
    };
  }
  qint64 Now() const { return clock.nsecsElapsed(); }
  int Count() const { return int(at.size()); }
};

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
    dx::TDXTimer timer(nullptr);
    timer.SetInterval(20);
    calls.Attach(timer);
    qint64 activeAt = -1;
    QObject context;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &context,
                     [&](Qt::ApplicationState s) {
                       if (s == Qt::ApplicationActive && activeAt < 0) activeAt = calls.Now();
                     });
    QTest::qWait(150);
    QCOMPARE(calls.Count(), 0);
    QWidget window;
    window.resize(40, 30);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() >= 2, 2000);
    QVERIFY(activeAt >= 0);
    QVERIFY2(calls.at[0] - activeAt >= 20 * kMs - kSlack,
             qPrintable(QString::number((calls.at[0] - activeAt) / 1e6)));
  }

  void callsComeAtTheInterval() {
    Calls calls;
    dx::TDXTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetActiveOnly(false);
    timer.SetInterval(40);
    calls.Attach(timer);
    const qint64 start = calls.Now();
    timer.SetEnabled(true);
    QTest::qWait(450);
    timer.SetEnabled(false);
    QVERIFY2(calls.Count() >= 4 && calls.Count() <= 11, qPrintable(QString::number(calls.Count())));
    QVERIFY(calls.at[0] - start >= 40 * kMs - kSlack);
    for (int i = 1; i < calls.Count(); ++i) {
      const qint64 gap = calls.at[i] - calls.at[i - 1];
      QVERIFY2(gap >= 40 * kMs - kSlack, qPrintable(QString("gap %1 ms").arg(gap / 1e6)));
    }
  }

  // A call that overran by three intervals is followed at once by one with LagCount 3.
  void lagCountIsTheWholeIntervalsPassed() {
    Calls calls;
    dx::TDXTimer timer(nullptr);
    timer.SetActiveOnly(false);
    timer.SetInterval(30);
    calls.Attach(timer);
    calls.extra = [](int n) {
      if (n == 1) QThread::msleep(100);
    };
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() >= 2, 2000);
    timer.SetEnabled(false);
    const qint64 elapsed = calls.at[1] - calls.at[0];
    QVERIFY2(calls.lags[1] >= 3 && std::abs(calls.lags[1] - elapsed / (30 * kMs)) <= 1,
             qPrintable(QString("lag %1 after %2 ms").arg(calls.lags[1]).arg(elapsed / 1e6)));
    for (int lag : calls.lags) QVERIFY(lag >= 1);
  }

  void noCallsWhileTheApplicationIsInactive() {
    Calls calls;
    bool active = false;
    dx::TDXTimer timer(nullptr);
    timer.SetInterval(60);
    timer.SetActivitySource([&] { return active; });
    calls.Attach(timer);
    QTest::qWait(200);
    QCOMPARE(calls.Count(), 0);

    auto activate = [&](bool on) {
      const qint64 t = calls.Now();
      active = on;
      timer.ApplicationActivityChanged();
      return t;
    };
    qint64 since = activate(true);
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() == 1, 2000);
    QVERIFY(calls.at[0] - since >= 60 * kMs - kSlack);

    // Inactive for a moment just before the next call was due: the count starts afresh.
    QTest::qWait(int(std::max<qint64>(0, 45 - (calls.Now() - calls.at.last()) / kMs)));
    const int before = calls.Count();
    activate(false);
    QTest::qWait(40);
    QCOMPARE(calls.Count(), before);
    since = activate(true);
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() == before + 1, 2000);
    QVERIFY2(calls.at[before] - since >= 60 * kMs - kSlack,
             qPrintable(QString::number((calls.at[before] - since) / 1e6)));

    // Without ActiveOnly the state does not matter.
    activate(false);
    timer.SetActiveOnly(false);
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() >= before + 3, 2000);
  }

  void settingTheSameIntervalChangesNothing() {
    Calls calls;
    dx::TDXTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetActiveOnly(false);
    timer.SetInterval(300);
    calls.Attach(timer);
    const qint64 start = calls.Now();
    timer.SetEnabled(true);
    QTest::qWait(200);
    timer.SetInterval(300);
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() == 1, 2000);
    const qint64 first = calls.at[0] - start;
    QVERIFY2(first >= 300 * kMs - kSlack && first < 480 * kMs,
             qPrintable(QString::number(first / 1e6)));
  }

  void disablingStopsAndEnablingCountsAfresh() {
    Calls calls;
    dx::TDXTimer timer(nullptr);
    timer.SetActiveOnly(false);
    timer.SetInterval(50);
    calls.Attach(timer);
    timer.SetEnabled(false);
    QTest::qWait(150);
    QCOMPARE(calls.Count(), 0);
    const qint64 since = calls.Now();
    timer.SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(calls.Count() == 1, 2000);
    QVERIFY(calls.at[0] - since >= 50 * kMs - kSlack);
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
    QTest::qWait(100);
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
    QTest::qWait(100);
    QCOMPARE(inside, 1);
  }
};

int RunTimerTests(int argc, char** argv) {
  DXTimerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DXTimerTest.moc"
