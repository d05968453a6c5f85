#pragma once
// The window folders, seen from the application: their window registrations, their settings-store rows
// and their state resets. Adding a window folder adds one line to each function here.
#include "core/settingsrows.h"

// Registers the shell's and every folder's window openers (once, at start-up, before the main window
// loads).
void RegisterFolderWindows();
// Appends every folder's settings-store rows.
void AddFolderSettingsRows(SettingsStore::Table& table);
// Restores every folder's program-wide variables to their defaults.
void ResetFolderStates();
