#include "avionics/tables/tables_logic.h"

#include "avionics/tables/steptiming.h"
#include "avionics/tables/tables_edit.h"
#include "avionics/tables/tables_run.h"
#include "avionics/tables/tables_setup.h"
#include "core/conversions.h"
#include "shell/forms.h"
#include "core/globals.h"
#include "core/roundhalfeven.h"
#include "platform/system/inputfile.h"
#include "platform/events/msgbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

const char* const kMsgDcModeRefusal = "WARNING: Power source is in DC mode.\r\n"
                                      "The power group selected requires the power\r\n"
                                      "source to be in AC mode instead.\r\n"
                                      "Switch output mode from main program\r\n"
                                      "screen before selecting this test.";
const char* const kMsgAcModeRefusal = "WARNING: Power source is in AC mode.\r\n"
                                      "The power group selected requires the power\r\n"
                                      "source to be in DC mode instead.\r\n"
                                      "Switch output mode from main program\r\n"
                                      "screen before selecting this test.";
const char* const kMsgLoadFailed = "Load FAILED";
const char* const kMsgStepFileFailed = "ERROR: Test file failed to load.";

namespace {

const QString kNoStepFileHeader = QStringLiteral("No test sequence file selected, test settings cleared.");
const QString kNoStepFileStatus = QStringLiteral("No test sequence file available for this entry, test settings cleared.");
const QString kStepFileFailedStatus = QStringLiteral("Test sequence file load failed.");
const QString kLoadCompleted =
    QStringLiteral("Test sequence file load completed. - Select Test Control tab to view test program.");

QString DecodeText(const QByteArray& data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    return utf8.hasError() ? QString::fromLatin1(data) : text;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

} // namespace

QStringList ParseUserLibraryList(const QByteArray& data)
{
    const QString text = DecodeText(data);
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && IsBlank(text[i])) ++i;
        QString item;
        if (i < n && text[i] == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            item = text.mid(i + 1, end - i - 1);
            i = end + 1;
            while (i < n && text[i] != u',' && !IsLineEnd(text[i])) ++i;   // anything after the quote
        } else {
            const qsizetype from = i;
            while (i < n && text[i] != u',' && !IsLineEnd(text[i])) ++i;
            item = text.mid(from, i - from);
            while (!item.isEmpty() && IsBlank(item.back())) item.chop(1);
        }
        if (i < n) ++i;   // the comma or line end
        if (!item.isEmpty()) items << item;
    }
    return items;
}

QStringList ReadUserLibraryListFile(const QString& path)
{
    const QFileInfo info(path);
    // The name must match letter for letter: only a listing of the folder says so on every system.
    if (!QDir(info.absolutePath()).entryList({info.fileName()}, QDir::Files).contains(info.fileName(), Qt::CaseSensitive))
        return {};
    const std::optional<QByteArray> data = ReadInputFile(path, kSmallTextFileMax);
    return data ? ParseUserLibraryList(*data) : QStringList();
}

QStringList RevisionItems(const TableProfile& profile, const QString& programFolder)
{
    return FixedRevisionItems(profile)
           + ReadUserLibraryListFile(QDir(programFolder).filePath(QLatin1String(profile.userLibraryList)));
}

int StartRevisionIndex(const TableProfile& profile, int saved, int itemCount)
{
    return saved >= 0 && saved < itemCount ? saved
                                            : profile.fallbackRevision >= 0 ? profile.fallbackRevision : profile.highestRevision;
}

int StartPowerGroup(const TableProfile& profile, bool dcOutput, bool threePhase)
{
    if (profile.startGroup) return profile.startGroup(dcOutput, threePhase, gFreq, gVoltRange);
    if (dcOutput) return profile.startGroups.dc;
    return threePhase ? profile.startGroups.threePhase : profile.startGroups.singlePhase;
}

QString PowerGroupRefusal(const TableProfile& profile, int group, bool dcOutput)
{
    if (group < 0 || group >= int(profile.groups.size())) return {};
    const bool dcGroup = profile.groups[size_t(group)].mode == GroupMode::Dc;
    if (dcOutput && !dcGroup) return QLatin1String(kMsgDcModeRefusal);
    if (!dcOutput && dcGroup) return QLatin1String(kMsgAcModeRefusal);
    return {};
}

TableEngine::TableEngine(const TableProfile& profile, TablesView& view, const QString& programFolder)
    : mProfile(profile), mView(view), mProgramFolder(programFolder)
{
}

void TableEngine::FillRevisionList()
{
    mRevisions = RevisionItems(mProfile, mProgramFolder);
}

QString TableEngine::ItemFolder(int index) const
{
    return QStringLiteral("/") + mRevisions.value(index) + QStringLiteral("/");
}

QString TableEngine::GroupLabel() const
{
    return mProfile.groupLabel(mProfile, mRevisionItem, SelectedPowerGroup());
}

