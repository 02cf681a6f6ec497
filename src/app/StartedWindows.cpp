#include "app/StartedWindows.h"

#include <algorithm>

StartedWindows::StartedWindows(sys::Platform& platform, Hooks hooks)
    : platform_(platform), hooks_(std::move(hooks)) {
  timer_.setInterval(kLookMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
}

bool StartedWindows::HidesNewWindows() const {
  // i3 gives a window behind a full-screen one no size at all, which some programs do not
  // survive: there the menu steps aside before the program's window comes.
  return learned_ || platform_.WindowManagerName() == "i3";
}

void StartedWindows::Started() {
  ++running_;
  lastStart_.start();
  sawTheirs_ = false;
  if (!timer_.isActive()) {
    before_.clear();
    theirs_.clear();
    for (const sys::ClientWindow& c : platform_.ClientWindows()) before_.insert(c.Id);
    hiddenLooks_ = 0;
    timer_.start();
  }
  if (!aside_ && HidesNewWindows()) {
    aside_ = true;
    hooks_.StepAside();
  }
}

void StartedWindows::Ended() { running_ = std::max(0, running_ - 1); }

void StartedWindows::ComeBackNow() {
  if (!aside_) return;
  aside_ = false;
  hooks_.ComeBack();
}

void StartedWindows::Look() {
  const std::vector<uint32_t> own = hooks_.OwnWindows();
  auto ours = [&own](uint32_t id) { return std::find(own.begin(), own.end(), id) != own.end(); };
  const std::vector<sys::ClientWindow> clients = platform_.ClientWindows();
  int ownTop = -1;
  for (const sys::ClientWindow& c : clients) {
    if (ours(c.Id) && c.Shown) ownTop = std::max(ownTop, c.Stacking);
  }
  std::set<uint32_t> present;
  bool hidden = false;
  for (const sys::ClientWindow& c : clients) {
    if (ours(c.Id)) continue;
    present.insert(c.Id);
    if (before_.count(c.Id) != 0) continue;
    // Only a new window's first looks count: one the user later puts behind the menu stays.
    const int seen = ++theirs_[c.Id];
    const bool below = c.Stacking >= 0 && ownTop >= 0 && c.Stacking < ownTop;
    if (seen <= 2 && (!c.Shown || below)) hidden = true;
  }
  sawTheirs_ = sawTheirs_ || !theirs_.empty();
  for (auto it = theirs_.begin(); it != theirs_.end();) {
    it = present.count(it->first) != 0 ? std::next(it) : theirs_.erase(it);
  }
  if (!aside_) {
    // Twice in a row, so that a window caught between its creation and its map does not count.
    hiddenLooks_ = hidden ? hiddenLooks_ + 1 : 0;
    if (hiddenLooks_ >= 2) {
      learned_ = true;
      aside_ = true;
      hooks_.StepAside();
    }
  } else if (theirs_.empty() && lastStart_.elapsed() >= kSettleMs &&
             (running_ == 0 || (!sawTheirs_ && lastStart_.elapsed() >= kWatchMs))) {
    // Back when the programs have ended and their windows are gone, or when a program that
    // still runs has shown no window at all for a while.
    aside_ = false;
    hooks_.ComeBack();
  }
  if (!aside_ && running_ == 0 && lastStart_.elapsed() >= kWatchMs) timer_.stop();
}
