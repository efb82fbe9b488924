# The desktop's default browser for http and https links, through the user's
# own mimeapps.list: a stand-in that adds each link it is given to
# $WORK/browser.log and writes the environment it started with to
# $WORK/browser.env (whole once it is there).
use_recording_browser() {
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
  cat >"$WORK/browser.sh" <<'BROWSER'
#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$@" >>"$here/browser.log"
env >"$here/browser.env.tmp"
mv "$here/browser.env.tmp" "$here/browser.env"
BROWSER
  chmod +x "$WORK/browser.sh"
  cat >"$XDG_DATA_HOME/applications/recording-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Recording browser
Exec=$WORK/browser.sh %u
MimeType=x-scheme-handler/https;x-scheme-handler/http;
NoDisplay=true
DESKTOP
  cat >"$XDG_CONFIG_HOME/mimeapps.list" <<'MIME'
[Default Applications]
x-scheme-handler/https=recording-browser.desktop
x-scheme-handler/http=recording-browser.desktop
MIME
}
