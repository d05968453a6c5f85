#pragma once
// Labels show their text as text: a file's description, a name the operator typed or a source's reply
// that holds "<b>" shows "<b>", never bold. Installed once at start-up for every window: each label still
// at the toolkit's automatic format when it is first shown becomes plain text. A label the program sets
// to rich text itself keeps it.
void InstallPlainTextLabels();
