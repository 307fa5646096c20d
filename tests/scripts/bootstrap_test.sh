#!/usr/bin/env bash
# bootstrap_test.sh SOURCE_DIR: scripts/bootstrap.sh against a package manager
# of its own (dpkg-query, apt-get and id stand-ins first on PATH), so nothing
# is installed: a first run says in one line what it installs and shows the
# package manager's output only when the install fails; an optional package
# that can't be had is told and done without; --fuzz asks for clang too.
set -euo pipefail
src=${1:?the source folder}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"

# dpkg-query: installed are the packages named in $tmp/installed (a plain sh,
# started once for every package the script looks at)
cat > "$tmp/bin/dpkg-query" <<EOF
#!/bin/sh
for p; do :; done
grep -qx "\$p" "$tmp/installed" 2> /dev/null || exit 1
printf 'install ok installed'
EOF
# apt-get: much output; an install naming a package of $tmp/unavailable fails
cat > "$tmp/bin/apt-get" <<EOF
#!/usr/bin/env bash
for i in \$(seq 1 40); do echo "Unpacking package \$i of the package manager's output"; done
echo "a warning of the package manager" >&2
[ "\$1" = update ] && exit 0
for p in "\$@"; do
	if grep -qx "\$p" "$tmp/unavailable" 2> /dev/null; then
		echo "E: Unable to locate package \$p" >&2
		exit 100
	fi
done
exit 0
EOF
printf '#!/usr/bin/env bash\necho 0\n' > "$tmp/bin/id"
chmod +x "$tmp/bin/"*

# The packages the script asks for, from its own list
mapfile -t wanted < <(sed -n '/^packages=(/,/^)/p' "$src/scripts/bootstrap.sh" | sed 's/#.*//; s/packages=(//; s/)//' | tr -s ' \t' '\n' | grep -v '^$')
[ ${#wanted[@]} -gt 5 ] || { echo "FAIL: no package list read from bootstrap.sh"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# case: installed packages (one a line), unavailable ones, arguments; then what is expected
run_case() {
	local name=$1 installed=$2 unavailable=$3 args=$4 want_rc=$5 want_out_lines=$6 out_has=$7 err_has=$8 err_lacks=$9
	printf '%s' "$installed" > "$tmp/installed"
	printf '%s' "$unavailable" > "$tmp/unavailable"
	local rc=0
	# shellcheck disable=SC2086
	PATH="$tmp/bin:$PATH" bash "$src/scripts/bootstrap.sh" $args > "$tmp/out" 2> "$tmp/err" || rc=$?
	local lines
	lines=$(wc -l < "$tmp/out")
	[ "$rc" = "$want_rc" ] || fail "$name: exit status $rc, not $want_rc"
	[ "$lines" = "$want_out_lines" ] || fail "$name: $lines lines on standard output, not $want_out_lines: $(head -c 400 "$tmp/out")"
	grep -q "Unpacking" "$tmp/out" && fail "$name: the package manager's output is on standard output"
	if [ -n "$out_has" ] && ! grep -q -- "$out_has" "$tmp/out"; then fail "$name: standard output doesn't say \"$out_has\": $(head -c 400 "$tmp/out")"; fi
	if [ -n "$err_has" ] && ! grep -q -- "$err_has" "$tmp/err"; then fail "$name: standard error doesn't say \"$err_has\": $(head -c 400 "$tmp/err")"; fi
	if [ -n "$err_lacks" ] && grep -q -- "$err_lacks" "$tmp/err"; then fail "$name: standard error says \"$err_lacks\": $(head -c 400 "$tmp/err")"; fi
	return 0
}

all=$(printf '%s\n' "${wanted[@]}")
some=$(printf '%s\n' "${wanted[@]:2}")	# the first two are missing
first_two="${wanted[0]} ${wanted[1]}"

#        name                                   installed       unavailable  args             rc lines stdout has         stderr has                  stderr lacks
run_case "everything there"                     "$all"          ""           ""               0  0     ""                 ""                          "Unpacking"
run_case "everything there, the optional too"   "$all"$'\nzenity' ""         "--optional zenity" 0 0   ""                 ""                          "Unpacking"
run_case "a first run"                          "$some"         ""           ""               0  1     "$first_two"       ""                          "Unpacking"
run_case "a first run with the optional"        "$some"         ""           "--optional zenity" 0 1   "zenity"           ""                          "Unpacking"
run_case "the install fails"                    "$some"         "${wanted[1]}" ""             1  1     "$first_two"       "Unpacking package 40"      ""
run_case "the optional can't be had"            "$some"         "zenity"     "--optional zenity" 0 1   "$first_two"       "Not installed: zenity"     "Unpacking"
run_case "only the optional, unavailable"       "$all"          "zenity"     "--optional zenity" 0 1   "zenity"           "Not installed: zenity"     "Unpacking"
run_case "the fuzzers' compiler"                "$all"          ""           "--fuzz"         0  1     "clang libclang-rt-dev" ""                 "Unpacking"
run_case "the fuzzers' compiler there"          "$all"$'\nclang\nlibclang-rt-dev' "" "--fuzz"      0  0     ""                 ""                          "Unpacking"
run_case "the fuzzers' compiler can't be had"   "$all"          "clang"      "--fuzz"         1  1     "clang"            "Unable to locate package clang" ""

if [ $failures -gt 0 ]; then
	echo "$failures failed"
	exit 1
fi
echo "PASS: bootstrap.sh says what it installs in one line and shows the package manager's output only on a failure"
