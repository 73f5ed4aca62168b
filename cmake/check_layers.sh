#!/usr/bin/env bash
# Fails when a source file includes a header of a folder that its own folder may
# not include (an upward or sideways include between layers).
#   check_layers.sh <tree root> <layers table>
set -euo pipefail
root=$1
table=$(realpath "$2")
cd "$root"
tops=$(awk '!/^#/ && NF { split($1, p, "/"); print p[1] }' "$table" | sort -u)
files=$(find $tops -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
[ -n "$files" ] || exit 0
# grep prints file:line:text for every quoted include.
grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files /dev/null |
awk -v table="$table" -v files="$files" '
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
BEGIN {
    while ((getline line < table) > 0) {
        if (line ~ /^#/ || line !~ /[^ ]/) continue
        n = split(line, w, " ")
        deps[w[1]] = ""
        for (i = 2; i <= n; i++) deps[w[1]] = deps[w[1]] " " w[i]
    }
    for (f in deps) allow(f, f)
    nf = split(files, all, "\n")
    for (i = 1; i <= nf; i++)
        if (all[i] != "" && folder_of(all[i]) == "") { print all[i] ": folder not in the layers table"; bad = 1 }
}
{
    split($0, parts, ":")
    file = parts[1]; lineno = parts[2]
    match($0, /"[^"]*"/)
    target = substr($0, RSTART + 1, RLENGTH - 2)
    from = folder_of(file); to = folder_of(target)
    if (from == "" || to == "") next
    if (!((from SUBSEP to) in allowed)) {
        print file ":" lineno ": " from " may not include " target
        bad = 1
    }
}
END { exit bad }'
