// The firmware-mode setup files (".160", ".704"): round trip through New and Open, keys by output mode,
// parameters present, empty and absent, whole-file checks before anything is applied, the name rules
// of Open and Save As, and writes that fail.
#include "avionics/firmware/firmwarerig.h"
#include "common/testutil.h"
#include "shell/programfiles.h"
#include "platform/events/filedialog.h"
#include "platform/system/inifile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class FirmwareSetupFile : public FirmwareRig {
protected:
    TempDir dir;
    QString Path(const char* name) { return dir.file(QLatin1String(name)); }
    void SaveAs(frmFirmwareMode& w, const QString& name)
    {
        chosen.push_back(name);
        w.mnuFSAs_Click();
    }
    void Open(frmFirmwareMode& w, const QString& name)
    {
        chosen.push_back(name);
        w.mnuFOpen_Click();
    }
};

} // namespace

TEST_F(FirmwareSetupFile, SaveNewOpenRestoresTheChoice)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    w.optStandard[StdEurocae]->click();
    w.optGroup[1]->click();
    w.optDCCat[2]->click();
    Tick(w, {0, 3, 7, 9, 11, 15});
    w.cmbFreq->setCurrentText(QStringLiteral("5.0"));
    w.cmbVMod->setCurrentText(QStringLiteral("20"));
    w.cmbInt->setCurrentIndex(w.cmbInt->findText(QStringLiteral("23")));
    w.txtRepeat->setText(QStringLiteral("5"));
    w.txtEUT->setText(QStringLiteral("Box 7"));
    w.txtSite->setText(QStringLiteral("Lab 2"));
    w.txtComment->setText(QStringLiteral("first"));
    gPhase[0].Voltage = 115.5f;
    const QString file = Path("choice.160");
    SaveAs(w, file);
    EXPECT_EQ(w.TestFileName, file);
    EXPECT_EQ(IniFile::ReadFrom(file, QStringLiteral("Nominal Settings"), QStringLiteral("AC_Voltage")), QStringLiteral("115.5"));
    EXPECT_EQ(IniFile::ReadFrom(file, QStringLiteral("Normal State test"), QStringLiteral("Frequency Variations")), QStringLiteral("1"));

    w.mnuFNew_Click();
    EXPECT_TRUE(TickedEntries(w).isEmpty());
    EXPECT_TRUE(w.TestFileName.isEmpty());
    EXPECT_FALSE(w.cmdPrint->isEnabled());
    w.optStandard[StdDo160D]->click();
    w.optDCCat[0]->click();
    w.cmbFreq->setCurrentIndex(0);
    w.cmbVMod->setCurrentIndex(0);
    w.txtRepeat->setText(QStringLiteral("2"));
    w.txtEUT->clear();

    Open(w, file);
    EXPECT_TRUE(Prompts().isEmpty()) << Prompts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.TestFileName, file);
    EXPECT_TRUE(w.optStandard[StdEurocae]->isChecked());
    EXPECT_TRUE(w.optGroup[1]->isChecked());
    EXPECT_TRUE(w.optDCCat[2]->isChecked());
    EXPECT_EQ(TickedEntries(w), (QList<int>{0, 3, 7, 9, 11, 15}));
    EXPECT_EQ(w.cmbFreq->currentText(), QStringLiteral("5.0"));
    EXPECT_EQ(w.cmbVMod->currentText(), QStringLiteral("20"));
    EXPECT_EQ(w.cmbInt->currentText(), QStringLiteral("23"));
    EXPECT_EQ(w.txtRepeat->text(), QStringLiteral("5"));
    EXPECT_EQ(w.txtEUT->text(), QStringLiteral("Box 7"));
    EXPECT_EQ(w.txtSite->text(), QStringLiteral("Lab 2"));
    EXPECT_FALSE(w.cmdPrint->isEnabled());
}

TEST_F(FirmwareSetupFile, KeysFollowTheOutputModeAndBothSetsStay)
{
    const QString file = Path("modes.160");
    {
        frmFirmwareMode w(FirmwareKind::Do160);
        Tick(w, {0, 1, 5, 6, 10, 11});
        SaveAs(w, file);
    }
    gOutputMode = ModeDc;
    {
        frmFirmwareMode w(FirmwareKind::Do160);
        Open(w, file);
        // The DC captions are keys the AC file lacks.
        EXPECT_EQ(TickedEntries(w), QList<int>{6});
        Tick(w, {0, 5});
        answers.push_back(vbYes);
        SaveAs(w, file);
    }
    const IniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Normal State test"), QStringLiteral("Voltage and Frequency Minimum")), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Normal State test"), QStringLiteral("Voltage Minimum")), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Normal State test"), QStringLiteral("Under Voltage")), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Normal State test"), QStringLiteral("Voltage Modulation")), QStringLiteral("1"));

    // MIL-STD-704: the unbalance box is the ripple box in DC.
    gOutputMode = ModeAc;
    const QString mil = Path("modes.704");
    {
        frmFirmwareMode w(FirmwareKind::Mil704);
        Tick(w, {0, 2});
        SaveAs(w, mil);
    }
    gOutputMode = ModeDc;
    frmFirmwareMode w(FirmwareKind::Mil704);
    Open(w, mil);
    EXPECT_EQ(TickedEntries(w), QList<int>{0});
}

