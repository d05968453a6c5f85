#include "setup/frmModels.h"

#include "core/globals.h"
#include "shell/help.h"
#include "link/predicates.h"
#include "setup/dialogparts.h"
#include "platform/events/msgbox.h"
#include "setup/programsettings_logic.h"
#include "setup/setupforms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmModels::frmModels(QWidget* owner) : QDialog(owner), mModel(Forms::frmModels())
{
    setObjectName(QStringLiteral("frmModels"));
    setWindowTitle(QStringLiteral("Model Configuration"));
    auto* top = new QVBoxLayout(this);
    fraModel = new QGroupBox(QStringLiteral("Supported Model Numbers:"), this);
    auto* g = new QGridLayout(fraModel);
    cmdKQSeries = new QPushButton(QStringLiteral("KQ Series"), fraModel);
    cmdKQSeries->setEnabled(false);
    cmdZtSeries = new QPushButton(QStringLiteral("ZT Series"), fraModel);
    g->addWidget(cmdKQSeries, 0, 0);
    g->addWidget(cmdZtSeries, 0, 1);
    // Three-phase models in the first column, the split-phase ones (46 and above) in the second.
    QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
    for (int code : ModelButtonCodes()) {
        auto* b = new QRadioButton(ModelButtonCaption(code), fraModel);
        b->setObjectName(QStringLiteral("optModel_%1").arg(code));
        optModel[code] = b;
        column[code >= 46 ? 1 : 0]->addWidget(b);
    }
    for (int c = 0; c < 2; ++c) {
        column[c]->addStretch();
        g->addLayout(column[c], 1, c);
    }
    top->addWidget(fraModel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const DialogButtons parts = AddDialogButtons(this, buttons, 130);
    cmdOK = parts.ok;
    cmdCancel = parts.cancel;
    cmdHelp = parts.help;
    top->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    for (auto& [code, b] : optModel)
        connect(b, &QRadioButton::toggled, this, [this, code = code](bool on) { if (on) mModel.selected = code; });
    ShowModel();
}

void frmModels::ShowModel()
{
    cmdKQSeries->setText(mModel.layout.seriesCaption);
    for (auto& [code, b] : optModel) b->setHidden(!mModel.layout.visible[code]);
    if (const auto it = optModel.find(mModel.selected); it != optModel.end()) it->second->setChecked(true);
}

void frmModels::Form_Activate()
{
    gDialogResult = 0;
    ActivateModelsModel(mModel);
    ShowModel();
}

void frmModels::cmdOK_Click()
{
    const ModelCloseDecision d = DecideModelClose(SourceConnected(), mModel.selected, gModelIndex);
    if (d.refused) MsgBox(QLatin1String(kModelChangeRefused), vbCritical, gAppTitle);
    gModelIndex = d.modelIndex;
    gDialogResult = d.dialogResult;
    Forms::UnloadModels();
    QDialog::accept();
}

void frmModels::cmdCancel_Click()
{
    gDialogResult = 0;
    Forms::UnloadModels();
    QDialog::reject();
}

void frmModels::reject() { cmdCancel_Click(); }

void OpenModels(QWidget* owner)
{
    frmModels w(owner);
    w.Form_Activate();
    w.exec();
}
