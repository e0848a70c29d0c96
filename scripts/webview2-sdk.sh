#!/usr/bin/env bash
# Restores the WebView2 SDK (the NuGet package Microsoft.Web.WebView2, pinned
# in scripts/webview2-sdk.csproj) once into the dependency cache, outside the
# checkout, with the ordinary client (dotnet restore), and lays out what the
# Windows build takes from it:
#
#   <prefix>/include/WebView2.h                 the SDK's header
#   <prefix>/include/EventToken.h               the header's include, by the
#                                               name mingw-w64 gives it
#   <prefix>/bin/WebView2Loader.dll             the x64 loader, shipped beside
#                                               the program
#   <prefix>/LICENSE.txt, NOTICE.txt            the package's terms
#
#   scripts/webview2-sdk.sh                 restore if missing; silent when cached
#   scripts/webview2-sdk.sh --print-prefix  ...and print the prefix, last line
#
# ZDL_WIN_DEPS_CACHE overrides the cache folder (shared with windows-deps.sh).
set -euo pipefail

print_prefix=false
case "${1:-}" in
  --print-prefix) print_prefix=true ;;
  "") ;;
  *) echo "usage: $0 [--print-prefix]" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project=$here/webview2-sdk.csproj
say() { echo "webview2-sdk: $*" >&2; }
die() { say "$*"; exit 1; }

version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")
[ -n "$version" ] || die "no version of Microsoft.Web.WebView2 in $project"
cache_root=${ZDL_WIN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zandrel/windows-deps}
prefix=$cache_root/webview2-$version

if [ ! -f "$prefix/include/WebView2.h" ] || [ ! -f "$prefix/bin/WebView2Loader.dll" ]; then
  command -v dotnet >/dev/null || die "dotnet is needed to restore the WebView2 SDK (the .NET SDK)"
  mkdir -p "$cache_root"
  stage=$(mktemp -d "$cache_root/webview2-$version.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  # The project's folder gets restore's own files (obj/), so it is a copy; the
  # framework is whichever the installed SDK brings, as nothing is built.
  cp "$project" "$stage/restore.csproj"
  tfm=net$(dotnet --version | cut -d. -f1).0
  say "restoring Microsoft.Web.WebView2 $version"
  if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$stage/restore.csproj" \
         -p:ZdlTargetFramework="$tfm" --packages "$stage/packages" >"$stage/restore.log" 2>&1; then
    tail -20 "$stage/restore.log" >&2
    die "restoring Microsoft.Web.WebView2 $version failed"
  fi
  pkg=$stage/packages/microsoft.web.webview2/$version
  [ -f "$pkg/build/native/include/WebView2.h" ] && [ -f "$pkg/build/native/x64/WebView2Loader.dll" ] ||
    die "the package has no build/native/include/WebView2.h or x64/WebView2Loader.dll"
  out=$stage/out
  mkdir -p "$out/include" "$out/bin"
  cp "$pkg/build/native/include/WebView2.h" "$out/include/"
  printf '#include <eventtoken.h>\n' >"$out/include/EventToken.h"
  cp "$pkg/build/native/x64/WebView2Loader.dll" "$out/bin/"
  cp "$pkg/LICENSE.txt" "$pkg/NOTICE.txt" "$out/" 2>/dev/null || true
  rm -rf "$prefix"
  mv "$out" "$prefix"
fi

if $print_prefix; then echo "$prefix"; fi