TEST_F(FirmwareSetupFile, ParametersPresentEmptyAndAbsent)
{
    const QString file = Path("params.160");
    WriteText(file, QStringLiteral("[General Settings]\nTest_Standard=2.5\n[Normal State test]\nVoltage Surge=01\nVoltage Unbalance=10\n"
                                   "Waveform Distortion=1.0\n[Normal State Parameters]\nVoltage_Modulation=\nPower_Interrupts=40\n"
                                   "Power_Repeat=12\n[UserData]\nEUT=\nComment=  kept  \n"));
    frmFirmwareMode w(FirmwareKind::Do160);
    w.cmbVMod->setCurrentText(QStringLiteral("50"));
    w.cmbFreq->setCurrentText(QStringLiteral("2.0"));
    w.txtEUT->setText(QStringLiteral("unit"));
    Open(w, file);
    EXPECT_TRUE(w.optStandard[StdAirbus]->isChecked());
    EXPECT_EQ(TickedEntries(w), (QList<int>{4, 6}));
    EXPECT_EQ(w.cmbVMod->currentText(), QStringLiteral("50"));       // present and empty: unchanged
    EXPECT_EQ(w.cmbFreq->currentText(), QStringLiteral("0.014"));    // absent: the default
    EXPECT_EQ(w.cmbInt->currentText(), QStringLiteral("1"));         // a number the list lacks
    EXPECT_EQ(w.txtRepeat->text(), QStringLiteral("9"));
    EXPECT_EQ(w.txtEUT->text(), QStringLiteral("unit"));
    EXPECT_EQ(w.txtTestedBy->text(), QStringLiteral("Test department"));
    EXPECT_EQ(w.txtComment->text(), QStringLiteral("kept"));

    // Absent "Voltage_Modulation" sets 0.01.
    WriteText(file, QStringLiteral("[General Settings]\nTest_Standard=0\n"));
    Open(w, file);
    EXPECT_EQ(w.cmbVMod->currentText(), QStringLiteral("0.01"));

    // A missing file reads as all defaults and becomes the name.
    Tick(w, {0});
    Open(w, Path("new.160"));
    EXPECT_TRUE(TickedEntries(w).isEmpty());
    EXPECT_EQ(w.TestFileName, Path("new.160"));
}

TEST_F(FirmwareSetupFile, AnIndexTheGroupLacksAppliesNothing)
{
    const QString good = Path("good.160");
    frmFirmwareMode w(FirmwareKind::Do160);
    Tick(w, {1});
    SaveAs(w, good);
    const QString bad = Path("bad.160");
    WriteText(bad, QStringLiteral("[General Settings]\nTest_Standard=1\nEurocae_Group=1\nDC_Category=3\n"
                                  "[Normal State test]\nVoltage Surge=1\n[UserData]\nEUT=other\n"));
    Open(w, bad);
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style & 0x70, vbCritical);
    EXPECT_TRUE(MsgBoxLog()[0].prompt.contains(QLatin1String("DC_Category")));
    EXPECT_TRUE(w.optStandard[StdDo160D]->isChecked());
    EXPECT_EQ(TickedEntries(w), QList<int>{1});
    EXPECT_TRUE(w.txtEUT->text().isEmpty());
    EXPECT_EQ(w.TestFileName, good);

    WriteText(bad, QStringLiteral("[General Settings]\nTest_Standard=3\n"));
    Open(w, bad);
    EXPECT_EQ(MsgBoxLog().size(), 2);
    EXPECT_EQ(w.TestFileName, good);
    // A revision index 2 is one the MIL-STD-704 panel lacks.
    frmFirmwareMode m(FirmwareKind::Mil704);
    WriteText(bad, QStringLiteral("[General Settings]\nTest_Standard=2\n"));
    const QString mil = Path("bad.704");
    QFile::copy(bad, mil);
    Open(m, mil);
    EXPECT_EQ(MsgBoxLog().size(), 3);
    EXPECT_TRUE(m.optStandard[Rev704E]->isChecked());
}

