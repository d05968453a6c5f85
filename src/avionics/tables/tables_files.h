#pragma once
// The File menu's step-table commands of the test-table window: New, Open, Save and Save As, as plain
// functions over the engine. Dialogs and questions go through the program's file-dialog and message-box
// services, which tests answer from a script.
//
// Before Save or Save As the window puts its step grid into the engine's StepTable().
#include <QString>

class Grid;
class TableEngine;

// The filter of the step-file dialogs: the standard's test files, then all files.
QString StepFileFilter(const TableEngine& engine);
// A chosen name with ".ini" added unless it already holds ".ini" (letter case ignored: "TEST.INI"
// stays as it is, "test" becomes "test.ini").
QString WithStepFileExtension(const QString& name);

// File New: after the operator's Yes the step grid's cells are cleared (rows, columns and titles stay),
// the group label and the description box are reset and the File-menu name is forgotten. The changed
// flag stays as it was. Returns whether the grid was cleared.
bool StepFileNew(TableEngine& engine, Grid& stepGrid);
// File Open: over unsaved step edits the engine's question first (MayReplaceEditedSteps); then the open
// dialog (starting in the test library with "*.ini" the first time); the chosen file is loaded, becomes
// the File-menu name, and the totals are shown. Returns whether a file was loaded (false when kept,
// cancelled or the file could not be read: the engine has said why).
bool StepFileOpen(TableEngine& engine);
// File Save As: the save dialog, the overwrite question, then the save. A save that fails shows
// "ERROR: Test file save failed." and leaves the old file as it was. Returns whether the file was saved.
bool StepFileSaveAs(TableEngine& engine);
// File Save: to the File-menu name when there is one, else as Save As starting in the test library.
bool StepFileSave(TableEngine& engine);
