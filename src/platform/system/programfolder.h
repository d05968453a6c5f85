#pragma once
// The program folder: the folder of the executable. The data files stand there, and the program's work
// folders ("IEC_Test", "SEQ_Test", "Reports", "Waveform Library") lie below it. Every part of the program
// finds it here.
#include <QString>

QString ProgramFolder();

// Points ProgramFolder() at the folder `source` names, asked at each call (null: the executable's folder
// again). The tests give each test process a private copy of the program folder this way, so that what a
// test writes never lands beside the built program.
using ProgramFolderSource = QString (*)();
void SetProgramFolderSource(ProgramFolderSource source);
