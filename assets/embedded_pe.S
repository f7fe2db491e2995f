/* The asset block in a PE object: read-only data ("dr": data, read-only). */
    .section .rdata,"dr"
#include "asset_block.inc"
