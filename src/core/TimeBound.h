#pragma once
// Reading a collection's file with a bound on time: a file on a medium whose reads hang (a
// failing stick, a network mount, a scratched disc) then costs the menu the bound at most.
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace core {

// How long the menu waits for one of its collection's files before it goes on without it.
constexpr std::chrono::milliseconds kCollectionFileTimeBound{2000};

// The bound as messages give it: "2 s".
inline std::string CollectionFileTimeBoundText() {
  return std::to_string(kCollectionFileTimeBound.count() / 1000) + " s";
}

// Runs `read` on a thread of its own and waits for it at most `bound`: its result, or nothing
// past the bound. What `read` throws is thrown here. Past the bound the thread is left to end
// on its own, so `read` must work only on what it owns (capture by value, return a copy).
template <typename Read>
auto WithinTimeBound(Read read, std::chrono::milliseconds bound = kCollectionFileTimeBound)
    -> std::optional<decltype(read())> {
  std::packaged_task<decltype(read())()> task(std::move(read));
  std::future<decltype(read())> result = task.get_future();
  std::thread(std::move(task)).detach();
  if (result.wait_for(bound) != std::future_status::ready) return std::nullopt;
  return result.get();
}

}  // namespace core
