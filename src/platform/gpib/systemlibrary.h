#pragma once
// The system's GPIB libraries, loaded at run time: a library with the NI-488.2 calls (linux-gpib's
// "libgpib.so.0") and a SICL library ("libsicl.so"). Where one is installed its calls serve the GPIB
// calls of the program; where none is, the "no board" backend stays and the program falls back to
// simulation. The environment variables KQZT_GPIB_LIBRARY and KQZT_SICL_LIBRARY name another file
// for either library (an installation in an unusual place, or a stand-in in tests).
#include <QString>

// The file names tried for each library: the variable's path when it is set, else the usual name.
QString NiGpibLibraryName();
QString SiclLibraryName();

// Loads what is installed and makes it the GPIB backend. Returns whether any library was loaded.
// Calling it again loads again (the previous system backend is replaced).
bool InstallSystemGpibBackend();
