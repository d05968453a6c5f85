/*
 * Builds the Report Setup dialog in code, fills it from the program-wide report settings and hands
 * the edited values back when it is closed with Close. The constructor creates and connects the
 * widgets, then Form_Load copies the settings in. The folder text field is what gets stored; the
 * tree only helps to fill it, and a choice in either Form_Load or the tree brings both into step.
 */
#include "compliance/report/frmIEC_Report_setup.h"

#include "compliance/report/report_setup_logic.h"
#include "compliance/services/testreport.h"
#include "core/globals.h"
#include "shell/help.h"
#include "platform/widgets/folderview.h"
#include "platform/events/msgbox.h"
#include "platform/system/programfonts.h"

#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

frmIEC_Report_setup::frmIEC_Report_setup(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmIEC_Report_setup"));
    setWindowTitle(QStringLiteral("Report Setup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(ProgramFontFamily(QStringLiteral("Arial")));
    f.setPointSizeF(8.25);
    setFont(f);

    auto* main = new QVBoxLayout(this);

    auto* headers = new QGroupBox(QStringLiteral("Report Headers:"), this);
    auto* hl = new QVBoxLayout(headers);
    for (int i = 0; i < 2; ++i) {
        txtHeader[size_t(i)] = new QLineEdit(headers);
        txtHeader[size_t(i)]->setObjectName(QStringLiteral("txtHeader_%1").arg(i));
        hl->addWidget(txtHeader[size_t(i)]);
    }
    main->addWidget(headers);

    auto* format = new QGroupBox(QStringLiteral("Report format:"), this);
    auto* fl = new QVBoxLayout(format);
    const QString formats[] = {QStringLiteral("Print on the Printer or to a PDF File"), QStringLiteral("Write a Text File"),
                               QLatin1String(kDocumentReportFormatName) + QLatin1Char(':')};
    for (int i = 0; i < 3; ++i) {
        optReportFormat[size_t(i)] = new QRadioButton(formats[i], format);
        optReportFormat[size_t(i)]->setObjectName(QStringLiteral("optReportFormat_%1").arg(i));
        fl->addWidget(optReportFormat[size_t(i)]);
    }
    // This first choice stays in force if Form_Load stops before it sets its own, so one format is
    // checked in any case.
    optReportFormat[0]->setChecked(true);
    // Radio buttons exclude each other among children of one parent. The naming pair therefore
    // needs its own group box; placed directly in `format`, choosing a naming would clear the
    // chosen format.
    auto* naming = new QGroupBox(format);
    auto* nl = new QVBoxLayout(naming);
    const char* namings[] = {"Prompt User for the report filename", "Let program assign random sequence number file name"};
    for (int i = 0; i < 2; ++i) {
        optUserPrompt[size_t(i)] = new QRadioButton(QLatin1String(namings[i]), naming);
        optUserPrompt[size_t(i)]->setObjectName(QStringLiteral("optUserPrompt_%1").arg(i));
        nl->addWidget(optUserPrompt[size_t(i)]);
    }
    optUserPrompt[0]->setChecked(true);
    auto* indent = new QHBoxLayout;
    indent->addSpacing(18);
    indent->addWidget(naming);
    fl->addLayout(indent);
    main->addWidget(format);

    auto* dest = new QGroupBox(QStringLiteral("Destination Folder for Word Reports:"), this);
    auto* dl = new QVBoxLayout(dest);
    txtFolder = new QLineEdit(dest);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    dl->addWidget(txtFolder);
    mModel = NewFolderTreeModel(this, QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    mModel->setRootPath(QDir::rootPath());
    drvDirectory = new QTreeView(dest);
    drvDirectory->setObjectName(QStringLiteral("drvDirectory"));
    drvDirectory->setModel(mModel);
    // Column 0, the folder name, stays; the model's other details are hidden. The model has to be
    // set first, as the view has no columns before that.
    for (int c = 1; c < mModel->columnCount(); ++c) drvDirectory->hideColumn(c);
    drvDirectory->header()->hide();
    drvDirectory->setMinimumHeight(140);
    dl->addWidget(drvDirectory);
    main->addWidget(dest);

    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(QStringLiteral("Cl&ose"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    // Without auto default, neither Close nor Help becomes the button that Enter presses, so Enter
    // in a text field does not store the settings.
    cmdOK->setAutoDefault(false);
    cmdHelp->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // User actions only: clicks and double clicks.
    connect(cmdOK, &QPushButton::clicked, this, &frmIEC_Report_setup::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmIEC_Report_setup::cmdCancel_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmIEC_Report_setup::cmdHelp_Click);
    // The view emits activated for a user's action on an item, not when code moves the current
    // item, so ShowFolderInTree does not lead back into this handler.
    connect(drvDirectory, &QTreeView::activated, this,
            [this](const QModelIndex& index) { drvDirectory_Change(mModel->filePath(index)); });

    // Comes last because it writes into the widgets and the tree model created above.
    Form_Load();
}

// Fills the fields in the order headers, format, naming, folder. An exception ends the filling at
// that point: with a stored format of 3 the headers are shown, the message says "Report format 3
// has no option", and naming and folder keep their initial state. It is caught here, so the dialog
// still opens.
void frmIEC_Report_setup::Form_Load()
{
    try {
        const ReportSettingsEdit s = CurrentReportSettings();
        txtHeader[0]->setText(s.header[0]);
        txtHeader[1]->setText(s.header[1]);
        // Checked before the value is used as an index, since std::array's operator[] does not
        // check its range; the naming below is treated alike.
        if (!IsValidReportFormat(s.format))
            throw std::runtime_error(QStringLiteral("Report format %1 has no option").arg(s.format).toStdString());
        optReportFormat[size_t(s.format)]->setChecked(true);
        if (!IsValidReportNaming(s.naming))
            throw std::runtime_error(QStringLiteral("Report naming %1 has no option").arg(s.naming).toStdString());
        optUserPrompt[size_t(s.naming)]->setChecked(true);
        txtFolder->setText(s.folder);
        // A missing folder is replaced only in the text field. The stored setting keeps the old
        // text until Close, and the default folder is not itself checked for existence.
        if (!ReportFolderExists(s.folder)) {
            MsgBox(QLatin1String(kInvalidReportFolder), vbInformation, gAppTitle);
            txtFolder->setText(DefaultReportFolderText());
        }
        // Reads the field back instead of using s.folder, so the tree follows the default when it
        // was just put in.
        ShowFolderInTree(txtFolder->text());
    } catch (const std::exception& e) {
        MsgBox(QString::fromStdString(e.what()) + QLatin1String(kReportSetupLoadError), vbCritical, gAppTitle);
    }
}

// The leading :: selects the free function of the same name, which this member would otherwise
// hide. The text is converted to forward slashes, the form Qt uses for paths.
void frmIEC_Report_setup::ShowFolderInTree(const QString& folder)
{
    ::ShowFolderInTree(drvDirectory, mModel, QDir::fromNativeSeparators(folder));
}

// The model's paths use forward slashes; the field shows the platform's form, so on Windows
// C:/Reports appears as C:\Reports.
void frmIEC_Report_setup::drvDirectory_Change(const QString& folder)
{
    txtFolder->setText(QDir::toNativeSeparators(folder));
    ShowFolderInTree(folder);
}

// Collects all values into one edit and stores them together. The radio groups are exclusive, so
// each loop finds the single checked index. The folder is taken as typed, without the existence
// test Form_Load makes. gDialogResult becomes 1 only here; Cancel leaves it as it was.
void frmIEC_Report_setup::cmdOK_Click()
{
    ReportSettingsEdit s;
    s.header = {txtHeader[0]->text(), txtHeader[1]->text()};
    for (int i = 0; i < 3; ++i)
        if (optReportFormat[size_t(i)]->isChecked()) s.format = i;
    for (int i = 0; i < 2; ++i)
        if (optUserPrompt[size_t(i)]->isChecked()) s.naming = i;
    s.folder = txtFolder->text();
    StoreReportSettings(s);
    gDialogResult = 1;
    accept();
}

void frmIEC_Report_setup::cmdCancel_Click() { reject(); }

void frmIEC_Report_setup::cmdHelp_Click() { ShowHelp(325); }
