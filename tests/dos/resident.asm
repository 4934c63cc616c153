; RESIDENT.COM: stays resident with a signature, which interrupt vector 60h (one of the vectors
; kept for user programs) points at, and exits. Assembled with -DASK it is ASKRES.COM instead: it
; writes RES.TXT in the current directory, "RESIDENT" when vector 60h points at the signature (a
; RESIDENT.COM run earlier in the same DOS is still there) and "ABSENT" otherwise, and exits
; with code 0 (1 when the file cannot be made).
        cpu     8086
        org     100h

%ifndef ASK
start:  jmp     install
signature:
        db      "TOVARES"
signature_end:

install:
        mov     ax, 2560h               ; vector 60h -> the signature
        mov     dx, signature
        int     21h
        mov     ax, 3100h               ; stay resident up to the end of the signature
        mov     dx, (signature_end - $$ + 100h + 15) / 16
        int     21h
%else
start:  mov     ax, 3560h               ; ES:BX = vector 60h
        int     21h
        mov     di, bx
        mov     si, signature
        mov     cx, signature_end - signature
        cld
        repe    cmpsb
        mov     dx, absent
        mov     cx, absent_end - absent
        jne     report
        mov     dx, resident
        mov     cx, resident_end - resident
report: push    cx
        push    dx
        mov     ah, 3Ch                 ; create RES.TXT
        xor     cx, cx
        mov     dx, file_name
        int     21h
        pop     dx
        pop     cx
        jc      failed
        mov     bx, ax
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
failed: mov     ax, 4C01h
        int     21h

signature:
        db      "TOVARES"
signature_end:
file_name:
        db      "RES.TXT", 0
resident:
        db      "RESIDENT"
resident_end:
absent: db      "ABSENT"
absent_end:
%endif
