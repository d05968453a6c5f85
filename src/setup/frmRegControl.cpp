#include "setup/frmRegControl.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/help.h"
#include "core/host.h"
#include "link/predicates.h"
#include "link/startgate.h"
#include "platform/widgets/accessiblenames.h"
#include "platform/widgets/contrast.h"
#include "platform/events/msgbox.h"
#include "setup/dialogparts.h"
#include "setup/state.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr float kWaitSeconds = 0.25f;
constexpr int kHelpTopic = 910;

// Bold, red when on and green when off.
void ShowStateButton(QPushButton* b, bool on, const char* onText, const char* offText)
{
    b->setText(QLatin1String(on ? onText : offText));
    b->setStyleSheet(ColouredButtonStyle(on ? QColor(255, 0, 0) : QColor(0, 255, 0),
                                         QStringLiteral("font-weight: bold; padding: 6px;")));
}

} // namespace

frmRegControl::frmRegControl(const RegWindowProfile& profile, QWidget* owner) : QDialog(owner), mProfile(profile)
{
    setObjectName(QLatin1String(profile.window));
    setWindowTitle(QLatin1String(profile.caption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Build();
    mGate = new RunStartGate(this, [](const QString& text) { host().SetStatusText(1, text); });
}

void frmRegControl::Build()
{
    auto* root = new QVBoxLayout(this);
    lblSettings = new QLabel(QStringLiteral("Regenerate Control Settings:"), this);
    QFont bold = lblSettings->font();
    bold.setBold(true);
    lblSettings->setFont(bold);
    root->addWidget(lblSettings);

    auto* frames = new QHBoxLayout;
    fraVoltCurr = new QGroupBox(QStringLiteral("Voltage/Current Settings:"), this);
    fraFreqDelay = new QGroupBox(QStringLiteral("Freq/Delay Settings:"), this);
    auto* gv = new QGridLayout(fraVoltCurr);
    auto* gf = new QGridLayout(fraFreqDelay);
    for (int s = 0; s < kRegSettings; ++s) {
        const RegSettingRow& r = RegRow(s);
        const bool volt = s == RegUnderVolt || s == RegOverVolt || s == RegCurr;
        QGroupBox* frame = volt ? fraVoltCurr : fraFreqDelay;
        QGridLayout* g = volt ? gv : gf;
        const int row = s == RegCurr ? 2 : s == RegDFreq ? 0 : s == RegDelayF ? 1 : s == RegDelayR ? 2 : s;
        lblSetting[size_t(s)] = new QLabel(QLatin1String(r.label), frame);
        auto* e = new QLineEdit(frame);
        e->setObjectName(QLatin1String(r.box));
        e->setAlignment(Qt::AlignCenter);
        e->setFixedWidth(70);
        e->setToolTip(QLatin1String(r.toolTip));
        txtSetting[size_t(s)] = e;
        const bool voltage = s == RegUnderVolt || s == RegOverVolt;
        lblUnit[size_t(s)] = new QLabel(QLatin1String(voltage ? mProfile.voltUnit : r.unit), frame);
        g->addWidget(lblSetting[size_t(s)], row, 0);
        g->addWidget(e, row, 1);
        g->addWidget(lblUnit[size_t(s)], row, 2);
    }
    // The one layout text a window may show: dFREQ of the DC window in simulation.
    txtSetting[RegDFreq]->setText(FormatDisplay(0.5, QStringLiteral("0.00")));
    frames->addWidget(fraVoltCurr);
    frames->addWidget(fraFreqDelay);
    root->addLayout(frames);

    auto* phases = new QHBoxLayout;
    fraSetPhase = new QGroupBox(QStringLiteral("Setting Phase(s):"), this);
    fraQueryPhase = new QGroupBox(QStringLiteral("Query Phase:"), this);
    auto* hs = new QHBoxLayout(fraSetPhase);
    auto* hq = new QHBoxLayout(fraQueryPhase);
    static const char* const kPhaseNames[3] = {"A", "B", "C"};
    for (int p = 0; p < 3; ++p) {
        chkPhase[size_t(p)] = new QCheckBox(QLatin1String(kPhaseNames[p]), fraSetPhase);
        chkPhase[size_t(p)]->setToolTip(QStringLiteral("Phase %1 to be set").arg(QLatin1String(kPhaseNames[p])));
        chkPhase[size_t(p)]->setChecked(true);
        hs->addWidget(chkPhase[size_t(p)]);
        optPhaz[size_t(p)] = new QRadioButton(QLatin1String(kPhaseNames[p]), fraQueryPhase);
        optPhaz[size_t(p)]->setToolTip(QStringLiteral("Phase %1 to be queried").arg(QLatin1String(kPhaseNames[p])));
        hq->addWidget(optPhaz[size_t(p)]);
        NamePhaseButton(chkPhase[size_t(p)]);
        NamePhaseButton(optPhaz[size_t(p)]);
    }
    optPhaz[0]->setChecked(true);
    phases->addWidget(fraSetPhase);
    phases->addWidget(fraQueryPhase);
    root->addLayout(phases);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setHidden(true);
    root->addWidget(lblNote);

    cmdOutputState = new QPushButton(this);
    cmdOutputState->setObjectName(QStringLiteral("cmdOutputState"));
    cmdRegenModeState = new QPushButton(this);
    cmdRegenModeState->setObjectName(QStringLiteral("cmdRegenModeState"));
    ShowOutputState(false);
    ShowRegenState(false);
    // Room for either caption.
    {
        QFont f = cmdRegenModeState->font();
        f.setBold(true);
        const int w = QFontMetrics(f).horizontalAdvance(QStringLiteral("REGENERATE CONTROL STATE OFF")) + 40;
        cmdOutputState->setMinimumWidth(w);
        cmdRegenModeState->setMinimumWidth(w);
    }
    for (QPushButton* b : {cmdOutputState, cmdRegenModeState}) {
        b->setAutoDefault(false);
        root->addWidget(b);
    }

    auto* buttons = new QHBoxLayout;
    cmdExec = new QPushButton(QStringLiteral("Ex&ecute"), this);
    cmdExec->setToolTip(QStringLiteral("Set Regenerative parameters in power source"));
    cmdQuerySettings = new QPushButton(QStringLiteral("Query"), this);
    cmdQuerySettings->setToolTip(QStringLiteral("Query regenerative settings from power source"));
    cmdRegClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdRegClose->setToolTip(QStringLiteral("Close Regenerative Window"));
    cmdRegCtrlHelp = new QPushButton(QStringLiteral("H&elp"), this);
    cmdRegCtrlHelp->setToolTip(QStringLiteral("Get Regenerative Control Help"));
    for (QPushButton* b : {cmdExec, cmdQuerySettings, cmdRegClose, cmdRegCtrlHelp}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(cmdExec, &QPushButton::clicked, this, [this] { RunTrapped("cmdExec_Click", [this] { cmdExec_Click(); }); });
    connect(cmdQuerySettings, &QPushButton::clicked, this, [this] { RunTrapped("cmdQuerySettings_Click", [this] { cmdQuerySettings_Click(); }); });
    connect(cmdOutputState, &QPushButton::clicked, this, [this] { RunTrapped("cmdOutputState_Click", [this] { cmdOutputState_Click(); }); });
    connect(cmdRegenModeState, &QPushButton::clicked, this, [this] { RunTrapped("cmdRegenModeState_Click", [this] { cmdRegenModeState_Click(); }); });
    connect(cmdRegClose, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdRegCtrlHelp, &QPushButton::clicked, this, [this] { RunTrapped("cmdRegCtrlHelp_Click", [this] { cmdRegCtrlHelp_Click(); }); });
}

void frmRegControl::ShowOutputState(bool on)
{
    mOutputOn = on;
    ShowStateButton(cmdOutputState, on, "OUTPUT RELAY ON", "OUTPUT RELAY OFF");
}

void frmRegControl::ShowRegenState(bool on)
{
    mRegenOn = on;
    ShowStateButton(cmdRegenModeState, on, "REGENERATE CONTROL STATE ON", "REGENERATE CONTROL STATE OFF");
}

void frmRegControl::ShowValue(int setting)
{
    mShownReply[size_t(setting)].reset();
    txtSetting[size_t(setting)]->setText(RegBoxText(setting, CurrentRegValues()[size_t(setting)]));
}

void frmRegControl::ReadBack(int setting, QStringList& notes)
{
    const size_t s = size_t(setting);
    const SourceReading r = QueryReading(0, QLatin1String(RegRow(setting).query), 2);
    txtSetting[s]->setText(RegBoxTextForReply(setting, r));
    if (r.Taken()) {
        mShownReply[s].reset();
        return;
    }
    // Shown as it came; the setting keeps its value, which Close and Execute send.
    mShownReply[s] = txtSetting[s]->text();
    notes << RegNotTakenNote(setting, r, CurrentRegValues()[s]);
}

void frmRegControl::ShowNotes(const QStringList& notes)
{
    lblNote->setText(notes.isEmpty() ? QString() : QStringLiteral("Not taken from the source:\n") + notes.join(QLatin1Char('\n')));
    lblNote->setHidden(notes.isEmpty());
}

void frmRegControl::Send(const QStringList& commands)
{
    for (const QString& c : commands) SendCommand(0, c, kWaitSeconds);   // errors are not shown here
}

void frmRegControl::SetPhaseRows(bool allEnabled)
{
    for (int p = 1; p < 3; ++p) {
        chkPhase[size_t(p)]->setEnabled(allEnabled);
        optPhaz[size_t(p)]->setEnabled(allEnabled);
    }
}

void frmRegControl::Form_Load()
{
    if (!SourceConnected()) {
        for (int s = 0; s < kRegSettings; ++s)
            if (mProfile.simLoadShowsDFreq || s != RegDFreq) ShowValue(s);
        gRegenModeFlag = ReadRegFlag(QLatin1String(mProfile.section), QStringLiteral("RegenModeFlag"), false);
        // The relay flag follows the main window's relay buttons, which the output button shows.
        gRegenOutputRFlag = host().RelayButtonSelected(1);
        ShowOutputState(gRegenOutputRFlag);
        ShowRegenState(gRegenModeFlag);
        return;
    }
    const bool single = RegSinglePhaseModel(gModelName);
    SetPhaseRows(!single);
    chkPhase[0]->setChecked(true);
    if (single) {
        optPhaz[0]->setChecked(true);
        chkPhase[1]->setChecked(false);
        chkPhase[2]->setChecked(false);
    } else {
        for (QCheckBox* c : chkPhase) c->setChecked(true);
    }
    QStringList notes;
    for (int s = 0; s < kRegSettings; ++s) ReadBack(s, notes);
    // A state the source gave no reply for stays as it was, named in the note.
    const StateReply mode = AskSource(0, QStringLiteral("REG:STAT?"), 2).State();
    if (mode.Came()) gRegenModeFlag = RegModeFromReply(mode);
    ShowRegenState(gRegenModeFlag);
    // Only a plain answer moves the relay; any other reply shows the state the main window shows.
    const StateReply relayReply = AskSource(0, QStringLiteral("OUTP:IMM?"), 2).State();
    for (const QString& note : {RegStateNotReadNote("The regenerate state", mode), RegStateNotReadNote("The output relay", relayReply)})
        if (!note.isEmpty()) notes << note;
    ShowNotes(notes);
    const std::optional<bool> relay = RegRelayFromReply(relayReply);
    gRegenOutputRFlag = relay.value_or(host().RelayButtonSelected(1));
    ShowOutputState(gRegenOutputRFlag);
    if (relay && mProfile.loadRelayDrivesMain) host().SelectRelayButton(*relay ? 1 : 0);
}

void frmRegControl::Form_Activate()
{
    if (!mProfile.phasesFromMainOnActivate) return;
    const bool poly = host().PhaseButtonSelected(1);
    SetPhaseRows(poly);
    optPhaz[0]->setChecked(true);
    chkPhase[0]->setChecked(true);
    if (!poly) {
        chkPhase[1]->setChecked(false);
        chkPhase[2]->setChecked(false);
    }
}

void frmRegControl::TakeEntries(bool withDFreq)
{
    RegValues v = CurrentRegValues();
    for (int s = 0; s < kRegSettings; ++s) {
        if (!withDFreq && s == RegDFreq) continue;
        if (const auto n = RegEntryValue(txtSetting[size_t(s)]->text(), mShownReply[size_t(s)])) v[size_t(s)] = *n;
    }
    StoreRegValues(v);
}

RegPhases frmRegControl::TickedPhases() const
{
    return {chkPhase[0]->isChecked(), chkPhase[1]->isChecked(), chkPhase[2]->isChecked()};
}

void frmRegControl::cmdExec_Click()
{
    if (!mGate->AdmitSteps()) return;
    TakeEntries(true);
    if (!SourceConnected()) return;
    Send(RegExecuteCommands(mProfile, CurrentRegValues(), TickedPhases()));
}

void frmRegControl::cmdQuerySettings_Click()
{
    if (!mGate->AdmitSteps()) return;
    const QList<int> settings = RegQuerySettings(mProfile);
    if (!SourceConnected()) {
        for (int s : settings) ShowValue(s);
        return;
    }
    int phase = 0;
    for (int p = 0; p < 3; ++p)
        if (optPhaz[size_t(p)]->isChecked()) phase = p;
    Send(RegQuerySelection(phase));
    QStringList notes;
    for (int s : settings) ReadBack(s, notes);
    ShowNotes(notes);
}

void frmRegControl::cmdOutputState_Click()
{
    if (!mGate->AdmitSteps()) return;
    const bool wasOn = gRegenOutputRFlag;
    if (mProfile.relayAction == RegRelayAction::ReselectAndSwitch) host().SelectRelayButton(wasOn ? 1 : 0);
    ShowOutputState(!wasOn);
    gRegenOutputRFlag = !wasOn;
    if (mProfile.relayAction == RegRelayAction::SendAndSwitch)
        SendCommand(0, wasOn ? QStringLiteral("OUTP:IMM OFF") : QStringLiteral("OUTP:IMM ON"), kWaitSeconds);
    host().SelectRelayButton(wasOn ? 0 : 1);
}

void frmRegControl::cmdRegenModeState_Click()
{
    if (!mGate->AdmitSteps()) return;
    if (gRegenModeFlag) {
        ShowRegenState(false);
        gRegenModeFlag = false;
        if (mProfile.protectionSteps) {
            host().SelectProtButton(1);
            host().SelectProtButton(0);
        }
        SendCommand(0, QStringLiteral("REG:STAT OFF"), kWaitSeconds);
        return;
    }
    const bool connected = SourceConnected();
    // A relay the source gave no reply for refuses, as a closed one does.
    const bool relayPasses = connected ? RegRelayReplyPasses(AskSource(0, QStringLiteral("OUTP?"), 2).Relay())
                                       : RegRelayCheckPasses(host().RelayButtonSelected(1) ? QStringLiteral("True") : QStringLiteral("False"));
    bool refused = false;
    if (!relayPasses) {
        MsgBox(QLatin1String(kRegRelayMessage), vbExclamation, gAppTitle);
        refused = true;
    }
    if (mProfile.frequencyCheck) {
        // The source's frequency by the reading rule; in simulation the main window's box, an entry.
        const bool passes = connected ? RegFrequencyReplyPasses(AskSource(0, QStringLiteral("FREQ?"), 2).Reading())
                                      : RegFrequencyCheckPasses(host().FrequencyText());
        if (!passes) {
            MsgBox(QLatin1String(kRegFrequencyMessage), vbExclamation, gAppTitle);
            refused = true;
        }
    }
    if (refused) return;
    if (mProfile.protectionSteps) {
        host().UntickAlc();
        host().SelectProtButton(1);
        host().SelectProtButton(0);
    }
    ShowRegenState(true);
    gRegenModeFlag = true;
    SendCommand(0, QStringLiteral("REG:STAT ON"), kWaitSeconds);
}

void frmRegControl::cmdRegCtrlHelp_Click() { ShowHelp(kHelpTopic); }

void frmRegControl::Form_QueryUnload()
{
    TakeEntries(!mProfile.dcProgramming);
    if (SourceConnected()) {
        Send(RegClosingCommands(mProfile, CurrentRegValues(), TickedPhases()));
        return;
    }
    const QString section = QLatin1String(mProfile.section);
    WriteRegFlag(section, QStringLiteral("RegenOutputRFlag"), gRegenOutputRFlag);
    WriteRegFlag(section, QStringLiteral("RegenModeFlag"), gRegenModeFlag);
}

void frmRegControl::done(int result)
{
    if (!mClosed) {
        mClosed = true;
        RunTrapped("Form_QueryUnload", [this] { Form_QueryUnload(); });
    }
    QDialog::done(result);
}

void OpenRegControl(const RegWindowProfile& profile, QWidget* owner)
{
    frmRegControl w(profile, owner);
    w.Form_Load();
    w.Form_Activate();
    w.exec();
}
