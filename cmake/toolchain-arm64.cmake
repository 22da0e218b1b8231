# Cross build for arm64 (a Raspberry Pi with Debian 12) with Debian's multiarch cross toolchain:
# crossbuild-essential-arm64 and the :arm64 development packages (scripts/install-cross-deps).
# Used by make cross-arm64; the arm64 programs and tests run here under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps the arm64 headers and libraries under / (in aarch64-linux-gnu folders), so the
# root is / itself; programs (moc, rcc, uic, python3, Kamailio) are always the host's.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt 6 takes its build tools from the host's Qt (qt6-base-dev-tools, amd64).
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config (libsodium) reads the arm64 .pc files only; Debian 12 has no aarch64 wrapper for it.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# ctest, gtest_discover_tests and the testkit run arm64 programs through qemu-user, so that no
# binfmt_misc registration is needed.
find_program(RINGWATCH_QEMU_AARCH64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(RINGWATCH_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RINGWATCH_QEMU_AARCH64})
endif()
