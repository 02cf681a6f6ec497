// What the menu does with the windows of a program it started: nothing where they come above
// it, step aside where they would be hidden behind it, and come back once they are gone.
#include <QApplication>
#include <QtTest>

#include "FakePlatform.h"
#include "app/StartedWindows.h"

namespace {

constexpr uint32_t kMenu = 10, kOther = 11, kProgram = 20;

}  // namespace

class StartedWindowsTest : public QObject {
  Q_OBJECT

  struct Watch {
    FakePlatform platform;
    int asides = 0, backs = 0;
    StartedWindows windows{platform, {[this] { ++asides; }, [this] { ++backs; },
                                      [] { return std::vector<uint32_t>{kMenu}; }}};
    Watch() { platform.clients = {{kOther, true, 0}, {kMenu, true, 1}}; }
  };

 private slots:
  void theProgramsWindowIsLookedAtWhenItComes() {
    const struct {
      const char* what;
      sys::ClientWindow program;
      int asides;
    } cases[] = {
        {"shown above the menu", {kProgram, true, 2}, 0},
        {"not shown", {kProgram, false, -1}, 1},
        {"shown below the menu", {kProgram, true, 0}, 1},
    };
    for (const auto& c : cases) {
      Watch w;
      w.windows.Started();
      w.platform.clients.push_back(c.program);
      QTest::qWait(4 * StartedWindows::kLookMs);
      QVERIFY2(w.asides == c.asides, c.what);
      QCOMPARE(w.windows.SteppedAside(), c.asides == 1);
    }
  }

  void theMenuComesBackOnceTheProgramHasEndedAndItsWindowsAreGone() {
    Watch w;
    w.windows.Started();
    w.platform.clients.push_back({kProgram, false, -1});
    QTRY_COMPARE(w.asides, 1);
    w.platform.clients.back().Shown = true;  // the menu stepped aside: the program shows
    w.windows.Ended();
    QTest::qWait(4 * StartedWindows::kLookMs);
    QCOMPARE(w.backs, 0);  // its window is still there
    w.platform.clients.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(w.backs, 1, 2 * StartedWindows::kSettleMs);
    QVERIFY(!w.windows.SteppedAside());
  }

  void aWindowTheUserPutsBehindTheMenuLaterStays() {
    Watch w;
    w.windows.Started();
    w.platform.clients.push_back({kProgram, true, 2});
    QTest::qWait(4 * StartedWindows::kLookMs);
    w.platform.clients = {{kOther, true, 0}, {kProgram, true, 1}, {kMenu, true, 2}};
    QTest::qWait(4 * StartedWindows::kLookMs);
    QCOMPARE(w.asides, 0);
  }

  void underAWindowManagerKnownToHideNewWindowsTheMenuStepsAsideAtTheStart() {
    Watch w;
    w.platform.windowManager = "i3";
    w.windows.Started();
    QCOMPARE(w.asides, 1);
    w.windows.Ended();  // a program that showed no window and ended
    QTRY_COMPARE_WITH_TIMEOUT(w.backs, 1, 2 * StartedWindows::kSettleMs);
  }
};

QTEST_MAIN(StartedWindowsTest)
#include "StartedWindowsTest.moc"
