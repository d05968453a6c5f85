// The harmonic limits test window and the limit editor: the acquisition on the wire, the limit file list,
// test data files, printing, and the editor's files and edits.
#include "common/dialoganswers.h"
#include "common/privatefolders.h"
#include "common/readablereport.h"
#include "common/reportcheck.h"
#include "common/windowcheck.h"
#include "compliance/harmlimits/frmHarmComp.h"
#include "compliance/harmlimits/frmLimitEdit.h"
#include "compliance/services/servicesrig.h"
#include "compliance/state.h"
#include "compliance/windows.h"
#include "shell/forms.h"
#include "shell/help.h"
#include "shell/programfiles.h"
#include "platform/events/filedialog.h"
#include "platform/documents/printer.h"
#include "platform/system/rnd.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLocale>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <optional>

namespace {

class HarmWindows : public ServicesRig, protected DialogAnswers {
protected:
    void SetUp() override
    {
        ServicesRig::SetUp();
        ResetComplianceState();
        ASSERT_TRUE(dir.isValid());
        gFreq = 50;
        gManufacturer = QStringLiteral("Korvanth");
        verdict.reset();
        AnswerDialogs();
    }
    void TearDown() override
    {
        StopAnsweringDialogs();
        ServicesRig::TearDown();
    }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Prompts() const
    {
        QStringList out;
        for (const MsgBoxRequest& r : MsgBoxLog()) out << r.prompt;
        return out;
    }
    // A spectrum of 51 fields: fundamental `f1` and `h3` at order 3, the rest 0.
    static QString Spectrum(double f1, double h3)
    {
        QStringList l;
        for (int n = 0; n <= 50; ++n) l << QString::number(n == 1 ? f1 : n == 3 ? h3 : 0.0);
        return l.join(u',');
    }

    QTemporaryDir dir;
};

const QByteArray kClassD = "\"D\"\r\n1\r\n3,3,3.4\r\n";
const QByteArray kVoltage = "\"V\"\r\n0\r\n3,1,5\r\n";

} // namespace

// ---- The acquisition on the wire.

TEST_F(HarmWindows, AcquisitionMeasuresLoadsFetchesAndJudgesInOrder)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("powAc"), QStringLiteral("0.300"));
    Unit(0).SetValue(QStringLiteral("pfac"), QStringLiteral("0.920,1"));
    Unit(0).SetValue(QStringLiteral("harmCurr2"), Spectrum(2.0, 1.53));
    gLimitFilePath = Write(QStringLiteral("IEC32_ClassD_Steady.hlm"), kClassD);
    frmHarmComp w;
    // Nothing measured yet: no power or power factor shown as a reading of 0.
    EXPECT_EQ(w.lblMeas[0]->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.lblMeas[1]->text(), QStringLiteral("n/a"));
    w.AcquireAndCheckHarmonics(1, 0);   // the file's type (current) wins over the voltage asked for
    EXPECT_EQ(Lines(0), QStringList({QStringLiteral("INST:COUP NONE;:INST:NSEL 2"), QStringLiteral("MEAS:POW:AC?"),
                                     QStringLiteral("FETC:POW:AC:PFAC?"),
                                     QStringLiteral("INST:NSEL 2;:FETC:ARR:CURR:HARM?")}));
    EXPECT_EQ(w.lblMeas[0]->text(), QStringLiteral("300"));
    EXPECT_EQ(w.lblMeas[1]->text(), QStringLiteral("0.920"));
    EXPECT_TRUE(w.optParam[1]->isChecked());
    EXPECT_FALSE(w.fraClassD->isHidden());
    // Order 3: 3.4 mA/W at 300 W = 1.020 A; 1.53 A is 150 %.
    EXPECT_EQ(w.grdHarm->text(3, 1), QStringLiteral("150.000"));
    EXPECT_EQ(w.grdHarm->text(3, 2), QStringLiteral("1.530"));
    EXPECT_EQ(w.grdHarm->text(3, 3), QStringLiteral("1.020"));
    EXPECT_EQ(w.grdHarm->text(3, 4), QStringLiteral("150.000"));
    EXPECT_EQ(w.grdHarm->text(3, 5), QStringLiteral("Fail"));
    EXPECT_EQ(w.grdHarm->backColor(3, 5), QColor(255, 0, 0));
    EXPECT_EQ(w.grdHarm->text(5, 3), QString());
    EXPECT_EQ(w.grdHarm->text(5, 5), QString());
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("FAIL"));
    EXPECT_EQ(w.lblResult->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_TRUE(MsgBoxLog().isEmpty()) << Prompts().join(u'|').toStdString();
}

TEST_F(HarmWindows, ReadingsWithAPointInAGermanLocale)
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    gDecimalChar = 44;
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("powAc"), QStringLiteral("1.250"));
    Unit(0).SetValue(QStringLiteral("pfac"), QStringLiteral("0.875"));
    gLimitFilePath = Write(QStringLiteral("volt.hlm"), kVoltage);
    frmHarmComp w;
    w.AcquireAndCheckHarmonics(0, 0);
    QLocale::setDefault(old);
    EXPECT_EQ(w.lblMeas[0]->text(), QStringLiteral("1250"));
    EXPECT_EQ(w.lblMeas[1]->text(), QStringLiteral("0,875"));
    EXPECT_EQ(w.grdHarm->text(3, 2), QStringLiteral("4,000"));
}

