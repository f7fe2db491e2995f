| The player's stand-in for the ST's operating system ROM: an OS header, the targets of every
| exception vector, the system's timer and VBL handlers, the three trap dispatchers and the
| loop the machine idles in between calls into a tune. Calls that only move data (memory,
| sound chip, timers, vectors) are passed to the host through a port; the ones that change
| the flow of the 68000 (Super, Supexec, Vsync) are done here.
|
| Rebuild the C++ image with tools/player/make_tos_rom after any change.

        .equ    rom_host_port, 0xE3FF00    | outside the image, inside the ROM's address range
        .equ    HOST_ARGS, rom_host_port+0     | long: where the function number and arguments lie
        .equ    HOST_CALL, rom_host_port+4     | word: trap number; the host runs the call
        .equ    HOST_RESULT, rom_host_port+8   | long: its result
        .equ    HOST_RETURN, rom_host_port+12  | word: the tune's routine returned
        .equ    HOST_FAULT, rom_host_port+14   | word: vector number of a fatal exception
        .equ    HOST_TICK, rom_host_port+16    | word: one 200 Hz system tick

        .equ    ISRA, 0xFFFFFA0F
        .equ    ISRB, 0xFFFFFA11
        .equ    etv_timer, 0x400
        .equ    vblsem, 0x452
        .equ    nvbls, 0x454
        .equ    vblqueue, 0x456
        .equ    vbclock, 0x462
        .equ    frclock, 0x466
        .equ    hz_200, 0x4BA

