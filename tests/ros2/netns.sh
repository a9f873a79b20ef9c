#!/bin/sh
# Runs a command in a network namespace of its own, whose loopback interface carries
# multicast as DDS discovery needs it: up, multicast on, and a route for 239.0.0.0/8.
#   sh tests/ros2/netns.sh COMMAND...   (as root, or where unprivileged namespaces are allowed)
exec unshare -n -- sh -c 'ip link set lo up && ip link set lo multicast on && ip route add 239.0.0.0/8 dev lo && exec "$@"' sh "$@"
