// A C++ library with its runtime linked in, as the player library is, whose code throws and catches
// inside itself: across one of its own frames, and inside the runtime, where a nothrow new that
// fails catches its own bad_alloc. Mapped by the program's loader, these work only when the system's
// unwinder knows the mapping's function table.
#include <cstddef>
#include <new>
#include <stdexcept>

namespace {

[[gnu::noinline]] int throw_unless_negative(int v) {
  if (v >= 0) throw std::runtime_error("thrown inside the mapping");
  return v;
}

}  // namespace

extern "C" __declspec(dllexport) int unwind_caught(int v) {
  try {
    return throw_unless_negative(v);
  } catch (const std::runtime_error&) {
    return v + 1;
  }
}

// 1 when a nothrow new of `size` bytes gave null, 0 when it gave memory.
extern "C" __declspec(dllexport) int unwind_nothrow_new_refused(std::size_t size) {
  void* p = ::operator new(size, std::nothrow);
  ::operator delete(p);
  return p == nullptr ? 1 : 0;
}
