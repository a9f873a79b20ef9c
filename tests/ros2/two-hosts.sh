#!/bin/sh
# Runs NODE in one network namespace and PEER in another, two hosts on one link (a veth
# pair, 10.250.0.1 and 10.250.0.2, multicast on), so a test sees what crosses a network;
# with "here", PEER runs on NODE's host instead. Loopback is as a Linux host has it: up,
# without multicast. PEER's status is the script's; NODE (run through env, so VAR=VALUE
# may lead it) gets SIGINT once PEER is done.
#   sh tests/ros2/two-hosts.sh 'NODE' 'PEER' [here]   (as root, or where unprivileged namespaces are allowed)
exec unshare -n -- sh -c '
  set -e
  ip link set lo up
  unshare -n -- sh -c "ip link set lo up && exec sleep 300" &
  other=$!
  sleep 0.2
  ip link add dv0 type veth peer name dv1
  ip link set dv1 netns "$other"
  ip addr add 10.250.0.1/24 dev dv0 && ip link set dv0 multicast on && ip link set dv0 up
  ip route add 239.0.0.0/8 dev dv0
  nsenter -t "$other" -n -- sh -c "ip addr add 10.250.0.2/24 dev dv1 && ip link set dv1 multicast on && ip link set dv1 up && ip route add 239.0.0.0/8 dev dv1"
  set +e
  sh -c "exec env $1" &
  node=$!
  sleep 1
  if [ "$3" = here ]; then sh -c "$2"; else nsenter -t "$other" -n -- sh -c "$2"; fi
  status=$?
  kill -INT "$node"; wait "$node"
  kill "$other"
  exit "$status"
' sh "$1" "$2" "${3:-}"
