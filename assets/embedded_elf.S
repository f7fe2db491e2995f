/* The asset block in an ELF object: read-only data, and a stack that need not be executable. */
    .section .rodata
#include "asset_block.inc"

    .section .note.GNU-stack,"",@progbits
