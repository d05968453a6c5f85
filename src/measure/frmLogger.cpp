#include "measure/frmLogger.h"

#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "measure/logger_logic.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

frmLogger::frmLogger(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data File Setup"));
    Build();
    Form_Load();
}

void frmLogger::Build()
{
    auto* root = new QVBoxLayout(this);
    static const char* kFrames[2] = {"Standard Measurement Log File Settings", "Harmonic Data Log File Settings"};
    static const char* kName[2] = {"File &name:", "F&ile name:"};
    static const char* kBrowse[2] = {"&Browse...", "Bro&wse..."};
    static const char* kComment[2] = {"Comm&ent:", "Co&mment:"};
    for (int i = 0; i < 2; ++i) {
        auto* fr = new QGroupBox(QString::fromLatin1(kFrames[i]), this);
        fraLogger[size_t(i)] = fr;
        auto* g = new QGridLayout(fr);
        lblLogger[size_t(i)] = new QLabel(QString::fromLatin1(kName[i]), fr);
        txtLog[size_t(i)] = new QLineEdit(fr);
        txtLog[size_t(i)]->setMinimumWidth(260);
        lblLogger[size_t(i)]->setBuddy(txtLog[size_t(i)]);
        cmdBrowse[size_t(i)] = new QPushButton(QString::fromLatin1(kBrowse[i]), fr);
        lblComment[size_t(i)] = new QLabel(QString::fromLatin1(kComment[i]), fr);
        txtComment[size_t(i)] = new QLineEdit(fr);
        lblComment[size_t(i)]->setBuddy(txtComment[size_t(i)]);
        g->addWidget(lblLogger[size_t(i)], 0, 0);
        g->addWidget(txtLog[size_t(i)], 0, 1, 1, 2);
        g->addWidget(cmdBrowse[size_t(i)], 0, 3);
        g->addWidget(lblComment[size_t(i)], 1, 0);
        g->addWidget(txtComment[size_t(i)], 1, 1, 1, 3);

        auto* row = new QHBoxLayout;
        fraIntvl[size_t(i)] = new QGroupBox(QStringLiteral("Inter&val:"), fr);
        auto* il = new QHBoxLayout(fraIntvl[size_t(i)]);
        txtIntvl[size_t(i)] = new QLineEdit(fraIntvl[size_t(i)]);
        txtIntvl[size_t(i)]->setMaximumWidth(60);
        lblIntvl[size_t(i)] = new QLabel(QStringLiteral("sec"), fraIntvl[size_t(i)]);
        il->addWidget(txtIntvl[size_t(i)]);
        il->addWidget(lblIntvl[size_t(i)]);
        row->addWidget(fraIntvl[size_t(i)]);
        frmStamp[size_t(i)] = new QGroupBox(QStringLiteral("Time &Stamp:"), fr);
        auto* sl = new QVBoxLayout(frmStamp[size_t(i)]);
        optStamp[size_t(2 * i)] = new QRadioButton(QStringLiteral("Serial number"), frmStamp[size_t(i)]);
        optStamp[size_t(2 * i + 1)] = new QRadioButton(QStringLiteral("ASCII String"), frmStamp[size_t(i)]);
        sl->addWidget(optStamp[size_t(2 * i)]);
        sl->addWidget(optStamp[size_t(2 * i + 1)]);
        row->addWidget(frmStamp[size_t(i)]);
        fraMode[size_t(i)] = new QGroupBox(QStringLiteral("File Mo&de:"), fr);
        auto* ml = new QVBoxLayout(fraMode[size_t(i)]);
        optMode[size_t(2 * i)] = new QRadioButton(QStringLiteral("Overwrite"), fraMode[size_t(i)]);
        optMode[size_t(2 * i + 1)] = new QRadioButton(QStringLiteral("Append"), fraMode[size_t(i)]);
        ml->addWidget(optMode[size_t(2 * i)]);
        ml->addWidget(optMode[size_t(2 * i + 1)]);
        row->addWidget(fraMode[size_t(i)]);
        if (i == 1) {
            fraPhase = new QGroupBox(QStringLiteral("&Phase:"), fr);
            auto* pl = new QGridLayout(fraPhase);
            static const char* kP[3] = {"A", "B", "C"};
            for (int p = 0; p < 3; ++p) {
                chkPhase[size_t(p)] = new QCheckBox(QString::fromLatin1(kP[p]), fraPhase);
                NamePhaseButton(chkPhase[size_t(p)]);
                pl->addWidget(chkPhase[size_t(p)], 0, p);
            }
            chkHmPhs = new QCheckBox(QStringLiteral("Ph&ase"), fraPhase);
            pl->addWidget(chkHmPhs, 1, 0, 1, 3);
            row->addWidget(fraPhase);
        }
        g->addLayout(row, 2, 0, 1, 4);
        root->addWidget(fr);
        connect(txtIntvl[size_t(i)], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            const QString clamped = ClampLoggerInterval(i, text);
            if (clamped != text) {
                const QSignalBlocker block(txtIntvl[size_t(i)]);
                txtIntvl[size_t(i)]->setText(clamped);
            }
        });
        connect(cmdBrowse[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdBrowse_Click(i); });
    }
    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(QStringLiteral("Cl&ose"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addStretch();
    for (QPushButton* b : {cmdOK, cmdCancel, cmdHelp}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(290); });
}

