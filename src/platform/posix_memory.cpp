// Large blocks of the program's memory (a range's page, a text made anew)
// in mappings of their own that begin on a 2 MiB boundary and ask for huge
// pages, where the kernel gives them on request: a page of new memory costs
// a fault, and one fault then clears 2 MiB instead of 4 KiB. Anything
// smaller goes to malloc as before.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

// A sanitizer's own allocator checks every block: it keeps them all, and
// every form of `new` and `delete` stays its own.
#if defined(__SANITIZE_ADDRESS__)
#define TARVENLOK_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVENLOK_OWN_ALLOCATOR 1
#endif
#endif

#if defined(MADV_HUGEPAGE) && !defined(TARVENLOK_OWN_ALLOCATOR)

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks are often held only in part (a page's buffer for a log of
// a few lines): a huge page would clear far more than they touch.
constexpr std::size_t kLeastLarge = kHugePage;
// Blocks begin this far past the boundary, where malloc's seldom do: delete
// looks in the list only for those.
constexpr std::size_t kHeader = 64;

// The mappings given out and not yet freed, by where each begins. A block
// is ours only when it is listed: nothing is read from memory before a
// block of malloc's. Few are live at once (the ranges' buffers and a page
// or two); past the list's room a block goes to malloc.
constexpr std::size_t kMostLive = 1024;
std::mutex liveLock;
std::uintptr_t live[kMostLive];
std::size_t liveLength[kMostLive];
std::size_t liveCount = 0;

bool list(std::uintptr_t begin, std::size_t length) {
  std::lock_guard<std::mutex> held(liveLock);
  if (liveCount == kMostLive) return false;
  live[liveCount] = begin;
  liveLength[liveCount] = length;
  ++liveCount;
  return true;
}

// The length of the listed mapping at `begin`, taken off the list; 0 where
// none is listed there.
std::size_t unlist(std::uintptr_t begin) {
  std::lock_guard<std::mutex> held(liveLock);
  for (std::size_t i = 0; i < liveCount; ++i) {
    if (live[i] != begin) continue;
    std::size_t length = liveLength[i];
    --liveCount;
    live[i] = live[liveCount];
    liveLength[i] = liveLength[liveCount];
    return length;
  }
  return 0;
}

void* mapLarge(std::size_t size) {
  if (size > SIZE_MAX / 2) return nullptr;
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t length = (size + kHeader + page - 1) / page * page;
  // Mapped a huge page longer, then cut to begin on its boundary.
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (begin > start) munmap(mapped, begin - start);
  std::uintptr_t tail = begin + length;
  std::uintptr_t end = start + length + kHugePage;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  auto* base = reinterpret_cast<char*>(begin);
  if (!list(begin, length)) {
    munmap(base, length);
    return nullptr;
  }
  madvise(base, length, MADV_HUGEPAGE);
  return base + kHeader;
}

// True when `p` was made by mapLarge, after which it is unmapped. Only a
// block that stands just past a huge page's boundary, as mapLarge's do,
// is looked for in the list.
bool unmapLarge(void* p) {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  if (p == nullptr || (at & (kHugePage - 1)) != kHeader) return false;
  std::size_t length = unlist(at - kHeader);
  if (length == 0) return false;
  munmap(reinterpret_cast<void*>(at - kHeader), length);
  return true;
}

}  // namespace

void* operator new(std::size_t size) {
  if (size >= kLeastLarge) {
    if (void* p = mapLarge(size)) return p;
  }
  if (size == 0) size = 1;
  while (true) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* p) noexcept {
  if (unmapLarge(p)) return;
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

// The other forms, so that every block is made and freed by the same pair.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

#endif
