/* A library with a thread-local-storage directory and two callbacks, laid out as the mingw-w64
   runtime lays out its own (tlssup.c): the callbacks between the markers of .CRT$XLA and .CRT$XLZ,
   the directory `_tls_used`, which the linker finds by name. No C runtime otherwise. */
#include <stdint.h>

void host_tls(int which, unsigned reason); /* fixture_host.dll */
int host_note(void* base, unsigned reason);

typedef void (*Callback)(void* base, unsigned long reason, void* reserved);

static void first_callback(void* base, unsigned long reason, void* reserved) {
  (void)base;
  (void)reserved;
  host_tls(1, (unsigned)reason);
}
static void second_callback(void* base, unsigned long reason, void* reserved) {
  (void)base;
  (void)reserved;
  host_tls(2, (unsigned)reason);
}

__attribute__((section(".CRT$XLA"), used)) const Callback tls_list_start = 0;
__attribute__((section(".CRT$XLB"), used)) const Callback tls_first = first_callback;
__attribute__((section(".CRT$XLC"), used)) const Callback tls_second = second_callback;
__attribute__((section(".CRT$XLZ"), used)) const Callback tls_list_end = 0;

unsigned int _tls_index = 0;
__attribute__((section(".tls"), used)) char _tls_start = 0;
__attribute__((section(".tls$ZZZ"), used)) char _tls_end = 0;

struct TlsDirectory {
  uint64_t raw_start, raw_end, index, callbacks;
  uint32_t zero_fill, characteristics;
};
__attribute__((section(".rdata$T"), used)) const struct TlsDirectory _tls_used = {
    (uint64_t)&_tls_start, (uint64_t)&_tls_end, (uint64_t)&_tls_index, (uint64_t)(&tls_list_start + 1), 0, 0};

__declspec(dllexport) int tls_fixture_alive(void) { return 7; }

int __stdcall DllEntry(void* base, unsigned reason, void* reserved) {
  (void)reserved;
  return host_note(base, reason);
}
