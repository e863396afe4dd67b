# Load command of the product's plug-ins: "sh load.sh SETTINGS DEFAULTS
# LIBRARY", run in the plug-in's folder. SETTINGS names the plug-in settings
# file below the system's settings folder (below TESSARY_ROOT when set); a
# missing file starts as a copy of DEFAULTS, shipped beside the plug-in and
# put in place whole. Nothing is loaded when the settings cannot be chosen.
settings="${TESSARY_ROOT:-}/etc/tessary/$1"
if [ ! -f "$settings" ]; then
  folder=${settings%/*}
  temporary="$folder/.${settings##*/}.$$"
  if ! { mkdir -p "$folder" && cp "$2" "$temporary" && mv -f "$temporary" "$settings"; }; then
    rm -f "$temporary"
    printf "@fail 'cannot create the settings file %s'\n" "$settings"
    read -r reply
    exit 1
  fi
fi
printf "@use '%s'\n" "$settings"
read -r reply
case $reply in
  @*) exit 1 ;;
esac
printf '@load %s\n' "$3"
read -r reply
