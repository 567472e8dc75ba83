# TrilloraFont's licence file: a note of what was changed, then the original's
# copyright and licence as Debian ships them.
#   cmake -DORIGINAL=Quicksand -DFROM=copyright -DTO=TrilloraFont-LICENSE.txt -P font_licence.cmake
file(READ ${FROM} original)
file(WRITE ${TO} "TrilloraFont is a Modified Version of the ${ORIGINAL} fonts, whose copyright
and licence (the SIL Open Font License 1.1) follow. Changes: the characters
{ and } (and U+2191, U+2193) are drawn as an up and a down arrow, and the font
is renamed TrilloraFont, as the licence asks of a Modified Version of a font
with a Reserved Font Name (\"${ORIGINAL}\"). TrilloraFont is released under
the same licence.

${original}")
