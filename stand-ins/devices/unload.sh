# Unload command of the stand-in plug-ins: destroys the plug-in's product.
printf '@unload\n'
read -r reply