TEST_F(HarmWindows, SplitPhaseSecondTabMeasuresPhaseC)
{
    UseGpib(1, true);
    gPhaseMode = PhaseThree;
    frmHarmComp w;
    ASSERT_EQ(w.tbsPhase->count(), 2);
    EXPECT_EQ(w.tbsPhase->tabText(0), QStringLiteral("Phase &A"));
    EXPECT_EQ(w.tbsPhase->tabText(1), QStringLiteral("Phase &C"));
    w.Form_Activate();   // lists the program folder's files and selects the first
    EXPECT_FALSE(w.tbsPhase->isHidden());
    ASSERT_GT(w.cmbLimitFiles->count(), 0);
    w.tbsPhase->setCurrentIndex(1);
    Unit(0).ClearLog();
    w.cmdTest_Click();
    EXPECT_TRUE(w.Live());
    const QStringList lines = Lines(0);
    EXPECT_TRUE(lines.contains(QStringLiteral("INST:COUP NONE;:INST:NSEL 3"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("INST:NSEL 3;:FETC:ARR:CURR:HARM?"))) << lines.join(u'|').toStdString();
    // Live: another tab measures its phase at once.
    Unit(0).ClearLog();
    w.tbsPhase->setCurrentIndex(0);
    EXPECT_TRUE(Lines(0).contains(QStringLiteral("INST:NSEL 1;:FETC:ARR:CURR:HARM?")));

    // A three-phase model has all three tabs.
    gModelPhaseAngle = 120;
    frmHarmComp three;
    EXPECT_EQ(three.tbsPhase->count(), 3);
    EXPECT_EQ(three.TabPhase(1), 1);
    EXPECT_EQ(three.TabPhase(2), 2);
}

TEST_F(HarmWindows, VoltageFileAfterACurrentFileMeasuresTheVoltage)
{
    UseGpib(1);
    frmHarmComp w;
    gLimitFilePath = Write(QStringLiteral("IEC32_ClassD_Steady.hlm"), kClassD);
    w.AcquireAndCheckHarmonics(0, 1);
    EXPECT_FALSE(w.fraClassD->isHidden());
    gLimitFilePath = Write(QStringLiteral("volt.hlm"), kVoltage);
    Unit(0).ClearLog();
    w.RunHarmonicCheck();   // "Current" is selected now
    EXPECT_TRUE(w.optParam[0]->isChecked());
    EXPECT_TRUE(w.fraClassD->isHidden());
    EXPECT_EQ(Lines(0).last(), QStringLiteral("INST:NSEL 1;:FETC:ARR:VOLT:HARM?"));
    // The default spectrum: 120 V, order 3 at 4 V against 5 V.
    EXPECT_EQ(w.grdHarm->text(3, 4), QStringLiteral("80.000"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("PASS"));
}

TEST_F(HarmWindows, NoSpectrumJudgesNothing)
{
    UseGpib(1);
    frmHarmComp w;
    gLimitFilePath = Write(QStringLiteral("volt.hlm"), kVoltage);
    w.AcquireAndCheckHarmonics(0, 0);
    ASSERT_EQ(w.lblResult->text(), QStringLiteral("PASS"));
    const QString row3 = w.grdHarm->text(3, 2);
    EXPECT_FALSE(row3.isEmpty());
    for (const char* reply : {"<none>", "<silent>"}) {
        Unit(0).SetValue(QStringLiteral("harmVolt"), QLatin1String(reply));
        ClearMsgBoxLog();
        w.AcquireAndCheckHarmonics(0, 0);
        EXPECT_EQ(w.lblResult->text(), QString()) << reply;
        // The rows of the earlier acquisition are not this one's: none is left.
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(w.grdHarm->text(3, c), QString()) << reply << c;
        ASSERT_EQ(MsgBoxLog().size(), 1) << reply;
        // A spectrum the source left unanswered loses the check its source, and the box says so naming it.
        const bool silent = QLatin1String(reply) == QLatin1String("<silent>");
        EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(silent ? QStringLiteral("Source lost: no reply from the source to \"INST:NSEL 1;:FETC:ARR:VOLT:HARM?\"")
                                                          : QStringLiteral("nothing was judged")))
            << reply << MsgBoxLog()[0].prompt.toStdString();
    }
    // A short reply: the orders it lacks are not read as 0; their rows are left out and no pass is given
    // for the limit of order 3 that nothing was measured against.
    Unit(0).SetValue(QStringLiteral("harmVolt"), QStringLiteral("0,120,0"));
    w.AcquireAndCheckHarmonics(0, 0);
    EXPECT_EQ(w.grdHarm->text(2, 2), QStringLiteral("0.000"));
    EXPECT_EQ(w.grdHarm->text(3, 1), QString());
    EXPECT_EQ(w.grdHarm->text(3, 2), QString());
    EXPECT_EQ(w.grdHarm->text(3, 5), QString());
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("Not measured"));
    EXPECT_EQ(w.lblResult->palette().color(QPalette::Window), QColor(192, 192, 192));
}

