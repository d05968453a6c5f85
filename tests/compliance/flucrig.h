#pragma once
// The fluctuation and frequency-variation windows' tests: the IEC test windows' rig (a source at 230 V
// and 50 Hz, scripted boxes and dialogs), the window's status texts as it shows them, and rows typed
// into the grid.
#include "compliance/fluc/frmFlucTest.h"
#include "compliance/iec11rig.h"

#include <QLocale>
#include <QObject>

class FlucRig : public Iec11Rig {
protected:
    void SetUp() override
    {
        Iec11Rig::SetUp();
        gFreqMax = 500;
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        Iec11Rig::TearDown();
    }
    // The decimal comma of a German locale, for the window's boxes and its grid.
    void UseDecimalComma()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        gDecimalChar = ',';
    }
    // Records every status text of `w`; `onStatus` (when set) sees each one as it is shown.
    void Watch(frmFlucTest& w)
    {
        QObject::connect(&w, &frmFlucTest::StatusChanged, &w, [this](const QString& t) {
            statuses << t;
            if (onStatus) onStatus(t);
        });
    }
    // Commits the texts into the row's columns from 1 on ("" leaves a cell).
    static void Row(frmFlucTest& w, int row, std::initializer_list<const char*> values)
    {
        int c = 1;
        for (const char* v : values) {
            if (*v) w.grdSequence->commitEdit(row, c, QString::fromUtf8(v));
            ++c;
        }
    }

    QStringList statuses;
    std::function<void(const QString&)> onStatus;
};
