# Composes the app's icon from the terms artwork: the rising melody over the
# keys, set on a rounded square of the stage's blues with a thin gold rim, so
# that it reads on light and dark menus alike.
#   cmake -DARTWORK=promo.svg -DOUTPUT=icon.svg -P make_icon.cmake
file(READ ${ARTWORK} artwork)
# The artwork's own <svg> element is nested as is; only its place changes.
string(REGEX MATCH "<svg [^>]*>" root "${artwork}")
string(REGEX MATCH "viewBox=\"([0-9. ]+)\"" viewbox "${root}")
if(NOT root OR NOT viewbox)
  message(FATAL_ERROR "${ARTWORK}: no <svg> element with a viewBox")
endif()
string(REGEX REPLACE "^[^ ]+ [^ ]+ ([0-9.]+) ([0-9.]+)$" "\\1;\\2" size "${CMAKE_MATCH_1}")
list(GET size 0 art_width)
list(GET size 1 art_height)
# The artwork spans the square's inner width, centred a little above the middle.
math(EXPR placed_height "332 * ${art_height} / ${art_width}")
math(EXPR placed_top "(360 - ${placed_height}) / 2 - 4")
string(REPLACE "${root}"
  "<svg x=\"14\" y=\"${placed_top}\" width=\"332\" height=\"${placed_height}\" ${viewbox}>"
  nested "${artwork}")
file(WRITE ${OUTPUT} "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"360\" height=\"360\" viewBox=\"0 0 360 360\">
  <defs>
    <linearGradient id=\"iconstage\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">
      <stop offset=\"0\" stop-color=\"#1a3366\"/>
      <stop offset=\"0.55\" stop-color=\"#0b2245\"/>
      <stop offset=\"1\" stop-color=\"#020b18\"/>
    </linearGradient>
  </defs>
  <rect x=\"12\" y=\"12\" width=\"336\" height=\"336\" rx=\"72\" fill=\"url(#iconstage)\"/>
  <rect x=\"13.5\" y=\"13.5\" width=\"333\" height=\"333\" rx=\"70.5\" fill=\"none\" stroke=\"#e8b93a\" stroke-opacity=\"0.55\" stroke-width=\"3\"/>
${nested}</svg>
")
