/*
 * Runs numbered jobs on the calling thread and its helpers, which draw indexes from one atomic
 * counter, and joins the helpers before returning.
 */
#include "driver/pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace tarvenlok {

void runAtOnce(std::size_t count, int threads, const std::function<void(std::size_t)>& job) {
  std::size_t workers = std::min<std::size_t>(count, threads > 1 ? static_cast<std::size_t>(threads) : 1);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
  };
  std::vector<std::thread> pool;
  try {
    pool.reserve(workers);
    // Starts at 1 because the caller works too: 3 jobs on 8 threads make 3 workers, 2 of them new.
    for (std::size_t i = 1; i < workers; ++i) {
      pool.emplace_back([&] {
        platform::giveBackUnusedStack();
        work();
      });
    }
  } catch (const std::system_error&) {
    // Refused a thread: those that started, and this one, do all the work.
  }
  work();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace tarvenlok
