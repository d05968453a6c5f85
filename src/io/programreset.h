#pragma once
// The program's reset, which tests call between cases: the program-wide state (core/globals.h, with the
// window folders' resets added to it) and the exchange (io/exchange.h).

void ResetProgramState();
