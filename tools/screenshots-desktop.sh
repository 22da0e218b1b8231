#!/usr/bin/env bash
# Runs the screenshots tool on the X display and session bus it is given (as under
# `xvfb-run dbus-run-session`), with dunst as the notification server, so that a call's desktop
# notification is taken too: screenshots-desktop.sh <screenshots tool> <output folder>
set -euo pipefail
tool=$1
out=$2
config=$(mktemp -d)
trap 'kill "$dunst" 2>/dev/null || true; rm -rf "$config"' EXIT
cat >"$config/dunstrc" <<'CONF'
[global]
    origin = top-left
    offset = 8x8
    width = 344
    font = Noto Sans CJK JP 10
    frame_width = 1
    frame_color = "#5f6b7a"
    icon_position = left
    max_icon_size = 48
    format = "<b>%s</b>\n%b"
[urgency_normal]
    background = "#fdfdfd"
    foreground = "#1b1b1b"
    timeout = 0
CONF
dunst -config "$config/dunstrc" &
dunst=$!
# Until dunst owns the name, asking the bus would start the system's dunst in its place.
for _ in $(seq 100); do
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
        grep -q true && break
    sleep 0.1
done
"$tool" "$out" --desktop
