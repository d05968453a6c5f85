#pragma once
// The font families the program draws in. Its windows, graphs and printed reports name the families
// the system's forms name ("Arial", "MS Sans Serif", "Courier New"); on this platform each is drawn in
// the family of the one font package the program installs (fonts-dejavu-core): DejaVu Sans, or DejaVu
// Sans Mono for the fixed-width ones. The font matcher would otherwise give whichever font installed
// beside it claims that name (an Arial-metric font of another package), narrower or taller than the one
// the layouts and the page breaks are made for, and a desktop's fonts would change what a window shows.
// The documents (.docx) keep the named family: the word processor that opens them chooses its own.
#include <QString>

// The family drawn for `asked`: the program's sans-serif family for the proportional families the
// forms name (and for an empty name), its fixed-width one for the fixed-width families, any other
// family as asked.
QString ProgramFontFamily(const QString& asked);

// The program's two families, from its own font package.
QString ProgramSansFamily();
QString ProgramMonoFamily();
