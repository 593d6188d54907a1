#!/usr/bin/env bash
# End-to-end cases: runs the built trifacet on fixtures and compares exact
# bytes of the RAW file and standard output, the exit status, and that
# standard error stays empty.
#
#   e2e.sh CASE TRIFACET FIXTURES [EMULATOR...]
#
# With an emulator (a cross build's), trifacet runs under it.
set -u
name=$1
bin=$2
fx=$3
shift 3
emulator=("$@")
prog=("${emulator[@]}" "$bin")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
    echo "FAIL ($name): $*"
    exit 1
}

# run ARGS...: runs trifacet with stdout in stdout.txt; sets rc.
run() {
    "${prog[@]}" "$@" >stdout.txt 2>stderr.txt
    rc=$?
    [ -s stderr.txt ] && fail "standard error is not empty: $(cat stderr.txt)"
    return 0
}
expect_rc() { [ "$rc" = "$1" ] || fail "exit status $rc, expected $1"; }
# expect_stdout TEXT: standard output is exactly TEXT.
expect_stdout() {
    printf '%s' "$1" >expected.txt
    cmp -s expected.txt stdout.txt || fail "standard output: $(od -c stdout.txt | head -20)"
}
# expect_same EXPECTED ACTUAL: two files with the same bytes.
expect_same() { cmp "$1" "$2" || fail "$2 differs from $1"; }
expect_empty_file() {
    [ -f "$1" ] || fail "$1 was not created"
    [ -s "$1" ] && fail "$1 is not empty"
    return 0
}
# run_small ARGS...: like run, in at most 64 MiB of address space, where that
# can be told (not under AddressSanitizer or an emulator, which reserve far
# more).
run_small() {
    if ! can_limit_memory; then
        run "$@"
    else
        (ulimit -v 65536 && exec "${prog[@]}" "$@") >stdout.txt 2>stderr.txt
        rc=$?
        [ -s stderr.txt ] && fail "standard error is not empty: $(cat stderr.txt)"
    fi
    return 0
}
# Whole triangle records only: a multiple of four CR LF lines, ending in an
# empty line, no other control bytes.
expect_records() {
    [ -s "$1" ] || return 0
    [ "$(tail -c 4 "$1" | od -An -c | tr -d ' ')" = '\r\n\r\n' ] || fail "$1 ends inside a record"
    LC_ALL=C grep -q -P '[\x00-\x09\x0b\x0c\x0e-\x1f\x7f-\xff]' "$1" && fail "$1 has other control bytes"
    [ $(( $(tr -cd '\n' <"$1" | wc -c) % 4 )) = 0 ] || fail "$1 has a partial record"
    return 0
}
# Fault injection by strace. (LeakSanitizer cannot run under ptrace; the
# leak check has no part in these cases.)
need_strace() {
    command -v strace >/dev/null || fail "strace is needed for this case"
    export ASAN_OPTIONS=detect_leaks=0
}
# call_number SYSCALL FILE K ARGS...: runs trifacet on ARGS under strace and
# prints which call of SYSCALL, counted over the whole run as strace counts
# them, is the Kth (or with K "last", the last) on the descriptor that FILE
# was opened as.
call_number() {
    local sc=$1 file=$2 k=$3
    shift 3
    strace -o calls.log -e trace=openat,"$sc" "${prog[@]}" "$@" >/dev/null 2>&1
    awk -v sc="$sc" -v file="\"$file\"" -v k="$k" '
        index($0, "openat(") == 1 && index($0, file) { fd = $NF; mine = 0; next }
        index($0, sc "(") == 1 {
            n++
            if (fd != "" && (index($0, sc "(" fd ",") == 1 || index($0, sc "(" fd ")") == 1)) {
                mine++
                if (mine == k) { print n; found = 1; exit }
                last = n
            }
        }
        END { if (!found && k == "last" && last) print last }' calls.log
}
# inject SYSCALL N ERRNO ARGS...: runs trifacet on ARGS with the Nth call of
# SYSCALL failing with ERRNO; sets rc, stdout.txt and stderr.txt.
inject() {
    local sc=$1 n=$2 err=$3
    shift 3
    [ -n "$n" ] || fail "the call to fail was not found"
    strace -o /dev/null -e trace="$sc" -e inject="$sc":error="$err":when="$n" \
        "${prog[@]}" "$@" >stdout.txt 2>stderr.txt
    rc=$?
    [ -s stderr.txt ] && fail "standard error is not empty: $(cat stderr.txt)"
    return 0
}
# inject_threads SYSCALL N ERRNO ARGS...: as inject, the Nth call in every
# thread.
inject_threads() {
    local sc=$1 n=$2 err=$3
    shift 3
    strace -f -o /dev/null -e trace="$sc" -e inject="$sc":error="$err":when="$n" \
        "${prog[@]}" "$@" >stdout.txt 2>stderr.txt
    rc=$?
    [ -s stderr.txt ] && fail "standard error is not empty: $(cat stderr.txt)"
    return 0
}
# expect_prefix PART WHOLE: PART is a shorter start of WHOLE.
expect_prefix() {
    local size
    size=$(wc -c <"$1")
    [ "$size" -lt "$(wc -c <"$2")" ] || fail "$1 is not shorter than $2"
    head -c "$size" "$2" | cmp -s - "$1" || fail "$1 is not the start of $2"
}
# Enough faces for several blocks of input and output.
many_faces() {
    for i in $(seq 1 60000); do face "$i"; done
}

