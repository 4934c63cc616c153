; An MZ executable that runs the .COM image named by -DCOM='"FILE.COM"' exactly as DOS runs the
; .COM: the image follows a two-paragraph header, and CS and SS start 10h paragraphs below the
; load segment, which puts CS:IP at PSP:0100 with DS = ES = CS = SS, as for a .COM.
        bits    16
        org     0

header: db      "MZ"
        dw      file_size % 512         ; bytes in the last page
        dw      (file_size + 511) / 512 ; pages
        dw      0                       ; relocations
        dw      2                       ; header size in paragraphs
        dw      1000h                   ; least memory after the image: the whole segment
        dw      0FFFFh                  ; most memory
        dw      0FFF0h                  ; SS, relative to the load segment
        dw      0FFFEh                  ; SP
        dw      0                       ; checksum
        dw      100h                    ; IP
        dw      0FFF0h                  ; CS, relative to the load segment
        dw      1Ch                     ; relocation table
        dw      0                       ; overlay
        times   20h - ($ - header) db 0
image:  incbin  COM
file_size equ $ - header
