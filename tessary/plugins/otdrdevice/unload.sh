# Unload command of the OTDR device plug-in: destroys the device.
printf '@unload\n'
read -r reply
