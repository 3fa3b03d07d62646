#pragma once
// Jobs run at once by a bounded set of threads.

#include <cstddef>
#include <functional>

#if defined(TARVENLOK_THREADS)
#include <mutex>
#endif

namespace tarvenlok {

// What jobs share is guarded by this; where they run one after another it
// does nothing.
#if defined(TARVENLOK_THREADS)
using JobMutex = std::mutex;
#else
struct JobMutex {
  void lock() {}
  void unlock() {}
};
#endif

class JobLock {
 public:
  explicit JobLock(JobMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~JobLock() { mutex_.unlock(); }
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;

 private:
  JobMutex& mutex_;
};

// Calls job(0) ... job(count - 1), each once, on up to `threads` threads, and
// returns when all are done. Jobs are taken in order.
void runAtOnce(std::size_t count, int threads, const std::function<void(std::size_t)>& job);

}  // namespace tarvenlok
