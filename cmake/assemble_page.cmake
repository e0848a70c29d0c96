# cmake -P: index.html + style sheets + scripts → one document and a C++ source holding it.
# index.html marks where the style sheet and the scripts go with
# <!--zdl:style--> and <!--zdl:scripts-->; every inserted tag carries the
# per-start nonce placeholder that the host fills in, and every script ends
# with its source name.
file(READ ${SRC_DIR}/index.html html)
string(REPLACE "|" ";" styles "${STYLES}")
set(css "")
foreach(s ${styles})
  file(READ ${s} body)
  get_filename_component(n ${s} NAME)
  string(APPEND css "/* ${n} */\n${body}\n")
endforeach()
string(REPLACE "|" ";" scripts "${SCRIPTS}")
set(js "")
foreach(s ${scripts})
  file(READ ${s} body)
  get_filename_component(n ${s} NAME)
  # The source name at the end makes a page error name its file.
  string(APPEND js "<script nonce=\"{{NONCE}}\">/* ${n} */\n${body}\n//# sourceURL=${n}\n</script>\n")
endforeach()
string(REPLACE "<!--zdl:style-->" "<style nonce=\"{{NONCE}}\">\n${css}</style>" html "${html}")
string(REPLACE "<!--zdl:scripts-->" "${js}" html "${html}")
file(WRITE ${OUT_HTML} "${html}")

# Raw string pieces of at most 8000 bytes, so every compiler takes them.
string(LENGTH "${html}" total)
set(cpp "// generated from host/page — do not edit\n#include <string>\nnamespace zdl {\nextern const std::string indexHTML;\nconst std::string indexHTML = std::string()\n")
set(pos 0)
while(pos LESS total)
  string(SUBSTRING "${html}" ${pos} 8000 piece)
  string(APPEND cpp "  + R\"zdlpage(${piece})zdlpage\"\n")
  math(EXPR pos "${pos} + 8000")
endwhile()
string(APPEND cpp ";\n}\n")
file(WRITE ${OUT_CPP} "${cpp}")
