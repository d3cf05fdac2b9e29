#!/usr/bin/env bash
# korvane_exe with a project path or revision that names no design: each run prints its error, exits
# non-zero without an internal error, and leaves the folder tree as it was; command-line slips are
# refused or reported; device data that cannot be read stops the run with its error; so does a design
# database that does not start.
# Usage: korvane_exe_paths_test.sh KORVANE_EXE KORVANE_SAMPLE WORK_DIR
set -u
exe=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
"$sample" proj >/dev/null || exit 1
echo "not a folder" >afile
mkdir ro && chmod 555 ro
long=$(printf 'x%.0s' $(seq 300))
failures=0
check() {
    local before after output status
    before=$(find . | sort)
    output=$("$exe" "$@" 2>&1)
    status=$?
    after=$(find . | sort)
    if [ "$status" -eq 0 ] || [ "$status" -ge 128 ]; then
        echo "FAIL ($*): exit status $status"; failures=$((failures + 1))
    fi
    if ! grep -q "^Error (" <<<"$output"; then
        echo "FAIL ($*): no error printed"; failures=$((failures + 1))
    fi
    if grep -qE "Internal Error|Sanitizer|runtime error" <<<"$output"; then
        echo "FAIL ($*):"; echo "$output"; failures=$((failures + 1))
    fi
    if [ "$before" != "$after" ]; then
        echo "FAIL ($*): folders changed:"; diff <(echo "$before") <(echo "$after"); failures=$((failures + 1))
    fi
}
check -c sample nosuch3/sample.kpf
check nosuch3/sample.kpf
check afile/sample.kpf
check -c sample ro/new/sample.kpf
check "$long/sample.kpf"
check 'proj/a*b.kpf'
check -c 'a|b' proj/sample.kpf
check -c 'a*b' proj/sample.kpf
check -c nosuchdir/rev proj/sample.kpf
check --rev=SAMPLE proj/sample.kpf
check proj/nosuch.kpf
# A processor count of 0 set on the command line is the project setting the policy refuses.
output=$("$exe" --set NUM_PARALLEL_PROCESSORS=0 proj/sample.kpf 2>&1)
status=$?
if [ "$status" -ne 1 ] || ! grep -q "^Error (20026)" <<<"$output"; then
    echo "FAIL (--set NUM_PARALLEL_PROCESSORS=0): status $status"; failures=$((failures + 1))
fi
# A design-database folder the user names is not made, with its parents, on a guess: the run says so.
output=$("$exe" --kdb_path="$work/nosuch4/kdb" proj/sample.kpf 2>&1)
status=$?
if [ "$status" -ne 1 ] || [ -e nosuch4 ] || ! grep -q "^Error (20692): .*\"$work/nosuch4/kdb\"" <<<"$output" ||
    grep -qE "Internal Error|Sanitizer|runtime error" <<<"$output"; then
    echo "FAIL (--kdb_path=$work/nosuch4/kdb): status $status"; echo "$output"; failures=$((failures + 1))
fi
# A project whose design database does not start (its kdb a file): the synthesis run says so and fails.
"$sample" nokdb >/dev/null && rm -rf nokdb/kdb && echo "not a folder" >nokdb/kdb
output=$("$exe" --synthesis nokdb/sample.kpf 2>&1)
status=$?
if [ "$status" -ne 1 ] || ! grep -q "^Error (13525)" <<<"$output" ||
    ! grep -q "the project's design database did not start" <<<"$output" ||
    grep -qE "Internal Error|Sanitizer|runtime error" <<<"$output"; then
    echo "FAIL (--synthesis with kdb a file): status $status"; echo "$output"; failures=$((failures + 1))