void frmLogger::Form_Load()
{
    for (int i = 0; i < 2; ++i) {
        const LogSettings& s = gLogSettings[size_t(i)];
        txtLog[size_t(i)]->setText(s.FileName);
        txtComment[size_t(i)]->setText(s.Comment);
        txtIntvl[size_t(i)]->setText(QString::number(std::lround(s.Interval)));
        // A stored value other than 0 and 1 selects the second button, as any non-zero flag reads.
        optMode[size_t(2 * i + (s.AppendMode != 0 ? 1 : 0))]->setChecked(true);
        optStamp[size_t(2 * i + (s.AsciiStamp != 0 ? 1 : 0))]->setChecked(true);
    }
    for (int p = 0; p < 3; ++p) chkPhase[size_t(p)]->setChecked(gLogSettings[1].Phase[size_t(p)] != 0);
    const bool three = gPhaseMode == PhaseThree;
    fraPhase->setEnabled(three);
    if (!three) {
        chkPhase[1]->setChecked(false);
        chkPhase[2]->setChecked(false);
    } else if (IsSplitPhase(gModelIndex)) {
        chkPhase[1]->setEnabled(false);
    }
    chkHmPhs->setChecked(gLogSettings[1].Extra != 0);
}

void frmLogger::cmdOK_Click()
{
    std::array<LoggerEntry, 2> entries;
    for (int i = 0; i < 2; ++i) {
        LoggerEntry& e = entries[size_t(i)];
        e.fileName = txtLog[size_t(i)]->text();
        e.comment = txtComment[size_t(i)]->text();
        e.interval = txtIntvl[size_t(i)]->text();
        e.appendMode = optMode[size_t(2 * i)]->isChecked() ? 0 : 1;
        e.asciiStamp = optStamp[size_t(2 * i)]->isChecked() ? 0 : 1;
    }
    std::array<int, 3> phases{};
    for (int p = 0; p < 3; ++p) phases[size_t(p)] = chkPhase[size_t(p)]->isChecked() ? 1 : 0;
    const int missing = StoreLoggerEntries(entries, phases, chkHmPhs->isChecked() ? 1 : 0, gLogSeparator, gLogSettings);
    if (missing >= 0) {
        MsgBox(QString::fromLatin1(kDataFileMissing), vbInformation, gAppTitle);
        txtLog[size_t(missing)]->setFocus();
        return;
    }
    for (int i = 0; i < 2; ++i) txtLog[size_t(i)]->setText(entries[size_t(i)].fileName);
    gDialogResult = 1;
    accept();
}

void frmLogger::cmdCancel_Click()
{
    gDialogResult = 0;
    reject();
}

void frmLogger::cmdBrowse_Click(int i)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.filter = QStringLiteral("Tab Delimited Data (*.txt)|*.TXT|CSV Data (*.csv)|*.CSV|All Files (*.*)|*.*");
    r.defaultName = txtLog[size_t(i)]->text();
    if (const auto chosen = ShowFileDialog(r)) txtLog[size_t(i)]->setText(*chosen);
}
