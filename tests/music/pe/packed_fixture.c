/* A packed library, as the program's player is: its code exists only after its entry point has run.
   The code is compiled into the section .unpack; after linking, pe_pack moves that section's bytes,
   encoded, into .packed and leaves .unpack with no file data, flagged uninitialised and
   execute-read-write. The entry point decodes them back into place; the exports point into .unpack. */
int host_note(void* base, unsigned reason); /* fixture_host.dll */
int host_value(void);                       /* fixture_host.dll, ordinal 11 */

#define PACKED_ROOM 4096
#define UNPACKED __attribute__((section(".unpack"), noinline))

__attribute__((section(".data"))) static int counter = 0;

UNPACKED __declspec(dllexport) int packed_add(int v) { return counter += v; }
UNPACKED __declspec(dllexport) int packed_value(int v) { return 3 * v + host_value(); }

/* Filled by pe_pack: the RVA of .unpack, its length, then its bytes, each XORed with a key. */
__attribute__((section(".packed"), used)) volatile unsigned char packed_bytes[PACKED_ROOM] = {1};

static unsigned key(unsigned i) { return (i * 7u + 0x5au) & 0xffu; }

int __stdcall DllEntry(void* base, unsigned reason, void* reserved) {
  (void)reserved;
  if (reason == 1) {
    const unsigned rva = packed_bytes[0] | packed_bytes[1] << 8 | packed_bytes[2] << 16 | (unsigned)packed_bytes[3] << 24;
    const unsigned size = packed_bytes[4] | packed_bytes[5] << 8 | packed_bytes[6] << 16 | (unsigned)packed_bytes[7] << 24;
    volatile unsigned char* code = (volatile unsigned char*)base + rva;
    for (unsigned i = 0; i < size && i < PACKED_ROOM - 8; ++i) code[i] = packed_bytes[8 + i] ^ key(i);
  }
  return host_note(base, reason);
}
