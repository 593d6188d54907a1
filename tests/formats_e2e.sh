#!/usr/bin/env bash
# End-to-end cases of --format and --weld: the built trifacet on fixtures,
# the exact bytes of each format, standard output and error, exit status;
# files and pipes, threads, failed writes and reads, temporary files.
#
#   formats_e2e.sh CASE TRIFACET FIXTURES [EMULATOR...]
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

formats="stl stl-ascii obj ply ply-ascii off"

fail() {
    echo "FAIL ($name): $*"
    exit 1
}
# run ARGS...: trifacet with standard output in stdout.txt and error in
# stderr.txt; sets rc.
run() {
    "${prog[@]}" "$@" >stdout.txt 2>stderr.txt
    rc=$?
    return 0
}
expect_rc() { [ "$rc" = "$1" ] || fail "exit status $rc, expected $1 ($(cat stdout.txt stderr.txt))"; }
expect_quiet() { [ -s stdout.txt ] || [ -s stderr.txt ] && fail "said: $(cat stdout.txt stderr.txt)"; return 0; }
expect_same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }
# The formats' golden files for the worked example, by format and --weld.
golden() {
    case "$1$2" in
        stl) echo worked.stl ;;
        stl-ascii) echo worked_ascii.stl ;;
        obj) echo worked.obj ;;
        obj--weld) echo worked_weld.obj ;;
        ply) echo worked.ply ;;
        ply--weld) echo worked_weld.ply ;;
        ply-ascii) echo worked_ascii.ply ;;
        off) echo worked.off ;;
        off--weld) echo worked_weld.off ;;
    esac
}
# Faces on three layers, of short and long numbers, every fourth
# three-sided: enough for many chunks and blocks of output.
many_faces() {
    awk 'BEGIN {
        split("0|Roof 2|WALLS", layers, "|")
        print "  0\nSECTION\n  2\nENTITIES"
        for (i = 0; i < 20000; i++) {
            printf "  0\n3DFACE\n  8\n%s\n", layers[i % 3 + 1]
            for (k = 0; k < 4; k++) {
                c = (k == 3 && i % 4 == 3) ? 2 : k
                printf " 1%d\n%.6f\n 2%d\n%d\n 3%d\n%.17g\n", k, i * 0.5 + c, k, c * 3 - i % 7, k, (i * 7919 % 1000) / 3.0 + c
            }
        }
        print "  0\nENDSEC\n  0\nEOF"
    }'
}

case $name in
formats_bytes)
    # Each format's exact bytes, and with --weld; the layers as OBJ groups.
    for f in $formats; do
        for weld in "" --weld; do
            g=$(golden "$f" "$weld")
            [ -n "$g" ] || continue
            # shellcheck disable=SC2086
            run --format "$f" $weld "$fx/worked.dxf" out
            expect_rc 0
            expect_quiet
            expect_same "$fx/formats/$g" out
        done
    done
    run "$fx/layers.dxf" out.obj --format obj
    expect_rc 0
    expect_same "$fx/formats/layers.obj" out.obj
    # By entities, the same faces give the same bytes.
    run --entities --format ply "$fx/worked.dxf" out
    expect_same "$fx/formats/worked.ply" out
    ;;
formats_raw_by_default)
    # Without --format RAW, whatever the output is called; --weld changes
    # nothing in RAW or STL, and says so.
    run "$fx/worked.dxf" out.stl
    expect_rc 0
    expect_quiet
    expect_same "$fx/worked.raw" out.stl
    run --weld "$fx/worked.dxf" out.raw
    expect_rc 0
    expect_same "$fx/worked.raw" out.raw
    [ "$(cat stderr.txt)" = "trifacet: warning: --weld changes nothing in raw, whose triangles have corners of their own" ] ||
        fail "no warning: $(cat stderr.txt)"
    run --format stl --weld "$fx/worked.dxf" out.stl
    expect_same "$fx/formats/worked.stl" out.stl
    grep -q "nothing in stl," stderr.txt || fail "no warning for STL"
    ;;
