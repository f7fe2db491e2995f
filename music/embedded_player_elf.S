/* The player library in an ELF object: read-only data. */
    .section .rodata
#include "player_block.inc"

    /* No executable stack for the program that links this. */
    .section .note.GNU-stack,"",@progbits
