/* The player library, as built, in a read-only block (ELF: .rodata). Its path comes from the build
   (PLAYER_LIBRARY_PATH); a rebuilt player re-embeds through the source's OBJECT_DEPENDS. */
    .section .rodata
    .balign 16
    .globl music_player_image_begin
music_player_image_begin:
    .incbin PLAYER_LIBRARY_PATH
    .globl music_player_image_end
music_player_image_end:

    /* No executable stack for the program that links this. */
    .section .note.GNU-stack,"",@progbits