formats_bad_options)
    # An unknown format, or none, is a bad option: the usage screen.
    for args in "--format" "--format STL" "--format ply-binary" "--format="; do
        # shellcheck disable=SC2086
        run $args "$fx/worked.dxf" out
        expect_rc 1
        cmp -s "$fx/usage.txt" stdout.txt || fail "$args: not the usage screen"
        [ -e out ] && fail "$args: an output was made"
    done
    # --info lists the layers, whatever the format.
    run --info "$fx/layers.dxf"
    cp stdout.txt info.txt
    run --info --format obj --weld "$fx/layers.dxf"
    expect_rc 0
    expect_same info.txt stdout.txt
    ;;
formats_pipes_and_threads)
    # From a file and from a pipe, to a file (counts finished in place) and
    # to a pipe (by way of a temporary file), on every thread count: the
    # same bytes.
    many_faces >in.dxf
    for f in $formats; do
        for weld in "" --weld; do
            case $f$weld in stl--weld | stl-ascii--weld) continue ;; esac
            # shellcheck disable=SC2086
            TRIFACET_THREADS=1 run --format "$f" $weld in.dxf one
            expect_rc 0
            expect_quiet
            for threads in 2 4 8; do
                for chunk in 4096 ""; do
                    # shellcheck disable=SC2086
                    TRIFACET_THREADS=$threads TRIFACET_CHUNK=$chunk run --format "$f" $weld in.dxf file
                    expect_same one file
                    # shellcheck disable=SC2086
                    TRIFACET_THREADS=$threads TRIFACET_CHUNK=$chunk "${prog[@]}" --format "$f" $weld /dev/stdin /dev/stdout \
                        <in.dxf 2>stderr.txt | cat >pipe
                    [ -s stderr.txt ] && fail "said: $(cat stderr.txt)"
                    expect_same one pipe
                done
            done
        done
    done
    ;;
formats_temporary_file)
    # A pipe needs a temporary file where the header counts; without one
    # nothing is written, and the message says the write failed.
    for f in stl ply ply-ascii off; do
        TMPDIR=$work/missing "${prog[@]}" --format "$f" "$fx/worked.dxf" /dev/stdout 2>stderr.txt </dev/null | cat >pipe
        rc=${PIPESTATUS[0]}
        expect_rc 1
        [ "$(cat stderr.txt)" = "Can not write RAW file!" ] || fail "$f: $(cat stderr.txt)"
        [ -s pipe ] && fail "$f: something was written"
        # A file takes the counts in place, without one.
        TMPDIR=$work/missing run --format "$f" "$fx/worked.dxf" out
        expect_rc 0
    done
    # Merged faces of PLY and OFF wait in one, even for a file.
    TMPDIR=$work/missing run --format off --weld "$fx/worked.dxf" out
    expect_rc 1
    [ "$(cat stdout.txt)" = "Can not write RAW file!" ] || fail "weld: $(cat stdout.txt)"
    # And no temporary file stays behind.
    mkdir tmp
    TMPDIR=$work/tmp run --format ply --weld "$fx/worked.dxf" /dev/stdout
    [ -z "$(ls tmp)" ] || fail "left in TMPDIR: $(ls tmp)"
    ;;
formats_full_disk)
    for f in $formats; do
        run --format "$f" "$fx/worked.dxf" /dev/full
        expect_rc 1
        [ "$(cat stdout.txt)" = "Can not write RAW file!" ] || fail "$f: $(cat stdout.txt)"
    done
    ;;