void TableEngine::RevisionClick(int index)
{
    if (index < 0 || index >= mRevisions.size()) return;
    const QString folder = ItemFolder(index);
    mRevisionItem = index;
    if (mProfile.revisionIsListIndex) {
        // The revision already chosen changes nothing; another loads its table and first test.
        if (folder == mLibraryFolder) return;
        mLibraryFolder = folder;
        mTestRevision = index;
        LoadPowerGroupTable(SelectedPowerGroup());
        LoadRowTestSequence(1);
        return;
    }
    // The revision first: a group's code, and so its table's name, may change with it.
    mTestRevision = std::min(index, mProfile.highestRevision);
    const bool newFolder = folder != mLibraryFolder;
    if (newFolder) {
        mLibraryFolder = folder;
        LoadPowerGroupTable(SelectedPowerGroup());
    }
    for (int g = 0; g < int(mProfile.groups.size()); ++g) {
        if (mProfile.groupCaptionForRevision) mView.SetGroupCaption(g, PowerGroupCaption(mProfile, g, mTestRevision));
        if (mProfile.groupHidden) mView.SetGroupHidden(g, mProfile.groupHidden(g, mTestRevision));
    }
    mView.RevisionChanged(mTestRevision);
    if (mProfile.revisionLoadsOnlyNewFolder) {
        if (newFolder) LoadRowTestSequence(1);
        return;
    }
    mView.SetGroupLabel(GroupLabel());
    ApplyGroupAvailability();
    mView.SetEutCategoryVisible(gOutputMode != ModeDc && mView.FirstMeasurementTabSelected()
                                && mTestRevision == mProfile.eutCategoryRevision);
    LoadRowTestSequence(1);
}

void TableEngine::ApplyGroupAvailability()
{
    for (int g = 0; g < int(mProfile.groups.size()); ++g)
        mView.SetGroupEnabled(g, mProfile.groupAvailable(g, mTestRevision, gPhaseMode == PhaseThree));
}

int TableEngine::SelectedPowerGroup() const
{
    int selected = 0;
    for (int g = 0; g < int(mProfile.groups.size()); ++g)
        if (mView.GroupTicked(g)) selected = g;
    return selected;
}

void TableEngine::PowerGroupClick(int group)
{
    if (group == mPowerGroup || group < 0 || group >= int(mProfile.groups.size())) return;
    const QString refusal = PowerGroupRefusal(mProfile, group, gOutputMode == ModeDc);
    if (!refusal.isEmpty()) {
        MsgBox(refusal, vbExclamation, gAppTitle);
        mView.TickGroup(mPowerGroup);
        return;
    }
    mPowerGroup = group;
    LoadPowerGroupTable(group);
    LoadRowTestSequence(1);
    const ::PowerGroup& g = mProfile.groups[size_t(group)];
    mView.SelectTestFrequency(g.frequencyItem, g.frequencyFree);
    if (size_t(group) < mProfile.groupLimitSets.size()) mView.LoadGroupDistortionLimits(mProfile.groupLimitSets[size_t(group)]);
}

void TableEngine::LoadPowerGroupTable(int group)
{
    const QString path = mProgramFolder + mLibraryFolder + TestTableFileName(mProfile, group, mTestRevision);
    if (!LoadGridFromIni(path)) {
        MsgBox(QLatin1String(kMsgLoadFailed), vbOKOnly);
        return;
    }
    mView.SetGroupLabel(GroupLabel());
    AddTableLink();
}

