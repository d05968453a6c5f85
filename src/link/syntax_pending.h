#pragma once
// Stand-in until the command exchange lands: whether the source takes the new command syntax.
bool UsesNewSyntax();
