#!/usr/bin/env bash
# Builds the static libraries of the Windows (x86_64 mingw-w64) build, once,
# into a prefix in the user's cache, outside the checkout:
#
#   <prefix>/include, <prefix>/lib          OpenSSL 3, libssh 0.10, GoogleTest
#   <prefix>/include/nlohmann               copied from nlohmann-json3-dev
#   <prefix>/lib/cmake, lib/pkgconfig, share/cmake   their package files
#
# zlib is Debian's libz-mingw-w64-dev, in /usr/x86_64-w64-mingw32.
# Sources are Debian's source packages (upstream plus Debian's security
# patches), fetched through an apt setup of our own so the machine's apt
# configuration stays as it is.
#
#   scripts/windows-deps.sh                 build if missing; silent when cached
#   scripts/windows-deps.sh --print-prefix  ...and print the prefix, last line
#
# ZDL_WIN_DEPS_CACHE overrides the cache folder.
set -euo pipefail

# Debian source package versions, from bookworm's main suite. Any change here
# (or anywhere in this file, or in the toolchain file) gives a new cache key,
# hence a fresh build. When the archive drops one of these, the run fails and
# lists the versions it has.
OPENSSL_VERSION=3.0.20-1~deb12u2
LIBSSH_VERSION=0.10.6-0+deb12u2
GOOGLETEST_VERSION=1.12.1-0.2

JOBS=2
TRIPLET=x86_64-w64-mingw32
HOST_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  dpkg-dev nlohmann-json3-dev cmake make perl wine64 wine)

print_prefix=false
case "${1:-}" in
  --print-prefix) print_prefix=true ;;
  "") ;;
  *) echo "usage: $0 [--print-prefix]" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
toolchain=$(cd "$here/../cmake" && pwd)/mingw-w64.cmake
cache_root=${ZDL_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zandrel/windows-deps}
mkdir -p "$cache_root"

say() { echo "windows-deps: $*" >&2; }
die() { say "$*"; exit 1; }

sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)

# Another apt may be running (an unattended upgrade, a parallel `make deps`):
# wait for it rather than fail.
apt_locked_retry() {
  local log=$1; shift
  local tries=0
  until "$@" >>"$log" 2>&1; do
    if tail -5 "$log" | grep -qE 'Could not get lock|Unable to (acquire|lock)' && [ $tries -lt 180 ]; then
      tries=$((tries + 1))
      sleep 5
    else
      return 1
    fi
  done
}

install_host_packages() {
  local missing=() p
  for p in "${HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local log=$cache_root/apt-install.log
  : >"$log"
  say "installing ${missing[*]} (log: $log)"
  if ! apt_locked_retry "$log" "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq ||
     ! apt_locked_retry "$log" "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"; then
    tail -30 "$log" >&2
    die "installing packages failed"
  fi
}

install_host_packages

# The key names what the prefix was built from: the versions, this script,
# the toolchain file, the cross compiler, the copied JSON headers.
fingerprint=$(
  cat "${BASH_SOURCE[0]}" "$toolchain"
  dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix \
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev nlohmann-json3-dev
)
hash=$(printf '%s' "$fingerprint" | sha256sum | cut -c1-12)
key="openssl-${OPENSSL_VERSION%%-*}_libssh-${LIBSSH_VERSION%%-*}_gtest-${GOOGLETEST_VERSION%%-*}_$hash"
prefix=$cache_root/$key

finish() {
  if $print_prefix; then echo "$prefix"; fi
  exit 0
}

[ -d "$prefix" ] && finish

# Two builds at once (parallel make, two checkouts) would race for the same
# staging folder: one builds, the other waits and then finds the prefix.
exec 9>"$cache_root/.lock"
if ! flock -n 9; then
  say "another run is building the prefix; waiting"
  flock 9
fi
[ -d "$prefix" ] && finish

stage=$prefix.tmp
log=$cache_root/$key.log
work=$(mktemp -d "${TMPDIR:-/tmp}/zandrel-windows-deps.XXXXXX")
cleanup() {
  local rc=$?
  rm -rf "$work"
  [ $rc -eq 0 ] || rm -rf "$stage"
}
trap cleanup EXIT
# Without these a killed run skips the EXIT trap and leaves its build tree.
trap 'exit 130' INT
trap 'exit 143' TERM HUP
rm -rf "$stage"
mkdir -p "$stage"
: >"$log"

