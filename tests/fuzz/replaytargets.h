#pragma once
// The fuzz targets of the replay program: each target's entry point under a name of its own, found by the
// target's name (the build writes the table).
#include <cstddef>
#include <cstdint>
#include <cstring>

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

// The entry point of the target `name` ("gridfile" for fuzz_gridfile.cpp), or null.
FuzzEntry FuzzTargetNamed(const char* name);
