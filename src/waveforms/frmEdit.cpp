#include "waveforms/frmEdit.h"

#include "core/globals.h"
#include "shell/help.h"
#include "platform/widgets/grid.h"
#include "platform/events/msgbox.h"
#include "waveforms/arb_logic.h"
#include "waveforms/formplacement.h"
#include "platform/system/programfonts.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>

using namespace wavewin;

frmEdit::frmEdit(QWidget* parent, std::function<void(const QString&)> status) : QDialog(parent), mStatus(std::move(status))
{
    setWindowTitle(QStringLiteral("Waveform Editor"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(ProgramFontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(8.25);
    font.setBold(true);
    setFont(font);

    fraEdit = Place(new QGroupBox(QStringLiteral("Data grid:"), this), 120, 120, 2535, 4335);
    grdEdit = Place(new Grid(fraEdit), 120, 240, 2295, 3975);
    cmdOK = Place(new QPushButton(QStringLiteral("Cl&ose"), this), 2880, 180, 1095, 375);
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel"), this), 2880, 660, 1095, 375);
    cmdHelp = Place(new QPushButton(QStringLiteral("&Help"), this), 2880, 1140, 1095, 375);
    cmdInsert = Place(new QPushButton(QStringLiteral("&Insert"), this), 2880, 2580, 1095, 375);
    cmdDelete = Place(new QPushButton(QStringLiteral("&Delete"), this), 2880, 3060, 1095, 375);
    cmdClear = Place(new QPushButton(QStringLiteral("Cl&ear"), this), 2880, 3540, 1095, 375);
    setFixedSize(Px(4140), Px(4575));

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(220); });
    connect(cmdInsert, &QPushButton::clicked, this, [this] { cmdInsert_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(grdEdit, &Grid::cellEdited, this, [this] { PointsChanged = true; });
    connect(grdEdit, &QTableWidget::cellClicked, this, [this](int row, int) { CurrentRow = row + 1; });
    connect(grdEdit, &Grid::leaveCell, this, [this](int, int, int newRow, int) {
        if (newRow > 0) CurrentRow = newRow;
    });

    // Load.
    grdEdit->setMaxCols(1);
    grdEdit->setMaxRows(kArbPoints);
    grdEdit->setText(0, 1, QStringLiteral("Volts"));
    grdEdit->setColWidth(1, 12);
    PointsChanged = false;
    PeakVoltage = ::PeakVoltage();
    {
        WaitCursor hourglass;
        const int limit = EditorCellLimit(PeakVoltage);
        grdEdit->setIntegerCell(Grid::All, 1, -limit, limit, false);
        // An entry is read with the locale's decimal mark ("1.000" is no whole number under a comma).
        grdEdit->setDecimalChar(gDecimalChar == 44 ? QLatin1Char(',') : QLatin1Char('.'));
        const QSignalBlocker block(grdEdit);
        for (int r = 1; r <= kArbPoints; ++r) {
            grdEdit->setText(r, 0, QString::number(r));
            grdEdit->setText(r, 1, EditorCellText(gArbWave[size_t(r - 1)], PeakVoltage));
        }
    }
    Status(QStringLiteral("Waveform Editor Active"));
    grdEdit->setActiveCell(1, 1);
    CurrentRow = 1;
}

void frmEdit::Status(const QString& text)
{
    if (mStatus) mStatus(text);
}

QStringList frmEdit::Cells() const
{
    QStringList cells;
    cells.reserve(kArbPoints);
    for (int r = 1; r <= kArbPoints; ++r) cells << grdEdit->text(r, 1);
    return cells;
}

void frmEdit::SetCells(const QStringList& cells)
{
    const QSignalBlocker block(grdEdit);
    for (int r = 1; r <= kArbPoints && r <= cells.size(); ++r)
        if (grdEdit->text(r, 1) != cells[r - 1]) grdEdit->setText(r, 1, cells[r - 1]);
}

void frmEdit::cmdInsert_Click()
{
    QStringList cells = Cells();
    InsertEditorRow(cells, CurrentRow);
    SetCells(cells);
    PointsChanged = true;
}

void frmEdit::cmdDelete_Click()
{
    const int row = CurrentRow;
    QStringList cells = Cells();
    DeleteEditorRow(cells, row);
    SetCells(cells);
    CurrentRow = row;
    PointsChanged = true;
}

void frmEdit::cmdClear_Click()
{
    cmdClear->setEnabled(false);
    if (MsgBox(QStringLiteral("This operation will set all waveform\r\ndata points to zero!\r\nAre you sure you want to continue ?"),
               vbYesNo | vbDefaultButton2 | vbQuestion, gAppTitle) == vbYes) {
        Status(QStringLiteral("Clearing all data points..."));
        {
            WaitCursor hourglass;
            SetCells(QStringList(kArbPoints, QStringLiteral("0")));
        }
        Status(QStringLiteral("Waveform Editor Active"));
        CurrentRow = kArbPoints;
        PointsChanged = true;
    }
    cmdClear->setEnabled(true);
}

void frmEdit::cmdOK_Click()
{
    if (!PointsChanged) {
        gDialogResult = 0;
        accept();
        return;
    }
    std::optional<int> bad;
    {
        WaitCursor hourglass;
        // Every row is checked before the buffer changes: an entry error leaves it as it was.
        bad = EditorCellsToWave(Cells(), PeakVoltage, gArbWave);
    }
    if (bad) {
        CurrentRow = *bad;
        grdEdit->setActiveCell(*bad, 1);
        MsgBox(EditorEntryErrorText(*bad), vbInformation, gAppTitle);
        return;
    }
    gDialogResult = 1;
    accept();
}

void frmEdit::cmdCancel_Click()
{
    gDialogResult = 0;
    reject();
}
