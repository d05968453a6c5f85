#pragma once
// The fault sweep: each long operation runs once against a healthy fake source to learn what it sends;
// then once more for every line it sent, with the source going silent at that line, and once with the
// connection closed at a line. Every faulted run must end within the operation's bound, show the
// operator a text that names the failure, show none of its success texts, and send nothing after that
// report but the restore the operation names. A fault after the last query the operation sends cannot be
// told by the program and is not checked.
//
// Adding an operation: write a function returning a SweepOperation (one file per subsystem, as
// sweep_transients.cpp) and list it in SweepOperations() (test_faultsweep.cpp).
#include "fakesource/fakelink.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What the operator was shown during one run, with the clock time of each text.
struct SweepReport {
    struct Said {
        QString text;
        qint64 atMs = 0;
    };
    QList<Said> said;
    void Say(const QString& text);
    QStringList Texts() const;
};

struct SweepOperation {
    QString name;
    // The program and the source in the operation's start state (after the program's reset and the
    // LAN link to `link`; the clock already runs fast).
    std::function<void(FakeLink& link)> prepare;
    // Runs the operation to its end. Message boxes already go to the report; status texts and other
    // texts the operator sees are added with report.Say.
    std::function<void(FakeLink& link, SweepReport& report)> run;
    // Commands (their beginnings, any case) the operation may send after it has reported a failure.
    QStringList restore;
    // Texts (parts, any case) that say the operation succeeded.
    QStringList success;
    // Clock ms a faulted run may take at most.
    qint64 boundMs = 60000;
    // The index of the sent line the connection is closed at (-1: the middle one).
    int closeAtLine = -1;
};

// Whether `text` names a failure of the link (no reply, connection closed).
bool NamesLinkFailure(const QString& text);

// Runs the sweep of `op` and records each violation as a test failure.
void RunFaultSweep(const SweepOperation& op);

// The operations of the sweep.
std::vector<SweepOperation> SweepOperations();
SweepOperation TransientRunOperation();
SweepOperation RawListRunOperation();
SweepOperation WaveformCaptureOperation();
SweepOperation ArbitraryDownloadOperation();
SweepOperation OutputCalibrationProgramOperation();
SweepOperation HarmonicAcquisitionOperation();
SweepOperation HarmonicsDownloadOperation();
SweepOperation Iec411RunOperation();
SweepOperation Iec414RunOperation();
SweepOperation Iec428RunOperation();
SweepOperation SequencerRunOperation();
SweepOperation MacroRunOperation();
