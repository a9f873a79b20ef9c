# What the CPU benchmarks share (sourced): a process's CPU time, read from /proc.
ticks=$(getconf CLK_TCK)
# User + system clock ticks of process $1 so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# CPU milliseconds of process $1 over $2 seconds, after $3 seconds to settle (start-up is
# not what is measured).
cpu_ms_over() {
  sleep "$3"
  local before after
  before=$(cpu_ticks "$1")
  sleep "$2"
  after=$(cpu_ticks "$1")
  echo $(( (after - before) * 1000 / ticks ))
}
