#pragma once
// Jobs run at once by a bounded set of threads.

#include <cstddef>
#include <functional>

namespace tarvenlok {

// Calls job(0) ... job(count - 1), each once, on up to `threads` threads, and
// returns when all are done. Jobs are taken in order.
void runAtOnce(std::size_t count, int threads, const std::function<void(std::size_t)>& job);

}  // namespace tarvenlok
