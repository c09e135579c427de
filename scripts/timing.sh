# shellcheck shell=bash
# Wall and CPU time of build steps, for CI's phase table; sourced by scripts/test.sh and .ci/run.
# CPU time is user + system of the step's processes and of every child they waited for (ninja,
# the compilers, ctest and the tests). A step runs in a subshell, whose counters start at zero
# on fork, and `times` there reads them once the step has ended.

# timed <file> <name> <command...>: runs the command and appends "<name>\t<wall s>\t<CPU s>" to
# <file>, failed or not; returns the command's status.
timed() {
  local file=$1 name=$2 t0=$EPOCHREALTIME status=0 cpu
  shift 2
  cpu="$(
    s=0
    "$@" >&3 || s=$?
    times
    exit $s
  )" || status=$?
  cpu="$(cpu_seconds /dev/stdin <<<"$cpu")"
  printf '%s\t%s\t%s\n' "$name" "$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')" \
    "$cpu" >>"$file"
  return $status
} 3>&1

# cpu_seconds [file]: the sum of the times in the output of `times`, in seconds.
cpu_seconds() {
  awk '{ gsub(",", "."); for (i = 1; i <= NF; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] } }
       END { printf "%.1f", t }' "$@"
}

# mmss <seconds>: "12 min 05 s".
mmss() { awk -v s="$1" 'BEGIN { s = int(s + 0.5); printf "%d min %02d s", s / 60, s % 60 }'; }

# timing_row <name> <wall s> <CPU s> [note]: one line of the table, with the CPU's share of the
# wall time in cores.
timing_row() {
  printf '  %-48s %14s %14s %6s  %s\n' "$1" "$(mmss "$2")" "$(mmss "$3")" \
    "$(awk -v w="$2" -v c="$3" 'BEGIN { if (w > 0) printf "%.2f", c / w }')" "${4:-}"
}

# timing_header <title>
timing_header() { printf '%-50s %14s %14s %6s\n' "$1" wall "CPU user+sys" cores; }
