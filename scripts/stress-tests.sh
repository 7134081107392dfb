#!/usr/bin/env bash
# Runs the whole test suite on a machine made busy on purpose, to find tests whose verdict depends on how fast the
# machine is. A test that fails here and passes on an idle machine measures the machine, not the program.
#
#   scripts/stress-tests.sh [--asan] [--hogs N] [--cpus LIST] [--repeat N] [ctest arguments...]
#
#   --asan       the sanitizer build (build-asan), as scripts/test.sh --asan
#   --hogs N     busy processes running alongside the tests (default: twice the cores the tests may use)
#   --cpus LIST  confines the tests, the services they start and the busy processes to these cores (a taskset
#                list such as 0-1): a slow machine made without loading the rest of a shared one
#   --repeat N   runs each test up to N times, stopping at its first failure (ctest --repeat until-fail:N;
#                default 3)
#
# Examples:
#   scripts/stress-tests.sh                          # all cores, 2 busy processes per core, each test up to 3 times
#   scripts/stress-tests.sh --asan --repeat 5 -L net # the sanitizer build's network tests, up to 5 times each
#   scripts/stress-tests.sh --cpus 0-1 --hogs 6      # two cores shared by the tests and six busy processes
# Two suites at once load the machine another way: run the script with and without --asan side by side.
#
# The build happens first, before the load starts; the load average is printed before and after the tests.
# Exits with the status of the test command.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

asan=()
hogs=""
cpus=""
repeat=3
while [ $# -gt 0 ]; do
    case "$1" in
    --asan) asan=(--asan); shift ;;
    --hogs) hogs="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) break ;;
    esac
done

confine=()
if [ -n "$cpus" ]; then
    confine=(taskset -c "$cpus")
fi
cores="$("${confine[@]}" nproc)"
if [ -z "$hogs" ]; then
    hogs=$((2 * cores))
fi

# Builds (and installs what is missing) without running a test: ctest -N only lists them.
bash "$here/scripts/test.sh" "${asan[@]}" -N >/dev/null

pids=()
stop_load() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_load EXIT
for _ in $(seq "$hogs"); do
    "${confine[@]}" yes >/dev/null &
    pids+=("$!")
done

echo "stress: $hogs busy processes on ${cpus:-all $cores cores}; each test up to $repeat times"
echo "stress: before: $(uptime)"
status=0
"${confine[@]}" bash "$here/scripts/test.sh" "${asan[@]}" --repeat "until-fail:$repeat" "$@" || status=$?
echo "stress: after: $(uptime)"
exit "$status"
