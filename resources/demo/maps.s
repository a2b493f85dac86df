; The maps: the player map of the start-up, the two levels, the training flight and the
; front-end screens, in the map script bytecode; the route table that leads from level to
; level; and the planet map's tables.
;
; A spawn record's first operand is the distance to fly before the next record runs; its z is
; counted from the ship. Byte writes (92) tell the cartridge what kind of map it is in. Every
; screen the maps start comes up out of black; a level fades out before its exit.
.include "zorvane.inc"

.import PLAYER_STRAT, BOXB_STRAT, BOXLW_STRAT, BOXRW_STRAT
.import DRONE_STRAT, SPINNER_STRAT, GUARDIAN_STRAT, RADIO_STRAT, WARNING_STRAT, SCALEDWARNING
.import TITLE_STRAT, INTRO_STRAT, CONTROLS_STRAT, CREDITS_STRAT, SHOWCASE_STRAT
.import SHAPE_DRONE, SHAPE_SPINNER, SHAPE_GUARDIAN, SHAPE_SHIP
.import MAPKIND, LEVELFINISHED
.importzp MSG_RADIO_1, MSG_RADIO_2, MSG_RADIO_3, MSG_BRIEF_1, MSG_BRIEF_2
.importzp MODE_FRONT, MODE_LEVEL, MODE_TRAINING, MODE_RESULTS

.export MAPP, LEVEL1_1, LEVEL1_1_EXIT, LEVEL1_2, TITLEMAP, INTROMAP, CONTMAP, TRAININGMAP, CREDITSMAP
.export gameover_map, STAGEPATHS, PLANETSPRS, PLANETPOS, STARTPLANETPOS, PATHS
.export PATHDHA_ISTRAT
.if OV
  .export PLANETSPRS2, PLANETPOS2, STARTPLANETPOS22, BGLISTS, BG_TITLEI, BG_1_2
.endif

MUSIC = MAP_MUSIC

.segment "DATA03"

; The player map of the start-up: the ship and its three collision boxes.
MAPP:
  map_spawn 0, 0, 0, 0, 0, PLAYER_STRAT
  map_spawn 0, 0, 0, 0, 0, BOXB_STRAT
  map_spawn 0, 0, 0, 0, 0, BOXLW_STRAT
  map_spawn 0, 0, 0, 0, 0, BOXRW_STRAT
  map_end

; A radio call: message and speaker.
.macro radio message, speaker
  map_spawn 0, message, speaker, 0, 0, RADIO_STRAT
.endmacro

; ---------------------------------------------------------------------------------------------
; Level 1: waves of drones and spinners over the ice fields (the ground grid), then the exit.
LEVEL1_1:
  map_poke MODE_LEVEL, MAPKIND
  map_ground_grid
  map_music MUSIC_LEVEL
  map_fade_in
  map_wait 400
  radio MSG_RADIO_1, 1
  map_spawn 0, -320, -40, 2400, SHAPE_DRONE, DRONE_STRAT
  map_spawn 0, 0, 60, 2600, SHAPE_DRONE, DRONE_STRAT
  map_spawn 2200, 320, -40, 2400, SHAPE_DRONE, DRONE_STRAT
  map_spawn 0, -200, -120, 2400, SHAPE_SPINNER, SPINNER_STRAT
  map_spawn 2000, 200, 120, 2500, SHAPE_SPINNER, SPINNER_STRAT
  radio MSG_RADIO_2, 2
  map_spawn 0, -400, 0, 2400, SHAPE_DRONE, DRONE_STRAT
  map_spawn 0, -140, 0, 2500, SHAPE_DRONE, DRONE_STRAT
  map_spawn 0, 140, 0, 2600, SHAPE_DRONE, DRONE_STRAT
  map_spawn 2400, 400, 0, 2700, SHAPE_DRONE, DRONE_STRAT
  map_spawn 0, 0, -160, 2400, SHAPE_SPINNER, SPINNER_STRAT
  map_spawn 0, -300, 100, 2600, SHAPE_DRONE, DRONE_STRAT
  map_spawn 3200, 300, 100, 2600, SHAPE_DRONE, DRONE_STRAT
LEVEL1_1_EXIT:                          ; test runs jump here to reach the results
  map_fade_out
  map_wait_dark
  map_poke EXIT_RESULTS, LEVELFINISHED
  map_poke MODE_RESULTS, MAPKIND
  map_fade_in                           ; the results come up out of black
  map_end

; Level 2, in orbit (space dust): a denser screen, then the guardian; the level ends when the
; guardian falls.
LEVEL1_2:
  map_poke MODE_LEVEL, MAPKIND
  map_space_dust
  map_music MUSIC_LEVEL2
  map_fade_in
  map_wait 400
  map_spawn 0, -260, 0, 2400, SHAPE_SPINNER, SPINNER_STRAT
  map_spawn 0, 260, 0, 2400, SHAPE_SPINNER, SPINNER_STRAT
  map_spawn 1800, 0, -120, 2600, SHAPE_DRONE, DRONE_STRAT
  map_spawn 0, -360, 80, 2400, SHAPE_DRONE, DRONE_STRAT
  map_spawn 0, 0, 80, 2500, SHAPE_DRONE, DRONE_STRAT
  map_spawn 2000, 360, 80, 2600, SHAPE_DRONE, DRONE_STRAT
  radio MSG_RADIO_3, 3
  map_music MUSIC_BOSS
  map_spawn 0, 0, -60, 1024, SCALEDWARNING, WARNING_STRAT   ; "WARNING!" ahead
  map_spawn 0, 0, 0, 2600, SHAPE_GUARDIAN, GUARDIAN_STRAT
  map_end

