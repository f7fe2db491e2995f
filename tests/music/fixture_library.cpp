// A small library mapped by the loader's tests, built the way the player library is: its own
// state per mapping, a thread started and joined across the mapping's life, imports from the C
// library, the maths library and the C++ library, some of them versioned.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constinit std::atomic<std::int32_t> counter{0};
constinit std::int32_t attached = 0;
constinit std::int32_t* detach_flag = nullptr;
std::thread* worker = nullptr;
constinit std::atomic<bool> stop_worker{false};
constinit std::atomic<std::int64_t> worker_rounds{0};

// A table of addresses the linker fills through 64-bit absolute relocations.
std::int32_t twice(std::int32_t v) { return 2 * v; }
std::int32_t thrice(std::int32_t v) { return 3 * v; }
std::int32_t (*const operations[])(std::int32_t) = {twice, thrice};

__attribute__((constructor)) void on_attach() { attached = 1; }

__attribute__((destructor)) void on_detach() {
  if (worker != nullptr) {
    stop_worker = true;
    worker->join();
    delete worker;
    worker = nullptr;
  }
  if (detach_flag != nullptr) *detach_flag = 1;
}

}  // namespace

// The library is built with hidden visibility; these are its exports.
#pragma GCC visibility push(default)
extern "C" {

std::int32_t fixture_attached() { return attached; }
std::int32_t fixture_add(std::int32_t v) { return counter += v; }
std::int32_t fixture_apply(std::int32_t which, std::int32_t v) { return operations[which & 1](v); }
void fixture_on_detach(std::int32_t* flag) { detach_flag = flag; }

// snprintf, sqrt and a vector exercise the C, maths and C++ libraries.
std::int32_t fixture_format(char* out, std::int32_t size, double value) {
  std::vector<char> text(64);
  std::snprintf(text.data(), text.size(), "%.3f", std::sqrt(value));
  std::strncpy(out, text.data(), static_cast<std::size_t>(size));
  return static_cast<std::int32_t>(std::strlen(text.data()));
}

void fixture_start_worker() {
  if (worker != nullptr) return;
  worker = new std::thread([] {
    while (!stop_worker) {
      ++worker_rounds;
      std::this_thread::yield();
    }
  });
}
std::int64_t fixture_worker_rounds() { return worker_rounds; }

}  // extern "C"
#pragma GCC visibility pop