# step NAME COMMAND...: output to the log, its tail on the terminal on failure.
step() {
  local name=$1; shift
  say "$name"
  local t0=$SECONDS
  echo "=== $name: $*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    say "$name failed; end of $log:"
    tail -40 "$log" >&2
    exit 1
  fi
  echo "=== $name: $((SECONDS - t0)) s" >>"$log"
}

say "building $prefix (log: $log)"
start=$(date +%s)

# --- sources -----------------------------------------------------------------
# deb-src twins of the machine's own Debian sources, in a private apt folder.
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/preferences.d" "$apt_dir/lists/partial" \
  "$apt_dir/cache/archives/partial"
: >"$apt_dir/status"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' /etc/apt/sources.list
fi >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  # deb822: every enabled stanza of type deb, as deb-src; comments dropped.
  awk 'BEGIN { RS = ""; FS = "\n" }
    { out = ""; deb = 0; off = 0
      for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^#/) continue
        if (line ~ /^Types:/) { deb = (line ~ /[[:space:]]deb([[:space:]]|$)/); line = "Types: deb-src" }
        if (line ~ /^Enabled:[[:space:]]*[Nn]o/) off = 1
        out = out line "\n"
      }
      if (deb && !off) printf "%s\n", out
    }' /etc/apt/sources.list.d/debian.sources >"$apt_dir/sources.list.d/debian.sources"
fi
[ -s "$apt_dir/sources.list" ] || [ -s "$apt_dir/sources.list.d/debian.sources" ] ||
  die "no Debian 'deb' source in /etc/apt/sources.list or /etc/apt/sources.list.d/debian.sources"

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_dir/preferences"
  -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::State::Status=$apt_dir/status"
  -o "Dir::Cache=$apt_dir/cache"
  # The cache folder is private to this user; apt's download user could not
  # write to it.
  -o "APT::Sandbox::User=$(id -un)"
  -o "Acquire::Languages=none"
)
step "fetching the source index" apt-get "${apt_opts[@]}" update

src=$work/src
mkdir -p "$src"
fetch_source() {
  local pkg=$1 version=$2
  if ! (cd "$src" && apt-get "${apt_opts[@]}" source --only-source "$pkg=$version") >>"$log" 2>&1; then
    tail -10 "$log" >&2
    say "could not get $pkg $version; the archive has:"
    apt-cache "${apt_opts[@]}" showsrc --only-source "$pkg" 2>/dev/null |
      sed -n 's/^Version: /  /p' >&2
    say "update the version at the top of $0"
    exit 1
  fi
}
say "fetching openssl $OPENSSL_VERSION, libssh $LIBSSH_VERSION, googletest $GOOGLETEST_VERSION"
fetch_source openssl "$OPENSSL_VERSION"
fetch_source libssh "$LIBSSH_VERSION"
fetch_source googletest "$GOOGLETEST_VERSION"
openssl_src=$(echo "$src"/openssl-*/)
libssh_src=$(echo "$src"/libssh-*/)
googletest_src=$(echo "$src"/googletest-*/)
for d in "$openssl_src" "$libssh_src" "$googletest_src"; do
  [ -d "$d" ] || die "source folder $d missing after unpacking"
done

# --- OpenSSL -----------------------------------------------------------------
# The data folder, engines and modules paths are compiled into libcrypto, and
# the data folder's openssl.cnf is read at start-up. Left to default they
# would be this machine's paths, which on Windows mean "\root\..." on the
# current drive: any user may create that folder and plant a configuration
# that loads a DLL into the client. Use OpenSSL's own Windows defaults, which
# only administrators can write. (Configure cannot take a C:/ path here: on
# Linux it is not absolute, so they are given to make instead.)
win_dirs=(
  "OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3"
  "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules"
)
cd "$openssl_src"
step "openssl: configure" ./Configure mingw64 no-shared no-tests \
  --prefix="$stage" --libdir=lib \
  CC=$TRIPLET-gcc-posix CXX=$TRIPLET-g++-posix AR=$TRIPLET-ar RANLIB=$TRIPLET-ranlib RC=$TRIPLET-windres
# Only the libraries: the command-line programs and the manuals take longer
# than the libraries and nothing here uses them.
step "openssl: build (-j$JOBS)" make -j"$JOBS" build_libs "${win_dirs[@]}"
step "openssl: install" make install_dev "${win_dirs[@]}"

