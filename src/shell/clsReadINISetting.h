#pragma once
// Reads one value of an INI file: set Section, Key and ININame, then ReadINISettings. A missing file,
// section or key, or an empty value, shows the reader's error box and gives the empty text; no error
// reaches the caller.
#include <QString>

class clsReadINISetting {
public:
    void Section(const QString& sSection) { mSection = sSection; }
    void Key(const QString& sKey) { mKey = sKey; }
    void ININame(const QString& sININame) { mIniName = sININame; }

    // The trimmed value (at most 254 characters), or the empty text after the error box.
    QString ReadINISettings() const;

private:
    QString mSection, mKey, mIniName;
};
