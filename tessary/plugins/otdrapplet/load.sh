# Load command of the OTDR applet plug-in: "sh load.sh", run in the plug-in's
# folder. The applet settings live in the system's settings folder (below
# TESSARY_ROOT when set); a missing file starts as a copy of the defaults
# shipped beside the plug-in, put in place whole. Nothing is loaded when the
# settings cannot be chosen.
settings="${TESSARY_ROOT:-}/etc/tessary/applets/otdr.settings"
if [ ! -f "$settings" ]; then
  folder=${settings%/*}
  temporary="$folder/.otdr.settings.$$"
  if ! { mkdir -p "$folder" && cp otdr.defaults "$temporary" && mv -f "$temporary" "$settings"; }; then
    rm -f "$temporary"
    printf "@fail 'cannot create the OTDR applet settings file %s'\n" "$settings"
    read -r reply
    exit 1
  fi
fi
printf "@use '%s'\n" "$settings"
read -r reply
case $reply in
  @*) exit 1 ;;
esac
printf '@load libtracebench.so\n'
read -r reply