// Readings without a number: no reading of 0 is judged, the boxes stay empty, and a limit that needs what
// was not measured is no verdict.
TEST_F(HarmWindows, PowerNotMeasuredJudgesNoPerWattLimit)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("powAc"), QStringLiteral("N/A"));
    Unit(0).SetValue(QStringLiteral("pfac"), QStringLiteral("N/A"));
    Unit(0).SetValue(QStringLiteral("harmCurr"), Spectrum(2.0, 1.53));
    gLimitFilePath = Write(QStringLiteral("IEC32_ClassD_Steady.hlm"), kClassD);
    frmHarmComp w;
    w.AcquireAndCheckHarmonics(0, 1);
    EXPECT_EQ(w.lblMeas[0]->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.lblMeas[1]->text(), QStringLiteral("n/a"));
    EXPECT_EQ(w.grdHarm->text(3, 2), QStringLiteral("1.530"));
    EXPECT_EQ(w.grdHarm->text(3, 3), QString());
    EXPECT_EQ(w.grdHarm->text(3, 4), QString());
    EXPECT_EQ(w.grdHarm->text(3, 5), QStringLiteral("Not measured"));
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("Not measured"));
    EXPECT_WINDOW_OK(&w);   // the result shown whole
    const QString grab = qEnvironmentVariable("KQZT_GRAB_DIR");
    if (!grab.isEmpty()) SaveWindowImage(&w, grab + QStringLiteral("/harmcomp_not_measured.png"));
}

// A power reply that is no reading ("1.#INF", a C runtime's infinity, "12abc", an empty line) is no power:
// the box shows "n/a" naming the reply, and the per-watt limits it would give are not judged, so the
// verdict is "Not measured", never the "PASS" its leading digits would make (1000 W, 12000 W). The same
// spectrum with a power of 0.300 kW still fails.
TEST_F(HarmWindows, APowerReplyThatIsNoReadingIsNotMeasured)
{
    const struct {
        const char* power;
        const char* shown;
        const char* result;
        const char* note;   // the note line under the readings (empty: hidden)
    } cases[] = {
        {"0.300", "300", "FAIL", ""},
        {"1.#INF", "n/a", "Not measured", "Not read: Power (the source sent \"1.#INF\", not a number)."},
        {"12abc", "n/a", "Not measured", "Not read: Power (the source sent \"12abc\", not a number)."},
        {"9.91E37", "n/a", "Not measured", "Not read: Power (the source sent 9.91E37, not a number)."},
        {"1E36", "n/a", "Not measured", "Not read: Power (the source sent 1E36 kW, beyond the range of a power in watts)."},
        {"", "n/a", "Not measured", "Not read: Power (an empty reply)."},
    };
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("pfac"), QStringLiteral("0.950"));
    Unit(0).SetValue(QStringLiteral("harmCurr"), Spectrum(2.0, 1.53));
    gLimitFilePath = Write(QStringLiteral("IEC32_ClassD_Steady.hlm"), kClassD);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        Unit(0).SetValue(QStringLiteral("powAc"), QString::fromLatin1(c.power));
        // An empty line (the value unset would give the source's default); the last case.
        if (!*c.power) Unit(0).Register(QStringLiteral("MEASure:POWer:AC?"), [](FakeSource& src, const ScpiCommand&) { src.Reply(QString()); });
        gLimitFilePath = Write(QStringLiteral("IEC32_ClassD_Steady.hlm"), kClassD);   // as the window check shown last left it
        frmHarmComp w;
        w.AcquireAndCheckHarmonics(0, 1);
        EXPECT_EQ(w.lblMeas[0]->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(w.lblMeas[1]->text(), QStringLiteral("0.950"));
        EXPECT_EQ(w.lblNote->text(), QString::fromLatin1(c.note));
        EXPECT_EQ(w.lblNote->isHidden(), !*c.note);
        EXPECT_EQ(w.lblResult->text(), QString::fromLatin1(c.result));
        EXPECT_NE(w.lblResult->text(), QStringLiteral("PASS"));
        if (QByteArray(c.power) != "0.300") {
            EXPECT_EQ(w.grdHarm->text(3, 3), QString());
            EXPECT_EQ(w.grdHarm->text(3, 5), QStringLiteral("Not measured"));
            // The box names what the source sent.
            if (*c.power) {
                EXPECT_TRUE(w.lblMeas[0]->toolTip().contains(QString::fromLatin1(c.power))) << w.lblMeas[0]->toolTip().toStdString();
            }
        }
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << Prompts().join(u'|').toStdString();
        EXPECT_WINDOW_OK(&w);   // the note whole
        const QString grab = qEnvironmentVariable("KQZT_GRAB_DIR");
        if (!grab.isEmpty() && QByteArray(c.power) == "1E36") SaveWindowImage(&w, grab + QStringLiteral("/harmcomp_note.png"));
    }
}

