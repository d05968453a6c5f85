#include "setup/frmKQ15Init.h"

#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "setup/dialogparts.h"
#include "link/predicates.h"
#include "link/readbackhelpers.h"
#include "setup/poweron_logic.h"
#include "setup/state.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

frmKQ15Init::frmKQ15Init(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmKQ15Init"));
    setWindowTitle(QStringLiteral("Power on Settings"));
    auto* top = new QVBoxLayout(this);
    fraSettings = new QGroupBox(QStringLiteral("Power On Settings:"), this);
    auto* sl = new QVBoxLayout(fraSettings);
    optPon[0] = new QRadioButton(QStringLiteral("Power on with default settings"), fraSettings);
    optPon[1] = new QRadioButton(QStringLiteral("Power on with settings in register number 0"), fraSettings);
    for (QRadioButton* b : optPon) sl->addWidget(b);
    fraClockMode = new QGroupBox(QStringLiteral("Clock Mode:"), this);
    auto* cl = new QHBoxLayout(fraClockMode);
    const char* captions[3] = {"Standard", "Master", "Auxiliary"};
    for (int i = 0; i < 3; ++i) {
        optClockMode[i] = new QRadioButton(QLatin1String(captions[i]), fraClockMode);
        cl->addWidget(optClockMode[i]);
    }
    top->addWidget(fraSettings);
    top->addWidget(fraClockMode);
    optPon[0]->setChecked(true);
    optClockMode[0]->setChecked(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const DialogButtons parts = AddDialogButtons(this, buttons, 120);
    cmdOK = parts.ok;
    cmdCancel = parts.cancel;
    cmdHelp = parts.help;
    top->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmKQ15Init::Form_Load()
{
    gDialogResult = 0;
    if (SourceConnected()) {
        // A choice the source gave no reply for stays as shown, named in the status bar.
        const StateReply pon = AskSource(0, QStringLiteral("outp:pon?"), 2).State();
        if (const std::optional<int> choice = PonRegisterFromReply(pon))
            optPon[*choice]->setChecked(true);
        else
            readback::NotTakenReplies::Note(pon.Cause());
        if (gFirmwareRevNum > 0) {
            const StateReply clock = AskSource(0, QStringLiteral("pons:cloc?"), 2).State();
            if (const std::optional<int> mode = PonClockModeFromReply(clock))
                gPonClockMode = *mode;
            else
                readback::NotTakenReplies::Note(clock.Cause());
        } else {
            gPonClockMode = 0;
        }
    }
    optClockMode[std::clamp(gPonClockMode, 0, 2)]->setChecked(true);
    const auto enabled = PonClockButtonsEnabled(gOption[OptScpi]);
    for (int i = 0; i < 3; ++i) optClockMode[i]->setEnabled(enabled[i]);
}

void frmKQ15Init::SendPowerOnChoice()
{
    int clock = 0;
    std::array<bool, 3> enabled{};
    for (int i = 0; i < 3; ++i) {
        if (optClockMode[i]->isChecked()) clock = i;
        enabled[i] = optClockMode[i]->isEnabled();
    }
    for (const QString& c : PowerOnChoiceCommands(optPon[0]->isChecked() ? 0 : 1, clock, enabled)) SendCommand(0, c, 0.25f);
}

void frmKQ15Init::cmdOK_Click()
{
    mClosing = true;
    SendPowerOnChoice();
    gDialogResult = 1;
    QDialog::accept();
}

void frmKQ15Init::cmdCancel_Click()
{
    mClosing = true;
    gDialogResult = 0;
    QDialog::reject();
}

void frmKQ15Init::reject()
{
    if (mClosing) return;
    cmdOK_Click();
}

void OpenKQ15Init(QWidget* owner)
{
    frmKQ15Init w(owner);
    w.Form_Load();
    CenterForm(&w);
    w.exec();
}
