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
# run_noisy ARGS...: like run, with standard error kept in stderr.txt.
run_noisy() {
    "${prog[@]}" "$@" >stdout.txt 2>stderr.txt
    rc=$?
    return 0
}
expect_rc() { [ "$rc" = "$1" ] || fail "exit status $rc, expected $1"; }
# expect_stderr TEXT: standard error is exactly TEXT.
expect_stderr() {
    printf '%s' "$1" >expected_err.txt
    cmp -s expected_err.txt stderr.txt || fail "standard error: $(cat stderr.txt)"
}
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
# failing_thread_reads [OPTION...]: in.dxf converted on threads while reads
# fail, against full.raw. Each thread's third read at an offset fails once:
# a thread that reads on past its chunk's end only guesses, and a failure
# there is none of the conversion while the same bytes can be read again,
# so then the whole result, as if nothing had failed; otherwise the failure
# with a start of the result in whole records. Then from each thread's
# sixth read at an offset on every one fails, as a bad sector keeps
# failing; in a pipe, the fortieth read.
failing_thread_reads() {
    local round input
    for round in 1 2 3; do
        inject_threads pread64 3 EIO "$@" in.dxf out.raw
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
    for input in file pipe; do
        if [ $input = file ]; then
            inject_threads pread64 6+ EIO "$@" in.dxf out.raw
        else
            inject_threads read 40 EIO "$@" /dev/stdin out.raw < <(cat in.dxf)
        fi
        expect_rc 1
        expect_stdout $'Can not read DXF file!\n'
        expect_records out.raw
        expect_prefix out.raw full.raw
    done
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

# trim TEXT: TEXT without the blanks around it.
trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    printf '%s' "${s%"${s##*[![:space:]]}"}"
}
# raw_of TRIANGLES: the RAW file of triangles as the tables write them,
# "x y z, x y z, x y z; ...".
raw_of() {
    local -a tris corners xyz
    local t c
    IFS=';' read -r -a tris <<<"$1"
    for t in "${tris[@]}"; do
        IFS=',' read -r -a corners <<<"$t"
        for c in "${corners[@]}"; do
            read -r -a xyz <<<"$c"
            [ ${#xyz[@]} = 3 ] || fail "not a corner: $c"
            LC_ALL=C printf '%.4f %.4f %.4f\r\n' "${xyz[@]}"
        done
        printf '\r\n'
    done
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
    # A name that no layer has: an empty file, and a word on standard error.
    run_noisy --layer nothing "$f" out.raw
    expect_rc 0
    expect_empty_file out.raw
    expect_stdout ""
    [ "$(wc -l <stderr.txt)" = 1 ] && grep -q '^trifacet: warning: layer "nothing" matches no layer' stderr.txt ||
        fail "standard error: $(cat stderr.txt)"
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
    { cat no_eof.dxf; printf '\n  0\n3DFACE\n 10\n3\n 21\n1\n 32\n'; } >cut.dxf
    run --entities cut.dxf out.raw
    expect_rc 0
    expect_stdout ""
    { tri 1 2; printf '3.0000 0.0000 0.0000\r\n0.0000 1.0000 0.0000\r\n0.0000 0.0000 0.0000\r\n\r\n'; } >expected_cut.raw
    expect_same expected_cut.raw out.raw
    # After 0/EOF nothing counts, not even a broken line or a face.
    { printf '  0\nSECTION\n  2\nENTITIES\n'; tri_text 1; printf '  0\nENDSEC\n  0\nEOF\n'; tri_text 2; printf 'junk\n\032'; } >eof.dxf
    run --entities eof.dxf out.raw
    expect_rc 0
    expect_stdout ""
    tri 1 >expected.raw
    expect_same expected.raw out.raw
    ;;
entities_table)
    # The cases of entities_table.txt, which says how they are written.
    table=$fx/../entities_table.txt
    [ -r "$table" ] || fail "$table is missing"
    case_name=$name
    n=0
    while IFS='|' read -r -u 3 fixture options triangles messages status; do
        n=$((n + 1))
        fixture=$(trim "$fixture")
        case $fixture in '' | '#'*) continue ;; esac
        name="$case_name, line $n"
        eval "args=($options)"
        raw_of "$triangles" >expected.raw
        printf '%b' "$(trim "$messages")" >expected.txt
        status=$(trim "$status")
        run "${args[@]}" "$fx/entities/table/$fixture" out.raw
        expect_rc "$status"
        cmp -s expected.txt stdout.txt || fail "standard output: $(od -c stdout.txt | head -5)"
        expect_same expected.raw out.raw
        "${prog[@]}" "${args[@]}" "$fx/entities/table/$fixture" /dev/stdout >raw.txt 2>stderr.txt
        rc=$?
        expect_rc "$status"
        expect_same expected.raw raw.txt
        expect_same expected.txt stderr.txt
    done 3<"$table"
    name=$case_name
    ;;
refusal_table)
    # The cases of refusal_table.txt, which says how they are written.
    table=$fx/../refusal_table.txt
    [ -r "$table" ] || fail "$table is missing"
    case_name=$name
    n=0
    while IFS='|' read -r -u 3 filler text outcome; do
        n=$((n + 1))
        filler=$(trim "$filler")
        case $filler in '' | '#'*) continue ;; esac
        name="$case_name, line $n"
        {
            [ "$filler" -gt 0 ] && { head -c $((filler - 1)) /dev/zero | tr '\0' x; printf '\n'; }
            printf '%b' "$(trim "$text")"
        } >target
        cp target before.bin
        run "$fx/worked.dxf" target
        case $(trim "$outcome") in
        refused)
            expect_rc 1
            expect_stdout $'Can not open RAW file for output!\n'
            expect_same before.bin target
            ;;
        emptied)
            expect_rc 0
            expect_stdout ""
            expect_same "$fx/worked.raw" target
            ;;
        *) fail "no such outcome: $outcome" ;;
        esac
    done 3<"$table"
    name=$case_name
    ;;
entities_read_failure)
    # A read that fails in the reading by entities: status 1 and the message,
    # the faces before it whole, and nothing of the face that it cuts, whose
    # last value the first block ends in ("1234" of "1234.5625"). On one
    # thread, which reads in order (entities_threads_failures has threads).
    need_strace
    export TRIFACET_THREADS=1
    value=1234.5625
    face_at() { printf '  0\n3DFACE\n 10\n%s\n 21\n1\n 32\n1\n 13\n0\n 23\n0\n 33\n%s\n' "$1" "$value"; }
    start=$'  0\nSECTION\n  2\nENTITIES\n'
    size=$(face_at 10000 | wc -c)
    block=1048576
    k=$(( (block - 100) / size ))
    filler=$(( block - ${#start} - k * size - size + ${#value} + 1 - 4 ))
    {
        printf '%s' "$start"
        while [ "$filler" -gt 80 ]; do printf '999\n%s\n' "$(printf 'x%.0s' $(seq 70))"; filler=$((filler - 75)); done
        printf '999\n%s\n' "$(printf 'x%.0s' $(seq $((filler - 5))))"
        for i in $(seq 10000 $((10000 + k + 40))); do face_at "$i"; done
    } >in.dxf
    [ "$(head -c $block in.dxf | tail -c 4)" = "${value:0:4}" ] || fail "the block end is not inside the value"
    run --entities in.dxf full.raw
    expect_rc 0
    # The faces before the cut one: those of the input up to its start.
    cut=$(( block - 4 + ${#value} + 1 - size ))
    head -c $cut in.dxf >before.dxf
    run --entities before.dxf expected.raw
    [ "$(grep -c $'^\r$' expected.raw)" = $((2 * k)) ] || fail "not the $k faces before the cut one"
    inject read "$(call_number read in.dxf 2 --entities in.dxf probe.raw)" EIO --entities in.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not read DXF file!\n'
    expect_same expected.raw out.raw
    expect_prefix out.raw full.raw
    ;;
entities_names)
    # Layer names decoded as the header says, then trimmed and case folded;
    # --layer takes UTF-8. Face N has corner 1 at (N, 0, 0).
    for args in "names_r12_ansi1252.dxf Türen 1" "names_r12_ansi1252.dxf TÜREN 1" \
                "names_r12_ansi1252.dxf ωMEGA 3" "names_r12_ansi1252.dxf fenster 2" \
                "names_r2000_ansi1252.dxf türen 1" "names_r2000_ansi1252.dxf Ωmega 3" \
                "names_r2000_ansi1251.dxf стены 1" "names_r2000_ansi1251.dxf КРЫША 2" \
                "names_r2018.dxf TÜREN 1 3" "names_r2018.dxf ' türen 2 ' 2"; do
        eval "set -- $args"
        drawing=$1 layer=$2
        shift 2
        run --layer "$layer" "$fx/entities/$drawing" out.raw
        expect_rc 0
        expect_stdout ""
        tri "$@" >expected.raw
        expect_same expected.raw out.raw
    done
    # Bytes in another encoding do not match, and the drawing's layers are
    # named in UTF-8.
    run_noisy --layer "$(printf 'T\374ren')" "$fx/entities/names_r2018.dxf" out.raw
    expect_rc 0
    expect_empty_file out.raw
    expect_stderr "$(printf 'trifacet: warning: layer "T\374ren" matches no layer of the drawing; its layers: Türen, Türen 2')
"
    ;;
entities_polyface_numbers)
    # A polyface of 40000 points, point k at (k, k mod 7, k mod 3): faces
    # naming points past 32767 as written, an invisible edge as a negative
    # number, and a face naming point 40001 left out.
    {
        printf '  0\nSECTION\n  2\nENTITIES\n  0\nPOLYLINE\n 66\n1\n 70\n64\n 71\n40000\n 72\n2\n'
        awk 'BEGIN { for (k = 1; k <= 40000; ++k) printf "  0\nVERTEX\n 10\n%d\n 20\n%d\n 30\n%d\n 70\n192\n", k, k % 7, k % 3 }'
        printf '  0\nVERTEX\n 70\n128\n 71\n32769\n 72\n-32770\n 73\n40000\n'
        printf '  0\nVERTEX\n 70\n128\n 71\n1\n 72\n2\n 73\n40001\n'
        printf '  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n'
    } >wide.dxf
    run --entities wide.dxf out.raw
    expect_rc 0
    printf '32769.0000 2.0000 0.0000\r\n32770.0000 3.0000 1.0000\r\n40000.0000 2.0000 1.0000\r\n\r\n' >expected.raw
    expect_same expected.raw out.raw
    ;;
entities_mesh)
    # MESH entities in model space, in a block placed rotated, and in paper
    # space; the faces of mesh.dxf's comment, fans after the corner rule.
    run --entities "$fx/entities/mesh.dxf" out.raw
    expect_rc 0
    expect_stdout ""
    expect_same "$fx/entities/mesh.raw" out.raw
    # Layers as for every entity: the block's mesh on layer 0 takes Parts.
    run --layer parts "$fx/entities/mesh.dxf" out.raw
    printf '10.0000 0.0000 0.0000\r\n10.0000 2.0000 0.0000\r\n7.0000 0.0000 0.0000\r\n\r\n' >expected.raw
    expect_same expected.raw out.raw
    ;;
entities_binary)
    # Binary drawings of R12 (one-byte codes) and R2000 (two-byte codes),
    # written from their text twins by make_binary.py: the same triangles
    # to the last bit.
    for d in binary_r12 binary_r2000; do
        run --entities "$fx/entities/$d.dxf" out.raw
        expect_rc 0
        expect_stdout ""
        expect_same "$fx/entities/$d.raw" out.raw
        run --entities "$fx/entities/${d}_text.dxf" text.raw
        expect_same out.raw text.raw
    done
    # Layers by name in the binary drawing's code page.
    run --layer TÜREN "$fx/entities/binary_r2000.dxf" out.raw
    head -n 4 "$fx/entities/binary_r2000.raw" >expected.raw
    expect_same expected.raw out.raw
    # Cut anywhere, the drawing ends there, as in text: the last entity
    # counts with its whole pairs.
    size=$(wc -c <"$fx/entities/binary_r2000.dxf")
    for cut in 0 21 22 23 100 777 $((size - 1)); do
        head -c "$cut" "$fx/entities/binary_r2000.dxf" >cut.dxf
        run --entities cut.dxf out.raw
        expect_rc 0
        expect_stdout ""
        expect_records out.raw
    done
    head -c 777 "$fx/entities/binary_r2000.dxf" >cut.dxf
    run --entities cut.dxf out.raw
    printf '0.1000 0.2000 0.3000\r\n-2.5000 0.0000 0.0000\r\n0.0000 0.0000 0.0000\r\n\r\n' >expected.raw
    expect_same expected.raw out.raw
    # A code outside every range: where it stands. The first face is
    # written, the code 150 follows the 3DFACE's last group.
    { head -c 1055 "$fx/entities/binary_r2000.dxf"; printf '\226\000'; head -c 8 /dev/zero; } >bad.dxf
    run --entities bad.dxf out.raw
    expect_rc 1
    expect_stdout $'Broken binary DXF file at byte offset 1055!\n'
    # A sentinel whose line end became LF alone.
    { printf 'AutoCAD Binary DXF\n\032\000'; tail -c +23 "$fx/entities/binary_r2000.dxf"; } >lf.dxf
    run --entities lf.dxf out.raw
    expect_rc 1
    expect_stdout $'Broken binary DXF file at byte offset 18!\n'
    expect_empty_file out.raw
    ;;
entities_bom_cr)
    # A byte order mark is skipped; a CR alone ends a line.
    { printf '\357\273\277'; cat "$fx/entities/faces.dxf"; } >bom.dxf
    run --entities bom.dxf out.raw
    expect_rc 0
    expect_same "$fx/entities/faces.raw" out.raw
    tr -d '\r' <"$fx/entities/faces.dxf" | tr '\n' '\r' >cr.dxf
    run --entities cr.dxf out.raw
    expect_rc 0
    expect_same "$fx/entities/faces.raw" out.raw
    { printf '\357\273\277'; cat cr.dxf; } >bom_cr.dxf
    run --entities bom_cr.dxf out.raw
    expect_same "$fx/entities/faces.raw" out.raw
    # The default reading keeps its lines.
    run bom.dxf default.raw
    run "$fx/entities/faces.dxf" faces_default.raw
    expect_same faces_default.raw default.raw
    ;;
entities_corners)
    # A corner exactly equal to an earlier one of its face is dropped: the
    # patterns of corners.dxf's comment.
    run --entities "$fx/entities/corners.dxf" out.raw
    expect_rc 0
    expect_same "$fx/entities/corners.raw" out.raw
    # Group codes far from every corner's are passed over.
    { printf '  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n-99999999999\n5\n99999999999\n5\n'; face 1 | tail -n +5; } >far.dxf
    run --entities far.dxf out.raw
    expect_rc 0
    tri 1 >expected.raw
    expect_same expected.raw out.raw
    ;;
entities_max_placed)
    # A block bomb of 205 bytes: one block of one face, one MINSERT of 32767
    # by 32767, a billion faces.
    printf '  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n  0\n3DFACE\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n0\n 22\n1\n 32\n0\n  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nB\n 70\n32767\n 71\n32767\n 44\n2\n  0\nENDSEC\n' >bomb.dxf
    run --max-placed 5 bomb.dxf out.raw
    expect_rc 1
    expect_stdout $'Stopped: block references would place more than 5 faces (--max-placed)!\n'
    for k in 0 2 4 6 8; do
        printf '%s.0000 0.0000 0.0000\r\n%s.0000 0.0000 0.0000\r\n%s.0000 1.0000 0.0000\r\n\r\n' $k $((k + 1)) $k
    done >expected.raw
    expect_same expected.raw out.raw
    # The same with the layers chosen: the bound counts faces placed, not
    # written.
    run --max-placed 5 --layer nothing bomb.dxf out.raw
    expect_rc 1
    expect_empty_file out.raw
    # 0: no bound; a bound not reached changes nothing.
    sed 's/^32767$/3/' bomb.dxf >grid.dxf
    run --max-placed 0 grid.dxf out.raw
    expect_rc 0
    [ "$(grep -c $'^\r$' out.raw)" = 9 ] || fail "a grid of 3 by 3: $(grep -c $'^\r$' out.raw) triangles"
    run --max-placed 9 grid.dxf bounded.raw
    expect_rc 0
    expect_same out.raw bounded.raw
    run --max-placed 8 grid.dxf bounded.raw
    expect_rc 1
    # Faces of model space do not count.
    run --max-placed 1 "$fx/entities/faces.dxf" out.raw
    expect_rc 0
    expect_same "$fx/entities/faces.raw" out.raw
    # A number of digits only, within 64 bits.
    for n in "" x -1 +5 1e3 18446744073709551616; do
        run --max-placed "$n" bomb.dxf out.raw
        expect_rc 1
        expect_same "$fx/usage.txt" stdout.txt
    done
    run --max-placed 18446744073709551615 grid.dxf out.raw
    expect_rc 0
    ;;
options)
    # An unknown option, or --layer without its name: the usage screen.
    for args in "--bogus $fx/worked.dxf out.raw" "--layer" "--entities --x $fx/worked.dxf out.raw" \
        "$fx/worked.dxf out.raw --entity"; do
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
    failing_thread_reads
    run in.dxf /dev/full
    expect_rc 1
    expect_stdout $'Can not write RAW file!\n'
    inject_threads writev 2 ENOSPC in.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not write RAW file!\n'
    [ -s out.raw ] || fail "nothing was written"
    expect_prefix out.raw full.raw
    ;;
entities_threads_agree)
    # The reading by entities on 2 and 8 threads, in chunks of 100 bytes and
    # more, from a file and through a pipe: the bytes, messages and status
    # of one thread. On the hostile inputs inside an ENTITIES section, the
    # fixtures, and a block placed many times, with layers chosen by name
    # and the bound on placed faces.
    command -v openssl >/dev/null || fail "openssl is needed to make the bytes"
    openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 0 -nosalt </dev/zero 2>/dev/null |
        head -c 200000 >noise.bin
    start=$'  0\nSECTION\n  2\nENTITIES\n'
    { printf '%s' "$start"; head -c 100000 noise.bin; printf '\n  0\n3DFACE\n'; face 9; head -c 100000 noise.bin; face 8; } >random.dxf
    { printf '%s' "$start"; face 1; head -c 300000 /dev/zero | tr '\0' 'x'; printf '\n'; face 2; } >long_line.dxf
    { printf '%s' "$start"; yes $'  0\n3DFACE' | head -n 6000; } >face_starts.dxf
    { printf '%s' "$start"; for i in $(seq 1 300); do face "$i"; done; } | tr '\n' '\r' >cr_only.dxf
    {
        printf '  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nB\n 10\n0\n 20\n0\n 30\n0\n'
        for i in $(seq 1 40); do face "$i"; done
        printf '  0\nENDBLK\n  0\nENDSEC\n%s' "$start"
        for i in $(seq 1 2000); do printf '  0\nINSERT\n  8\nI%s\n  2\nB\n 10\n%s\n 50\n%s\n' $((i % 3)) "$i" $((i % 360)); done
        printf '  0\nPOLYLINE\n  8\n0\n 70\n64\n'
        printf '  0\nVERTEX\n 10\n1\n 70\n192\n  0\nVERTEX\n 20\n1\n 70\n192\n  0\nVERTEX\n 30\n1\n 70\n192\n'
        printf '  0\nVERTEX\n 70\n128\n 71\n1\n 72\n2\n 73\n3\n  0\nSEQEND\n'
        face 3
        printf 'bad\n'
    } >inserts.dxf
    for f in random.dxf long_line.dxf face_starts.dxf cr_only.dxf inserts.dxf "$fx"/entities/*.dxf "$fx"/*.dxf; do
        for args in "--entities" "--layer I1" "--max-placed 3000"; do
            # shellcheck disable=SC2086
            TRIFACET_THREADS=1 run_noisy $args "$f" one.raw
            mv stdout.txt one.txt
            mv stderr.txt one_err.txt
            one_rc=$rc
            for threads in 2 8; do
                for chunk in 100 4096; do
                    # shellcheck disable=SC2086
                    TRIFACET_THREADS=$threads TRIFACET_CHUNK=$chunk run_noisy $args "$f" out.raw
                    expect_rc "$one_rc"
                    expect_same one.txt stdout.txt
                    expect_same one_err.txt stderr.txt
                    expect_same one.raw out.raw
                    # shellcheck disable=SC2086
                    cat "$f" | TRIFACET_THREADS=$threads TRIFACET_CHUNK=$chunk "${prog[@]}" $args /dev/stdin out.raw \
                        >stdout.txt 2>stderr.txt
                    rc=$?
                    expect_rc "$one_rc"
                    expect_same one.txt stdout.txt
                    expect_same one_err.txt stderr.txt
                    expect_same one.raw out.raw
                done
            done
        done
    done
    ;;
entities_threads_failures)
    # The reading by entities on threads when reading or writing fails: a
    # read at an offset or in a pipe, a full disk, a write that fails once;
    # after a failed write the drawing is read to its end, as by one thread,
    # so that its bad group code is told too.
    need_strace
    export TRIFACET_THREADS=4 TRIFACET_CHUNK=65536
    { printf '  0\nSECTION\n  2\nENTITIES\n'; many_faces; } >in.dxf
    { cat in.dxf; printf 'bad\n'; } >bad.dxf
    run --entities in.dxf full.raw
    expect_rc 0
    failing_thread_reads --entities
    lines=$(wc -l <in.dxf)
    for threads in 1 4; do
        TRIFACET_THREADS=$threads run --entities bad.dxf /dev/full
        expect_rc 1
        expect_stdout "Can not write RAW file!"$'\n'"Bad group code at line $((lines + 1))!"$'\n'
    done
    inject_threads writev 2 ENOSPC --entities in.dxf out.raw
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
help_and_version)
    # --help anywhere, -h as the first word: the help on standard output,
    # status 0, nothing converted.
    for args in "--help" "-h" "$fx/worked.dxf out.raw --help" "--entities --help" "-h $fx/worked.dxf out.raw"; do
        # shellcheck disable=SC2086
        run $args
        expect_rc 0
        [ "$(head -n 1 stdout.txt)" = "Usage: trifacet [options] file.dxf file.raw [layer]" ] ||
            fail "help for '$args': $(head -n 1 stdout.txt)"
        grep -q -e '--info' stdout.txt && grep -q TRIFACET_THREADS stdout.txt && grep -q '^Exit status' stdout.txt ||
            fail "the help lacks a part"
        [ -e out.raw ] && fail "the help converted"
    done
    run --version
    expect_rc 0
    [ "$(wc -l <stdout.txt)" = 2 ] || fail "--version: $(cat stdout.txt)"
    grep -q -E '^trifacet [0-9]+\.[0-9]+\.[0-9]+$' <(head -n 1 stdout.txt) || fail "version line: $(head -n 1 stdout.txt)"
    grep -q 'MIT licence' <(tail -n 1 stdout.txt) || fail "licence line: $(tail -n 1 stdout.txt)"
    # Elsewhere -h is a file name, as before.
    run "$fx/worked.dxf" -h
    expect_rc 0
    expect_same "$fx/worked.raw" ./-h
    ;;
options_after_operands)
    # Options anywhere until "--"; the operands keep their order.
    f=$fx/entities/faces.dxf
    run "$f" out.raw --layer walls
    expect_rc 0
    expect_same "$fx/entities/faces_walls.raw" out.raw
    run --entities "$f" --layer WALLS out.raw 0
    expect_same "$fx/entities/faces_walls.raw" out.raw
    run "$f" out.raw --entities
    expect_same "$fx/entities/faces.raw" out.raw
    run "$fx/layers.dxf" out.raw 7 --entities
    expect_rc 0
    tri 6 >expected.raw
    expect_same expected.raw out.raw
    # After "--" a word that begins with "--" is an operand.
    run "$fx/worked.dxf" -- --odd.raw
    expect_rc 0
    expect_same "$fx/worked.raw" ./--odd.raw
    ;;
info_table)
    # One row a layer in the order first met, then the total; in both
    # readings. Walls has a face that the corner tests drop.
    cat >expected.txt <<'TABLE'
layer  number  faces  triangles    min x   min y   min z   max x   max y   max z
0           0      2          4  -1.5000  0.0000  0.0000  2.0000  2.1250  1.0000
1ROOF       1      1          1   0.0000  0.0000  2.0000  2.0000  1.0000  3.2500
Walls       0      2          1   3.0000  0.0000  0.0000  3.0000  4.0000  2.5000
total              5          6  -1.5000  0.0000  0.0000  3.0000  4.0000  3.2500
TABLE
    for reading in "" --entities; do
        # shellcheck disable=SC2086
        run --info $reading "$fx/three_layers.dxf"
        expect_rc 0
        expect_same expected.txt stdout.txt
    done
    # The layer number selects, as in a conversion; a layer without
    # triangles has no extent.
    run "$fx/three_layers.dxf" --info 1
    expect_rc 0
    cat >expected1.txt <<'TABLE'
layer  number  faces  triangles   min x   min y   min z   max x   max y   max z
1ROOF       1      1          1  0.0000  0.0000  2.0000  2.0000  1.0000  3.2500
total              1          1  0.0000  0.0000  2.0000  2.0000  1.0000  3.2500
TABLE
    expect_same expected1.txt stdout.txt
    run_noisy --info --layer walls "$fx/three_layers.dxf"
    expect_rc 0
    expect_stderr ""
    cat >expected_walls.txt <<'TABLE'
layer  number  faces  triangles   min x   min y   min z   max x   max y   max z
Walls       0      2          1  3.0000  0.0000  0.0000  3.0000  4.0000  2.5000
total              2          1  3.0000  0.0000  0.0000  3.0000  4.0000  2.5000
TABLE
    expect_same expected_walls.txt stdout.txt
    # The failures as in a conversion; without a file, the usage screen.
    run --info missing.dxf
    expect_rc 1
    expect_stdout $'Can not open DXF file!\n'
    run --info
    expect_rc 1
    expect_same "$fx/usage.txt" stdout.txt
    ;;
verbose)
    # One summary line on standard error after the run; the RAW bytes and
    # standard output as without it. The face without its layer group takes
    # the value of its first group as its layer, 7: a fourth layer.
    printf '  0\r\n3DFACE\r\n 62\r\n7\r\n  8\r\n0\r\n 10\r\n4\r\n 21\r\n1\r\n 32\r\n1\r\n 33\r\n1\r\n' >warn.dxf
    cat "$fx/three_layers.dxf" warn.dxf >in.dxf
    run in.dxf plain.raw
    mv stdout.txt plain.txt
    run_noisy --verbose in.dxf out.raw
    expect_rc 0
    expect_same plain.raw out.raw
    expect_same plain.txt stdout.txt
    [ "$(wc -l <stderr.txt)" = 1 ] || fail "standard error: $(cat stderr.txt)"
    grep -q -E '^trifacet: 7 triangles written, 1 face dropped by the corner tests, 1 warning, 4 layers, [0-9]+\.[0-9]{3} s$' \
        stderr.txt || fail "summary: $(cat stderr.txt)"
    run_noisy "$fx/worked.dxf" out.raw --verbose
    grep -q -E '^trifacet: 3 triangles written, 0 faces dropped by the corner tests, 0 warnings, 1 layer, ' stderr.txt ||
        fail "summary: $(cat stderr.txt)"
    # After a failure too, after its message.
    run_noisy --verbose missing.dxf out.raw
    expect_rc 1
    expect_stdout $'Can not open DXF file!\n'
    grep -q -E '^trifacet: 0 triangles written, 0 faces dropped by the corner tests, 0 warnings, 0 layers, ' stderr.txt ||
        fail "summary: $(cat stderr.txt)"
    ;;
layer_matches_nothing)
    # A --layer that no layer of the drawing has: one warning line naming
    # the layers it has (the first twenty, and how many more); status 0.
    run_noisy --layer roofs --layer walls "$fx/three_layers.dxf" out.raw
    expect_rc 0
    expect_stdout ""
    expect_stderr $'trifacet: warning: layer "roofs" matches no layer of the drawing; its layers: 0, 1ROOF, Walls\n'
    {
        printf '  0\nSECTION\n  2\nENTITIES\n'
        for i in $(seq 1 25); do printf '  0\n3DFACE\n  8\nL%s\n 10\n%s\n 21\n1\n 32\n1\n 33\n1\n' "$i" "$i"; done
    } >many.dxf
    run_noisy --layer l3 --layer nothing --layer NOTHING many.dxf out.raw
    expect_rc 0
    expect_stderr "trifacet: warning: layer \"nothing\" matches no layer of the drawing; its layers: $(seq -s ', ' -f 'L%g' 1 20) (and 5 more)"$'\n'
    [ "$(grep -c $'^\r$' out.raw)" = 1 ] || fail "layer L3 was not converted"
    # A drawing without faces has no layers to name.
    printf '  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n' >none.dxf
    run_noisy --layer walls none.dxf out.raw
    expect_rc 0
    expect_stderr $'trifacet: warning: layer "walls" matches no layer of the drawing, which has no faces\n'
    ;;
threads_warning)
    # TRIFACET_THREADS that is not a whole number from 1 to 256: a warning
    # naming the value and what is used; the same bytes all the same.
    many_faces >in.dxf
    TRIFACET_THREADS=1 run in.dxf one.raw
    for value in 0 -1 abc 1.5 " 4" 1000 99999999999999999999; do
        TRIFACET_THREADS=$value run_noisy in.dxf out.raw
        expect_rc 0
        expect_stdout ""
        expect_same one.raw out.raw
        [ "$(wc -l <stderr.txt)" = 1 ] || fail "TRIFACET_THREADS='$value': $(cat stderr.txt)"
        if [ "$value" = 1000 ] || [ "$value" = 99999999999999999999 ]; then
            used="using 256 threads"
        else
            used="using every CPU \([0-9]+ threads\)"
        fi
        grep -q -E "^trifacet: warning: TRIFACET_THREADS=$value is not a whole number from 1 to 256; $used\$" stderr.txt ||
            fail "TRIFACET_THREADS='$value': $(cat stderr.txt)"
    done
    # A good number, or none at all: not a word.
    for value in 1 3 256 ""; do
        TRIFACET_THREADS=$value run in.dxf out.raw
        expect_same one.raw out.raw
    done
    ;;
out_of_memory)
    # A block of a million faces, kept in memory until an INSERT places it,
    # in 64 MiB of address space: a message and status 1, not a crash.
    if [ ${#emulator[@]} -gt 0 ] || ldd "$bin" 2>/dev/null | grep -q -E 'asan|tsan'; then
        echo "ok: $name (no limit on address space here)"
        exit 0
    fi
    { printf '  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n'; yes $'  0\n3DFACE' | head -n 2000000
      printf '  0\nENDBLK\n  0\nENDSEC\n'; } >in.dxf
    run_small --entities in.dxf out.raw
    expect_rc 1
    expect_stdout $'Not enough memory!\n'
    expect_empty_file out.raw
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $name"
