/* A small Windows library for the PE loader's tests, built with mingw-w64 for x86_64 (run on Linux
   by the tests) and for i686 (read and laid out only). No C runtime: its entry point and exports
   are plain functions in the Windows calling convention, and everything it needs from outside it
   imports from the stand-in libraries the tests provide: by name, and one function by ordinal. */
int host_note(void* base, unsigned reason); /* fixture_host.dll */
int host_value(void);                       /* fixture_host.dll, ordinal 11 */
int extra_scale(int value);                 /* fixture_extra.dll */

/* Each mapping has its own copy of this. */
static int counter;

/* A table of addresses, which the base relocations mend when the image moves. */
static int twice(int v) { return 2 * v; }
static int thrice(int v) { return 3 * v; }
static int (*const operations[2])(int) = {twice, thrice};

__declspec(dllexport) int fixture_add(int v) { return counter += v; }
__declspec(dllexport) int fixture_apply(int which, int v) { return operations[which & 1](v); }
__declspec(dllexport) int fixture_imported(void) { return host_value() * 100 + extra_scale(3); }
__declspec(dllexport) int* fixture_counter(void) { return &counter; }

/* The system loader's calls: attach (1) and detach (0). What it answers is the host's choice. */
int __stdcall DllEntry(void* base, unsigned reason, void* reserved) {
  (void)reserved;
  return host_note(base, reason);
}
