#!/usr/bin/env bash
# The arm64 Debian package of a cross build, as a Raspberry Pi would get it: builds it with
# cpack, checks its architecture, that its programs are aarch64 programs, that its dependencies
# were resolved against the arm64 libraries, and starts the unpacked programs under the emulator.
# arm64_package_test.sh <build folder> <emulator command...>
set -uo pipefail
build=$(cd "$1" && pwd)
emulator=("${@:2}")
stage=$(mktemp -d)

cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    rm -rf "$stage"
}
trap cleanup EXIT

source "$(dirname "$0")/package_checks.sh"

check "package builds" bash -c "cd '$build' && cpack -G DEB -B '$stage/pkg'"
deb=$(ls "$stage"/pkg/ringwatch_*_arm64.deb 2>/dev/null | head -n 1)
check "package file name ringwatch_<version>_arm64.deb" test -n "$deb"
if [ -n "$deb" ]; then
    check "architecture arm64" test "$(dpkg-deb -f "$deb" Architecture)" = arm64
    dpkg-deb --contents "$deb" >"$stage/contents.txt"
    dpkg-deb -x "$deb" "$stage/root"
    for program in RingWatch RingWatch-headless PhonebookPull CallProbe; do
        check "package holds /usr/bin/$program" grep -q " ./usr/bin/$program\$" "$stage/contents.txt"
        check "$program is a 64-bit ARM (aarch64) ELF program" bash -c \
            "readelf -h '$stage/root/usr/bin/$program' | grep -q 'Class: *ELF64' &&
             readelf -h '$stage/root/usr/bin/$program' | grep -q 'Machine: *AArch64'"
        check "$program is stripped" bash -c \
            "! readelf -S '$stage/root/usr/bin/$program' | grep -q -e '\.debug_info' -e '\.symtab'"
    done
    check "package holds the systemd user unit running RingWatch --headless" grep -q \
        '^ExecStart=/usr/bin/RingWatch --headless --data-folder$' \
        "$stage/root/usr/lib/systemd/user/ringwatch.service"

    # Depends: the libraries the programs link (found by dpkg-shlibdeps), each an arm64 package
    # installed here, so resolved against the arm64 libraries; and what is loaded at run time.
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | sort -u)
    for library in libc6 libstdc++6 libqt6core6 libqt6network6 libqt6gui6 libqt6widgets6 \
        libqt6xml6 libsodium23 libcurl4 libicu72; do
        check "depends on $library" grep -qxF "$library" <<<"$names"
    done
    for name in $names; do
        case "$name" in
        libcap2-bin | qt6-translations-l10n) ;; # programs and data, not for one architecture
        # a package, or a name an installed arm64 package provides (libphonenumber8-protobuf32)
        *) check "dependency $name is the arm64 package" bash -c \
            "dpkg-query -W '$name:arm64' || dpkg-query -W -f '\${Provides}\n' '*:arm64' |
             tr ',' '\n' | sed 's/(.*//; s/ //g' | grep -qxF '$name'" ;;
        esac
    done
    check "postinst sets the capabilities" bash -c "dpkg-deb -I '$deb' postinst | grep -q setcap"

    check "the packaged RingWatch-headless starts (emulated)" \
        starts "$stage/root/usr/bin/RingWatch-headless"
    check "the packaged RingWatch starts on the offscreen platform (emulated)" \
        starts "$stage/root/usr/bin/RingWatch"
fi

echo "arm64_package_test: $passed passed, $failed failed"
[ "$failed" = 0 ]
