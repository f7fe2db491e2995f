| The player tests' tune of damaged files: each subsong does what a damaged file does, and the
| player must say which instruction did what, not only that the tune crashed. Assemble with
| tools/player/assemble_sndh.
|
|  1  a volume byte kept at the PLAY entry's address: INIT's write of 15 there turns the entry's
|     bra.w into $0F00 $00C6, and PLAY runs into the illegal $00C6 inside its own entry
|  2  a block end computed from an odd length: INIT's long write there is an address error

        .text
base:
        bra.w   init
        bra.w   exit
        bra.w   play                    | its displacement word is $00C6: play is at $D0
        .ascii  "SNDH"
        .ascii  "TITL"
        .asciz  "Damaged"
        .ascii  "COMM"
        .asciz  "Demo menu team"
        .ascii  "##02"
        .ascii  "TC50"
        .byte   0
        .even
        .ascii  "HDNS"

        .org    0x40
mode:   .word   0
odd_length:
        .long   0x61                    | a length field that should have been even
block:  .space  0x68

        .org    0xD0
play:
        rts

        .org    0x100
init:
        lea     mode(pc),a0
        move.w  d0,(a0)
        cmpi.w  #1,d0
        bne.s   1f
        lea     base+8(pc),a0           | the volume byte the replay keeps here
        move.b  #15,(a0)
        rts
1:      cmpi.w  #2,d0
        bne.s   2f
        lea     block(pc),a0
        adda.l  odd_length(pc),a0
        move.l  d0,(a0)                 | the write to an odd address
2:      rts

exit:
        rts
