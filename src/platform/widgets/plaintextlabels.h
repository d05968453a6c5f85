#pragma once
// Labels show their text as text: a file's description, a name the operator typed or a source's reply
// that holds "<b>" shows "<b>", never bold. Installed once at start-up for every window: each label still
// at the toolkit's automatic format when it is first shown becomes plain text. A label the program sets
// to rich text itself keeps it.
void InstallPlainTextLabels();

class QString;
// An operator's text (a file name, a name typed) for a caption whose '&' marks an access key: a label that
// has a buddy, a frame's title, a button. Each '&' is doubled, so that the text shows as written ("x&y.tls",
// not "xy.tls" with the y underlined) and gives the caption no access key of its own.
QString ShownAsWritten(const QString& text);