// The power factor is the text before the first comma, read by the same rule: "0.950,1" is 0.950,
// "1.#INF,1" no power factor.
TEST_F(HarmWindows, ThePowerFactorIsItsFirstFieldByTheOneRule)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("powAc"), QStringLiteral("0.300"));
    Unit(0).SetValue(QStringLiteral("harmCurr"), Spectrum(2.0, 1.53));
    gLimitFilePath = Write(QStringLiteral("IEC32_ClassD_Steady.hlm"), kClassD);
    for (const auto& [reply, shown] : {std::pair{"0.950,1", "0.950"}, std::pair{"1.#INF,1", "n/a"}, std::pair{"12abc", "n/a"}}) {
        SCOPED_TRACE(reply);
        Unit(0).SetValue(QStringLiteral("pfac"), QString::fromLatin1(reply));
        frmHarmComp w;
        w.AcquireAndCheckHarmonics(0, 1);
        EXPECT_EQ(w.lblMeas[1]->text(), QString::fromLatin1(shown));
    }
}

// A limit scaled by the power factor takes it only from a reading: a SCPI code (9.91E37, "not a number") and
// a reply with no number are no power factor, shown "n/a" with the reply named, and the limit they would give
// is no verdict; a power factor read gives one (2 A x 30 % x 0.9 = 0.54 A, beneath order 3's 1.53 A).
TEST_F(HarmWindows, APowerFactorThatIsNoReadingGivesNoVerdict)
{
    const struct {
        const char* factor;
        const char* shown;
        const char* verdict;   // order 3's
        const char* result;
        const char* note;
    } cases[] = {
        {"0.900", "0.900", "Fail", "FAIL", ""},
        {"9.91E37", "n/a", "Not measured", "Not measured", "Not read: PF (the source sent 9.91E37, not a number)."},
        {"N/A", "n/a", "Not measured", "Not measured", "Not read: PF (the source sent \"N/A\", not a number)."},
    };
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("powAc"), QStringLiteral("0.300"));
    Unit(0).SetValue(QStringLiteral("harmCurr"), Spectrum(2.0, 1.53));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        Unit(0).SetValue(QStringLiteral("pfac"), QString::fromLatin1(c.factor));
        gLimitFilePath = Write(QStringLiteral("pf.hlm"), "\"C\"\r\n1\r\n3,4,30\r\n");
        frmHarmComp w;
        w.AcquireAndCheckHarmonics(0, 1);
        EXPECT_EQ(w.lblMeas[1]->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(w.lblNote->text(), QString::fromLatin1(c.note));
        EXPECT_EQ(w.grdHarm->text(3, 2), QStringLiteral("1.530"));
        EXPECT_EQ(w.grdHarm->text(3, 5), QString::fromLatin1(c.verdict));
        EXPECT_EQ(w.lblResult->text(), QString::fromLatin1(c.result));
        if (*c.note) {
            EXPECT_EQ(w.grdHarm->text(3, 3), QString());   // no limit from it
            EXPECT_TRUE(w.lblMeas[1]->toolTip().contains(QString::fromLatin1(c.factor))) << w.lblMeas[1]->toolTip().toStdString();
        }
        EXPECT_TRUE(MsgBoxLog().isEmpty()) << Prompts().join(u'|').toStdString();
    }
}

// The printed report of an acquisition that measured nothing: one "Not measured" line in place of the
// table, no column of it, every word within the page.
TEST_F(HarmWindows, PrintOfNothingMeasuredSaysSoOnce)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("harmVolt"), QStringLiteral("<none>"));
    gLimitFilePath = Write(QStringLiteral("volt.hlm"), kVoltage);
    SetPrintToPdfFolder(dir.path());
    frmHarmComp w;
    w.AcquireAndCheckHarmonics(0, 0);
    w.mnuFPrint_Click();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1);
    const RenderedDocument page = RenderReportForTest(printed[0], QStringLiteral("HarmLimits-nothing-measured"));
    ExpectNothingMeasuredSaidSo(page, {QStringLiteral("% of Limit"), QStringLiteral("Compare"), QStringLiteral("Frequency")},
                                QStringLiteral("HarmLimits"));
    EXPECT_EQ(page.text().count(QStringLiteral("Not measured")), 1);
    EXPECT_TRUE(page.text().contains(QStringLiteral("Harmonic Limits Check")));
    EXPECT_TRUE(page.text().contains(QStringLiteral("Limits applied = ")));
    ExpectEveryWordWithinThePage(printed[0], QStringLiteral("HarmLimits"));
}

