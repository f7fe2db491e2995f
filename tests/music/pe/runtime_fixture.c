/* An ordinary mingw-w64 library with the C runtime linked in: its entry point is the runtime's, it
   imports from KERNEL32.dll and msvcrt.dll, and it carries the runtime's TLS directory. The tests
   read it; it is not run on Linux (its imports are real Windows libraries). */
__declspec(dllexport) int runtime_add(int v) {
  static int counter;
  return counter += v;
}
