#!/usr/bin/env bash
# scripts/install.sh puts the bundle, the desktop entry and the icons under a
# prefix, the entry starts the installed bundle, and --uninstall removes exactly that.
source "$(dirname "$0")/../lib.sh"
install=$E2E_DIR/../../scripts/install.sh
# Run as root it writes an AppArmor profile: kept in this case's own folder
# (install_apparmor.sh looks at it).
export VESK_APPARMOR_DIR=$WORK/apparmor.d
mkdir -p "$VESK_APPARMOR_DIR"
prefix="$WORK/prefix with space"
mkdir -p "$prefix/applications"
touch "$prefix/applications/other.desktop"
before=$(cd "$prefix" && find . | sort)

bash "$install" --prefix "$prefix" --bundle "$BUNDLE" >"$WORK/install.log" 2>&1 || fail "install: $(cat "$WORK/install.log")"
entry=$prefix/applications/com.zindle.Korrowan.desktop
[ -x "$prefix/Korrowan.app/korrowan" ] || fail "no installed executable"
cmp -s "$BUNDLE/version" "$prefix/Korrowan.app/version" || fail "version file differs"
for icon in scalable/apps/korrowan.svg 48x48/apps/korrowan.png 256x256/apps/korrowan.png; do
  [ -s "$prefix/icons/hicolor/$icon" ] || fail "no icon $icon"
done
[ "$(identify -format '%wx%h' "$prefix/icons/hicolor/48x48/apps/korrowan.png")" = 48x48 ] || fail "the 48x48 icon has another size"
expect_line "$entry" "Name=Korrowan"
expect_line "$entry" "Icon=korrowan"
# The entry's command, as the desktop reads it, runs the installed bundle.
mapfile -d '' command < <(/usr/bin/python3 "$E2E_DIR/tools/desktop_exec.py" "$entry")
[ "${command[-1]}" = "$prefix/Korrowan.app" ] || fail "the entry names ${command[-1]:-nothing}"
"${command[@]}" --selftest >"$WORK/selftest" 2>&1 || true
grep -q '^Korrowan self-test' "$WORK/selftest" || fail "the entry does not run the installed bundle: $(head -c 300 "$WORK/selftest")"

# Installing again updates in place.
bash "$install" --prefix "$prefix" --bundle "$BUNDLE" >>"$WORK/install.log" 2>&1 || fail "second install failed"

bash "$install" --prefix "$prefix" --uninstall >"$WORK/uninstall.log" 2>&1 || fail "uninstall: $(cat "$WORK/uninstall.log")"
after=$(cd "$prefix" && find . | sort)
[ "$before" = "$after" ] || fail "left behind: $(diff <(echo "$before") <(echo "$after"))"
pass