// The printed report of an acquisition that received orders 1 to 5 against limits on the odd orders 3
// to 39: the rows read print as the window shows them, and one line names the orders with a limit that
// were not measured.
TEST_F(HarmWindows, PrintOfOrdersMeasuredInPartNamesTheRest)
{
    UseGpib(1);
    Unit(0).SetValue(QStringLiteral("harmVolt"), QStringLiteral("0,120,0.5,1.0,0.2,0.8"));
    QByteArray limits = "\"V\"\r\n0\r\n";
    for (int n = 3; n <= 39; n += 2) limits += QByteArray::number(n) + ",1,5\r\n";
    gLimitFilePath = Write(QStringLiteral("odd.hlm"), limits);
    SetPrintToPdfFolder(dir.path());
    frmHarmComp w;
    w.AcquireAndCheckHarmonics(0, 0);
    EXPECT_EQ(w.lblResult->text(), QStringLiteral("Not measured"));
    EXPECT_EQ(w.grdHarm->text(3, 5), QStringLiteral("Pass"));
    w.mnuFPrint_Click();
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 1);
    const RenderedDocument page = RenderReportForTest(printed[0], QStringLiteral("HarmLimits-measured-in-part"));
    QStringList shown;
    for (int n = 1; n <= 5; ++n) shown << w.grdHarm->text(n, 2);
    shown << QStringLiteral("Pass");
    ExpectPartlyMeasuredSaidSo(page, shown, {QStringLiteral("Not measured: orders 7-39")}, QStringLiteral("HarmLimits"));
    EXPECT_EQ(page.text().count(QStringLiteral("Not measured")), 1);
    ExpectEveryWordWithinThePage(printed[0], QStringLiteral("HarmLimits"));
}

TEST_F(HarmWindows, UnreadableLimitFileStopsAfterTheReadings)
{
    gInterfaceType = InterfaceSimulation;
    gPhase[0].Voltage = 100;
    gPhase[0].CurrLimit = 2;
    frmHarmComp w;
    gLimitFilePath = Write(QStringLiteral("bad.hlm"), "\"c\"\r\n");
    w.AcquireAndCheckHarmonics(0, 0);
    EXPECT_EQ(w.lblMeas[0]->text(), QStringLiteral("140"));
    EXPECT_EQ(w.lblMeas[1]->text(), QStringLiteral("0.700"));
    ASSERT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(MsgBoxLog()[1].prompt, QStringLiteral("Could not load limit file."));
    EXPECT_EQ(MsgBoxLog()[1].style, vbCritical);
    EXPECT_EQ(w.grdHarm->text(1, 2), QString());
}

// ---- The limit file list and activation.

TEST_F(HarmWindows, ActivationListsTheProgramFolderAndReacquiresWhenLive)
{
    gInterfaceType = InterfaceSimulation;
    gPhase[0].Voltage = 230;
    gPhase[0].CurrLimit = 1;
    gPhaseMode = PhaseSingle;
    frmHarmComp w;
    w.Form_Activate();
    EXPECT_TRUE(w.tbsPhase->isHidden());
    QStringList listed;
    for (int i = 0; i < w.cmbLimitFiles->count(); ++i) listed << w.cmbLimitFiles->itemText(i);
    for (const char* f : {"IEC32_ClassA.hlm", "IEC32_ClassB.hlm", "IEC32_ClassC.hlm", "IEC32_ClassD_Steady.hlm"})
        EXPECT_TRUE(listed.contains(QLatin1String(f))) << f;
    EXPECT_EQ(w.cmbLimitFiles->currentIndex(), 0);
    EXPECT_EQ(gLimitFilePath, QDir(ProgramFolder()).filePath(listed[0]));

    // The file in use stays selected.
    const int c = int(listed.indexOf(QStringLiteral("IEC32_ClassC.hlm")));
    gLimitFilePath = QDir(ProgramFolder()).filePath(QStringLiteral("IEC32_ClassC.hlm"));
    w.Form_Activate();
    EXPECT_EQ(w.cmbLimitFiles->currentIndex(), c);
    EXPECT_EQ(gHarmLimitFlags[3], LimitPctFundPf);
    EXPECT_EQ(w.lblResult->text(), QString());   // not live: nothing measured

    // A file outside the program folder: the first entry again.
    gLimitFilePath = Write(QStringLiteral("IEC32_ClassC.hlm"), kVoltage);
    w.Form_Activate();
    EXPECT_EQ(w.cmbLimitFiles->currentIndex(), 0);

    // Live: picking a file and coming back measure again.
    SeedRnd(3);
    w.cmdTest_Click();
    EXPECT_FALSE(w.lblResult->text().isEmpty());
    const float first = w.Spectrum()[1];
    w.cmbLimitFiles->setCurrentIndex(c);
    EXPECT_NE(w.Spectrum()[1], first);
    EXPECT_EQ(gLimitFilePath, QDir(ProgramFolder()).filePath(QStringLiteral("IEC32_ClassC.hlm")));
    const float second = w.Spectrum()[1];
    w.Form_Activate();
    EXPECT_NE(w.Spectrum()[1], second);
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isHidden());
    EXPECT_FALSE(w.Live());
}

// ---- Test data files and printing.

