#pragma once
// The memory the program holds now, as the system counts it: its resident size (what a bound on the
// program's memory is judged by).
#include <QtGlobal>

// The program's resident size in bytes; 0 where the system does not tell.
qint64 ProcessResidentBytes();
