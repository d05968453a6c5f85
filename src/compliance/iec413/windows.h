#pragma once
// Registers the IEC 61000-4-13 window in the window registry (shell/forms.h).
void RegisterIec413Windows();
