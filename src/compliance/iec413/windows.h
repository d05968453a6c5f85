#pragma once
// Registers the IEC 61000-4-13 window in the window registry (link/forms.h).
void RegisterIec413Windows();
