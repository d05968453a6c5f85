#include "compliance/harmlimits/frmLimitEdit.h"

#include "compliance/services/testreport.h"
#include "compliance/harmlimits/state.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "shell/help.h"
#include "platform/events/modalguard.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"
#include "platform/documents/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace {

constexpr int kLimitEditHelpTopic = 274;
constexpr int kLimitEditRows = 50;
const char* const kLimitEditFilter = "Harmonic Limits (*.hlm)|*.HLM|All Files (*.*)|*.*";

QStringList KindTexts()
{
    return {QStringLiteral("None"), QStringLiteral("Absolute Value"), QStringLiteral("Percent of Fund."),
            QStringLiteral("mA or mV per Watt"), QStringLiteral("Percent of Fund * PF")};
}

} // namespace

frmLimitEdit::frmLimitEdit(QWidget* owner)
    : HarmWindow(owner, QStringLiteral("frmLimitEdit"), QStringLiteral("Harmonic Limit Editor"))
{
    BuildWindow();
}

void frmLimitEdit::BuildWindow()
{
    QVBoxLayout* root = BuildFileMenus(*this, "&Save As...");
    mnuEClear = MenuItem(mnuEdit, "mnuEClear", "&Clear all");
    mnuHelp = BarItem(menuBar, "mnuHelp", "&Help");

    auto* top = new QHBoxLayout;
    auto* commentBox = new QVBoxLayout;
    auto* lblComment = new QLabel(QStringLiteral("Comment:"), this);
    commentBox->addWidget(lblComment);
    txtComment = new QPlainTextEdit(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setFixedHeight(QFontMetrics(font()).lineSpacing() * 3 + 12);
    commentBox->addWidget(txtComment);
    top->addLayout(commentBox, 1);

    fraParam = BuildParamFrame(this, QStringLiteral("Type:"), optParam);
    top->addWidget(fraParam, 0, Qt::AlignBottom);
    root->addLayout(top);

    grdLimits = new Grid(this);
    grdLimits->setObjectName(QStringLiteral("grdLimits"));
    grdLimits->setToolTip(QStringLiteral("Change harmonic limits"));
    root->addWidget(grdLimits, 1);
    SetFittedGrid(grdLimits, {2.0 / 3, 1.0 / 3});

    setFixedWidth(ScreenTwipsToPixels(5730));
    resize(width(), 520);

    connect(grdLimits, &Grid::cellEdited, this, &frmLimitEdit::grdLimits_Change);
    // The operator's click only: selecting the file's type from code changes nothing.
    for (QRadioButton* b : optParam) connect(b, &QRadioButton::clicked, this, &frmLimitEdit::optParam_Click);
    connect(mnuFOpen, &QAction::triggered, this, &frmLimitEdit::mnuFOpen_Click);
    connect(mnuFSave, &QAction::triggered, this, [this] { mnuFSave_Click(); });
    connect(mnuFSAs, &QAction::triggered, this, &frmLimitEdit::mnuFSAs_Click);
    connect(mnuFPrint, &QAction::triggered, this, &frmLimitEdit::mnuFPrint_Click);
    connect(mnuEClear, &QAction::triggered, this, &frmLimitEdit::mnuEClear_Click);
    connect(mnuFExit, &QAction::triggered, this, &frmLimitEdit::mnuFExit_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmLimitEdit::mnuHelp_Click);
    SetupLimitGrid();
    FillLimitGrid();
}

void frmLimitEdit::closeEvent(QCloseEvent* e)
{
    if (!Form_QueryUnload()) {
        e->ignore();
        return;
    }
    e->accept();   // not QDialog::closeEvent: it would reject(), which closes again
}

void frmLimitEdit::Form_Activate()
{
    // Unsaved edits stay: the operator may have looked at another window meanwhile.
    if (mChanged) return;
    Trap([this] {
        SetupLimitGrid();
        if (!gLimitFilePath.isEmpty()) LoadLimitsIntoEditor(gLimitFilePath);
    }, vbExclamation);
}

void frmLimitEdit::SetupLimitGrid()
{
    grdLimits->setMaxCols(2);
    grdLimits->setMaxRows(kLimitEditRows);
    grdLimits->setDecimalChar(QChar(gDecimalChar));
    grdLimits->setText(0, 1, QStringLiteral("Limit type"));
    grdLimits->setText(0, 2, QStringLiteral("Value"));
    grdLimits->setComboCell(Grid::All, 1, KindTexts());
    grdLimits->setNumberCell(Grid::All, 2, 0, 1e300, 3);
    grdLimits->setAlignment(Grid::All, 2, Qt::AlignRight | Qt::AlignVCenter);
    FitColumns();
}

void frmLimitEdit::FillLimitGrid()
{
    Trap([this] {
        mFilling = true;
        for (int n = 1; n <= kLimitEditRows; ++n) {
            grdLimits->setValue(n, 1, mKinds[size_t(n)]);
            grdLimits->setText(n, 2, FormatNumber(mValues[size_t(n)], QStringLiteral("##0.000")));
        }
        mFilling = false;
    }, vbExclamation);
    mFilling = false;
}

bool frmLimitEdit::LoadLimitsIntoEditor(const QString& path)
{
    QString comment;
    int type = HarmParamVolt;
    HarmKinds kinds{};
    HarmValues values{};
    if (!LoadLimitFile(path, comment, type, kinds, values)) {
        MsgBox(QStringLiteral("Select limit file is invalid."), vbExclamation, gAppTitle);
        return false;
    }
    mKinds = kinds;
    mValues = values;
    mFile = path;
    txtComment->setPlainText(comment);
    FillLimitGrid();
    optParam[size_t(type == HarmParamVolt ? 0 : 1)]->setChecked(true);
    mChanged = false;
    return true;
}

bool frmLimitEdit::SaveEditedLimits(const QString& path)
{
    const int type = optParam[0]->isChecked() ? HarmParamVolt : HarmParamCurrent;
    if (!SaveLimitFile(path, txtComment->toPlainText(), type, mKinds, mValues)) return false;
    mChanged = false;
    return true;
}

void frmLimitEdit::grdLimits_Change(int row, int col)
{
    if (mFilling || row < 1 || row > kLimitEditRows) return;
    if (col == 1) {
        const double v = grdLimits->value(row, 1);
        mKinds[size_t(row)] = int16_t(v < 0 ? 0 : std::nearbyint(v));
    } else {
        mValues[size_t(row)] = float(grdLimits->value(row, col));
    }
    mChanged = true;
}

void frmLimitEdit::optParam_Click() { mChanged = true; }

void frmLimitEdit::mnuFOpen_Click()
{
    Trap([this] {
        const std::optional<QString> name = AskOpenName(QStringLiteral("Open Harmonic Limit File..."), QLatin1String(kLimitEditFilter),
                                                        FileFolder(), QStringLiteral(".hlm"));
        if (name) LoadLimitsIntoEditor(*name);
    }, vbCritical);
}

bool frmLimitEdit::mnuFSave_Click()
{
    if (mFile.isEmpty()) {
        mnuFSAs_Click();
        return !mChanged;
    }
    return SaveEditedLimits(mFile);
}

void frmLimitEdit::mnuFSAs_Click()
{
    Trap([this] {
        const std::optional<QString> name = AskSaveName(QStringLiteral("Save Harmonic Limit File..."), QLatin1String(kLimitEditFilter),
                                                        FileFolder(), QStringLiteral(".hlm"));
        // The file in use stays, so a later Save writes there; a new editor's first name becomes its file.
        if (name && SaveEditedLimits(*name) && mFile.isEmpty()) mFile = *name;
    }, vbCritical);
}

QString frmLimitEdit::FileFolder() const { return mFile.isEmpty() ? QString() : QFileInfo(mFile).absolutePath(); }

void frmLimitEdit::mnuFPrint_Click() { PrintLimitTable(); }

void frmLimitEdit::PrintLimitTable()
{
    Trap([this] {
        grdLimits->print(HarmonicPrintOptions(QStringLiteral("Harmonic Limit File Editor"),
                                              gAppTitle + QStringLiteral(" Harmonic Limits Definition"),
                                              QStringLiteral("Printing Limits - Click Cancel to quit"), gManufacturer,
                                              mFile, GeneralDateTime(QDateTime::currentDateTime())));
    }, vbCritical);
}

void frmLimitEdit::mnuEClear_Click()
{
    if (MsgBox(QStringLiteral("Are your sure you want to clear all limit values?"), vbYesNo | vbQuestion | vbDefaultButton2,
               gAppTitle)
        != vbYes)
        return;
    mKinds.fill(LimitNone);
    mValues.fill(0.0f);
    SetupLimitGrid();
    FillLimitGrid();
}

void frmLimitEdit::mnuFExit_Click()
{
    gDialogResult = 1;
    close();
}

void frmLimitEdit::mnuHelp_Click() { ShowHelp(kLimitEditHelpTopic); }

bool frmLimitEdit::Form_QueryUnload()
{
    if (!mChanged) return true;
    const int refused = ModalLoopsRefused();
    const int answer = MsgBox(QStringLiteral("Changes made to the limit file\r\nhave not been saved yet.\r\n"
                                             "Do you want to save them\r\nbefore closing this form ?"),
                              vbYesNo | vbQuestion, gAppTitle);
    // Not asked (another window's run is under way): the edits and the window stay.
    if (ModalLoopsRefused() != refused) return false;
    if (answer != vbYes) {
        // Closing without saving: the next opening reads the file again.
        mChanged = false;
        return true;
    }
    return mnuFSave_Click();
}
