// The texts of the singing-basics lessons and of the menu's note for
// beginners, each written in the lesson text form: a run of lines, each ended
// by a line feed; the title in capitals, an empty line, paragraphs as single
// long lines set apart by empty lines, section headings in capitals, list
// items beginning with ">", and three or four empty lines at the end so the
// last line can scroll clear of the shaded foot of the text box.
#pragma once

namespace trillora::lessontexts {

const char* beginnersNote();
const char* voice();
const char* health();
const char* tone();
const char* range();
const char* scales();

}  // namespace trillora::lessontexts
