// A read within a time bound: its result, what it throws, or nothing once the bound passed.
#include "core/TimeBound.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(TimeBoundTest, ResultOrErrorOfAReadThatEndsInTime) {
  EXPECT_EQ(core::WithinTimeBound([] { return std::string("bytes"); }), "bytes");
  EXPECT_THROW(core::WithinTimeBound([]() -> int { throw std::runtime_error("EIO"); }),
               std::runtime_error);
}

TEST(TimeBoundTest, NothingForAReadStillBlockedAtTheBoundWhichEndsOnItsOwnLater) {
  // The read waits for a medium that answers only once the test lets it.
  auto medium = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<int>>();
  std::shared_future<void> answer = medium->get_future().share();
  const std::optional<int> read = core::WithinTimeBound(
      [answer, ended] {
        answer.wait();
        ended->set_value(7);
        return 7;
      },
      50ms);
  EXPECT_FALSE(read.has_value());
  // Past the bound the read is left to end: nothing waits for it, nothing it uses is gone.
  std::future<int> later = ended->get_future();
  medium->set_value();
  EXPECT_EQ(later.get(), 7);
}

}  // namespace