TEST_F(HarmWindows, TestDataFileRoundTripKeepsTextsAndColours)
{
    gInterfaceType = InterfaceSimulation;
    gPhase[0].Voltage = 230;
    frmHarmComp w;
    gLimitFilePath = Write(QStringLiteral("volt.hlm"), "\"V\"\r\n0\r\n3,1,0.0001\r\n5,1,100\r\n");
    w.AcquireAndCheckHarmonics(0, 0);
    ASSERT_EQ(w.grdHarm->text(3, 5), QStringLiteral("Fail"));
    const QString r3 = w.grdHarm->text(3, 2);

    // Save without a name asks for one; the extension is added.
    chosen = {dir.filePath(QStringLiteral("run1"))};
    w.mnuFSave_Click();
    const QString saved = dir.filePath(QStringLiteral("run1.htd"));
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_EQ(w.TestDataFileName(), saved);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Save Harmonic Test File..."));
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("Harmonic Test (*.htd)|*.HTD|All Files (*.*)|*.*"));

    // Save As onto it asks; No keeps the file.
    const QByteArray before = Read(saved);
    w.grdHarm->clearAllTexts();
    chosen = {saved};
    answers = {vbNo};
    w.mnuFSAs_Click();
    EXPECT_EQ(Read(saved), before);
    EXPECT_EQ(Prompts().last(), QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"));

    chosen = {dir.filePath(QStringLiteral("run1"))};
    w.mnuFOpen_Click();
    EXPECT_EQ(w.grdHarm->text(3, 2), r3);
    EXPECT_EQ(w.grdHarm->text(3, 5), QStringLiteral("Fail"));
    EXPECT_EQ(w.grdHarm->backColor(3, 5), QColor(255, 0, 0));
    EXPECT_EQ(w.grdHarm->text(5, 5), QStringLiteral("Pass"));

    // A file the grid refuses changes nothing, silently; a cancelled dialog too.
    ClearMsgBoxLog();
    chosen = {Write(QStringLiteral("junk.htd"), "not a grid file"), QString()};
    w.mnuFOpen_Click();
    w.mnuFOpen_Click();
    EXPECT_EQ(w.TestDataFileName(), saved);
    EXPECT_EQ(w.grdHarm->text(3, 5), QStringLiteral("Fail"));
    EXPECT_TRUE(MsgBoxLog().isEmpty());
}

TEST_F(HarmWindows, BothPrintsShowTheirHeadersAndFooters)
{
    gInterfaceType = InterfaceSimulation;
    gPhase[0].Voltage = 230;
    SetPrintToPdfFolder(dir.path());
    gLimitFilePath = Write(QStringLiteral("volt.hlm"), kVoltage);
    {
        frmHarmComp w;
        w.AcquireAndCheckHarmonics(0, 0);
        w.mnuFPrint_Click();
    }
    {
        frmLimitEdit e;
        e.Form_Activate();
        e.mnuFPrint_Click();
    }
    const QStringList printed = PrintedPdfFiles();
    SetPrintToPdfFolder(QString());
    ASSERT_EQ(printed.size(), 2) << Prompts().join(u'|').toStdString();
    const struct {
        int file;
        const char* title;
        const char* column;
    } cases[] = {{0, "Harmonic Limits Check", "% of Limit"}, {1, "Harmonic Limit File Editor", "Limit type"}};
    for (const auto& c : cases) {
        const QString text = PdfText(printed[c.file]);
        ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing";
        EXPECT_TRUE(text.contains(QLatin1String(c.title))) << c.title;
        EXPECT_TRUE(text.contains(QLatin1String(c.column))) << c.title;
        EXPECT_TRUE(text.contains(QStringLiteral("Page #1"))) << c.title;
        EXPECT_TRUE(text.contains(QStringLiteral("Korvanth"))) << c.title;
        EXPECT_TRUE(text.contains(QStringLiteral("Limits applied = ") + gLimitFilePath)) << c.title;
        EXPECT_TRUE(text.contains(QStringLiteral("Printed on: "))) << c.title;
    }
}

// ---- The editor.

TEST_F(HarmWindows, EditorWritesEditedKindsAndDropsValuesOfNone)
{
    gLimitFilePath = Write(QStringLiteral("lim.hlm"), "\"Comment\"\r\n1\r\n0,1,7\r\n3,1,2.5\r\n5,1,0.0001234\r\n");
    frmLimitEdit e;
    e.Form_Activate();
    EXPECT_EQ(e.txtComment->toPlainText(), QStringLiteral("Comment"));
    EXPECT_TRUE(e.optParam[1]->isChecked());
    EXPECT_EQ(e.grdLimits->text(3, 1), QStringLiteral("Absolute Value"));
    EXPECT_EQ(e.grdLimits->text(5, 2), QStringLiteral("0.000"));
    EXPECT_FALSE(e.Changed());

    e.grdLimits->commitEdit(3, 1, QStringLiteral("2"));   // "Percent of Fund."
    e.grdLimits->commitEdit(7, 2, QStringLiteral("4.5"));   // a value without a kind is not written
    EXPECT_TRUE(e.Changed());
    ASSERT_TRUE(e.mnuFSave_Click());
    EXPECT_FALSE(e.Changed());
    // Order 0 and the full value of order 5 are kept, though no row shows them as they are.
    EXPECT_EQ(Read(gLimitFilePath), QByteArray("\"Comment\"\r\n1\r\n0,1,7\r\n3,2,2.5\r\n5,1,0.0001234\r\n"));

    e.grdLimits->commitEdit(3, 1, QStringLiteral("0"));   // "None"
    ASSERT_TRUE(e.mnuFSave_Click());
    EXPECT_EQ(Read(gLimitFilePath), QByteArray("\"Comment\"\r\n1\r\n0,1,7\r\n5,1,0.0001234\r\n"));
}

