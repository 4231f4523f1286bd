#!/usr/bin/env bash
# Runs a command on a private session bus with a home folder of its own, so
# that tests never see or touch the keyring of the account that runs them.
# With a display, the session also gets an accessibility bus of its own, named
# in AT_SPI_BUS_ADDRESS: a program in it then never picks up the bus that
# another session announced on the display.
#
#   private-keyring.sh MODE COMMAND [ARGUMENT...]
#
# MODE, also exported to the command as VELMOR_TEST_KEYRING:
#   unlocked      GNOME Keyring runs with an unlocked login keyring
#   no-keyring    GNOME Keyring starts on demand, as in a bare session, and
#                 has no keyring (making one would prompt)
#   absent        nothing can own the Secret Service's name
#   unresponsive  the name starts a program that never answers
#   no-bus        no session bus at all
set -euo pipefail
mode=$1
shift

home=$(mktemp -d "${TMPDIR:-/tmp}/velmor-keyring.XXXXXX")
# A desktop portal started on the bus may still hold its documents folder
# mounted under the runtime folder when the command ends; the clean-up lets go
# of it first and never fails the test.
cleanup() {
  if mountpoint -q "$home/runtime/doc" 2>/dev/null; then
    fusermount3 -u -z "$home/runtime/doc" 2>/dev/null || umount -l "$home/runtime/doc" 2>/dev/null || true
  fi
  rm -rf "$home" 2>/dev/null || true
}
trap cleanup EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime VELMOR_TEST_KEYRING=$mode
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$home/services"
mkdir -m 700 "$XDG_RUNTIME_DIR"

services="<standard_session_servicedirs/>"
case $mode in
  unlocked | no-keyring) ;;
  absent) services="<servicedir>$home/services</servicedir>" ;;
  unresponsive)
    services="<servicedir>$home/services</servicedir>"
    printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 30\n' \
      >"$home/services/org.freedesktop.secrets.service"
    ;;
  no-bus)
    unset DBUS_SESSION_BUS_ADDRESS
    exec "$@"
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

cat >"$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  $services
  <limit name="service_start_timeout">20000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# The bus and what it starts see no display, so that the accessibility bus
# launcher leaves the display's announcement alone; the command gets it back.
export VELMOR_TEST_DISPLAY=${DISPLAY:-}
# shellcheck disable=SC2016  # expanded by the inner shell
env -u DISPLAY dbus-run-session --config-file="$home/bus.conf" -- sh -c '
  if [ "$VELMOR_TEST_KEYRING" = unlocked ]; then
    eval "$(printf "test keyring password" | gnome-keyring-daemon --unlock --components=secrets)"
  fi
  if [ -n "$VELMOR_TEST_DISPLAY" ]; then
    /usr/libexec/at-spi-bus-launcher >/dev/null 2>&1 &
    for _ in $(seq 100); do
      AT_SPI_BUS_ADDRESS=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus \
        /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | tr -d " ") && [ -n "$AT_SPI_BUS_ADDRESS" ] && break
      sleep 0.1
    done
    export AT_SPI_BUS_ADDRESS DISPLAY=$VELMOR_TEST_DISPLAY
  fi
  exec "$@"' sh "$@"
