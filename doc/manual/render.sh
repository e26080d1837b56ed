#!/usr/bin/env bash
# Renders one manual into PDF with groff (groff -k -ms -Tpdf, gropdf).
#   doc/manual/render.sh NAME [OUTPUT [WORK_FOLDER]]
# NAME is a source doc/manual/NAME.ms (MULTIENG, MUL_KGER, ...). OUTPUT is the
# PDF to write (default build/manual/NAME.pdf), WORK_FOLDER where the
# pictures converted to PDF and their size list go (default: OUTPUT's folder).
# groff's warnings are printed; the exit status is groff's, or 1 when a
# picture that the source names is missing or the pages of the contents list
# do not settle. groff runs twice as a rule (see below), more often when a
# nearly empty last page makes it set the text tighter.
# A German source is one whose name ends in GER: its captions, quotes and
# hyphenation are German.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
name=${1:?usage: render.sh NAME [OUTPUT [WORK_FOLDER]]}
source_file="$here/$name.ms"
output=${2:-$root/build/manual/$name.pdf}
work=${3:-$(dirname "$output")}
[ -f "$source_file" ] || { echo "render.sh: no source $source_file" >&2; exit 2; }
mkdir -p "$(dirname "$output")" "$work/pics"
work=$(cd "$work" && pwd)

ger=0
case "$name" in *GER) ger=1 ;; esac

# The pictures the source uses: each PNG becomes a one-page PDF of the same
# pixel size (img2pdf, lossless) that gropdf places; its size in points (at
# 110 pixels to the inch, so that a screenshot keeps about its size on the
# screen) goes into the size list that manual.tmac reads. A picture is
# converted again only when the PNG is newer; each one is written under a
# temporary name and moved, so parallel renders of manuals that share
# pictures do not see half-written files.
list="$work/pics/$name.tmac"
missing="$work/pics/$name.missing"
rm -f "$missing"
{
  printf '.ds manual-pics %s\n' "$work/pics"
  grep -o '^\.PIC[[:space:]]*"[^"]*"' "$source_file" | sed 's/^\.PIC[[:space:]]*"//; s/"$//' | sort -u |
  while IFS= read -r pic; do
    png="$here/$pic"
    if [ ! -f "$png" ]; then
      echo "render.sh: $name: picture $pic not found" >&2
      echo "$pic" >>"$missing"
      continue
    fi
    pdf="$work/pics/${pic%.png}.pdf"
    mkdir -p "$(dirname "$pdf")"
    if [ ! -f "$pdf" ] || [ "$png" -nt "$pdf" ]; then
      img2pdf --imgsize 110dpi -o "$pdf.$$" "$png"
      mv -f "$pdf.$$" "$pdf"
    fi
    python3 - "$png" "$pic" <<'EOF'
import struct, sys
with open(sys.argv[1], 'rb') as f:
    head = f.read(24)
w, h = struct.unpack('>II', head[16:24])
print('.nr pw:%s %d' % (sys.argv[2], round(w * 72 / 110)))
print('.nr ph:%s %d' % (sys.argv[2], round(h * 72 / 110)))
EOF
  done
} > "$list.$$"
mv -f "$list.$$" "$list"

# The title and the headings of the source, for the contents list, the
# bookmarks and the document information (contents.py).
heads="$work/pics/$name.heads.tmac"
python3 "$here/contents.py" "$source_file" > "$heads.$$"
mv -f "$heads.$$" "$heads"

# -t runs tbl for the tables (.TS/.TE); -k runs preconv: the sources are
# UTF-8 and their umlauts reach groff as
# named characters. manual.tmac is read from its own folder (-M), the
# generated files before the source.
# The contents list gives each heading's number and page, which groff
# knows only once it has set the heading: each pass reports them (lines
# "manual-toc: ..." of its error output) and the next pass prints them.
# The first pass prints zeros in their place, in lines of the same count,
# so that the second pass normally confirms the pages of the first; groff
# runs again while the pages change, four times at most.
#
# A manual whose last page would hold less than a quarter page of text is
# set again a little tighter (manual.tmac's register manual-tight, at most
# 2), so that the text fills the pages before; groff reports where the text
# ends (lines "manual-end: PAGE POSITION TOP BOTTOM").
toc="$work/pics/$name.toc.$$"
errors="$work/pics/$name.errors.$$"
trap 'rm -f "$toc" "$toc.new" "$errors" "$output.$$"' EXIT
: > "$toc"
cd "$here"
nearly_empty_end() {  # page position top bottom
  [ $# -eq 4 ] && [ "$1" -gt 2 ] && [ $(( ($2 - $3) * 4 )) -lt $(( $4 - $3 )) ]
}
tight=0
while :; do
  pass=1
  while :; do
    rc=0
    groff -t -k -ms -Tpdf -P-pa4 -dpaper=a4 -rGER=$ger -rmanual-tight=$tight -M"$here" -mmanual \
      "$list" "$heads" "$toc" "$source_file" > "$output.$$" 2> "$errors" || rc=$?
    if [ $rc -ne 0 ]; then
      grep -v '^manual-\(toc\|end\): ' "$errors" >&2 || true
      exit $rc
    fi
    sed -n 's/^manual-toc: //p' "$errors" > "$toc.new"
    cmp -s "$toc" "$toc.new" && break
    mv -f "$toc.new" "$toc"
    if [ $pass -eq 4 ]; then
      echo "render.sh: $name: the pages of the contents list do not settle after $pass passes" >&2
      exit 1
    fi
    pass=$((pass + 1))
  done
  # shellcheck disable=SC2046
  nearly_empty_end $(sed -n 's/^manual-end: //p' "$errors") && [ $tight -lt 2 ] || break
  tight=$((tight + 1))
done
grep -v '^manual-\(toc\|end\): ' "$errors" >&2 || true
# A manual with a missing picture is written (with the picture's name in its
# place) so that the writer can look at it, but is not finished: the build
# stops here.
if [ -s "$missing" ]; then
  rm -f "$output"
  mv -f "$output.$$" "${output%.*}.incomplete.pdf"
  echo "render.sh: $name: $(wc -l <"$missing") picture(s) missing; written as ${output%.*}.incomplete.pdf" >&2
  exit 1
fi
mv -f "$output.$$" "$output"