# bytes_read FILE ARGS...: runs trifacet on ARGS under strace, each thread
# traced to a file of its own, and sets read_bytes to how many bytes it read
# from the descriptor that FILE was opened as; sets rc, stdout.txt and
# stderr.txt.
bytes_read() {
    local file=$1
    shift
    rm -f calls.*
    strace -ff -o calls -e trace=openat,read,pread64 "${prog[@]}" "$@" >stdout.txt 2>stderr.txt
    rc=$?
    [ -s stderr.txt ] && fail "standard error is not empty: $(cat stderr.txt)"
    local fd
    fd=$(cat calls.* | awk -v file="\"$file\"" 'index($0, "openat(") == 1 && index($0, file) { print $NF; exit }')
    [ -n "$fd" ] || fail "$file was not opened"
    read_bytes=$(cat calls.* | awk -v fd="$fd" '
        index($0, "read(" fd ",") == 1 || index($0, "pread64(" fd ",") == 1 { if ($NF ~ /^[0-9]+$/) n += $NF }
        END { print n + 0 }')
}
# Short faces whose corners are near the largest double: 8192 of them, 1 MB
# whose RAW takes 40 times the room.
amplifying_faces() {
    printf '0\n3DFACE\n8\n0\n10\n1e308\n20\n-1e308\n30\n1e308\n11\n-1e308\n21\n1e308\n31\n1e308\n12\n1e308\n22\n1e308\n32\n-1e308\n13\n-1e308\n23\n-1e308\n33\n-1e308\n' >amp.part
    for _ in $(seq 13); do cat amp.part amp.part >amp.twice && mv amp.twice amp.part; done
    cat amp.part
    rm amp.part
}
# Whether the limits of address space that ulimit -v sets can be told (not
# under a sanitizer or an emulator, which reserve far more).
can_limit_memory() {
    [ ${#emulator[@]} -eq 0 ] && ! ldd "$bin" 2>/dev/null | grep -Eq 'libasan|libtsan'
}

# The one triangle of a three-sided face of layers.dxf, by its number.
tri() {
    local id
    for id in "$@"; do
        printf '%s.0000 0.0000 0.0000\r\n0.0000 1.0000 0.0000\r\n0.0000 0.0000 1.0000\r\n\r\n' "$id"
    done
}
# A three-sided face on layer 0 whose corner 1 is (ID, 0, 0), LF line ends.
face() {
    printf '  0\n3DFACE\n  8\n0\n 10\n%s\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n' "$1"
}

case $name in
usage_no_arguments)
    run
    expect_rc 1
    expect_same "$fx/usage.txt" stdout.txt
    [ "$(ls | sort | tr '\n' ' ')" = "stderr.txt stdout.txt " ] || fail "a file was created"
    ;;
usage_one_argument)
    cp "$fx/worked.dxf" in.dxf
    run in.dxf
    expect_rc 1
    expect_same "$fx/usage.txt" stdout.txt
    expect_same "$fx/worked.dxf" in.dxf
    ;;
worked_example)
    run "$fx/worked.dxf" out.raw
    expect_rc 0
    expect_stdout ""
    expect_same "$fx/worked.raw" out.raw
    [ "$(wc -c <out.raw)" = 208 ] || fail "not 208 bytes"
    ;;
crlf_and_lf_agree)
    tr -d '\r' <"$fx/worked.dxf" >lf.dxf
    run lf.dxf out.raw
    expect_rc 0
    expect_same "$fx/worked.raw" out.raw
    ;;
all_layers_by_default)
    tri 1 2 3 4 5 6 >expected.raw
    for args in "" "-1" "65535" "-65537"; do
        # shellcheck disable=SC2086
        run "$fx/layers.dxf" out.raw $args
        expect_rc 0
        expect_stdout ""
        expect_same expected.raw out.raw
    done
    ;;
layer_argument)
    # layer argument | faces converted (layers 0, 1ROOF, -32768, WALLS, 65537, 7)
    while IFS='|' read -r arg ids; do
        # shellcheck disable=SC2086
        tri $ids >expected.raw
        run "$fx/layers.dxf" out.raw "$arg"
        expect_rc 0
        expect_same expected.raw out.raw
    done <<'TABLE'
0|1 4
65536|1 4
abc|1 4
|1 4
1|2 5
+1|2 5
1x|2 5
 1|2 5
32768|3
-32768|3
7|6
131079|6
2|
TABLE
    ;;
extra_arguments_ignored)
    run "$fx/layers.dxf" out.raw 7 extra words here
    expect_rc 0
    expect_stdout ""
    tri 6 >expected.raw
    expect_same expected.raw out.raw
    ;;
missing_input)
    printf 'keep me' >out.raw
    run missing.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not open DXF file!\n'
    printf 'keep me' >expected.raw
    expect_same expected.raw out.raw
    run missing.dxf new.raw
    [ -e new.raw ] && fail "output created"
    ;;
input_is_directory)
    mkdir dir
    run dir out.raw
    expect_rc 1
    expect_stdout $'Can not open DXF file!\n'
    [ -e out.raw ] && fail "output created"
    ;;
output_dir_missing)
    run "$fx/worked.dxf" no/such/dir/out.raw
    expect_rc 1
    expect_stdout $'Can not open RAW file for output!\n'
    mkdir outdir
    run "$fx/worked.dxf" outdir
    expect_rc 1
    expect_stdout $'Can not open RAW file for output!\n'
    ;;
output_existing_emptied)
    head -c 5000 /dev/zero | tr '\0' 'x' >out.raw
    run "$fx/worked.dxf" out.raw
    expect_rc 0
    expect_same "$fx/worked.raw" out.raw
    ;;
empty_input)
    : >empty.dxf
    printf 'old' >out.raw
    run empty.dxf out.raw
    expect_rc 0
    expect_stdout ""
    expect_empty_file out.raw
    ;;
no_faces)
    printf '  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n' >in.dxf
    run in.dxf out.raw
    expect_rc 0
    expect_empty_file out.raw
    ;;
last_line_without_lf)
    face 1 | head -c -1 >in.dxf
    run in.dxf out.raw
    expect_rc 0
    tri 1 >expected.raw
    expect_same expected.raw out.raw
    ;;
long_lines)
    # A 100-character comment is read as 79 characters and a rest; the rest
    # here begins with 3DFACE and so starts a face. A 78-character line with
    # CR LF is read as 79 characters and a lone LF.
    {
        printf '999\n%s3DFACE\n  8\n0\n 10\n2\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n' "$(printf 'x%.0s' $(seq 79))"
        printf '999\r\n%s\r\n' "$(printf 'y%.0s' $(seq 78))"
        face 3
    } >in.dxf
    run in.dxf out.raw
    expect_rc 0
    tri 2 3 >expected.raw
    expect_same expected.raw out.raw
    ;;
eof_byte_is_data)
    { face 1; printf '\x1a\n'; printf '\x1a'; face 2; } >in.dxf
    run in.dxf out.raw
    expect_rc 0
    tri 1 2 >expected.raw
    expect_same expected.raw out.raw
    ;;
nul_ends_text)
    # A NUL ends the text of its line but not the read: "5\0" "7" is 5, and
    # the face start after the NUL is not at the start of a line.
    { printf '  0\nX\0003DFACE\n  8\n0\n'; printf '  0\n3DFACE\n  8\n0\n 10\n5\0007\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n'; } >in.dxf
    run in.dxf out.raw
    expect_rc 0
    tri 5 >expected.raw
    expect_same expected.raw out.raw
    ;;
warning_line)
    printf '  0\r\n3DFACE\r\n 62\r\n7\r\n  8\r\n0\r\n 10\r\n4\r\n 21\r\n1\r\n 32\r\n1\r\n 33\r\n1\r\n' >in.dxf
    face 1 >>in.dxf
    run in.dxf out.raw
    expect_rc 0
    expect_stdout $'WARNING...LAYER...MISSED\n'
    tri 4 1 >expected.raw
    expect_same expected.raw out.raw
    # Printed for a face that the layer filter then skips, too.
    run in.dxf out.raw 0
    expect_rc 0
    expect_stdout $'WARNING...LAYER...MISSED\n'
    tri 1 >expected.raw
    expect_same expected.raw out.raw
    ;;
face_cut_short)
    { face 1; face 2 | head -c 40; } >in.dxf
    run in.dxf out.raw
    expect_rc 0
    expect_stdout ""
    tri 1 >expected.raw
    expect_same expected.raw out.raw
    # Cut inside the layer pair: no warning.
    { face 1; printf '  0\n3DFACE\n 62\n'; } >in2.dxf
    run in2.dxf out.raw
    expect_rc 0
    expect_stdout ""
    expect_same expected.raw out.raw
    ;;
write_failure)
    [ -w /dev/full ] || fail "/dev/full is missing"
    run "$fx/worked.dxf" /dev/full
    expect_rc 1
    expect_stdout $'Can not write RAW file!\n'
    ;;
read_failure)
    # One thread: the block of the failing read is the reader's.
    export TRIFACET_THREADS=1
    need_strace
    # The second read of the input fails, and its first block ends inside a
    # value line that reads as another number when cut ("12.5" of
    # "12.5625"): filler groups before the faces put the block end there.
    value=1234.5625
    face_at() { printf '  0\n3DFACE\n  8\n0\n 10\n%s\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n%s\n' "$1" "$value"; }
    size=$(face_at 10000 | wc -c)
    block=1048576
    k=$(( (block - 100) / size ))
    # Bytes of filler so that face k's last value line holds the block end,
    # four bytes into the value.
    filler=$(( block - k * size - size + ${#value} + 1 - 4 ))
    {
        while [ "$filler" -gt 80 ]; do printf '999\n%s\n' "$(printf 'x%.0s' $(seq 70))"; filler=$((filler - 75)); done
        printf '999\n%s\n' "$(printf 'x%.0s' $(seq $((filler - 5))))"
        for i in $(seq 10000 $((10000 + k + 40))); do face_at "$i"; done
    } >in.dxf
    [ "$(head -c $block in.dxf | tail -c 4)" = "${value:0:4}" ] || fail "the block end is not inside the value"
    run in.dxf full.raw
    expect_rc 0
    # What is read before the failure: the lines up to the cut value line.
    head -c $((block - 4)) in.dxf >before.dxf
    run before.dxf expected.raw
    inject read "$(call_number read in.dxf 2 in.dxf probe.raw)" EIO in.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not read DXF file!\n'
    # What was converted before the failure stays: whole triangles from the
    # start of the full result, and not the face of the cut value.
    [ -s out.raw ] || fail "nothing was written"
    expect_same expected.raw out.raw
    expect_prefix out.raw full.raw
    ;;
close_input_failure)
    need_strace
    cp "$fx/worked.dxf" in.dxf
    inject close "$(call_number close in.dxf last in.dxf probe.raw)" EIO in.dxf out.raw
    expect_rc 255
    expect_stdout ""
    expect_same "$fx/worked.raw" out.raw
    ;;
close_output_failure)
    need_strace
    cp "$fx/worked.dxf" in.dxf
    n=$(call_number close out.raw last in.dxf out.raw)
    rm out.raw  # as the probe found it: an existing output is read first
    inject close "$n" EIO in.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not write RAW file!\n'
    ;;
write_fails_once)
    # A disk that fills and frees again: the second write to the RAW file
    # fails and the next ones would succeed.
    export TRIFACET_THREADS=1
    need_strace
    many_faces >in.dxf
    run in.dxf full.raw
    n=$(call_number write out.raw 2 in.dxf out.raw)
    rm out.raw
    inject write "$n" ENOSPC in.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not write RAW file!\n'
    # No hole: the RAW file is the start of the result, nothing after it.
    [ -s out.raw ] || fail "nothing was written"
    expect_prefix out.raw full.raw
    ;;
write_and_read_failure)
    # Both at once: the write message first. The read fails before the
    # first write (which reading does not outlast): a few faces, then
    # filler groups past the first block.
    export TRIFACET_THREADS=1
    need_strace
    { for i in $(seq 1 100); do face "$i"; done; yes 999 | head -n 600000; } >in.dxf
    inject read "$(call_number read in.dxf 2 in.dxf probe.raw)" EIO in.dxf /dev/full
    expect_rc 1
    expect_stdout $'Can not write RAW file!\nCan not read DXF file!\n'
    ;;
same_file_refused)
    cp "$fx/worked.dxf" in.dxf
    run in.dxf in.dxf
    expect_rc 1
    expect_stdout $'Can not open RAW file for output!\n'
    expect_same "$fx/worked.dxf" in.dxf
    run in.dxf ./in.dxf
    expect_rc 1
    expect_same "$fx/worked.dxf" in.dxf
    ;;
hard_link_refused)
    cp "$fx/worked.dxf" in.dxf
    ln in.dxf link.raw
    run in.dxf link.raw
    expect_rc 1
    expect_stdout $'Can not open RAW file for output!\n'
    expect_same "$fx/worked.dxf" in.dxf
    ;;
symlink_refused)
    cp "$fx/worked.dxf" in.dxf
    ln -s in.dxf link.raw
    run in.dxf link.raw
    expect_rc 1
    expect_stdout $'Can not open RAW file for output!\n'
    expect_same "$fx/worked.dxf" in.dxf
    # The other way round too.
    run link.raw in.dxf
    expect_rc 1
    expect_same "$fx/worked.dxf" in.dxf
    ;;
output_drawing_refused)
    # Arguments the wrong way round: an existing drawing as the output is
    # refused and left as it is, whatever its line ends.
    tr -d '\r' <"$fx/worked.dxf" >lf.dxf
    cp "$fx/worked.dxf" crlf.dxf
    printf '   0\r\n   SECTION\r\n   2\r\n  ENTITIES\r\n' >blanks.dxf
    { printf 'AutoCAD Binary DXF\r\n\032\000'; head -c 300 /dev/zero; } >binary.dxf
    face 1 >faces_only.dxf
    { printf '999\n%s\n' "$(printf 'x%.0s' $(seq 70))"; printf '  3DFACEPLATE\n'; } >late_face.dxf
    for target in lf.dxf crlf.dxf blanks.dxf binary.dxf faces_only.dxf late_face.dxf; do
        cp "$target" before.bin
        run "$fx/worked.dxf" "$target"
        expect_rc 1
        expect_stdout $'Can not open RAW file for output!\n'
        expect_same before.bin "$target"
    done
    ;;
output_not_a_drawing_emptied)
    # Everything else that exists is emptied and written as before: a RAW
    # file, an empty file, text, and a drawing's words after the first 4 KiB.
    "${prog[@]}" "$fx/worked.dxf" old.raw >/dev/null
    : >empty.raw
    printf 'Some notes on the house.\nSECTIONS follow.\n' >notes.txt
    { head -c 5000 /dev/zero | tr '\0' '7'; printf '\nSECTION\n3DFACE\n'; } >late.txt
    for target in old.raw empty.raw notes.txt late.txt; do
        run "$fx/worked.dxf" "$target"
        expect_rc 0
        expect_stdout ""
        expect_same "$fx/worked.raw" "$target"
    done
    ;;
output_is_stdout)
    # RAW data on standard output, to a file and through a pipe: exactly the
    # bytes of the RAW file, with the messages on standard error.
    printf '  0\r\n3DFACE\r\n 62\r\n7\r\n  8\r\n0\r\n 10\r\n4\r\n 21\r\n1\r\n 32\r\n1\r\n 33\r\n1\r\n' >in.dxf
    for i in $(seq 1 3000); do face "$i"; done >>in.dxf
    run in.dxf expected.raw
    expect_rc 0
    expect_stdout $'WARNING...LAYER...MISSED\n'
    "${prog[@]}" in.dxf /dev/stdout >file.raw 2>file.err
    rc=$?
    expect_rc 0
    expect_same expected.raw file.raw
    printf 'WARNING...LAYER...MISSED\n' >expected.err
    expect_same expected.err file.err
    "${prog[@]}" in.dxf /dev/stdout 2>pipe.err | cat >pipe.raw
    expect_same expected.raw pipe.raw
    expect_same expected.err pipe.err
    # A failure message goes there too.
    "${prog[@]}" "$fx/worked.dxf" /dev/stdout >/dev/full 2>full.err
    rc=$?
    expect_rc 1
    printf 'Can not write RAW file!\n' >expected.err
    expect_same expected.err full.err
    ;;
entities_face_orders)
    # Handles before the layer, group 33 first, no fourth corner, group 70
    # after group 33, a corner given twice, no layer group: all whole, and
    # no warning.
    run --entities "$fx/entities/faces.dxf" out.raw
    expect_rc 0
    expect_stdout ""
    expect_same "$fx/entities/faces.raw" out.raw
    # The default reading of the same drawing stays as it was: the faces
    # with handles first and without a layer warn, and group 33 ends a face
    # wherever it stands.
    run "$fx/entities/faces.dxf" default.raw
    expect_rc 0
    expect_stdout $'WARNING...LAYER...MISSED\nWARNING...LAYER...MISSED\n'
    cmp -s default.raw out.raw && fail "the default reading changed"
    ;;
entities_layers)
    # Layer names compare without case, trimmed; --layer may be given more
    # than once; the number operand reads the name's leading number.
    f=$fx/entities/faces.dxf
    run --layer walls "$f" out.raw
    expect_rc 0
    expect_same "$fx/entities/faces_walls.raw" out.raw
    run --layer ' WALLS' "$f" out.raw 0
    expect_same "$fx/entities/faces_walls.raw" out.raw
    run --layer WALLS "$f" out.raw 5
    expect_empty_file out.raw
    run --layer Walls --layer 12roof "$f" out.raw
    [ "$(grep -c $'^\r$' out.raw)" = 5 ] || fail "walls and 12ROOF: $(grep -c $'^\r$' out.raw) triangles"
    run --entities "$f" out.raw 12
    [ "$(grep -c $'^\r$' out.raw)" = 1 ] || fail "layer 12: $(grep -c $'^\r$' out.raw) triangles"
    run --layer nothing "$f" out.raw
    expect_rc 0
    expect_empty_file out.raw
    ;;
entities_meshes)
    # A polyface mesh (a quad, a triangle with an invisible edge, a face
    # naming a point that does not exist), a polygon mesh closed in M, and a
    # 2D polyline that gives nothing.
    run --entities "$fx/entities/meshes.dxf" out.raw
    expect_rc 0
    expect_stdout ""
    expect_same "$fx/entities/meshes.raw" out.raw
    ;;
entities_inserts)
    # Each transformation alone and all together, a grid, a nested block, a
    # loop cut off, an undefined block, paper space left out.
    run --entities "$fx/entities/inserts.dxf" out.raw
    expect_rc 0
    expect_stdout ""
    expect_same "$fx/entities/inserts.raw" out.raw
    # Faces on layer 0 in a block take the layer of the INSERT that places
    # them, nested too.
    run --layer parts "$fx/entities/inserts.dxf" out.raw
    expect_rc 0
    expect_same "$fx/entities/inserts_parts.raw" out.raw
    ;;
entities_broken)
    run --entities "$fx/entities/broken.dxf" out.raw
    expect_rc 1
    line=$(grep -n '^2O$' "$fx/entities/broken.dxf" | cut -d: -f1)
    expect_stdout "Bad group code at line $line!"$'\n'
    # What was written before stays.
    printf '0.0000 0.0000 0.0000\r\n1.0000 0.0000 0.0000\r\n1.0000 1.0000 0.0000\r\n\r\n0.0000 0.0000 0.0000\r\n1.0000 1.0000 0.0000\r\n0.0000 1.0000 0.0000\r\n\r\n' >expected.raw
    expect_same expected.raw out.raw
    # A binary drawing is told by its sentinel.
    { printf 'AutoCAD Binary DXF\r\n\032\000'; head -c 100 /dev/zero; } >binary.dxf
    run --entities binary.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not read binary DXF file!\n'
    expect_empty_file out.raw
    ;;
entities_end)
    # Without 0/EOF the drawing ends where the input does: the last face
    # counts when its pairs are whole, and a code line without its value is
    # dropped.
    tri_text() { printf '  0\n3DFACE\n 10\n%s\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n' "$1"; }
    { printf '  0\nSECTION\n  2\nENTITIES\n'; tri_text 1; tri_text 2 | head -c -1; } >no_eof.dxf
    run --entities no_eof.dxf out.raw
    expect_rc 0
    tri 1 2 >expected.raw
    expect_same expected.raw out.raw
    { cat no_eof.dxf; printf '\n  0\n3DFACE\n 10\n3\n 21\n'; } >cut.dxf
    run --entities cut.dxf out.raw
    expect_rc 0
    expect_stdout ""
    { tri 1 2; printf '3.0000 0.0000 0.0000\r\n0.0000 0.0000 0.0000\r\n0.0000 0.0000 0.0000\r\n\r\n'; } >expected_cut.raw
    expect_same expected_cut.raw out.raw
    # After 0/EOF nothing counts, not even a broken line or a face.
    { printf '  0\nSECTION\n  2\nENTITIES\n'; tri_text 1; printf '  0\nENDSEC\n  0\nEOF\n'; tri_text 2; printf 'junk\n\032'; } >eof.dxf
    run --entities eof.dxf out.raw
    expect_rc 0
    expect_stdout ""
    tri 1 >expected.raw
    expect_same expected.raw out.raw
    ;;
options)
    # An unknown option, or --layer without its name: the usage screen.
    for args in "--verbose $fx/worked.dxf out.raw" "--layer" "--entities --x $fx/worked.dxf out.raw"; do
        # shellcheck disable=SC2086
        run $args
        expect_rc 1
        expect_same "$fx/usage.txt" stdout.txt
    done
    run --layer 0
    expect_rc 1
    expect_same "$fx/usage.txt" stdout.txt
    # "--" ends the options; a single "-" or "-x" is a file name.
    cp "$fx/worked.dxf" ./-x
    run -- --entities out.raw
    expect_rc 1
    expect_stdout $'Can not open DXF file!\n'
    run -x out.raw
    expect_rc 0
    expect_same "$fx/worked.raw" out.raw
    run --entities -- -x out.raw
    expect_rc 0
    expect_same "$fx/worked.raw" out.raw
    ;;
threads_agree)
    # Hostile inputs with 2, 3 and 8 threads and chunks from one byte on,
    # from a file and through a pipe: the bytes, messages and status of one
    # thread.
    command -v openssl >/dev/null || fail "openssl is needed to make the bytes"
    openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 0 -nosalt </dev/zero 2>/dev/null |
        head -c 300000 >noise.bin
    { head -c 100000 noise.bin; printf '\n3DFACE\n'; face 9; head -c 200000 noise.bin | tail -c 100000; face 8; } >random.dxf
    { head -c 100000 /dev/zero | tr '\0' 'x'; printf '\n'; face 1; head -c 50000 /dev/zero | tr '\0' 'y'; face 2; } >long_line.dxf
    yes 3DFACE | head -n 3000 >face_starts.dxf
    { printf '  0\n3DFACE\n  8\n0\n'; yes $' 10\n1.5' | head -n 6000; face 3; } >no_group_33.dxf
    { for i in $(seq 1 300); do face "$i"; done; } | tr '\n' '\r' >cr_only.dxf
    {
        for i in $(seq 1 200); do
            printf '999\n%s3DFACE\n  8\n0\n 10\n%s\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n1\n' "$(printf 'x%.0s' $(seq 79))" "$i"
            printf '  0\r\n3DFACE\r\n 62\r\n7\r\n  8\r\n0\r\n 10\r\n%s\r\n 21\r\n1\r\n 33\r\n1\r\n' "$i"
            printf '  1\n3DFACE\n\032\n5\000\n'
        done
        face 7 | head -c 50
    } >mixed.dxf
    for f in random.dxf long_line.dxf face_starts.dxf no_group_33.dxf cr_only.dxf mixed.dxf; do
        for layer in "" 0; do
            # shellcheck disable=SC2086
            TRIFACET_THREADS=1 run "$f" one.raw $layer
            mv stdout.txt one.txt
            one_rc=$rc
            for threads in 2 3 8; do
                for chunk in 1 100 4096; do
                    [ "$chunk" = 1 ] && [ "$(wc -c <"$f")" -gt 100000 ] && continue
                    # shellcheck disable=SC2086
                    TRIFACET_THREADS=$threads TRIFACET_CHUNK=$chunk run "$f" out.raw $layer
                    expect_rc "$one_rc"
                    expect_same one.txt stdout.txt
                    expect_same one.raw out.raw
                    # shellcheck disable=SC2086
                    cat "$f" | TRIFACET_THREADS=$threads TRIFACET_CHUNK=$chunk "${prog[@]}" /dev/stdin out.raw $layer \
                        >stdout.txt 2>stderr.txt
                    rc=$?
                    [ -s stderr.txt ] && fail "standard error is not empty: $(cat stderr.txt)"
                    expect_rc "$one_rc"
                    expect_same one.txt stdout.txt
                    expect_same one.raw out.raw
                done
            done
        done
    done
    ;;
threads_failures)
    # The failures with threads: a read that fails (at offsets, and in a
    # pipe), a full disk, a write that fails once.
    need_strace
    export TRIFACET_THREADS=4 TRIFACET_CHUNK=65536
    many_faces >in.dxf
    run in.dxf full.raw
    expect_rc 0
    # Each thread's third read at an offset fails once. A thread that reads
    # on past its chunk's end only guesses, and a failure there is none of
    # the conversion while the same bytes can be read again: then the whole
    # result, as if nothing had failed; otherwise the failure as below.
    for round in 1 2 3; do
        inject_threads pread64 3 EIO in.dxf out.raw
        if [ "$rc" = 0 ]; then
            expect_stdout ""
            expect_same full.raw out.raw
        else
            expect_rc 1
            expect_stdout $'Can not read DXF file!\n'
            expect_records out.raw
            expect_prefix out.raw full.raw
        fi
    done
    # From each thread's sixth read at an offset on, every one fails, as a
    # bad sector keeps failing; in a pipe, the fortieth read.
    for input in file pipe; do
        if [ $input = file ]; then
            inject_threads pread64 6+ EIO in.dxf out.raw
        else
            inject_threads read 40 EIO /dev/stdin out.raw < <(cat in.dxf)
        fi
        expect_rc 1
        expect_stdout $'Can not read DXF file!\n'
        expect_records out.raw
        expect_prefix out.raw full.raw
    done
    run in.dxf /dev/full
    expect_rc 1
    expect_stdout $'Can not write RAW file!\n'
    inject_threads writev 2 ENOSPC in.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not write RAW file!\n'
    [ -s out.raw ] || fail "nothing was written"
    expect_prefix out.raw full.raw
    ;;
threads_memory)
    # Short of memory, the threads give the one thread's bytes (in fewer
    # threads, or in one) or a clear failure, never other bytes: an input
    # whose RAW takes 40 times its room, from a file and through a pipe,
    # under limits of address space from where one thread just works.
    can_limit_memory || { echo "ok: $name (address space cannot be limited here)"; exit 0; }
    amplifying_faces >in.dxf
    TRIFACET_THREADS=1 run in.dxf one.raw
    expect_rc 0
    for limit in 10 24 40 48 64 100 150; do
        for threads in 2 8; do
            for input in file pipe; do
                if [ $input = file ]; then
                    (ulimit -v $((limit * 1024)) && TRIFACET_THREADS=$threads exec "${prog[@]}" in.dxf out.raw) \
                        >stdout.txt 2>stderr.txt
                else
                    cat in.dxf | (ulimit -v $((limit * 1024)) && TRIFACET_THREADS=$threads exec "${prog[@]}" \
                        /dev/stdin out.raw) >stdout.txt 2>stderr.txt
                fi
                rc=$?
                where="$limit MiB, $threads threads, $input"
                [ -s stderr.txt ] && fail "$where: standard error is not empty: $(cat stderr.txt)"
                if [ "$rc" = 0 ]; then
                    expect_stdout ""
                    cmp -s one.raw out.raw || fail "$where: other bytes than one thread's, status 0"
                else
                    [ "$rc" = 1 ] || fail "$where: exit status $rc"
                    [ -s stdout.txt ] || fail "$where: a failure without a message"
                    expect_records out.raw
                fi
            done
        done
    done
    ;;
threads_order)
    # Chunks whose output outgrows their room, so that the stitcher's own
    # output outgrows its buffer, between faces that span chunks: the RAW
    # file in input order, from a file and through a pipe.
    { amplifying_faces; many_faces | head -c 2000000; amplifying_faces; } >in.dxf
    TRIFACET_THREADS=1 run in.dxf one.raw
    expect_rc 0
    export TRIFACET_THREADS=4 TRIFACET_CHUNK=65536
    run in.dxf out.raw
    expect_rc 0
    expect_same one.raw out.raw
    cat in.dxf | "${prog[@]}" /dev/stdin out.raw >stdout.txt 2>stderr.txt
    rc=$?
    expect_rc 0
    expect_same one.raw out.raw
    ;;
write_stops_reading)
    # After a failed write nothing more is read: of 10 MB, the blocks or
    # chunks in flight and no more, by one thread and by threads, from a
    # file and through a pipe.
    need_strace
    many_faces >half.dxf
    cat half.dxf half.dxf >in.dxf
    size=$(wc -c <in.dxf)
    for threads in 1 4; do
        export TRIFACET_THREADS=$threads TRIFACET_CHUNK=65536
        bytes_read in.dxf in.dxf /dev/full
        expect_rc 1
        expect_stdout $'Can not write RAW file!\n'
        [ "$read_bytes" -lt $((size / 4)) ] || fail "$threads threads read $read_bytes of $size bytes"
        bytes_read /dev/stdin /dev/stdin /dev/full < <(cat in.dxf)
        expect_rc 1
        expect_stdout $'Can not write RAW file!\n'
        [ "$read_bytes" -lt $((size / 4)) ] || fail "$threads threads read $read_bytes of $size bytes from a pipe"
    done
    ;;