TEST_F(FirmwareSetupFile, OpenNameRules)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    const QString saved = Path("plain.160");
    Tick(w, {4});
    SaveAs(w, Path("plain"));   // no point: the extension is added
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(w.TestFileName, saved);
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Save DO160 Test File As..."));
    EXPECT_EQ(dialogs.back().filter, QStringLiteral("DO 160 Immunity Tests (*.160)|*.160|All Files (*.*)|*.*"));

    w.mnuFNew_Click();
    Open(w, Path("plain"));
    EXPECT_EQ(TickedEntries(w), QList<int>{4});
    EXPECT_EQ(dialogs.back().title, QStringLiteral("Open Test File..."));
    EXPECT_EQ(dialogs.back().filter, QStringLiteral("DO-160 Immunity Tests (*.160)|*.160|All Files (*.*)|*.*"));

    const QString upper = Path("CAPS.160");
    QFile::copy(saved, upper);
    w.mnuFNew_Click();
    Open(w, upper);
    EXPECT_EQ(TickedEntries(w), QList<int>{4});

    const QString refusal = QStringLiteral("File type selected is not a valid for this test mode.\r\nIEC 61000-4 file type must be .160.");
    w.mnuFNew_Click();
    QFile::copy(saved, Path("other.704"));
    Open(w, Path("other.704"));
    ASSERT_EQ(Prompts(), QStringList{refusal});
    EXPECT_TRUE(TickedEntries(w).isEmpty());
    EXPECT_TRUE(w.TestFileName.isEmpty());

    QDir(dir.path()).mkdir(QStringLiteral("folder.d"));
    Open(w, dir.file(QStringLiteral("folder.d/name")));
    EXPECT_EQ(Prompts(), (QStringList{refusal, refusal}));
    // A cancelled dialog changes nothing.
    Open(w, QString());
    EXPECT_EQ(MsgBoxLog().size(), 2);
}

TEST_F(FirmwareSetupFile, SaveAsksOnlyWithoutAName)
{
    frmFirmwareMode w(FirmwareKind::Mil704);
    w.mnuFSave_Click();   // cancelled Save As
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::Save);
    EXPECT_TRUE(dialogs[0].defaultName.endsWith(QLatin1String("IEC_Test/*.704")));
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Save MIL-STD 704 Test File As..."));

    const QString file = Path("m.704");
    SaveAs(w, file);
    Tick(w, {0});
    w.mnuFSave_Click();
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(IniFile::ReadFrom(file, QStringLiteral("Normal State test"), QStringLiteral("Voltage Test")), QStringLiteral("1"));

    // Save As onto an existing file, answered No: nothing changes.
    const QString other = Path("o.704");
    WriteText(other, QStringLiteral("[x]\ny=1\n"));
    SaveAs(w, other);
    EXPECT_EQ(Prompts(), QStringList{QStringLiteral("File specified already exists. Do you want to \r\noverwrite this file?")});
    EXPECT_EQ(MsgBoxLog().back().style, vbYesNo | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(w.TestFileName, file);
    EXPECT_EQ(ReadText(other), QStringLiteral("[x]\ny=1\n"));
}

// With no current file, Save opens the Save As dialog in "IEC_Test": a name typed there ("fw1") is written
// there with the panel's extension.
TEST_F(FirmwareSetupFile, SaveWithoutAFileOpensInTheTestFolder)
{
    const QString folder = QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test"));
    for (FirmwareKind kind : {FirmwareKind::Do160, FirmwareKind::Mil704}) {
        frmFirmwareMode w(kind);
        const QString written = QDir(folder).filePath(kind == FirmwareKind::Do160 ? QStringLiteral("fw1.160") : QStringLiteral("fw1.704"));
        QFile::remove(written);
        QString opened;
        // The dialog as the operator uses it: the name typed is taken in the folder it opened in.
        SetFileDialogResponder([&opened](const FileDialogRequest& r) -> std::optional<QString> {
            const QFileInfo start(FileDialogStartPath(r));
            opened = start.isDir() ? start.filePath() : start.path();
            return QDir(opened).filePath(QStringLiteral("fw1"));
        });
        w.mnuFSave_Click();
        EXPECT_EQ(QDir::cleanPath(opened), QDir::cleanPath(folder));
        EXPECT_TRUE(QFile::exists(written)) << written.toStdString();
        EXPECT_EQ(w.TestFileName, written);
        QFile::remove(written);
    }
}

TEST_F(FirmwareSetupFile, AWriteThatFailsIsReportedAndKeepsTheName)
{
    frmFirmwareMode w(FirmwareKind::Do160);
    const QString file = Path("first.160");
    SaveAs(w, file);
    ASSERT_EQ(w.TestFileName, file);
    // A folder that does not exist.
    SaveAs(w, dir.file(QStringLiteral("missing/second.160")));
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog()[0].style & 0x70, vbCritical);
    EXPECT_EQ(w.TestFileName, file);

    // A name the file system refuses to replace (a folder of that name): reported, the name kept.
    QDir(dir.path()).mkdir(QStringLiteral("taken.160"));
    answers.push_back(vbYes);
    SaveAs(w, Path("taken.160"));
    EXPECT_EQ(MsgBoxLog().size(), 3);   // the overwrite question, then the failure
    EXPECT_EQ(w.TestFileName, file);

    // A read-only file: Save reports it, and the file stays as it was.
    if (getuid() == 0) return;   // permissions bind no superuser
    const QString before = ReadText(file);
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Tick(w, {0});
    w.mnuFSave_Click();
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(MsgBoxLog().size(), 4);
    EXPECT_EQ(ReadText(file), before);
    EXPECT_EQ(w.TestFileName, file);
}
