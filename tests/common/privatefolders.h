#pragma once
// The folders a test process works in. The test programs stand in the build's program folder, beside the
// data files the program reads; the tests never write there. Each test process gets a working folder of
// its own and a private copy of the program folder, which ProgramFolder() names from then on. The copy is
// made when the program first asks for its folder, so a test that never does pays nothing for it.
#include <QString>

// Called once by the test main, after the application object exists.
void UsePrivateTestFolders();

// The build's program folder, where the test programs stand: read from it, never write into it.
QString BuiltProgramFolder();

// Where a test saves a rendering (a PNG of a window or a graph) for a look: the folder KQZT_RENDER_DIR
// names, where a developer keeps them, else a folder of the test process's own. Made when missing.
QString RenderingFolder();
