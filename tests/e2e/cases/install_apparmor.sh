#!/usr/bin/env bash
# scripts/install.sh run as root writes an AppArmor profile letting the
# installed executable make user namespaces (checked first by the system's
# parser, simulated here as one that knows AppArmor 4's rules), --uninstall
# removes it and only it; an AppArmor without user-namespace rules (this
# Debian 12's parser) gets none; an install for one user says in one line why
# the sandbox may be off. Debian 13's real parser reads the profile in
# scripts/check-debian13.sh.
source "$(dirname "$0")/../lib.sh"
install=$E2E_DIR/../../scripts/install.sh
export VESK_APPARMOR_DIR=$WORK/apparmor.d
mkdir -p "$VESK_APPARMOR_DIR"
cat >"$WORK/parser" <<'EOF2'
#!/bin/sh
echo "$*" >>"$(dirname "$0")/parser.log"
EOF2
chmod +x "$WORK/parser"
prefix="$WORK/system prefix"
profile=$VESK_APPARMOR_DIR/korrowan

VESK_APPARMOR_PARSER=$WORK/parser bash "$install" --prefix "$prefix" --bundle "$BUNDLE" >"$OUT" 2>"$ERR" \
  || fail "install as root failed"
expect_line "$OUT" "AppArmor profile: $profile"
expect_line "$profile" 'abi <abi/4.0>,'
expect_line "$profile" 'include <tunables/global>'
expect_line "$profile" "profile korrowan \"$prefix/Korrowan.app/korrowan\" flags=(unconfined) {"
expect_line "$profile" '  userns,'
expect_line "$profile" '  include if exists <local/korrowan>'
grep -qE -- '^-Q -K ' "$WORK/parser.log" || fail "the profile was not checked by the parser: $(cat "$WORK/parser.log")"
[ "$(stat -c %a "$profile")" = 644 ] || fail "the profile's mode is $(stat -c %a "$profile")"

# Uninstalling another prefix leaves this profile alone; this one's removes it.
VESK_APPARMOR_PARSER=$WORK/parser bash "$install" --prefix "$WORK/other" --uninstall >>"$OUT" 2>&1
[ -f "$profile" ] || fail "another prefix's uninstall removed the profile"
VESK_APPARMOR_PARSER=$WORK/parser bash "$install" --prefix "$prefix" --uninstall >>"$OUT" 2>&1 \
  || fail "uninstall failed"
[ -z "$(ls -A "$VESK_APPARMOR_DIR")" ] || fail "left in the AppArmor folder: $(ls -A "$VESK_APPARMOR_DIR")"
[ -z "$(ls -A "$prefix")" ] || fail "left in the prefix: $(cd "$prefix" && find .)"

# This system's own parser (AppArmor 3) has no user-namespace rules: nothing to allow, nothing written.
if command -v apparmor_parser >/dev/null; then
  bash "$install" --prefix "$prefix" --bundle "$BUNDLE" >"$OUT" 2>"$ERR" || fail "install with AppArmor 3 failed"
  if apparmor_parser --version | head -n 1 | grep -q 'version [0-3]\.'; then
    expect_line "$OUT" "This system's AppArmor has no user-namespace rules, so it restricts none: no profile needed."
    [ -z "$(ls -A "$VESK_APPARMOR_DIR")" ] || fail "left in the AppArmor folder: $(ls -A "$VESK_APPARMOR_DIR")"
  fi
  bash "$install" --prefix "$prefix" --uninstall >/dev/null 2>&1
fi

# One user's install: no profile, one line saying why the sandbox may be off.
user_prefix=$WORK/user
mkdir -p "$user_prefix"
chown nobody "$user_prefix"
chmod 711 "$WORK"
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$user_prefix" \
  bash "$install" --prefix "$user_prefix" --bundle "$BUNDLE" >"$OUT" 2>"$ERR" || fail "install for one user failed"
expect_line "$OUT" "Note: where AppArmor restricts user namespaces (Ubuntu 23.10 and later) the game runs without the web engine's sandbox, because only an install as root can add the AppArmor profile that allows it."
[ -z "$(ls -A "$VESK_APPARMOR_DIR")" ] || fail "a user's install wrote a profile"
pass
