; The 3D models in the cartridge's shape format: a header in bank $00 (objects name their
; shape by its 16-bit address there) pointing at a point stream and a face stream in bank $03,
; and colour tables in the colour bank (the bank of ID_0_C).
;
; Header: points (16-bit), stream bank, faces (16-bit), depth bias, scale shift, a word,
; four words (the third is the near limit of the view pass), colour table, drop shadow, and
; the three level-of-detail headers (all the model itself here).
.include "zorvane.inc"
.include "drawing.inc"

.import DRONE_STRAT, SPINNER_STRAT, GUARDIAN_STRAT, SHOT_STRAT, RADIO_STRAT, PLAYER_STRAT
.import LASER_STRAT, EXPLODE_STRAT

.export SHAPE_SHIP, SHAPE_LASER, SHAPE_SHOT, SHAPE_DRONE, SHAPE_SPINNER, SHAPE_GUARDIAN
.export SHAPE_NUKE, NULLSHAPE, NUKE, MY_DEMO, BOSS_2_0, BOSS_2_1, BOSS_2_2, BOSS_2_3
.export BOSS_2_4, BOSS_2_5, VALGRITH, VALGRITHCUBE, ID_0_C, SHAPES, ISTRATS
.if OV
  .export ZEPH_S, NAN_C, FIREBODY_C, BLUELAVABODY_C, STEALTH_C, DASKELTEX_C
.endif

.macro shape_header name, points, faces, scale, colours, near
  name:
  .word .loword(points)
  .byte ^points
  .word .loword(faces)
  .word 0                   ; depth bias
  .byte scale
  .word 0
  .word 0, 0, near, 0
  .word .loword(colours)
  .word 0
  .word .loword(name), .loword(name), .loword(name)
.endmacro

.segment "CODE00"
shape_header SHAPE_SHIP, ship_points, ship_faces, 1, ship_colours, 400
shape_header SHAPE_LASER, laser_points, laser_faces, 0, laser_colours, 200
shape_header SHAPE_SHOT, shot_points, shot_faces, 0, shot_colours, 200
shape_header SHAPE_DRONE, drone_points, drone_faces, 1, drone_colours, 300
shape_header SHAPE_SPINNER, spinner_points, spinner_faces, 1, spinner_colours, 300
shape_header SHAPE_GUARDIAN, guardian_points, guardian_faces, 3, guardian_colours, 800
shape_header SHAPE_NUKE, nuke_points, nuke_faces, 0, shot_colours, 200
; The final boss's models. A god nuke spares whatever wears them, so they are headers of their
; own: no drone or spinner may be taken for the boss.
shape_header VALGRITH, guardian_points, guardian_faces, 3, guardian_colours, 800
shape_header VALGRITHCUBE, spinner_points, spinner_faces, 1, spinner_colours, 300
; A shape with no streams: decodes to nothing.
NULLSHAPE:
  .res 28, 0

; Names the game and the runtime know the models by.
MY_DEMO = SHAPE_SHIP
NUKE = SHAPE_NUKE
BOSS_2_0 = SHAPE_GUARDIAN
BOSS_2_1 = SHAPE_GUARDIAN
BOSS_2_2 = SHAPE_GUARDIAN
BOSS_2_3 = SHAPE_GUARDIAN
BOSS_2_4 = SHAPE_GUARDIAN
BOSS_2_5 = SHAPE_GUARDIAN
.if OV
ZEPH_S = SHAPE_SHIP
.endif

.segment "DATA03"
; ---------------------------------------------------------------------------------------------
; Colour tables. $C00n is the flat model colour n (palette entry 112 + n); a value $00ab
; below $0C00 alternates colours a and b in a checkerboard.
ID_0_C:
ship_colours:
  .word $0043, $0032, $0067, $C009, $0021
laser_colours:
  .word $C00B, $00BA
shot_colours:
  .word $C009, $00A9
drone_colours:
  .word $00DC, $C00C, $0076
spinner_colours:
  .word $00EF, $C00E, $C00F
guardian_colours:
  .word $0098, $C008, $00AB, $C004
.if OV
; The enhanced edition's model colour overrides.
NAN_C:
  .word $C00B, $C00A, $C009, $C00B, $C00A
FIREBODY_C:
  .word $00A9, $00BA, $C00B, $C009, $00A8
BLUELAVABODY_C:
  .word $0076, $0065, $C007, $C006, $0075
STEALTH_C:
  .word $0021, $0010, $C001, $C002, $0021
DASKELTEX_C:
  .word $0043, $0043, $C004, $C003, $0043
.endif