TEST_F(HarmWindows, EditorEditsSurviveAVisitToTheTestWindow)
{
    gInterfaceType = InterfaceSimulation;
    gLimitFilePath = Write(QStringLiteral("lim.hlm"), "\"c\"\r\n1\r\n3,1,2.5\r\n");
    frmLimitEdit e;
    e.Form_Activate();
    e.grdLimits->commitEdit(3, 2, QStringLiteral("9"));
    e.grdLimits->commitEdit(4, 1, QStringLiteral("1"));   // "Absolute Value"
    // The test window reads the file into the shared tables and measures.
    {
        frmHarmComp w;
        w.AcquireAndCheckHarmonics(0, 1);
        EXPECT_FLOAT_EQ(gHarmLimitValues[3], 2.5f);
    }
    e.Form_Activate();
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(e.grdLimits->text(3, 2), QStringLiteral("9.000"));
    EXPECT_EQ(e.grdLimits->text(4, 1), QStringLiteral("Absolute Value"));
    ASSERT_TRUE(e.mnuFSave_Click());
    EXPECT_EQ(Read(gLimitFilePath), QByteArray("\"c\"\r\n1\r\n3,1,9\r\n4,1,0\r\n"));
    // Saved and unchanged: the next activation reads the file in use again.
    gLimitFilePath = Write(QStringLiteral("other.hlm"), kVoltage);
    e.Form_Activate();
    EXPECT_EQ(e.FileName(), gLimitFilePath);
    EXPECT_TRUE(e.optParam[0]->isChecked());
}

TEST_F(HarmWindows, EditorOpenSaveAsAndSaveTargets)
{
    gLimitFilePath = Write(QStringLiteral("inuse.hlm"), "\"in use\"\r\n1\r\n3,1,1\r\n");
    QDir(dir.path()).mkdir(QStringLiteral("elsewhere"));
    const QString other = Write(QStringLiteral("elsewhere/other.hlm"), "\"other\"\r\n1\r\n5,1,2\r\n");
    frmLimitEdit e;
    e.Form_Activate();

    // Save As to a new name, then Save: the second save writes the file in use.
    chosen = {dir.filePath(QStringLiteral("copy"))};
    e.mnuFSAs_Click();
    const QString copy = dir.filePath(QStringLiteral("copy.hlm"));
    EXPECT_EQ(Read(copy), QByteArray("\"in use\"\r\n1\r\n3,1,1\r\n"));
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Save Harmonic Limit File..."));
    EXPECT_EQ(dialogs.back().filter, QStringLiteral("Harmonic Limits (*.hlm)|*.HLM|All Files (*.*)|*.*"));
    e.txtComment->setPlainText(QStringLiteral("changed"));
    ASSERT_TRUE(e.mnuFSave_Click());
    EXPECT_EQ(Read(gLimitFilePath), QByteArray("\"changed\"\r\n1\r\n3,1,1\r\n"));
    EXPECT_EQ(Read(copy), QByteArray("\"in use\"\r\n1\r\n3,1,1\r\n"));

    // Open from another folder, then Save: that file is written.
    chosen = {dir.filePath(QStringLiteral("elsewhere/other"))};
    e.mnuFOpen_Click();
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Open Harmonic Limit File..."));
    EXPECT_EQ(gLimitFilePath, other);
    e.grdLimits->commitEdit(5, 2, QStringLiteral("3"));
    ASSERT_TRUE(e.mnuFSave_Click());
    EXPECT_EQ(Read(other), QByteArray("\"other\"\r\n1\r\n5,1,3\r\n"));

    // A file that cannot be read: the editor stays as it was.
    chosen = {Write(QStringLiteral("bad.hlm"), "\"c\"\r\n1\r\n5,9,1\r\n")};
    e.mnuFOpen_Click();
    EXPECT_EQ(Prompts().last(), QStringLiteral("Select limit file is invalid."));
    EXPECT_EQ(e.FileName(), other);
    EXPECT_EQ(e.grdLimits->text(5, 2), QStringLiteral("3.000"));
}