# --- libssh ------------------------------------------------------------------
cmake_cross=(
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DZDL_WIN_DEPS="$stage"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$stage"
  -DCMAKE_INSTALL_LIBDIR=lib
  -DBUILD_SHARED_LIBS=OFF
)
step "libssh: configure" cmake -S "$libssh_src" -B "$work/build-libssh" "${cmake_cross[@]}" \
  -DOPENSSL_ROOT_DIR="$stage" -DWITH_ZLIB=ON -DWITH_GSSAPI=OFF -DWITH_EXAMPLES=OFF \
  -DUNIT_TESTING=OFF -DCLIENT_TESTING=OFF -DSERVER_TESTING=OFF
# A failed link probe against the static libcrypto does not stop libssh's
# configure: it builds without the algorithms instead. Refuse such a build.
config_h=$work/build-libssh/config.h
for feature in HAVE_OPENSSL_ED25519 HAVE_OPENSSL_X25519 HAVE_OPENSSL_EVP_DIGESTSIGN \
    HAVE_OPENSSL_EVP_DIGESTVERIFY HAVE_OPENSSL_EVP_CHACHA20 HAVE_OPENSSL_EVP_POLY1305 \
    HAVE_OPENSSL_ECC HAVE_OPENSSL_EVP_KDF_CTX WITH_ZLIB; do
  grep -q "^#define $feature 1" "$config_h" ||
    die "libssh configured without $feature (see $config_h and $work/build-libssh/CMakeFiles/CMakeError.log in $log)"
done
step "libssh: build (-j$JOBS)" cmake --build "$work/build-libssh" -j "$JOBS"
step "libssh: install" cmake --install "$work/build-libssh"

# --- GoogleTest --------------------------------------------------------------
step "googletest: configure" cmake -S "$googletest_src" -B "$work/build-googletest" "${cmake_cross[@]}" \
  -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
step "googletest: build (-j$JOBS)" cmake --build "$work/build-googletest" -j "$JOBS"
step "googletest: install" cmake --install "$work/build-googletest"

# --- nlohmann-json -----------------------------------------------------------
# A copy, not /usr/include: that folder on a cross build's include path would
# bring in the Linux C library's headers.
mkdir -p "$stage/include" "$stage/share/cmake" "$stage/lib/pkgconfig"
cp -r /usr/include/nlohmann "$stage/include/"
cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
# Debian's nlohmann_json.pc says -I/usr/include: write one for the copy.
cat >"$stage/lib/pkgconfig/nlohmann_json.pc" <<EOF
prefix=$stage
includedir=\${prefix}/include

Name: nlohmann_json
Description: JSON for Modern C++
Version: $(dpkg-query -W -f='${Version}' nlohmann-json3-dev | sed 's/-[^-]*$//')
Cflags: -I\${includedir}
EOF

# --- package files -----------------------------------------------------------
# libssh.pc is written for a DLL. Here libssh is a static archive only: its
# users need the define that drops dllimport, and must link what it calls
# themselves, in this order. Requires rather than Requires.private, so that a
# plain `pkg-config --libs` (CMake's pkg_check_modules) gives a link line that
# works.
pc=$stage/lib/pkgconfig/libssh.pc
[ -f "$pc" ] || die "libssh.pc was not installed"
sed -i 's|^Cflags:.*|& -DLIBSSH_STATIC|; s|^Libs:.*|& -liphlpapi -lws2_32|' "$pc"
echo 'Requires: libcrypto zlib' >>"$pc"

# Installed package files name the staging folder; they must name the prefix
# it becomes. The libraries themselves must not name it at all.
grep -rlF --include='*.cmake' --include='*.pc' "$stage" "$stage" |
  while read -r f; do sed -i "s|$stage|$prefix|g" "$f"; done
if grep -rlF "$stage" "$stage" >&2; then
  die "files above still name the staging folder $stage"
fi

rmdir "$stage/bin" 2>/dev/null || true
cat >"$stage/versions.txt" <<EOF
openssl $OPENSSL_VERSION
libssh $LIBSSH_VERSION
googletest $GOOGLETEST_VERSION
$(dpkg-query -W -f='${Package} ${Version}\n' nlohmann-json3-dev libz-mingw-w64-dev gcc-mingw-w64-x86-64-posix)
EOF

mv -T "$stage" "$prefix"
say "done in $(($(date +%s) - start)) s: $prefix"
finish
