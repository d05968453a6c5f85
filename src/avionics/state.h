#pragma once
// Program-wide state owned by the avionics folders. Each topic folder keeps its own variables in its
// state.h; ResetAvionicsState() restores them all.

// Restores every variable of the avionics folders to its default (tests).
void ResetAvionicsState();
