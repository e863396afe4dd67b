#!/bin/sh
# Stand-in for the instrument's clock commands, installed in the built tree
# as bin/date and sbin/hwclock. It never touches any clock: it checks that
# it was asked what the system applet asks ("date --set 'yyyy-MM-dd
# hh:mm:ss'" or "hwclock -w") and appends the request to the tree's
# var/log/clock.log. Anything else is refused with status 2.
root=$(cd "$(dirname "$0")/.." && pwd) || exit 1
name=${0##*/}

refuse() {
  echo "$name (clock stand-in): $1" >&2
  exit 2
}

case $name in
  date)
    [ $# -eq 2 ] && [ "$1" = --set ] || refuse "expected: --set 'yyyy-MM-dd hh:mm:ss'"
    case $2 in
      [0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]\ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]) ;;
      *) refuse "invalid date '$2'" ;;
    esac
    request="date --set $2"
    ;;
  hwclock)
    [ $# -eq 1 ] && [ "$1" = -w ] || refuse "expected: -w"
    request="hwclock -w"
    ;;
  *)
    refuse "installed under an unknown name"
    ;;
esac

mkdir -p "$root/var/log" && printf '%s\n' "$request" >> "$root/var/log/clock.log"
