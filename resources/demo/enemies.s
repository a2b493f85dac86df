; The enemies: drones that weave towards the ship, spinners that circle their post, the
; guardian at the end of the last level, their shots, the explosions they leave, and the
; radio calls of the ship's wingmen.
.include "zorvane.inc"

.importzp zp_ptr2, zp_tmp, zp_tmp2, zp_tmp3
.import queue_sfx, add_score, spawn_at, near_box, random, sine8, set_strategy
.import fade_in, fade_out, screen_dark
.import ALDEAD, ALLST, INTERNALPLAYPT, PCBOXOBJ_B, PCBOXOBJ_LW, PCBOXOBJ_RW, PSHIPFLAGS3
.import MAPKIND, SPECIALOBJTOTAL, SPECIALS_DEAD, LEVELFINISHED, M_BOSSHP, M_BOSSMAXHP
.import BOSSFLAGS
.import FRIENDS_MSG, MSG_COUNT1, MSG_COUNT2, WHICHFRIEND, FRIENDS_METER, M_FACEPTR
.import FACEDATA, message_address
.import SHAPE_SHOT, SHAPE_GUARDIAN
.importzp MODE_RESULTS, MODE_TRAINING

.export DRONE_STRAT, SPINNER_STRAT, GUARDIAN_STRAT, SHOT_STRAT, EXPLODE_STRAT, RADIO_STRAT
.export BOMB_STRAT, WARNING_STRAT
.export NUKEEXP_STRAT

STATE_NEW   = 0
STATE_ALIVE = 1

; Workspace in the extended record.
HOMEX  = ALX_HOMEX
HOMEY  = ALX_HOMEY
PHASE  = ALX_PHASE
RELOAD = ALX_TIMER

SHOT_SPEED_FRAMES = 32      ; a shot reaches its aim point in this many frames
SHOT_LIFE = 48
SHOT_DAMAGE = 2

.segment "CODE01"

; ---------------------------------------------------------------------------------------------
; Shared life of an enemy. On the first frame: hit points from A, a target for the lasers, home
; position and a random phase; counted among the level's enemies. Returns with carry set when
; the enemy is new (its strategy then returns at once).
enemy_first_frame:
  .a8
  .i16
  pha
  lda ALX_STRATSTATE,x
  bne @old
  pla
  sta a:AL_HP,x
  lda #1
  sta a:AL_COLLFLAGS,x      ; bit 0: the lasers can hit it
  sta ALX_STRATSTATE,x
  inc SPECIALOBJTOTAL
  ai16
  lda a:AL_WORLDX,x
  sta HOMEX,x
  lda a:AL_WORLDY,x
  sta HOMEY,x
  jsr random
  sta PHASE,x
  and #$003F
  clc
  adc #40
  sta RELOAD,x
  a8
  sec
  rts
@old:
  pla
  clc
  rts

; The start of every enemy's frame: its first frame (hit points from A), or a hit taken. Carry
; set when the strategy must return at once.
enemy_begin:
  .a8
  .i16
  jsr enemy_first_frame
  bcs :+
  jsr enemy_hits
: rts

; Handles a hit by a laser. Carry set when the enemy is destroyed: it has become an explosion
; and its strategy must return at once. Also ends every enemy once the level is over.
enemy_hits:
  .a8
  .i16
  lda MAPKIND
  cmp #MODE_RESULTS
  bne :+
  lda #1
  sta ALDEAD
  sec
  rts
: jsr take_hit
  bcc @fine
  inc SPECIALS_DEAD
  lda #10
  jsr add_score
  jsr explode
  sec
@fine:
  rts

; Takes a laser's hit, if one came (the flag is cleared and the hit sounds), and a bomb's blast
; (which takes the hit points) or a god nuke's mark. Carry set when no hit point is left.
take_hit:
  .a8
  .i16
  lda a:AL_HITFLAGS,x
  and #HIT_BY_PLAYER
  beq @nuked
  lda a:AL_HITFLAGS,x
  and #$FF ^ HIT_BY_PLAYER
  sta a:AL_HITFLAGS,x
  lda a:AL_HP,x
  beq @last
  lda #SFX_HIT
  jsr queue_sfx
@nuked:
  lda a:AL_SFLAGS2,x
  lsr a
  bcc @alive
  asl a                     ; the mark is taken
  sta a:AL_SFLAGS2,x
@alive:
  lda a:AL_HP,x
  beq @last
  clc
  rts
@last:
  sec
  rts

