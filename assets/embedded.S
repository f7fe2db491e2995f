/* Every asset file, back to back in one read-only block; the assembler finds the files through
   the include path that assets/CMakeLists.txt gives it. Each asset gets a start and an end
   label, so the catalogue knows its bytes without reading anything at run time. */
#define ASSET(name, file)           \
    .balign 4;                      \
    .globl assets_##name##_begin;   \
assets_##name##_begin:              \
    .incbin file;                   \
    .globl assets_##name##_end;     \
assets_##name##_end:

    .section .rodata
    .balign 16
    .globl assets_block_begin
assets_block_begin:
#include "asset_list.h"
    .globl assets_block_end
assets_block_end:

    .section .note.GNU-stack,"",@progbits
