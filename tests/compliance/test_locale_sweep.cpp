// The locale sweep of the IEC 61000-4-11, -4-14 and -4-28 windows: a run from boxes and cells written
// in the locale's format sends under a comma locale the bytes it sends under "C".
#include "common/localesweep.h"
#include "io/programreset.h"
#include "compliance/flucrig.h"
#include "compliance/services/state.h"
#include "compliance/state.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class ComplianceLocaleSweep : public FlucRig {
protected:
    // The rig's program state again (the sweep resets the program before each run).
    void Reset()
    {
        ResetProgramState();
        ResetComplianceServicesState();
        ResetComplianceState();
        gCmdDelay = 1;
        gLanRecDelay = 1;
        gLanTimeout = 1000;
        gAppTitle = QStringLiteral("KQ GUI");
        gPhaseMode = PhaseThree;
        gPhase[0].Voltage = 230;
        gFreq = 50;
        gFreqMin = 45;
        gFreqMax = 500;
        gVacLowMax = 300;
        gVacHighMax = 300;
        gSeries = QStringLiteral("KQ");
        ClearMsgBoxLog();
    }
    // One source that follows its lists; its readings carry no decimal point, so both locales read them
    // alike and only the window's own boxes and cells differ.
    void Source()
    {
        UseGpib(1);
        Unit(0).SetValue(QStringLiteral("listTiming"), QStringLiteral("1"));
        Unit(0).Register(QStringLiteral("MEASure:VOLTage:AC?"), [](FakeSource& src, const ScpiCommand&) {
            src.Reply(QString::number(qRound(src.PhaseValue(QStringLiteral("volt")).toDouble())));
        });
        Unit(0).ClearLog();
    }
    // Unit 0's lines without the error-queue reads and the completion polls (their number follows the
    // timing), then the operator's messages.
    QStringList Observed()
    {
        QStringList out;
        for (const QString& l : Lines(0))
            if (l.compare(QLatin1String("*opc?"), Qt::CaseInsensitive) != 0) out << l;
        out << Prompts();
        return out;
    }
};

TEST_F(ComplianceLocaleSweep, RunsSendTheSameBytesUnderACommaLocale)
{
    const std::vector<LocaleCase> cases = {
        {"IEC 61000-4-11 dips", [this] {
             Source();
             frmIEC11 w;
             w.optPhase[1]->setChecked(true);
             w.grdSequence->commitEdit(1, 1, Typed("40.5"));
             w.grdSequence->commitEdit(1, 2, Typed("1.5"));
             w.grdSequence->commitEdit(1, 4, QStringLiteral("2"));
             w.grdSequence->commitEdit(1, 5, QStringLiteral("3"));
             w.grdSequence->commitEdit(1, 6, Typed("90.5"));
             w.txtFnom->setText(Typed("50.00"));
             w.txtParm->setText(Typed("230.0"));
             Unit(0).ClearLog();
             w.cmdStart->click();
             return Observed();
         }},
        {"IEC 61000-4-14 voltage fluctuations", [this] {
             Source();
             frmFlucTest w(FlucVoltage);
             w.grdSequence->commitEdit(1, 1, QStringLiteral("100"));
             w.grdSequence->commitEdit(1, 2, Typed("10.5"));
             for (int c = 3; c <= 5; ++c) w.grdSequence->commitEdit(1, c, QStringLiteral("1"));
             Unit(0).ClearLog();
             w.cmdStart->click();
             return Observed();
         }},
        {"IEC 61000-4-28 frequency variations", [this] {
             Source();
             frmFlucTest w(FlucFrequency);
             w.grdSequence->commitEdit(1, 1, Typed("10.5"));
             w.grdSequence->commitEdit(1, 2, QStringLiteral("2"));
             w.grdSequence->commitEdit(1, 3, QStringLiteral("10"));
             for (int c = 4; c <= 6; ++c) w.grdSequence->commitEdit(1, c, QStringLiteral("1"));
             Unit(0).ClearLog();
             w.cmdStart->click();
             return Observed();
         }},
    };
    ExpectSameBytesInBothLocales(cases, [this] { Reset(); });
}

// The entry table over the IEC 61000-4-11 nominal frequency, read at Start: a number typed in either
// notation is sent with a point; a text with a grouping mark or the ambiguous "1.000" ends the run as a
// frequency out of range does, and no frequency reaches the source.
TEST_F(ComplianceLocaleSweep, NominalFrequencyIsReadAsTyped)
{
    const EntryCase nominal{
        "IEC 61000-4-11 nominal frequency",
        [this](const QString& typed) {
            Source();
            gFreqMin = 10;   // 12.5 Hz is inside the model's limits
            frmIEC11 w;      // no step: the run ends once the nominal values are programmed
            w.txtFnom->setText(typed);
            w.txtParm->setText(QStringLiteral("230"));
            Unit(0).ClearLog();
            w.cmdStart->click();
            QStringList out;
            for (const QString& l : Lines(0))
                if (l.startsWith(QLatin1String("freq"), Qt::CaseInsensitive)) out << l;
            return out << Prompts();
        },
        [](double v) {
            return QStringList{QStringLiteral("freq ") + FormatNumber(v, QStringLiteral("##0.00")),
                               QStringLiteral("No test sequence defined. Enter test parameters \r\n"
                                              "or load parameters from file using File Open menu.")};
        },
        [] { return QStringList{QStringLiteral("Test aborted. Selected frequency out of range.\r\nCheck your frequency setting.")}; },
    };
    ExpectEntriesReadAsTyped({nominal}, [this] { Reset(); });
}

} // namespace
