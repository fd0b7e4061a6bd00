#!/usr/bin/env bash
# Builds the Debian package from a finished build tree, unpacks it into a
# scratch root and runs the installed program from outside the source tree:
# its version, its built-in profiles, a one-line script, an installed example
# scenario, and its man page (options without the parser's notation, the
# commands from the program's rows, both versions).
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
expect_eq() { # what, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3" >&2
        exit 1
    fi
}

(cd "$build" && cpack --config CPackConfig.cmake -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$scratch"/pkg/*.deb)
dpkg-deb -I "$deb" >"$scratch/info"
grep -q '^ Package: brelk$' "$scratch/info" || fail "package name"
depends=$(sed -n 's/^ Depends: //p' "$scratch/info")
for lib in libunicorn2 libpng16-16 libstdc++6 libc6; do
    case ", $depends," in *", $lib "* | *", $lib,"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
dpkg -x "$deb" "$scratch/root"
prefix="$scratch/root/usr"
brelk="$prefix/bin/brelk"

# Run from an empty folder, far from the source and build trees.
mkdir "$scratch/handheld"
cd "$scratch/handheld"

expect_eq "--version" "brelk gnu-200607101702" "$("$brelk" --version)"
expect_eq "--list-profiles" "$(ls "$prefix/share/brelk/profiles" | sed 's/\.json$//' | sort)" \
    "$("$brelk" --list-profiles | sort)"

echo 'MESSAGE "installed"' >hello.txt
expect_eq "one-line script" "[dialog] Brelk Version gnu-200607101702
[log] Detected CPU family: PXA2xx
[Information] installed
[log] <6>installed" \
    "$("$brelk" --root . --clock fast --no-listen --run hello.txt --exit)"

for scenario in "$prefix"/share/brelk/scenarios/*.json; do
    "$brelk" --root . --clock fast --no-listen --exit --scenario "$scenario" >/dev/null ||
        fail "scenario $scenario"
done
for profile in "$prefix"/share/brelk/profiles/*.json; do
    "$brelk" --root . --clock fast --no-listen --exit --profile "$profile" >/dev/null ||
        fail "profile $profile"
done

man="$prefix/share/man/man1/brelk.1.gz"
MANWIDTH=80 man -l "$man" >"$scratch/man.txt" 2>"$scratch/man.err" || fail "man -l"
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "man -l warnings"; }
grep -qx '       --screenshot FILE' "$scratch/man.txt" || fail "man page lacks --screenshot"
grep -qx 'EXIT STATUS' "$scratch/man.txt" || fail "man page lacks EXIT STATUS"
grep -qx '       --root DIR' "$scratch/man.txt" || fail "man page lacks --root DIR"
if grep -nE 'TEXT:|Excludes:|Needs:|INT in \[' "$scratch/man.txt" >&2; then
    fail "the parser's notation in the man page's options"
fi
grep -qx 'COMMANDS' "$scratch/man.txt" || fail "man page lacks COMMANDS"
for entry in '       WGPIO <seconds>' '       WIRQ <seconds>' '       DUMP CP(<coproc>) [<filename>]' \
    '              Example: DUMP CP(15)'; do
    grep -qxF -- "$entry" "$scratch/man.txt" || fail "man page lacks '$entry'"
done
version=$("$brelk" --version)
package_version=$(sed -n 's/^ Version: //p' "$scratch/info")
zcat "$man" | grep -qF "describes ${version} (the program's version string" ||
    fail "man page lacks the program's version string"
zcat "$man" | grep -qF "from the package brelk ${package_version}." ||
    fail "man page lacks the package's version ${package_version}"
[ -f "$scratch/root/usr/share/doc/brelk/simulated-handheld.md" ] || fail "documentation"
echo "package: installed and ran"