; Turns object X into an explosion: a burst of particles starts and the explosion strategy
; takes over. The object keeps its shape: the runtime draws a particle owner's particles in
; place of its model, and only for an object with a shape.
explode:
  .a8
  .i16
  lda #SFX_EXPLODE
  jsr queue_sfx
  stz a:AL_COLLFLAGS,x
  lda a:AL_SFLAGS,x
  ora #$10                  ; show particles
  sta a:AL_SFLAGS,x
  lda #1                    ; a spherical burst
  sta a:AL_SBYTE3,x
  lda #30
  sta a:AL_SBYTE2,x         ; life
  lda #20
  sta a:AL_SBYTE1,x         ; count
  lda #32
  sta a:AL_COUNT,x
  ai16
  lda #.loword(EXPLODE_STRAT)
  sta zp_ptr2
  a8
  lda #^EXPLODE_STRAT
  sta zp_ptr2+2
  jsr set_strategy
  rts

; Fires a shot from X at the point the ship will have reached when the shot arrives.
fire_at_ship:
  .a8
  .i16
  lda MAPKIND
  cmp #MODE_TRAINING
  beq @done                 ; the training targets do not fire back
  ai16
  ldy INTERNALPLAYPT
  beq @done
  ; too close or too far: hold fire
  lda a:AL_WORLDZ,x
  sec
  sbc a:AL_WORLDZ,y
  cmp #300
  bmi @done
  cmp #2600
  bpl @done
  stz zp_tmp
  stz zp_tmp2
  lda #.loword(-40)
  sta zp_tmp3
  lda #.loword(SHOT_STRAT)
  sta zp_ptr2
  a8
  lda #^SHOT_STRAT
  sta zp_ptr2+2
  jsr spawn_at
  beq @done
  ai16
  lda #.loword(SHAPE_SHOT)
  sta a:AL_SHAPE,y
  ; velocity = (aim - position) / 32, the ship being 24 per frame further on by then
  phx
  ldx INTERNALPLAYPT
  lda a:AL_WORLDX,x
  sec
  sbc a:AL_WORLDX,y
  jsr divide32
  sta a:AL_VX,y
  lda a:AL_WORLDY,x
  sec
  sbc a:AL_WORLDY,y
  jsr divide32
  sta a:AL_VY,y
  lda a:AL_WORLDZ,x
  clc
  adc #24 * SHOT_SPEED_FRAMES
  sec
  sbc a:AL_WORLDZ,y
  jsr divide32
  sta a:AL_VZ,y
  plx
  a8
  lda #SHOT_LIFE
  sta a:AL_COUNT,y
  lda #TYPE_MAP_OBJECT
  sta a:AL_TYPE,y
  lda #SFX_ENEMYSHOT
  jsr queue_sfx
@done:
  a8
  rts

; A (A16, signed) divided by 32, rounding towards minus infinity.
divide32:
  .a16
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  rts

; Counts the reload down and fires when it runs out.
reload_and_fire:
  .a8
  .i16
  ai16
  dec RELOAD,x
  bne @done
  jsr random
  and #$003F
  clc
  adc #100
  sta RELOAD,x
  a8
  jsr fire_at_ship
@done:
  a8
  rts

; ---------------------------------------------------------------------------------------------
; A drone weaves from side to side and drifts towards the ship, firing now and then.
DRONE_STRAT:
  .a8
  .i16
  lda #2
  jsr enemy_begin
  bcs @done
  ai16
  lda PHASE,x
  clc
  adc #3
  sta PHASE,x
  jsr sine8
  asl a
  asl a
  clc
  adc HOMEX,x
  sta a:AL_WORLDX,x
  lda a:AL_WORLDZ,x
  sec
  sbc #6
  sta a:AL_WORLDZ,x
  a8
  lda a:AL_ROTY,x
  clc
  adc #4
  sta a:AL_ROTY,x
  jsr reload_and_fire
@done:
  rtl

; A spinner circles its post, rolling as it goes.
SPINNER_STRAT:
  .a8
  .i16
  lda #3
  jsr enemy_begin
  bcs @done
  ai16
  lda PHASE,x
  clc
  adc #5
  sta PHASE,x
  pha
  jsr sine8
  asl a
  clc
  adc HOMEX,x
  sta a:AL_WORLDX,x
  pla
  clc
  adc #64                   ; a quarter turn on: the cosine
  jsr sine8
  clc
  adc HOMEY,x
  sta a:AL_WORLDY,x
  a8
  lda a:AL_ROTZ,x
  clc
  adc #6
  sta a:AL_ROTZ,x
  jsr reload_and_fire
@done:
  rtl

; The guardian keeps its distance ahead of the ship and sways, firing often; the level ends
; a while after it is destroyed. Its hit points show on the boss meter.
GUARDIAN_HP = 24
GUARDIAN_GONE_FRAMES = 80
GUARDIAN_STRAT:
  .a8
  .i16
  lda ALX_STRATSTATE,x
  cmp #2
  bne :+
  jmp guardian_gone
