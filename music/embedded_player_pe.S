/* The player library in a PE object: read-only data ("dr": data, read-only). */
    .section .rdata,"dr"
#include "player_block.inc"
