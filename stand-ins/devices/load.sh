# Load command of the stand-in plug-ins: "sh load.sh LIBRARY SETTINGS", run
# in the loader file's folder. Chooses the plug-in settings file (made empty
# when missing) and loads the library.
[ -f "$2" ] || : > "$2"
printf '@use %s\n' "$2"
read -r reply
printf '@load %s\n' "$1"
read -r reply