: lda #GUARDIAN_HP
  jsr enemy_first_frame
  bcc :+
  lda #GUARDIAN_HP
  sta M_BOSSMAXHP
  rtl
: lda MAPKIND
  cmp #MODE_RESULTS
  beq @alive
  jsr take_hit
  bcc @alive
  ; destroyed: a long explosion, then the level is over
  inc SPECIALS_DEAD
  lda #100
  jsr add_score
  lda #SFX_EXPLODE
  jsr queue_sfx
  stz a:AL_COLLFLAGS,x
  stz M_BOSSMAXHP
  ai16
  lda #GUARDIAN_GONE_FRAMES         ; the shape stays: its sparks are drawn in its place
  sta RELOAD,x
  a8
  lda a:AL_SFLAGS,x
  ora #$10
  sta a:AL_SFLAGS,x
  lda #4                    ; a ring of fading sparks
  sta a:AL_SBYTE3,x
  lda #40
  sta a:AL_SBYTE2,x
  lda #32
  sta a:AL_SBYTE1,x
  lda #2
  sta ALX_STRATSTATE,x
  rtl
@alive:
  lda a:AL_HP,x
  sta M_BOSSHP
  lda #GUARDIAN_HP
  sta M_BOSSMAXHP
  ai16
  ldy INTERNALPLAYPT
  beq @moved
  lda a:AL_WORLDZ,y
  clc
  adc #1100
  sta a:AL_WORLDZ,x
  lda PHASE,x
  clc
  adc #2
  sta PHASE,x
  jsr sine8
  asl a
  asl a
  clc
  adc HOMEX,x
  sta a:AL_WORLDX,x
@moved:
  a8
  lda a:AL_ROTY,x
  clc
  adc #2
  sta a:AL_ROTY,x
  ; fires twice as often as the others
  jsr reload_and_fire
  jsr reload_and_fire
  rtl

guardian_gone:
  .a8
  .i16
  stz a:AL_SBYTE3,x
  ai16
  lda RELOAD,x
  beq @fading
  dec RELOAD,x
  a8
  bne @wait
  jsr fade_out              ; the sparks are out: the screen fades before the level ends
  rtl
@fading:
  a8
  jsr screen_dark
  bcc @wait
  lda #1
  sta ALDEAD
  lda #EXIT_FINAL
  sta LEVELFINISHED
  stz LEVELFINISHED+1
  lda #MODE_RESULTS
  sta MAPKIND
  ; The results come up out of black; the retail edition shows none after the last stage and
  ; its ending fades in by itself.
.if OV
  jsr fade_in
.endif
@wait:
  rtl

; ---------------------------------------------------------------------------------------------
; An enemy shot flies on its velocity and hurts the ship when it meets one of its boxes.
SHOT_STRAT:
  .a8
  .i16
  lda MAPKIND
  cmp #MODE_RESULTS
  beq @expire
  dec a:AL_COUNT,x
  beq @expire
  ai16
  lda a:AL_WORLDX,x
  clc
  adc a:AL_VX,x
  sta a:AL_WORLDX,x
  lda a:AL_WORLDY,x
  clc
  adc a:AL_VY,x
  sta a:AL_WORLDY,x
  lda a:AL_WORLDZ,x
  clc
  adc a:AL_VZ,x
  sta a:AL_WORLDZ,x
  lda #48
  sta zp_tmp
  lda #64
  sta zp_tmp2
  ldy PCBOXOBJ_B
  jsr hits_box
  bcs @hit
  ldy PCBOXOBJ_LW
  jsr hits_box
  bcs @hit
  ldy PCBOXOBJ_RW
  jsr hits_box
  bcs @hit
  a8
  rtl
@hit:
  a8
  lda PSHIPFLAGS3
  and #$08                  ; god mode: the shot is spent on the shield's glow
  bne @expire
  ai16
  ldy PCBOXOBJ_B
  beq @expire
  a8
  lda a:AL_HP,y
  sec
  sbc #SHOT_DAMAGE
  bcs :+
  lda #0
: sta a:AL_HP,y
  lda #SFX_PLAYERHIT
  jsr queue_sfx
@expire:
  a8
  lda #1
  sta ALDEAD
  rtl

; Carry set when shot X is inside box Y (a record pointer, 0 for none).
hits_box:
  .a16
  .i16
  cpy #0
  beq @no
  jmp near_box
@no:
  clc
  rts

; ---------------------------------------------------------------------------------------------
; What is left of a destroyed object: its particles fade out, then it goes.
EXPLODE_STRAT:
  .a8
  .i16
  stz a:AL_SBYTE3,x         ; keep showing the burst, make no new particles
  dec a:AL_COUNT,x
  bne :+
  lda #1
  sta ALDEAD