fi
# Command-line slips: each run says what it refused or ignored, with the exit status given.
slip() {
    local want=$1 pattern=$2 output status
    shift 2
    output=$("$@" 2>&1)
    status=$?
    if [ "$status" -ne "$want" ] || ! grep -q -- "$pattern" <<<"$output" ||
        grep -qE "Internal Error|Sanitizer|runtime error" <<<"$output"; then
        echo "FAIL ($*): status $status, want $want and \"$pattern\":"; echo "$output"; failures=$((failures + 1))
    fi
}
slip 2 "--revision other and -c sample name different revisions" "$exe" -c sample --revision other proj/sample.kpf
# A settings file to read is handed on as its path is given.
slip 0 "" "$exe" --read_ksf nosuch.ksf proj/sample.kpf
slip 0 "" "$exe" --read_ksf proj proj/sample.kpf
slip 0 "^Warning (17863)" "$exe" --write_ksf ro proj/sample.kpf
for option in kdb_path read_ksf write_ksf; do
    slip 2 "Option --$option requires a non-empty value." "$exe" proj/sample.kpf --$option
    slip 2 "Option --$option requires a non-empty value." "$exe" --$option= proj/sample.kpf
done
slip 2 "Option --read_ksf requires a non-empty value." "$exe" --read_ksf --smart proj/sample.kpf
# The processor count: an overflowing one is refused; atoi's reading of the others stands.
slip 2 "--parallel=4294967298: not a processor count" "$exe" --parallel=4294967298 proj/sample.kpf
slip 2 "--parallel=99999999999999999999: not a processor count" "$exe" --parallel=99999999999999999999 proj/sample.kpf
slip 0 "will use up to 4 processors" "$exe" --parallel=4x proj/sample.kpf
slip 0 "" "$exe" --parallel=1e3 proj/sample.kpf
slip 0 "" "$exe" --parallel proj/sample.kpf
slip 2 "3: a stray word after --parallel (its value is written --parallel=3)" "$exe" --parallel 3 proj/sample.kpf
slip 2 "other.kpf: a second project file (proj/sample.kpf is the first)" "$exe" proj/sample.kpf other.kpf
# -c without a value is the default revision.
slip 0 "" "$exe" proj/sample.kpf -c
# A project file that is a folder or a link to nothing is called so.
mkdir -p kpfdir/sample.kpf && ln -sf nowhere.kpf dangling.kpf
slip 1 "kpfdir/sample.kpf: a folder, not a project file" "$exe" kpfdir/sample.kpf
slip 1 "dangling.kpf: a link to nothing, not a project file" "$exe" dangling.kpf
# A count of the user INI, the environment or the INI that is neither ALL (the environment's raw text)
# nor a number above 0 changes nothing: the run goes on, with a line naming the source.
for count in -1 abc all; do
    slip 0 "KORVANE_NUM_PARALLEL_PROCESSORS=$count: not a processor count (a whole number from 1, or ALL); ignored" \
        env KORVANE_NUM_PARALLEL_PROCESSORS=$count "$exe" proj/sample.kpf
done
mkdir -p ini && printf 'kcu_num_procs=0\nKCU_MAX_DEFAULT_PROCESSORS=-1\n' >ini/korvane.ini
slip 0 "kcu_num_procs=0: not a processor count (a whole number from 1, or ALL); ignored" \
    bash -c 'cd ini && "$0" ../proj/sample.kpf' "$exe"
slip 0 "KCU_MAX_DEFAULT_PROCESSORS=-1: not a processor count (a whole number from 1); ignored" \
    bash -c 'cd ini && "$0" ../proj/sample.kpf' "$exe"
if (cd ini && "$exe" ../proj/sample.kpf 2>&1) | grep -q -- "-1 of the"; then
    echo "FAIL (KCU_MAX_DEFAULT_PROCESSORS=-1): a cap of -1 was used"; failures=$((failures + 1))
fi
# Device data that cannot be read is an error of the run, for the fitter and the synthesis executable.
mkdir nodata
for data in /nonexistent nodata; do
    slip 1 "korvane_exe: the device data cannot be read: $data/families.json" \
        env KORVANE_DEVICE_DATA=$data "$exe" proj/sample.kpf
    slip 1 "korvane_exe: the device data cannot be read: $data/families.json" \
        env KORVANE_DEVICE_DATA=$data "$exe" --synthesis proj/sample.kpf
done
chmod 755 ro
[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
