#!/usr/bin/env bash
# The viewer's systemd units: systemd-analyze verify takes each (the program they start
# taken from the build), and the recording unit's command, expanded as systemd expands it,
# records into its state directory under the instance's name and the time.
#   SystemdUnitsTest.sh DEPTHVIEW FIXTURE_WRITER
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
depthview=$1 fixture_writer=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
recording=$work/scene.oni
"$fixture_writer" scene "$recording" --frames 30 > /dev/null
failures=0
for unit in "$root"/data/systemd/*.service; do
  name=$(basename "$unit")
  name=${name/@./@test.}  # a template is verified as one of its instances
  sed "s|/usr/bin/depthview |$depthview |g" "$unit" > "$work/$name"
  if ! said=$(systemd-analyze verify --man=no "$work/$name" 2>&1) || [ -n "$said" ]; then
    echo "FAIL: systemd-analyze verify $name: $said"
    failures=$((failures + 1))
  fi
done

# ExecStart as systemd runs it for depthview-record@porch: %i the instance, %% a %.
exec_start=$(sed -n 's/^ExecStart=//p' "$root/data/systemd/depthview-record@.service")
exec_start=${exec_start//%i/porch}
exec_start=${exec_start//%%/%}
exec_start=${exec_start//\/usr\/bin\/depthview /$depthview }
mkdir "$work/state"
(cd "$work" && STATE_DIRECTORY=$work/state DEPTHVIEW_RECORD_ARGUMENTS="--seconds 1 $recording" SDL_VIDEODRIVER=offscreen \
  eval "$exec_start") > "$work/record.log" 2>&1 || { echo "FAIL: the recording unit's command: $(cat "$work/record.log")"; failures=$((failures + 1)); }
made=$(cd "$work/state" && ls)
if [[ ! "$made" =~ ^porch-[0-9]{8}-[0-9]{6}\.oni$ ]]; then
  echo "FAIL: the recording unit wrote '$made', not porch-YYYYmmdd-HHMMSS.oni"
  failures=$((failures + 1))
fi
grep -q "wrote [1-9][0-9]* depth frames" "$work/record.log" || { echo "FAIL: $(cat "$work/record.log")"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "systemd units: verified; depthview-record@porch wrote $made"
exit "$failures"
