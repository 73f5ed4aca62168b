#!/usr/bin/env bash
# Fails when a source file includes a header of a folder that its own folder may
# not include (an upward or sideways include between layers), and when the table
# grants an include that no file makes (a loose grant would let the next upward
# include pass unseen).
#   check_layers.sh <tree root> <layers table>
# An include is judged by the file it names, as the compiler finds it: a quoted
# name relative to the including file's folder when such a file exists there,
# otherwise (and for angle brackets) relative to the tree root; "." and ".."
# are resolved first, so no spelling of a path slips past the table.
set -euo pipefail
root=$1
table=$(realpath "$2")
cd "$root"
tops=()
while IFS= read -r top; do
    [ -d "$top" ] && tops+=("$top")
done < <(awk '!/^#/ && NF { split($1, p, "/"); print p[1] }' "$table" | sort -u)
[ ${#tops[@]} -gt 0 ] || exit 0
# File names go to awk as arguments, so spaces or quotes in them do no harm.
find "${tops[@]}" -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' \
    -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' \) -print0 | LC_ALL=C sort -z |
xargs -0 -r awk -v table="$table" '
function folder_of(path,   best, f) {
    best = ""
    for (f in deps)
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
    return best
}
function allow(from, to,   n, i, d) {
    if ((from SUBSEP to) in allowed) return
    allowed[from, to] = 1
    n = split(deps[to], d, " ")
    for (i = 1; i <= n; i++) allow(from, d[i])
}
# The path without "." and ".." parts and repeated slashes; ".." above the
# root stays at the front, so that such a path names no folder of the table.
function normalize(path,   n, i, p, out, k, result) {
    n = split(path, p, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (p[i] == "" || p[i] == ".") continue
        if (p[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
        out[++k] = p[i]
    }
    result = ""
    for (i = 1; i <= k; i++) result = result (i > 1 ? "/" : "") out[i]
    return result
}
function exists(path,   line, status) {
    status = (getline line < path)
    if (status >= 0) close(path)
    return status >= 0
}
function dir_of(path) {
    return sub(/\/[^\/]*$/, "", path) ? path : "."
}
BEGIN {
    while ((getline line < table) > 0) {
        if (line ~ /^#/ || line !~ /[^ ]/) continue
        n = split(line, w, " ")
        deps[w[1]] = ""
        for (i = 2; i <= n; i++) {
            deps[w[1]] = deps[w[1]] " " w[i]
            granted[w[1], w[i]] = 1
        }
    }
    close(table)
    for (f in deps) allow(f, f)
    for (i = 1; i < ARGC; i++)
        if (folder_of(ARGV[i]) == "") { print ARGV[i] ": folder not in the layers table"; bad = 1 }
}
FNR == 1 { from = folder_of(FILENAME) }
/^[ \t]*#[ \t]*include[ \t]*["<]/ {
    if (from == "") next
    text = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", text)
    quoted = substr(text, 1, 1) == "\""
    if (!match(text, quoted ? "^\"[^\"]*\"" : "^<[^>]*>")) next
    name = substr(text, 2, RLENGTH - 2)
    target = ""
    if (quoted) {
        beside = normalize(dir_of(FILENAME) "/" name)
        if (exists(beside)) target = beside
    }
    if (target == "") target = normalize(name)
    to = folder_of(target)
    if (to == "") next
    if (!((from SUBSEP to) in allowed)) {
        print FILENAME ":" FNR ": " from " may not include " target
        bad = 1
    }
    used[from, to] = 1
}
END {
    for (pair in granted)
        if (!(pair in used)) {
            split(pair, p, SUBSEP)
            print table ": " p[1] " may include " p[2] " but no file of it does"
            bad = 1
        }
    exit bad
}'
