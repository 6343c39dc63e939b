#!/bin/bash
# Runs one program on one deck case and compares what it leaves behind.
#
#   run_case.sh <linux|windows> <program> <case-dir> [emulator]
#
# A case folder holds:
#   given/     files in the working directory before the run (optional)
#   expected/  files the run must leave (optional); the directory must then
#              hold exactly given/ overlaid by expected/, nothing else.
#              On Windows every LF of these files stands for CR LF.
#   status     expected exit status (default 0)
#   stdout     expected standard output (default empty; LF as above)
#   stderr     expected standard error (default empty; LF as above); @DIR@
#              stands for the working directory's full path as the program
#              shows it (with its separator: "@DIR@/name")
#   setup      shell commands run in the working directory before the run
#              (after given/ is copied; what they make counts as given)
#   user       present: run as the unprivileged user nobody
#   launch     a bash script that starts the program in place of the plain
#              start: run in the working directory with the command line
#              (emulator included) as "$@" and the platform in
#              $CASE_PLATFORM; its exit status counts as the program's. For
#              conditions of the start itself: a closed standard stream, a
#              memory limit, a working directory that is removed or deeper
#              than a path can name. What it leaves in the working
#              directory is compared as usual.
#   namespace  present: the run (its launch included) happens in a private
#              mount namespace, where the launch may mount file systems (a
#              small full disk, an empty /dev, a read-only working
#              directory) that nothing outside sees; skipped where one cannot
#              be made
#   platforms  the platforms the case runs on (default: linux windows)
set -u
platform=$1 program=$2 case=$3 emulator=${4:-}
name=$(basename "$case")

if [[ -f $case/platforms ]] && ! grep -qw "$platform" "$case/platforms"; then
    echo "SKIP: $name does not run on $platform"; exit 77
fi

private=()
if [[ -f $case/namespace ]]; then
    if ! unshare -m true 2>/dev/null; then
        echo "SKIP: $name needs a private mount namespace and unshare -m cannot make one here"; exit 77
    fi
    private=(unshare -m)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/deckcase.XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/run" "$work/want"
run=$work/run
[[ -d $case/given ]] && cp -a "$case/given/." "$run/"
(cd "$run" && if [[ -f $case/setup ]]; then source "$case/setup"; fi)
# What the run must leave: the directory as it stood, with expected/ over it.
rmdir "$work/want" && cp -a "$run" "$work/want"

crlf() { if [[ $platform == windows ]]; then sed 's/$/\r/' "$1"; else cat "$1"; fi; }
if [[ -d $case/expected ]]; then
    for f in "$case"/expected/*; do
        [[ -e $f ]] || continue
        crlf "$f" > "$work/want/$(basename "$f")"
    done
fi

if [[ $platform == windows ]]; then
    shown=$("$(dirname "$emulator")/winepath.sh" -w "$run" 2>/dev/null)
    shown=${shown%\\}\\
else
    shown=$run/
fi

cmd=()
if [[ -f $case/user ]]; then
    if ! command -v setpriv >/dev/null || ! setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
        echo "SKIP: $name needs to run as nobody and setpriv cannot switch users here"; exit 77
    fi
    chmod 777 "$work" "$run"
    # The build tree may lie where nobody cannot reach it: run a copy.
    cp "$program" "$work/program" && chmod 755 "$work/program"
    program=$work/program
    cmd=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
[[ -n $emulator ]] && cmd+=("$emulator")
cmd+=("$program")

if [[ -f $case/launch ]]; then
    (cd "$run" && CASE_PLATFORM=$platform "${private[@]}" bash "$case/launch" "${cmd[@]}" </dev/null >"$work/out" 2>"$work/err")
else
    (cd "$run" && "${private[@]}" "${cmd[@]}" </dev/null >"$work/out" 2>"$work/err")
fi
got=$?
ok=1

want_status=0
[[ -f $case/status ]] && want_status=$(tr -d ' \n' < "$case/status")
if [[ $got != "$want_status" ]]; then
    echo "exit status $got, expected $want_status"; ok=0
fi

compare() {  # what-it-is expected-file actual-file
    if ! cmp -s "$2" "$3"; then
        echo "--- $1 differs (expected, then actual):"
        diff <(od -c "$2") <(od -c "$3") | head -40
        ok=0
    fi
}
if [[ -f $case/stdout ]]; then crlf "$case/stdout" > "$work/want.out"; else : > "$work/want.out"; fi
compare stdout "$work/want.out" "$work/out"
if [[ -f $case/stderr ]]; then
    crlf "$case/stderr" | DIR="$shown" perl -pe 's/\@DIR\@\//$ENV{DIR}/g' > "$work/want.err"
else
    : > "$work/want.err"
fi
compare stderr "$work/want.err" "$work/err"

want_list=$(cd "$work/want" && find . -mindepth 1 | sort)
run_list=$(cd "$run" && find . -mindepth 1 | sort)
if [[ $want_list != "$run_list" ]]; then
    echo "--- files left in the working directory differ:"
    diff <(echo "$want_list") <(echo "$run_list"); ok=0
fi
for f in $want_list; do
    [[ -f $work/want/$f && -f $run/$f ]] && compare "$f" "$work/want/$f" "$run/$f"
done

if (( ok )); then echo "PASS: $name"; exit 0; fi
echo "FAIL: $name"; exit 1