formats_write_fails)
    # A write that fails anywhere: the message, status 1, nothing more
    # written, and what is there the file's start, but for the counts of a
    # header, which stay those of an empty file (the header of an empty
    # drawing's file).
    command -v strace >/dev/null || fail "strace is needed for this case"
    export ASAN_OPTIONS=detect_leaks=0
    many_faces >in.dxf
    printf '  0\nEOF\n' >empty.dxf
    for f in $formats; do
        for threads in 1 4; do
            TRIFACET_THREADS=$threads run --format "$f" in.dxf whole
            run --format "$f" empty.dxf empty
            case $f in stl-ascii | obj) head="" ;; *) head=$(wc -c <empty) ;; esac
            for n in 1 2 5; do
                # The output's writes are gathered; the messages' are not.
                TRIFACET_THREADS=$threads strace -f -o /dev/null -e trace=writev -e inject=writev:error=ENOSPC:when=$n \
                    "${prog[@]}" --format "$f" in.dxf out >stdout.txt 2>stderr.txt
                rc=$?
                [ "$rc" = 1 ] || continue  # fewer writes than n
                [ "$(cat stdout.txt)" = "Can not write RAW file!" ] || fail "$f, write $n: $(cat stdout.txt)"
                size=$(wc -c <out)
                if [ -n "$head" ] && [ "$size" -ge "$head" ]; then
                    cmp -s -n "$head" out empty || fail "$f, write $n: the header is not the empty file's"
                    cmp -s -i "$head" -n $((size - head)) out whole || fail "$f, write $n: not the start of the file"
                else
                    cmp -s -n "$size" out whole || fail "$f, write $n: not the start of the file"
                fi
                [ "$size" -lt "$(wc -c <whole)" ] || fail "$f, write $n: as long as the whole file"
            done
        done
    done
    ;;
formats_read_fails)
    # A read that fails: the message, status 1, and a whole file of the
    # triangles before it, its counts finished.
    command -v strace >/dev/null || fail "strace is needed for this case"
    export ASAN_OPTIONS=detect_leaks=0
    many_faces >in.dxf
    # The fourth read of the input, counted as strace counts the reads.
    TRIFACET_THREADS=1 strace -o calls.log -e trace=openat,read "${prog[@]}" --format ply in.dxf out >/dev/null 2>&1
    n=$(awk 'index($0, "openat(") == 1 && index($0, "\"in.dxf\"") { fd = $NF }
             index($0, "read(") == 1 { k++; if (fd != "" && index($0, "read(" fd ",") == 1 && ++mine == 4) { print k; exit } }' calls.log)
    [ -n "$n" ] || fail "the input's reads were not found"
    for f in ply off stl; do
        TRIFACET_THREADS=1 strace -o /dev/null -e trace=read -e inject=read:error=EIO:when="$n" "${prog[@]}" --format "$f" \
            in.dxf out >stdout.txt 2>stderr.txt
        rc=$?
        expect_rc 1
        [ "$(cat stdout.txt)" = "Can not read DXF file!" ] || fail "$f: $(cat stdout.txt)"
        size=$(wc -c <out)
        case $f in
            stl)
                n=$(od -An -tu4 -j80 -N4 out | tr -d ' ')
                [ "$size" = $((84 + 50 * n)) ] || fail "stl: $n triangles in $size bytes"
                ;;
            ply)
                v=$(grep -a -m1 '^element vertex' out | awk '{print $3}')
                t=$(grep -a -m1 '^element face' out | awk '{print $3}')
                h=$(grep -a -b -m1 '^end_header' out | cut -d: -f1)
                [ "$t" -gt 0 ] && [ "$v" = $((3 * t)) ] && [ "$size" = $((h + 11 + 24 * v + 13 * t)) ] ||
                    fail "ply: $v vertices, $t faces in $size bytes"
                ;;
            off)
                read -r v t _ < <(sed -n 2p out)
                [ "$t" -gt 0 ] && [ "$(wc -l <out)" = $((2 + v + t)) ] && [ "$(tail -n 1 out)" = "3 $((v - 3)) $((v - 2)) $((v - 1))" ] ||
                    fail "off: $v vertices, $t faces, $(wc -l <out) lines"
                ;;
        esac
    done
    ;;
formats_verbose)
    run --verbose --format obj --weld "$fx/worked.dxf" out.obj
    expect_rc 0
    expect_same "$fx/formats/worked_weld.obj" out.obj
    grep -q '^trifacet: 3 triangles written' stderr.txt || fail "summary: $(cat stderr.txt)"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $name"
