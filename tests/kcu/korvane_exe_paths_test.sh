#!/usr/bin/env bash
# korvane_exe with a project path or revision that names no design: each run prints its error, exits
# non-zero without an internal error, and leaves the folder tree as it was; command-line slips are
# refused or reported; device data that cannot be read stops the run with its error.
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
slip 2 'Option --read_ksf: "nosuch.ksf" is not a settings file.' "$exe" --read_ksf nosuch.ksf proj/sample.kpf
slip 2 'Option --read_ksf: "proj" is not a settings file.' "$exe" --read_ksf proj proj/sample.kpf
slip 0 "^Warning (17863)" "$exe" --write_ksf ro proj/sample.kpf
for count in -1 abc; do
    slip 1 "KORVANE_NUM_PARALLEL_PROCESSORS=$count: not a processor count" \
        env KORVANE_NUM_PARALLEL_PROCESSORS=$count "$exe" proj/sample.kpf
done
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
