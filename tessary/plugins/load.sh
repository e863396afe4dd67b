# Load command of the product's plug-ins, run in the plug-in's folder:
#   sh load.sh SETTINGS DEFAULTS LIBRARY [FILE FILE-DEFAULTS]...
# SETTINGS names the plug-in settings file below the system's settings folder
# (below TESSARY_ROOT when set); a missing file starts as a copy of DEFAULTS,
# shipped beside the plug-in and put in place whole. Each further FILE below
# the settings folder that is missing is made the same way from its
# FILE-DEFAULTS (the settings other parts share); one that exists is left as
# it is. Nothing is loaded when a file cannot be made or SETTINGS is not a
# file.
folder="${TESSARY_ROOT:-}/etc/tessary"

fail() {
  printf "@fail '%s'\n" "$1"
  read -r reply
  exit 1
}

# Puts a copy of $2 in place as $1 when nothing is there yet.
provide() {
  target=$1
  if [ ! -e "$target" ] && [ ! -L "$target" ]; then
    parent=${target%/*}
    temporary="$parent/.${target##*/}.$$"
    if ! { mkdir -p "$parent" && cp "$2" "$temporary" && mv -f "$temporary" "$target"; }; then
      rm -f "$temporary"
      fail "cannot create the settings file $target"
    fi
  fi
}

settings="$folder/$1"
provide "$settings" "$2"
[ -f "$settings" ] || fail "the settings file $settings is not a file"
library=$3
shift 3
while [ $# -ge 2 ]; do
  provide "$folder/$1" "$2"
  shift 2
done

printf "@use '%s'\n" "$settings"
read -r reply
case $reply in
  @*) exit 1 ;;
esac
printf '@load %s\n' "$library"
read -r reply