TEST_F(HarmWindows, EditorClosingQuestionAndFailedSaves)
{
    gLimitFilePath = Write(QStringLiteral("lim.hlm"), "\"c\"\r\n0\r\n3,1,1\r\n");
    const QString question = QStringLiteral("Changes made to the limit file\r\nhave not been saved yet.\r\n"
                                            "Do you want to save them\r\nbefore closing this form ?");
    {
        // Clear all, then closing: no question.
        frmLimitEdit e;
        e.Form_Activate();
        answers = {vbYes};
        e.mnuEClear_Click();
        EXPECT_EQ(Prompts().last(), QStringLiteral("Are your sure you want to clear all limit values?"));
        EXPECT_EQ(e.grdLimits->text(3, 1), QStringLiteral("None"));
        EXPECT_EQ(e.Kinds()[0], 0);
        ClearMsgBoxLog();
        EXPECT_TRUE(e.Form_QueryUnload());
        EXPECT_TRUE(MsgBoxLog().isEmpty());
    }
    {
        // Only the type switched: asked; Yes writes type 1.
        frmLimitEdit e;
        e.Form_Activate();
        e.optParam[1]->click();
        EXPECT_TRUE(e.Changed());
        answers = {vbYes};
        EXPECT_TRUE(e.Form_QueryUnload());
        EXPECT_EQ(Prompts().last(), question);
        EXPECT_EQ(Read(gLimitFilePath), QByteArray("\"c\"\r\n1\r\n3,1,1\r\n"));
    }
    {
        // Escape asks as closing does.
        frmLimitEdit e;
        e.show();
        e.Form_Activate();
        e.grdLimits->commitEdit(3, 2, QStringLiteral("2"));
        ClearMsgBoxLog();
        answers = {vbNo};
        QTest::keyClick(&e, Qt::Key_Escape);
        EXPECT_EQ(Prompts(), QStringList{question});
        EXPECT_TRUE(e.isHidden());
        EXPECT_EQ(Read(gLimitFilePath), QByteArray("\"c\"\r\n1\r\n3,1,1\r\n"));
    }
    {
        // A failed save keeps the changes marked and the window open.
        frmLimitEdit e;
        e.Form_Activate();
        e.grdLimits->commitEdit(3, 2, QStringLiteral("2"));
        QFile::remove(gLimitFilePath);
        QDir(dir.path()).mkdir(QStringLiteral("lim.hlm"));   // a folder where the file was: no write
        ClearMsgBoxLog();
        EXPECT_FALSE(e.mnuFSave_Click());
        EXPECT_TRUE(e.Changed());
        answers = {vbYes};   // the question; the save error box gets OK
        EXPECT_FALSE(e.Form_QueryUnload());
        EXPECT_TRUE(e.Changed());
        answers = {vbNo};
        EXPECT_TRUE(e.Form_QueryUnload());
    }
}

TEST_F(HarmWindows, EditLimitsMenuOpensTheEditorOnTheChosenFile)
{
    gInterfaceType = InterfaceSimulation;
    Forms::Clear();
    RegisterComplianceWindows();
    frmHarmComp w;
    w.Form_Activate();
    ASSERT_GT(w.cmbLimitFiles->count(), 0);
    w.mnuELimFile_Click();
    frmLimitEdit* editor = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmLimitEdit*>(t); e && !e->isHidden()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->Form_Activate();
    EXPECT_EQ(editor->FileName(), QDir(ProgramFolder()).filePath(w.cmbLimitFiles->currentText()));
    // Each window's help page.
    w.mnuHelp_Click();
    EXPECT_EQ(HelpWindowPage(), QStringLiteral(":/help/272.html"));
    editor->mnuHelp_Click();
    EXPECT_EQ(HelpWindowPage(), QStringLiteral(":/help/274.html"));
    HelpWindow()->hide();
    editor->close();
    QApplication::processEvents();
    Forms::Clear();
}

// ---- How the windows look.

TEST_F(HarmWindows, WindowsShowEveryControlWhole)
{
    gInterfaceType = InterfaceSimulation;
    gPhase[0].Voltage = 230;
    gPhase[0].CurrLimit = 4;
    const struct {
        const char* name;
        int phaseMode;
        int angle;
    } variants[] = {{"single", PhaseSingle, 120}, {"three", PhaseThree, 120}, {"split", PhaseThree, 180}};
    for (const auto& v : variants) {
        gPhaseMode = v.phaseMode;
        gModelPhaseAngle = v.angle;
        frmHarmComp w;
        w.Form_Activate();
        gLimitFilePath = QDir(ProgramFolder()).filePath(QStringLiteral("IEC32_ClassD_Steady.hlm"));
        w.AcquireAndCheckHarmonics(0, 1);
        EXPECT_FALSE(w.fraClassD->isHidden());
        EXPECT_WINDOW_OK(&w) << v.name;
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("frmHarmComp-%1.png").arg(QLatin1String(v.name))));
    }
    frmLimitEdit e;
    e.Form_Activate();
    EXPECT_WINDOW_OK(&e);
    SaveWindowImage(&e, QDir(RenderingFolder()).filePath(QStringLiteral("frmLimitEdit.png")));
}