: rtl

; ---------------------------------------------------------------------------------------------
; A bomb flies ahead and bursts after a while or as soon as an enemy is close: every enemy near
; loses its hit points (the guardian only some of them).
BOMB_SPEED = 64
BLAST_XY = 1200
BLAST_Z = 1200
BLAST_GUARDIAN = 8
BOMB_STRAT:
  .a8
  .i16
  dec a:AL_COUNT,x
  beq @burst
  ai16
  lda a:AL_WORLDZ,x
  clc
  adc #BOMB_SPEED
  sta a:AL_WORLDZ,x
  lda #160
  sta zp_tmp
  sta zp_tmp2
  jsr enemy_near
  bcs @burst
  a8
  rtl
@burst:
  ai16
  lda #BLAST_XY
  sta zp_tmp
  lda #BLAST_Z
  sta zp_tmp2
  ldy ALLST
@next:
  beq @done
  a8
  lda a:AL_COLLFLAGS,y
  lsr a
  bcc @skip
  jsr near_box
  bcc @skip
  ai16
  lda a:AL_SHAPE,y
  cmp #.loword(SHAPE_GUARDIAN)
  a8
  beq @guardian
  lda #0
  bra @set
@guardian:
  lda a:AL_HP,y
  sec
  sbc #BLAST_GUARDIAN
  bcs @set
  lda #0
@set:
  sta a:AL_HP,y
@skip:
  ai16
  lda a:AL_NEXT,y
  tay
  bra @next
@done:
  a8
  jsr explode
  ai16
  lda #.loword(NUKEEXP_STRAT)
  sta zp_ptr2
  a8
  lda #^NUKEEXP_STRAT
  sta zp_ptr2+2
  jsr set_strategy
  lda #4                    ; a ring of sparks
  sta a:AL_SBYTE3,x
  rtl

; Carry set when an enemy lies within the box of half-sizes zp_tmp, zp_tmp2 of object X.
enemy_near:
  .a16
  .i16
  ldy ALLST
@next:
  beq @no
  a8
  lda a:AL_COLLFLAGS,y
  lsr a
  bcc @skip
  jsr near_box
  bcs @yes
@skip:
  ai16
  lda a:AL_NEXT,y
  tay
  bra @next
@no:
  clc
@yes:
  ai16
  rts

; A burst bomb: its ring of sparks fades, then it goes.
NUKEEXP_STRAT:
  jml EXPLODE_STRAT

; ---------------------------------------------------------------------------------------------
; The guardian's warning: a text placed in the scene (the map gives the text's address as the
; shape), held ahead of the ship for a while. The runtime draws an object with draw flag bit 6
; as the scaled text, in colour AL_SBYTE4 and at size AL_SKIDY + 127.
WARNING_AHEAD  = 1024
WARNING_FRAMES = 90
WARNING_COLOUR = 3
WARNING_SIZE   = 100
WARNING_STRAT:
  .a8
  .i16
  lda a:AL_SFLAGS,x
  bit #$40
  bne @placed
  ora #$40
  sta a:AL_SFLAGS,x
  lda #WARNING_COLOUR
  sta a:AL_SBYTE4,x
  lda #.lobyte(WARNING_SIZE - 127)
  sta a:AL_SKIDY,x
  lda #WARNING_FRAMES
  sta a:AL_COUNT,x
@placed:
  ai16
  phx
  ldx INTERNALPLAYPT
  lda a:AL_WORLDZ,x
  plx
  clc
  adc #WARNING_AHEAD
  sta a:AL_WORLDZ,x
  a8
  dec a:AL_COUNT,x
  bne :+
  lda #1
  sta ALDEAD
: rtl

; ---------------------------------------------------------------------------------------------
; A wingman's radio call. The map places it with the message number in x and the speaker
; (1 to 3) in y; it starts the call and goes.
RADIO_STRAT:
  .a8
  .i16
  lda a:AL_WORLDX,x
  jsr message_address
  ai16
  sta FRIENDS_MSG
  a8
  lda a:AL_WORLDY,x
  sta WHICHFRIEND
  ai16
  and #$0003
  dec a
  ; portrait = speaker - 1: 640 bytes each
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a
  sta zp_tmp
  asl a
  asl a
  clc
  adc zp_tmp
  clc
  adc #.loword(FACEDATA)
  sta M_FACEPTR
  a8
  lda #160
  sta MSG_COUNT1
  lda #1
  sta MSG_COUNT2
  lda #$28
  sta FRIENDS_METER
  lda #1
  sta ALDEAD
  rtl
