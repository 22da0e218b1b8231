#!/usr/bin/env bash
# Installs the suite into a staging folder (DESTDIR) and checks what lands there, validates the
# desktop entries and the AppStream metainfo, starts the installed RingWatch on the offscreen
# platform, builds the Debian package, checks its contents and, as root, installs it on this
# machine, starts /usr/bin/RingWatch and removes the package again.
set -uo pipefail
build=$(cd "$1" && pwd)
stage=$(mktemp -d)
installed_package=0

cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ "$installed_package" = 1 ] && dpkg -r ringwatch >/dev/null 2>&1
    rm -rf "$stage"
}
trap cleanup EXIT

source "$(dirname "$0")/package_checks.sh"

# ---- make install into DESTDIR ----
root="$stage/root"
check "install into DESTDIR" env DESTDIR="$root" cmake --install "$build" --prefix /usr
for f in usr/bin/RingWatch usr/bin/RingWatch-headless usr/bin/PhonebookPull usr/bin/CallProbe \
    usr/share/applications/jp.brindleaf.RingWatch.desktop \
    usr/share/applications/jp.brindleaf.PhonebookPull.desktop \
    usr/share/applications/jp.brindleaf.CallProbe.desktop \
    usr/share/metainfo/jp.brindleaf.RingWatch.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/ringwatch.svg \
    usr/share/icons/hicolor/16x16/apps/ringwatch.png \
    usr/share/icons/hicolor/256x256/apps/phonebookpull.png \
    usr/share/icons/hicolor/48x48/apps/callprobe.png \
    usr/lib/systemd/user/ringwatch.service \
    usr/lib/systemd/user/phonebookpull-update.service \
    usr/lib/systemd/user/phonebookpull-update.timer \
    usr/share/doc/ringwatch/README.md; do
    check "installed: $f" test -s "$root/$f"
done
check "service runs the installed program without windows" \
    grep -q '^ExecStart=/usr/bin/RingWatch --headless --data-folder$' "$root/usr/lib/systemd/user/ringwatch.service"
check "the timer's service reads the sources again in the data folder" \
    grep -q '^ExecStart=/usr/bin/PhonebookPull --update --data-folder$' "$root/usr/lib/systemd/user/phonebookpull-update.service"
check "the timer runs daily and after log-in" bash -c \
    "grep -q '^OnCalendar=daily\$' '$root/usr/lib/systemd/user/phonebookpull-update.timer' &&
     grep -q '^OnStartupSec=' '$root/usr/lib/systemd/user/phonebookpull-update.timer'"
check "menu entries work in the data folder" bash -c \
    "grep -q '^Exec=RingWatch --data-folder\$' '$root/usr/share/applications/jp.brindleaf.RingWatch.desktop' &&
     grep -q '^Exec=PhonebookPull --data-folder\$' '$root/usr/share/applications/jp.brindleaf.PhonebookPull.desktop'"
check "service sets no display platform" \
    bash -c "! grep -q QT_QPA_PLATFORM '$root/usr/lib/systemd/user/ringwatch.service'"
check "desktop entries are valid" desktop-file-validate "$root"/usr/share/applications/*.desktop
check "metainfo is valid" appstreamcli validate --no-net \
    "$root/usr/share/metainfo/jp.brindleaf.RingWatch.metainfo.xml"
for program in RingWatch RingWatch-headless PhonebookPull CallProbe; do
    check "$program --help answers and ends with 0" bash -c \
        "QT_QPA_PLATFORM=offscreen '$root/usr/bin/$program' --help | grep -q '^Usage: '"
    check "$program --version answers and ends with 0" bash -c \
        "QT_QPA_PLATFORM=offscreen '$root/usr/bin/$program' --version | grep -q '[0-9]\.[0-9]'"
    check "$program has a manual page" bash -c \
        "zcat '$root/usr/share/man/man1/$program.1.gz' | grep -q -e '^\.SH NAME' -e '^\.so '"
done
check "the manual page names the programs" bash -c \
    "MANPAGER=cat man -l '$root/usr/share/man/man1/RingWatch.1.gz' | grep -Eq 'RingWatch, +RingWatch-headless'"
check "the installed RingWatch starts" starts "$root/usr/bin/RingWatch"
check "the installed RingWatch starts without windows" starts "$root/usr/bin/RingWatch" --headless

# ---- the Debian package ----
check "package builds" bash -c "cd '$build' && cpack -G DEB -B '$stage/pkg'"
deb=$(ls "$stage"/pkg/ringwatch_*_amd64.deb 2>/dev/null | head -n 1)
check "package file name" test -n "$deb"
if [ -n "$deb" ]; then
    dpkg-deb --contents "$deb" >"$stage/contents.txt"
    for f in ./usr/bin/RingWatch ./usr/bin/RingWatch-headless ./usr/bin/PhonebookPull ./usr/bin/CallProbe \
        ./usr/share/applications/jp.brindleaf.RingWatch.desktop \
        ./usr/lib/systemd/user/ringwatch.service ./usr/lib/systemd/user/phonebookpull-update.timer \
        ./usr/share/icons/hicolor/scalable/apps/ringwatch.svg; do
        check "package holds $f" grep -q " $f\$" "$stage/contents.txt"
    done
    check "the package passes lintian without an error or a warning" \
        lintian --fail-on error,warning --tag-display-limit 0 "$deb"
    check "an extended description" bash -c "dpkg-deb -f '$deb' Description | sed -n 2p | grep -q ."
    check "a copyright file and a changelog" bash -c \
        "grep -q ' ./usr/share/doc/ringwatch/copyright\$' '$stage/contents.txt' &&
         grep -q ' ./usr/share/doc/ringwatch/changelog.gz\$' '$stage/contents.txt'"
    check "dependencies from dpkg-shlibdeps" bash -c "dpkg-deb -f '$deb' Depends | grep -q libqt6core6"
    check "libcurl, loaded at run time, is a dependency" \
        bash -c "dpkg-deb -f '$deb' Depends | grep -q libcurl4"
    check "postinst sets the capabilities" bash -c "dpkg-deb -I '$deb' postinst | grep -q setcap"
    if [ "$(id -u)" = 0 ]; then
        installed_package=1
        check "package installs" dpkg -i "$deb"
        check "capabilities set" bash -c "getcap /usr/bin/RingWatch | grep -q cap_net_bind_service"
        check "capabilities set on the headless companion" \
            bash -c "getcap /usr/bin/RingWatch-headless | grep -q cap_net_bind_service"
        check "/usr/bin/RingWatch starts" starts /usr/bin/RingWatch
        check "/usr/bin/RingWatch --headless starts" starts /usr/bin/RingWatch --headless
        check "package removes" dpkg -r ringwatch
        installed_package=0
    fi
fi

echo "install_test: $passed passed, $failed failed"
[ "$failed" = 0 ]