void TableEngine::AddTableLink()
{
    mLinkRows.clear();
    if (!mProfile.linkFirstRow) return;
    bool ticked = false;
    for (int g = 0; g < int(mProfile.groups.size()); ++g) ticked = ticked || mView.GroupTicked(g);
    const int first = ticked ? mProfile.linkFirstRow(SelectedPowerGroup()) : 0;
    // A table without both rows or without the column gets no link.
    if (first < 1 || first + 1 > mTestTable.Rows() || mProfile.linkColumn > mTestTable.Cols()) return;
    mLinkRows = {first, first + 1};
    const QString item = mLibraryFolder.mid(1, mLibraryFolder.size() - 2);
    const QString text = mProfile.linkText ? mProfile.linkText(item) : QString();
    for (int r : mLinkRows) mTestTable.SetCell(r, mProfile.linkColumn, text);
    const unsigned c = mProfile.linkColor;
    mView.ShowTableLink(mLinkRows, mProfile.linkColumn, text, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
}

void TableEngine::TestTableClick(int row, int column)
{
    if (mLinkRows.contains(row) && column == mProfile.linkColumn)
        Forms::Run(QLatin1String(mProfile.linkWindow), Forms::Action::ShowModeless, nullptr,
                   QLatin1String(mProfile.linkCaption));
    LoadRowTestSequence(row);
}

bool TableEngine::LoadGridFromIni(const QString& path)
{
    GridTable table;
    QString error;
    if (!ReadGridFile(path, GridFileKind::TestTable, mProfile.testTableMaxCols, table, &error)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    mTestTable = std::move(table);
    mView.SetTableHeader(mTestTable.description);
    mView.ShowTestTable(mTestTable);
    return true;
}

bool TableEngine::MayReplaceEditedSteps()
{
    if (!mStepTableChanged) return true;
    switch (MsgBox(UnsavedChangesQuestion(), vbYesNoCancel | vbQuestion, gAppTitle)) {
    case vbYes: return mView.SaveEditedStepTable();
    case vbNo: return true;
    default: return false;
    }
}

void TableEngine::LoadRowTestSequence(int row)
{
    if (!MayReplaceEditedSteps()) return;
    const QString base = mTestTable.Cell(row, mTestTable.Cols());
    mOpenedStepFile.clear();
    mTestLabel = mTestTable.Cell(row, 1) + mTestTable.Cell(row, 2) + QLatin1Char('\t') + mTestTable.Cell(row, 3);
    if (base.isEmpty()) {
        mStepTable = GridTable::Cleared();
        mView.ShowStepTable(mStepTable, StepGridPresentation(mStepTable, gOutputMode == ModeDc, mView.TrigBot()));
        mView.SetTestFileHeader(kNoStepFileHeader);
        mView.SetStatusText(kNoStepFileStatus);
        mStepTableChanged = false;
        return;
    }
    mStepFilePath = mProgramFolder + mLibraryFolder + base + QStringLiteral(".ini");
    if (LoadTestSequenceFile(mStepFilePath)) {
        mStepTableChanged = false;
        ShowStepTotals();
        mView.SetBarCaption(ProgressBar::Step, StepTimeText(mStepTable, 1));
    } else {
        MsgBox(QLatin1String(kMsgStepFileFailed), vbCritical, gAppTitle);
        mView.SetStatusText(kStepFileFailedStatus);
    }
    if (gPhaseMode == PhaseThree) mView.ShowPhaseBCColumns(mView.PhaseDisplayTicked());
}

void TableEngine::ShowStepTotals()
{
    mTotalTestTime = RoundHalfEven(TotalTestTime(mStepTable, 1, mStepTable.Rows()));
    mView.SetBarCaption(ProgressBar::Test, ProgressText(QStringLiteral("Complete test: "), 0, mTotalTestTime));
    mView.SetBarMax(ProgressBar::Test, mTotalTestTime > 0 ? mTotalTestTime : 1);
}

bool TableEngine::LoadTestSequenceFile(const QString& path)
{
    GridTable table;
    QString error;
    if (!ReadGridFile(path, GridFileKind::StepFile, mProfile.stepFileMaxCols, table, &error, mProfile.stepFileFormat,
                      mProfile.stepCellFromFile)) {
        MsgBox(error, vbCritical, gAppTitle);
        return false;
    }
    mStepTable = std::move(table);
    mView.SetTestFileHeader(mStepTable.description);
    if (mStepTable.phaseDisplay == 0 && mView.PhaseDisplayTicked()) mView.UntickPhaseDisplay();
    for (int r = 1; r <= mStepTable.Rows(); ++r)
        mView.SetStatusText(QStringLiteral("Loading test sequence file record %1 of %2").arg(r).arg(mStepTable.Rows()));
    mTrigColumn = FindColumn(mStepTable, QStringLiteral("Trig"));
    mView.ShowStepTable(mStepTable, StepGridPresentation(mStepTable, gOutputMode == ModeDc, mView.TrigBot()));
    // Row 1 is the step shown: its time and description, and the row selected as a whole (wherever the
    // operator's cell stood in the table before).
    ShowStepDescription(mStepTable, 1, mView);
    mView.SelectStepRow(1);
    mView.SetStatusText(kLoadCompleted);
    return true;
}

bool TableEngine::SaveTestSequenceFile(const QString& path)
{
    mLastError.clear();
    mStepTable.description = mView.TestFileHeader();
    mStepTable.phaseDisplay = mView.PhaseDisplayTicked() ? 1 : 0;
    if (!CheckStepTable(mStepTable, mProfile.stepFileMaxCols, &mLastError)) {
        MsgBox(mLastError, vbCritical, gAppTitle);
        return false;
    }
    // A number column holding what is no number (a table read from a file so) is not written: the file would
    // turn it into another number, or keep a text no run takes. The save's failure box says so.
    if (const std::optional<StepCellProblem> problem = FindUnsavableStepCell(mStepTable)) {
        mLastError = StepCellNotSavedText(*problem);
        return false;
    }
    for (int r = 1; r <= mStepTable.Rows(); ++r)
        mView.SetStatusText(QStringLiteral("Saving test sequence file record %1 of %2").arg(r).arg(mStepTable.Rows()));
    if (!WriteStepFile(path, mStepTable, mProfile.stepFileMaxCols, &mLastError, mProfile.stepFileFormat)) return false;
    mView.SetStatusText(QStringLiteral("Test sequence file saved as ") + FileNameOfPath(path));
    return true;
}