| RAM the ROM owns (below the tunes' memory, above the system variables).
        .equ    rom_cookie_jar, 0x600       | 16 slots of ID and value
        .equ    rom_vbl_queue, 0x4CE        | _vbl_list: 8 slots where TOS has them (code pokes $4D2)
        .equ    rom_kbdv_table, 0x6A0       | 9 keyboard and MIDI vectors
        .equ    rom_tick_count, 0x6D0       | word: 200 Hz ticks left until the next 50 Hz one
        .equ    rom_run, 0x6D4              | long: basepage of the running program (os_run)
        .equ    rom_linea_vars, 0xC00       | line-A variables (they reach about 0x390 below)
        .globl  rom_host_port, rom_cookie_jar, rom_vbl_queue, rom_kbdv_table, rom_tick_count
        .globl  rom_linea_vars, rom_run

        .text
        .globl  rom_start
rom_start:
| The OS header, in the layout TOS gives it; _sysbase points here.
        bra.s   rom_idle                | os_entry
        .word   0x0106                  | os_version
        .long   rom_idle                | os_start
        .long   rom_start               | os_base
        .long   0x1000                  | os_membot: end of the OS's RAM
        .long   rom_idle                | os_shell
        .long   0                       | os_magic: no GEM
        .long   0x01011990              | os_date
        .word   0x0001                  | os_conf: PAL
        .word   0x1421                  | os_dosdate
        .long   0                       | os_root
        .long   rom_kbshift             | os_kbshift
        .long   rom_run                 | os_run
        .long   0                       | reserved

| A tune's INIT, PLAY or EXIT returns here and the machine idles until the next call. (A routine
| that returns in user state faults on the STOP: its return address was on the supervisor stack,
| so it can only get here by switching stacks behind TOS's back.)
        .globl  rom_call_return, rom_idle
rom_call_return:
        move.w  #1,HOST_RETURN
rom_idle:
        stop    #0x2300
        bra.s   rom_idle

fault_halt:
        stop    #0x2700
        bra.s   fault_halt

        .globl  rom_rts
rom_rts:
        rts
rom_critic:
        moveq   #-1,d0
        rts
rte_only:
        rte

| Exceptions after which TOS would end the program. (A division by zero is not one: TOS points
| its vector at an RTE, and the program goes on with the quotient register unchanged.)
        .macro  FAULT n
fault_\n:
        move.w  #\n,HOST_FAULT
        bra     fault_halt
        .endm
        FAULT   2
        FAULT   3
        FAULT   4
        FAULT   6
        FAULT   7
        FAULT   8
        FAULT   11

trace:
        andi.w  #0x7FFF,(sp)            | no tracing: clear T and go on
        rte

| Line-A calls return at once, with the addresses of a zeroed variable block.
line_a:
        addq.l  #2,2(sp)
        lea     rom_linea_vars,a0
        move.l  a0,d0
        movea.l a0,a1
        movea.l a0,a2
        rte

| MFP channels nobody handles: end their interrupt (software end-of-interrupt mode).
        .macro  MFP_EOI channel
mfp_\channel:
        .if     \channel < 8
        bclr    #\channel,ISRB:w
        .else
        bclr    #\channel-8,ISRA:w
        .endif
        rte
        .endm
        .irp    c,0,1,2,3,4,6,7,8,9,10,11,12,13,14,15
        MFP_EOI \c
        .endr

| Timer C, the 200 Hz system tick: counts _hz_200, steps Dosound (host) and every fourth tick
| calls the 50 Hz timer vector, with the tune's own MFP interrupts allowed meanwhile.
timer_c:
        addq.l  #1,hz_200:w
        move.w  #1,HOST_TICK
        bclr    #5,ISRB:w
        subq.w  #1,rom_tick_count:w
        bgt.s   1f
        move.w  #4,rom_tick_count:w
        move.w  #0x2500,sr
        movem.l d0-d7/a0-a6,-(sp)
        move.w  #20,-(sp)               | milliseconds per tick
        movea.l etv_timer:w,a0
        jsr     (a0)
        addq.l  #2,sp
        movem.l (sp)+,d0-d7/a0-a6
1:      rte

| The VBL: counts frames and runs the VBL queue.
vbl:
        addq.l  #1,frclock:w
        tst.w   vblsem:w
        beq.s   3f
        movem.l d0-d7/a0-a6,-(sp)
        addq.l  #1,vbclock:w
        move.w  nvbls:w,d7
        beq.s   2f
        subq.w  #1,d7
        movea.l vblqueue:w,a5
1:      move.l  (a5)+,d0
        beq.s   4f
        movea.l d0,a0
        movem.l d7/a5,-(sp)
        jsr     (a0)
        movem.l (sp)+,d7/a5
4:      dbra    d7,1b
2:      movem.l (sp)+,d0-d7/a0-a6
3:      rte

| Trap dispatchers. a0 is pointed at the function number, with the arguments above it: on the
| supervisor stack above the exception frame, or on the user stack for a call from user state.
args:
        lea     10(sp),a0
        btst    #5,4(sp)
        bne.s   1f
        move.l  usp,a0
1:      rts

gemdos:
        bsr.s   args
        cmpi.w  #0x20,(a0)
        beq.s   super
        moveq   #1,d0
        bra.s   host_call
bios:
        bsr.s   args
        moveq   #13,d0
        bra.s   host_call
xbios:
        bsr.s   args
        cmpi.w  #38,(a0)
        beq.s   supexec
        cmpi.w  #37,(a0)
        beq.s   vsync
        moveq   #14,d0
host_call:
        move.l  a0,HOST_ARGS
        move.w  d0,HOST_CALL
        move.l  HOST_RESULT,d0
        rte

supexec:
        movea.l 2(a0),a0
        jsr     (a0)
        rte

vsync:
        move.w  sr,d0
        andi.w  #0x0700,d0
        cmpi.w  #0x0300,d0
        bhi.s   2f                      | the VBL is masked: waiting would never end
        move.l  frclock:w,d0
1:      cmp.l   frclock:w,d0
        beq.s   1b
2:      rte

| Super(stack). From user state: go on in supervisor state on the given stack (the user stack
| when 0) and return the old supervisor stack. A caller already in supervisor state stays there
| (tunes run in supervisor state, and leaving it would take the player's stack away from it);
| it gets the current supervisor stack, which it may pass back later.
super:
        move.l  2(a0),d1
        moveq   #1,d0
        cmp.l   d0,d1
        beq.s   super_query
        btst    #5,(sp)
        bne.s   super_stay
        lea     6(sp),a1
        move.l  a1,d0
        tst.l   d1
        bne.s   1f
        move.l  usp,a1
        move.l  a1,d1
1:      movea.l d1,a1
        move.l  2(sp),-(a1)
        move.w  (sp),-(a1)
        ori.w   #0x2000,(a1)
        movea.l a1,sp
        rte
super_query:
        moveq   #0,d0
        btst    #5,(sp)
        beq.s   1f
        moveq   #-1,d0
1:      rte
super_stay:
        lea     6(sp),a1
        move.l  a1,d0
        rte

rom_kbshift:
        .byte   0
        .balign 4

| The exception vectors' contents, copied to address 0 when the machine starts.
        .globl  rom_vectors
rom_vectors:
        .long   0, rom_idle                             | 0-1: reset
        .long   fault_2, fault_3, fault_4, rte_only     | 2-5
        .long   fault_6, fault_7, fault_8, trace        | 6-9
        .long   line_a, fault_11                        | 10-11
        .rept   12
        .long   rte_only                                | 12-23: reserved
        .endr
        .long   rte_only, rte_only, rte_only, rte_only  | 24-27: spurious, levels 1-3 (HBL)
        .long   vbl, rte_only, rte_only, rte_only       | 28-31: VBL, levels 5-7
        .long   rte_only, gemdos, rte_only              | 32-34: trap #0-#2
        .rept   10
        .long   rte_only                                | 35-44: trap #3-#12
        .endr
        .long   bios, xbios, rte_only                   | 45-47: trap #13-#15
        .rept   16
        .long   rte_only                                | 48-63
        .endr
        .long   mfp_0, mfp_1, mfp_2, mfp_3, mfp_4, timer_c, mfp_6, mfp_7          | 64-71: MFP
        .long   mfp_8, mfp_9, mfp_10, mfp_11, mfp_12, mfp_13, mfp_14, mfp_15     | 72-79
        .rept   176
        .long   rte_only                                | 80-255
        .endr
        .globl  rom_end
rom_end:
