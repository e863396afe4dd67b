# Unload command of the system applet plug-in: destroys the applet.
printf '@unload\n'
read -r reply
