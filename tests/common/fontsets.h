#pragma once
// The fonts the tests see. Every test process runs on a font set the suite names, given to the font
// matcher by a configuration of the tests' own (FONTCONFIG_FILE, which the processes a test starts, the
// office suite among them, inherit), so that a font installed on the machine cannot change what a test
// sees. The default set is the program's own font package alone; KQZT_TEST_FONT_SET names another:
//
//   dejavu       DejaVu alone (fonts-dejavu-core), as on a bare machine
//   liberation   with the Arial-metric Liberation Sans (fonts-liberation2)
//   urw          with the Arial-metric Nimbus Sans (fonts-urw-base35)
//   both         with both
//
// A set's fonts are read from the folders its packages install into (/usr/share/fonts/...), and with
// their matching rules (/etc/fonts/conf.d). KQZT_FONT_ROOT, when set, names a folder that holds the
// packages unpacked (`dpkg -x <package>.deb <folder>`) without installing them: a font folder or rule
// found there is taken from there, else from the system's.
//
// A set whose package is missing is a failure naming the package, never a skip.
#include <QString>
#include <QStringList>
#include <vector>

struct TestFontSet {
    QString name;
    QStringList packages;   // the packages its fonts come from
    QStringList folders;    // their font folders, as the packages install them
};

// The sets the suite runs on, the default first.
const std::vector<TestFontSet>& TestFontSets();

// Called by the test main before the application object exists: points the font matcher at the set
// KQZT_TEST_FONT_SET names (the default set without it). Returns what is missing for it (an unknown set,
// a package whose fonts are not there), or an empty text.
QString UseTestFontSet();

// The name of the set this process runs on.
QString CurrentTestFontSet();

// What set `name` lacks on this machine (naming the packages to install), or an empty text.
QString MissingForTestFontSet(const QString& name);

// Whether the running test runs on font set `name`. If it does not, the test has run itself again in a
// process of its own on that set (a failure naming the package when the set's fonts are missing), and
// reported what that run found as its own result: the caller then returns.
bool OnTestFontSet(const QString& name);
