#!/bin/sh
# Runs a command in a network namespace of its own, with loopback up.
#
# The launcher allows one instance per user, and its single-instance lock is an abstract unix
# socket, which belongs to a network namespace. In a namespace of its own, the launcher a test
# starts cannot find another launcher of the same user on this machine holding the lock and step
# aside for it. Everything the tests talk to (WebKitWebDriver over loopback TCP, the local HTTP
# services, the Xvfb they start) is started by the command, so it lives in the same namespace;
# files and path sockets (Xvfb's /tmp/.X11-unix, a session bus under /run) are not namespaced.
#
# Making a namespace needs the right to (root, as on CI). Without it the command runs in the
# shared namespace, as before, after a one-line notice.
#   tests/e2e/own_network.sh COMMAND [ARG...]
if [ $# -eq 0 ]; then
  echo "usage: own_network.sh COMMAND [ARG...]" >&2
  exit 2
fi
if unshare --net ip link set lo up 2>/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' own_network "$@"
fi
echo "own_network: cannot make a network namespace here; running in the shared one" >&2
exec "$@"