; The training flight: targets that do not fire back, then back to the controls screen.
TRAININGMAP:
  map_poke MODE_TRAINING, MAPKIND
  map_music MUSIC_LEVEL
  map_fade_in
  map_wait 400
  map_spawn 0, -200, 0, 2400, SHAPE_DRONE, DRONE_STRAT
  map_spawn 2400, 200, 0, 2400, SHAPE_DRONE, DRONE_STRAT
  map_spawn 4000, 0, 0, 2400, SHAPE_SPINNER, SPINNER_STRAT
  map_fade_out
  map_wait_dark
  map_poke EXIT_TRAINING, LEVELFINISHED
  map_end

; ---------------------------------------------------------------------------------------------
; The front-end screens: a director object runs each screen.
TITLEMAP:
  map_poke MODE_FRONT, MAPKIND
  map_music MUSIC_TITLE
  map_fade_in
  map_spawn 0, 0, 0, 0, 0, TITLE_STRAT
  map_spawn 0, 0, 40, 700, SHAPE_SHIP, SHOWCASE_STRAT
  map_end

INTROMAP:
  map_poke MODE_FRONT, MAPKIND
  map_spawn 0, 0, 0, 0, 0, INTRO_STRAT
  map_spawn 0, -200, 0, 900, SHAPE_SHIP, SHOWCASE_STRAT
  map_spawn 0, 200, 0, 1100, SHAPE_DRONE, SHOWCASE_STRAT
  map_end

; The turning ship sits low in the preview window, small enough to turn there between the
; controls' lines and the window's bottom edge.
CONTMAP:
  map_poke MODE_FRONT, MAPKIND
  map_spawn 0, 0, 0, 0, 0, CONTROLS_STRAT
  map_spawn 0, 0, 190, 1400, SHAPE_SHIP, SHOWCASE_STRAT
  map_end

CREDITSMAP:
  map_poke MODE_FRONT, MAPKIND
  map_fade_in
  map_spawn 0, 0, 0, 0, 0, CREDITS_STRAT
  map_spawn 0, 0, 0, 800, SHAPE_GUARDIAN, SHOWCASE_STRAT
  map_end

gameover_map:
  map_poke MODE_FRONT, MAPKIND
  map_spawn 0, 0, 20, 600, SHAPE_SHIP, SHOWCASE_STRAT
  map_end

; ---------------------------------------------------------------------------------------------
; The route table: twelve routes (planet-map numbering), offsets from STAGEPATHS. Every route
; of the demo flies the same two stages: Vesper (level 1), then Orrin (level 2).
STAGEPATHS:
  .repeat 12
    .word route_stages - STAGEPATHS
  .endrepeat
.macro stage planet, map, message, level
  .byte 3, 0, 0, planet
  .word .loword(map) & $7FFF
  .byte ^map, <(message), level
.endmacro
route_stages:
  stage 0, LEVEL1_1, MSG_BRIEF_1, 0
  .byte 40, 150, 60, 120                ; the path drawn on the map: two points
  .word $FFFF
  stage 1, LEVEL1_2, MSG_BRIEF_2, 1
  .byte 60, 120, 100, 70
  .word $FFFF
  .byte 0

; Path objects are the strategies from PATHDHA_ISTRAT up to PATHS: the demo has none.
PATHDHA_ISTRAT:
PATHS:
  .byte 0

; ---------------------------------------------------------------------------------------------
; The planet map: per planet the sprite entry (bit 7 would ask for a drawn sphere; the demo
; draws its planets as sprites), the screen position (bytes 2 and 3 of each four), and the
; ship's start position (x in the low byte, y in the high).
PLANET_COUNT = 31
PLANETSPRS:
.if OV
PLANETSPRS2:
.endif
  .word 0, 1, 2, 3
  .res (PLANET_COUNT - 4) * 2, 0
PLANETPOS:
.if OV
PLANETPOS2:
.endif
  .byte 0, 0, 40, 150
  .byte 0, 0, 100, 70
  .byte 0, 0, 170, 120
  .byte 0, 0, 200, 40
  .res (PLANET_COUNT - 4) * 4, 0
STARTPLANETPOS:
.if OV
STARTPLANETPOS22:
.endif
  .byte 24, 150
  .byte 40, 150
  .byte 100, 70
  .byte 170, 120
  .res (PLANET_COUNT + 1 - 4) * 2, 0

.if OV
; Background lists of the enhanced edition: the title's entry lies inside them.
BGLISTS:
  .res 8, 0
BG_TITLEI:
  .res 8, 0
; The space-panorama entry: no map of the demo loads it, scripted runs do to show its backdrop.
BG_1_2:
  .res 8, 0
.endif