; ---------------------------------------------------------------------------------------------
; The ship: a dart with swept wings and a fin (doubled by the scale shift).
ship_points:
  points8 6
  point 0, 0, 60          ; 0 nose
  point -56, 4, -28       ; 1 left wing tip
  point 56, 4, -28        ; 2 right wing tip
  point 0, -22, -30       ; 3 fin
  point 0, 10, -24        ; 4 belly
  point 0, 0, -36         ; 5 tail
  end_points
ship_faces:
  faces
  tri 0, -40, -100, 30, 0, 3, 1
  tri 0, 40, -100, 30, 0, 2, 3
  tri 1, -30, 110, 20, 0, 1, 4
  tri 1, 30, 110, 20, 0, 4, 2
  tri 3, -60, -40, -90, 1, 3, 5
  tri 3, 60, -40, -90, 3, 2, 5
  tri 4, -40, 60, -100, 1, 5, 4
  tri 4, 40, 60, -100, 5, 2, 4
  end_faces

; A laser bolt: a long thin box.
laser_points:
  points8 8
  point -4, -4, -48
  point 4, -4, -48
  point 4, 4, -48
  point -4, 4, -48
  point -4, -4, 48
  point 4, -4, 48
  point 4, 4, 48
  point -4, 4, 48
  end_points
laser_faces:
  faces
  box_faces 0, 1
  end_faces

; An enemy shot and the bomb: small octahedra.
shot_points:
  octahedron 12
nuke_points:
  octahedron 20
shot_faces:
nuke_faces:
  faces
  octahedron_faces 0, 1
  end_faces

; A drone: an octahedron with a lighter belly.
drone_points:
  octahedron 40
drone_faces:
  faces
  octahedron_faces 0, 2
  end_faces

; A spinner: a flat four-armed star around a small hub.
spinner_points:
  points8 10
  point 0, 0, -16         ; 0 hub front
  point 0, 0, 16          ; 1 hub back
  point -64, 0, 0         ; 2 arms
  point 64, 0, 0          ; 3
  point 0, -64, 0         ; 4
  point 0, 64, 0          ; 5
  point -12, -12, 0       ; 6 hub corners
  point 12, -12, 0        ; 7
  point 12, 12, 0         ; 8
  point -12, 12, 0        ; 9
  end_points
spinner_faces:
  faces
  tri 0, 0, 0, -127, 0, 6, 2
  tri 0, 0, 0, -127, 0, 2, 9
  tri 1, 0, 0, -127, 0, 3, 7
  tri 1, 0, 0, -127, 0, 8, 3
  tri 0, 0, 0, -127, 0, 4, 7
  tri 0, 0, 0, -127, 0, 6, 4
  tri 1, 0, 0, -127, 0, 5, 9
  tri 1, 0, 0, -127, 0, 8, 5
  tri 2, 0, 0, 127, 1, 2, 6
  tri 2, 0, 0, 127, 1, 9, 2
  tri 2, 0, 0, 127, 1, 7, 3
  tri 2, 0, 0, 127, 1, 3, 8
  end_faces

; The guardian: a large octahedron with two wing plates (eight times the stored size).
guardian_points:
  points8 10
  point 0, -20, 0
  point 0, 20, 0
  point -20, 0, 0
  point 20, 0, 0
  point 0, 0, -20
  point 0, 0, 20
  point -44, -6, 0        ; 6 left plate
  point -44, 6, 0         ; 7
  point 44, -6, 0         ; 8 right plate
  point 44, 6, 0          ; 9
  end_points
guardian_faces:
  faces
  octahedron_faces 0, 2
  quad 3, 0, 0, -127, 2, 6, 7, 4
  quad 3, 0, 0, -127, 3, 4, 9, 8
  end_faces

; ---------------------------------------------------------------------------------------------
; The map database: shapes by index and strategies by index (with their default shape).
SHAPES:
  .word SHAPE_SHIP, SHAPE_LASER, SHAPE_SHOT, SHAPE_DRONE, SHAPE_SPINNER, SHAPE_GUARDIAN
  .word SHAPE_NUKE
ISTRATS:
  .faraddr PLAYER_STRAT
  .byte 0
  .faraddr LASER_STRAT
  .byte 1
  .faraddr SHOT_STRAT
  .byte 2
  .faraddr DRONE_STRAT
  .byte 3
  .faraddr SPINNER_STRAT
  .byte 4
  .faraddr GUARDIAN_STRAT
  .byte 5
  .faraddr EXPLODE_STRAT
  .byte 0
  .faraddr RADIO_STRAT
  .byte 0
