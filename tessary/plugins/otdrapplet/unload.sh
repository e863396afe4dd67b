# Unload command of the OTDR applet plug-in: destroys the applet.
printf '@unload\n'
read -r reply
