; Sound: the upload of the sound program through the sound processor's start-up handshake,
; and the music requests of the screens. The runtime sends the music number in BGM_MUSIC to
; the sound program when BGMCNT is 0, and the queued effects one by one.
.include "zorvane.inc"
.include "spc700.inc"

.import FIRSTDNLD, BGM_MUSIC, BGMCNT

.export DO_BGM_INIT, DO_BGM_INTRO, DO_BGM_OPS, DO_BGM_TITLE, DO_BGM_MAP, DO_BGM_CONTINUE
.export DO_BGM_STAFF, DO_BGM_QU4RLE, DO_BGM_GAMEOVER, DO_BGM_LEVEL
.if OV
  .export DO_BGM_FITUNL, DO_BGM_RESET, DO_BGM_GENERIC_L
.endif

.segment "CODE02"

; Waits until port 0 reads back A (A8). The handshake of the sound processor's start-up
; echoes every byte it takes.
.macro wait_port0
  .local wait
wait:
  cmp f:APUIO0
  bne wait
.endmacro

; Uploads the sound program when FIRSTDNLD asks for it (at start-up), then stops any music.
DO_BGM_INIT:
  .a8
  .i16
  lda FIRSTDNLD
  beq @stop
  stz FIRSTDNLD
  jsr upload_sound_program
@stop:
  lda #MUSIC_STOP
  bra request_music

; The screens' music.
DO_BGM_INTRO:
.if OV
DO_BGM_FITUNL:
.endif
DO_BGM_TITLE:
DO_BGM_OPS:
  lda #MUSIC_TITLE
  bra request_music
DO_BGM_MAP:
  lda #MUSIC_MAP
  bra request_music
DO_BGM_CONTINUE:
DO_BGM_GAMEOVER:
  lda #MUSIC_GAMEOVER
  bra request_music
DO_BGM_STAFF:
DO_BGM_QU4RLE:
  lda #MUSIC_ENDING
  bra request_music
DO_BGM_LEVEL:
  lda #MUSIC_LEVEL
request_music:
  .a8
  sta BGM_MUSIC
  stz BGMCNT
  rtl

.if OV
; The enhanced edition's music player: the runtime points TEXTPT at a playlist entry; the
; demo plays its level tune for every entry.
DO_BGM_RESET:
  lda #MUSIC_STOP
  bra request_music
DO_BGM_GENERIC_L:
  lda #MUSIC_LEVEL
  bra request_music
.endif

; The start-up handshake: wait for $AA/$BB, then for each block its address, a non-zero
; byte on port 1 and a kick on port 0, then the bytes with their index on port 0; finally the
; entry address with 0 on port 1. Ports 1 to 3 are cleared at the end, which also tells the
; console that the upload is over.
upload_sound_program:
  .a8
  .i16
  php
  lda #$FF                  ; a running program goes back to its start-up code first
  sta f:APUIO0
  ai16
upload_ready:
  lda f:APUIO0
  cmp #$BBAA
  bne upload_ready
  a8
  ; the block: address, transfer flag, kick $CC
  lda #<SPC_BASE
  sta f:APUIO2
  lda #>SPC_BASE
  sta f:APUIO3
  lda #1
  sta f:APUIO1
  lda #$CC
  sta f:APUIO0
  wait_port0
  ldx #0
upload_byte:
  lda f:sound_program_start,x
  sta f:APUIO1
  txa
  sta f:APUIO0
  wait_port0
  inx
  cpx #sound_program_end - sound_program_start
  bcc upload_byte
  ; the jump: entry address, no transfer, the next kick
  lda #<SPC_ENTRY
  sta f:APUIO2
  lda #>SPC_ENTRY
  sta f:APUIO3
  lda #0
  sta f:APUIO1
  txa
  dec a
  clc
  adc #2
  bne :+
  inc a
: sta f:APUIO0
  wait_port0
  lda #0
  sta f:APUIO1
  sta f:APUIO2
  sta f:APUIO3
  plp
  rts

.segment "DATA04"
.include "sound_program.inc"
