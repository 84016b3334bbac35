# Joins two lines of a manual page where the first ends and the next starts
# in Japanese (any non-ASCII character), so that the line break in the source
# shows no blank between them.  A line is text or a font macro (.B, .IR, ...);
# the join is \:\c, a place where groff may still break the line.  Other
# requests, the tag line after .TP and examples (.EX/.EE, .nf/.fi) are left
# as they are.  Run with LC_ALL=C: the bytes decide.
function is_font_macro(line) { return line ~ /^\.(B|I|BI|IB|BR|RB|IR|RI|SB|SM) / }
function is_text(line) { return line !~ /^[.']/ }
function ends_japanese(line) { return (is_text(line) || is_font_macro(line)) && line ~ /[\200-\377]$/ }
function starts_japanese(line) {
  return (is_text(line) && line ~ /^[\200-\377]/) || (is_font_macro(line) && line ~ /^\.[A-Z]+ +"?[\200-\377]/)
}
/^[.'](EX|nf)/ { verbatim = 1 }
/^[.'](EE|fi)/ { verbatim = 0 }
{
  if (held) {
    print (!verbatim && starts_japanese($0)) ? previous "\\:\\c" : previous
    held = 0
  }
  if (!verbatim && !tag && ends_japanese($0)) {
    previous = $0
    held = 1
  } else {
    print
  }
  tag = $0 ~ /^[.']TP/
}
END { if (held) print previous }
