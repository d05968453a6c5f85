#pragma once
// What the test-table windows keep for the whole program run: the open flag of each standard's window
// (the main window's Applications menu sets it after showing the window, the window clears it when it
// closes, an interface change clears it when it hides the window) and the revision each window starts
// with (settings store "UserPreferences"; the window writes it when it closes).

inline bool gMs704TablesLoaded = false, gDo160TablesLoaded = false, gB787TablesLoaded = false,
            gAmd24TablesLoaded = false, gAbdTablesLoaded = false, gA350TablesLoaded = false;

inline int gAbdTestRev = 0, gAbd350TestRev = 1, gMs704TestRev = 0, gDo160TestRev = 4, gB787TestRev = 0,
           gAmd24TestRev = 2;

// Restores every variable above to its default (tests).
void ResetAvionicsTablesState();