large_input)
    # An input beyond 4 GiB, sparse (its holes read as lines of NUL bytes):
    # faces before the 2 GiB mark, across the 4 GiB mark and after it, by
    # threads and by one thread, and through a pipe; on 32-bit builds too.
    # Too slow under an emulator.
    [ ${#emulator[@]} -eq 0 ] || { echo "ok: $name (skipped under an emulator)"; exit 0; }
    # A file system whose holes read fast, where there is one.
    dir=.
    [ -d /dev/shm ] && [ -w /dev/shm ] && dir=$(mktemp -d /dev/shm/trifacet.XXXXXX)
    trap 'rm -rf "$work" "$dir/big.dxf"; [ "$dir" = . ] || rmdir "$dir"' EXIT
    big=$dir/big.dxf
    { face 1; face 2; } >"$big"
    truncate -s 4294967270 "$big"
    { printf '\n'; face 3; } >>"$big"
    truncate -s 4500000000 "$big"
    { printf '\n'; face 4; } >>"$big"
    tri 1 2 3 4 >expected.raw
    run "$big" out.raw
    expect_rc 0
    expect_stdout ""
    expect_same expected.raw out.raw
    TRIFACET_THREADS=1 run "$big" out.raw
    expect_rc 0
    expect_same expected.raw out.raw
    cat "$big" | "${prog[@]}" /dev/stdin out.raw >stdout.txt 2>stderr.txt
    rc=$?
    expect_rc 0
    expect_same expected.raw out.raw
    ;;
stdin_pipe)
    cat "$fx/worked.dxf" | "${prog[@]}" /dev/stdin out.raw >stdout.txt 2>stderr.txt
    rc=$?
    [ -s stderr.txt ] && fail "standard error is not empty"
    expect_rc 0
    expect_stdout ""
    expect_same "$fx/worked.raw" out.raw
    ;;
hostile_random_bytes)
    command -v openssl >/dev/null || fail "openssl is needed to make the bytes"
    # 10 MB of repeatable pseudo-random bytes, with a face start and a face
    # mixed in now and then.
    openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 0 -nosalt </dev/zero 2>/dev/null |
        head -c 10000000 >noise.bin
    { head -c 3000000 noise.bin; printf '\n3DFACE\n'; head -c 3000000 noise.bin | tail -c 2000000
      face 9; tail -c 5000000 noise.bin; } >in.dxf
    run_small in.dxf out.raw
    expect_rc 0
    expect_records out.raw
    run_small in.dxf out.raw 0
    expect_rc 0
    expect_records out.raw
    ;;
hostile_long_line)
    # A megabyte without a line end, before and after a face.
    { head -c 1048576 /dev/zero | tr '\0' 'x'; printf '\n'; face 1; head -c 1048576 /dev/zero | tr '\0' 'x'; } >in.dxf
    run_small in.dxf out.raw
    expect_rc 0
    expect_stdout ""
    tri 1 >expected.raw
    expect_same expected.raw out.raw
    ;;
hostile_only_face_starts)
    # The first face start takes all the rest as its lines and never meets
    # group 33: one warning (its "layer group" is a 3DFACE line), no output.
    yes 3DFACE | head -n 200000 >in.dxf
    run_small in.dxf out.raw
    expect_rc 0
    expect_stdout $'WARNING...LAYER...MISSED\n'
    expect_empty_file out.raw
    ;;
hostile_no_group_33)
    { printf '  0\n3DFACE\n  8\n0\n'; yes $' 10\n1.5' | head -n 1000000; } >in.dxf
    run_small in.dxf out.raw
    expect_rc 0
    expect_stdout ""
    expect_empty_file out.raw
    ;;
hostile_long_numbers)
    # A 30-digit code line that is 10 modulo 65536; a coordinate of 1000
    # digits, read as 79 characters and twelve more lines that pair up as
    # ignored groups; an exponent far beyond the range of a double.
    {
        printf '  0\n3DFACE\n  8\n0\n100000000000000000000000000010\n4\n'
        printf ' 21\n1%s\n' "$(printf '0%.0s' $(seq 999))"
        printf ' 32\n1E999999999\n 13\n-1E-999999999\n 33\n+1e-400\n'
    } >in.dxf
    run_small in.dxf out.raw
    expect_rc 0
    expect_stdout ""
    big=1000000000000000008493621433689702976148869924598760615894999102702796905906176.0000
    max=179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.0000
    printf '4.0000 0.0000 0.0000\r\n0.0000 %s 0.0000\r\n0.0000 0.0000 %s\r\n\r\n4.0000 0.0000 0.0000\r\n0.0000 0.0000 %s\r\n-0.0000 0.0000 0.0000\r\n\r\n' \
        "$big" "$max" "$max" >expected.raw
    expect_same expected.raw out.raw
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $name"
