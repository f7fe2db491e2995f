/* The player library, as built, in a read-only block (PE: .rdata, "dr": data, read-only). Its path
   comes from the build (PLAYER_LIBRARY_PATH); a rebuilt player re-embeds through the source's
   OBJECT_DEPENDS. */
    .section .rdata,"dr"
    .balign 16
    .globl music_player_image_begin
music_player_image_begin:
    .incbin PLAYER_LIBRARY_PATH
    .globl music_player_image_end
music_player_image_end:
