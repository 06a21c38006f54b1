#!/bin/sh
# Runs the credential-store tests of the account test program against a
# real Secret Service: a private session bus with an unlocked
# gnome-keyring, then once more with a bus address that names no socket.
# A missing tool fails the run with the Debian package that holds it.
set -eu
tests="$1"
for pair in dbus-run-session:dbus-daemon gnome-keyring-daemon:gnome-keyring; do
  tool="${pair%%:*}"
  command -v "$tool" >/dev/null 2>&1 || {
    echo "FAIL: $tool is not installed; install the Debian package ${pair#*:} (scripts/install-deps installs every package)"
    exit 1
  }
done
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  printf "vantorel-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  VANTOREL_KEYRING_TEST=1 "$0" --gtest_filter="KeyringEntry.*"
' "$tests"
DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-such-bus" VANTOREL_NO_KEYRING_TEST=1 "$tests" --gtest_filter="NoKeyring.*"
# Nothing under HOME may hold a token of the runs above.
if grep -rl "keyring-secret-" "$home" 2>/dev/null; then
  echo "a token reached a file under HOME"
  exit 1
fi
