/*
 * Lets the operator choose the link to the source, test it and apply it to the program's interface
 * globals when the window closes. The type selected decides which frames show and whether Close is
 * enabled; Verify opens the chosen link, identifies the model and enables or disables Close by the
 * result. Choice gathers the controls into one value that Verify, the terminal and the Close step
 * all work from. Form_Load must run first, since it records the connection in use that later
 * changes are compared with. mKeepInterface and the enabled state of Close tell reject() whether
 * to apply anything.
 */
#include "setup/frmInter.h"

#include "core/globals.h"
#include "io/gpibtext.h"
#include "shell/help.h"
#include "link/identify.h"
#include "link/interfacegate.h"
#include "io/transports.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"
#include "platform/documents/twips.h"
#include "setup/dialogparts.h"
#include "setup/inter_logic.h"
#include "shell/windowkinds.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QLabel* Caption(const QString& text, QWidget* parent, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(text, parent);
    if (buddy) l->setBuddy(buddy);
    return l;
}
} // namespace

frmInter::frmInter(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInter"));
    setWindowTitle(QStringLiteral("Interface Configuration"));
    auto* top = new QVBoxLayout(this);

    // Type frame and the settings frames beside it.
    auto* upper = new QHBoxLayout;
    // The two frame builders create fraType and the settings frames, so they have to run before
    // the layout and the connections use them.
    QButtonGroup* group = BuildTypeFrame();
    upper->addWidget(fraType);
    upper->addLayout(BuildSettingsFrames(), 1);
    top->addLayout(upper);

    lblWarning = new QLabel(this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setAlignment(Qt::AlignCenter);
    QFont bold = lblWarning->font();
    bold.setBold(true);
    lblWarning->setFont(bold);
    top->addWidget(lblWarning);

    BuildTerminal(top);

    auto* buttons = new QHBoxLayout;
    cmdVerify = new QPushButton(QStringLiteral("&Verify Connection..."), this);
    cmdVerify->setAutoDefault(false);
    buttons->addWidget(cmdVerify, 0, Qt::AlignBottom);
    buttons->addStretch();
    const DialogButtons parts = AddDialogButtons(this, buttons, 170);
    cmdOK = parts.ok;
    cmdCancel = parts.cancel;
    cmdHelp = parts.help;
    top->addLayout(buttons);

    ConnectControls(group);

    // One width for every type: the one that holds the widest settings frame.
    for (QGroupBox* f : {fraRS, fraIEEE, fraLANSetting}) f->setVisible(false);
    // The frames are shown one at a time, as they are in use, and the largest width is kept: 420,
    // 380 and 460 would give 460. All three end hidden until ShowInterfaceFrames picks one.
    int widest = 0;
    for (QGroupBox* f : {fraRS, fraIEEE, fraLANSetting}) {
        f->setVisible(true);
        widest = std::max(widest, sizeHint().width());
        f->setVisible(false);
    }
    mWideWidth = widest;
    // Its own traffic is not held back by its registration as a run.
    SetInterfaceWindow(this);
    // A run while it is open, as its kind says (shell/windowkinds.cpp).
    mRunRegistration = RegisterWindowRun(this, [this] {
        // The program's end: the window closes and the interface stays as it is.
        mKeepInterface = true;
        // The flag must be set by now: reject() reads it to decide whether to apply the choice or
        // fall back to simulation.
        reject();
    });
}

// A button's place in the captions is its group id, the value SelectedType returns and the value
// of gInterfaceType that Form_Load checks, so the captions cannot be reordered alone.
QButtonGroup* frmInter::BuildTypeFrame()
{
    fraType = new QGroupBox(QStringLiteral("&Type:"), this);
    fraType->setObjectName(QStringLiteral("fraType"));
    auto* typeBox = new QVBoxLayout(fraType);
    const QString typeCaptions[5] = {QStringLiteral("Simulation mode"), QStringLiteral("USB / RS232C Serial"),
                                     QStringLiteral("NI IEEE-488 Bus"), QStringLiteral("Agilent GPIB"),
                                     QStringLiteral("LAN - TCP / IP")};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        optType[size_t(i)] = new QRadioButton(typeCaptions[i], fraType);
        optType[size_t(i)]->setObjectName(QStringLiteral("optType_%1").arg(i));
        group->addButton(optType[size_t(i)], i);
        typeBox->addWidget(optType[size_t(i)]);
    }
    typeBox->addStretch();
    return group;
}

QVBoxLayout* frmInter::BuildSettingsFrames()
{
    auto* settings = new QVBoxLayout;
    fraRS = new QGroupBox(QStringLiteral("&RS232 Settings:"), this);
    fraRS->setObjectName(QStringLiteral("fraRS"));
    {
        auto* g = new QGridLayout(fraRS);
        TxtComPort = new QLineEdit(QStringLiteral("1"), fraRS);
        TxtComPort->setObjectName(QStringLiteral("TxtComPort"));
        cmbBaud = new QComboBox(fraRS);
        cmbBaud->setObjectName(QStringLiteral("cmbBaud"));
        chkHandshake = new QCheckBox(QStringLiteral("HW HShk"), fraRS);
        CmdAutoScan = new QPushButton(QStringLiteral("Auto Scan"), fraRS);
        CmdAutoScan->setAutoDefault(false);
        g->addWidget(Caption(QStringLiteral("COM Port #:"), fraRS, TxtComPort), 0, 0);
        g->addWidget(TxtComPort, 0, 1);
        g->addWidget(CmdAutoScan, 0, 2);
        g->addWidget(Caption(QStringLiteral("&Baud Rate:"), fraRS, cmbBaud), 1, 0);
        g->addWidget(cmbBaud, 1, 1);
        g->addWidget(chkHandshake, 1, 2);
    }
    fraIEEE = new QGroupBox(QStringLiteral("&IEEE Settings:"), this);
    fraIEEE->setObjectName(QStringLiteral("fraIEEE"));
    {
        auto* g = new QGridLayout(fraIEEE);
        txtBoardID = new QLineEdit(QStringLiteral("0"), fraIEEE);
        txtBoardID->setObjectName(QStringLiteral("txtBoardID"));
        cboAddress = new QComboBox(fraIEEE);
        cboAddress->setObjectName(QStringLiteral("cboAddress"));
        CmdGPIBScan = new QPushButton(QStringLiteral("Auto Scan"), fraIEEE);
        CmdGPIBScan->setAutoDefault(false);
        g->addWidget(Caption(QStringLiteral("Board ID:"), fraIEEE, txtBoardID), 0, 0);
        g->addWidget(txtBoardID, 0, 1);
        g->addWidget(CmdGPIBScan, 0, 2);
        g->addWidget(Caption(QStringLiteral("Address:"), fraIEEE, cboAddress), 1, 0);
        g->addWidget(cboAddress, 1, 1);
    }
    fraLANSetting = new QGroupBox(QStringLiteral("&LAN Settings :"), this);
    fraLANSetting->setObjectName(QStringLiteral("fraLANSetting"));
    {
        auto* g = new QGridLayout(fraLANSetting);
        auto* ip = new QHBoxLayout;
        for (int i = 0; i < 4; ++i) {
            IPField[size_t(i)] = new QLineEdit(fraLANSetting);
            IPField[size_t(i)]->setObjectName(QStringLiteral("IPField_%1").arg(i));
            // Long enough for a whole address, so that one pasted into a single box arrives
            // complete and IPField_Change can spread it; a limit of three digits would cut it off.
            IPField[size_t(i)]->setMaxLength(64);
            IPField[size_t(i)]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
            ip->addWidget(IPField[size_t(i)]);
            if (i < 3) ip->addWidget(new QLabel(QStringLiteral("."), fraLANSetting));
        }
        txtIPPort = new QLineEdit(QStringLiteral("5025"), fraLANSetting);
        txtIPPort->setObjectName(QStringLiteral("txtIPPort"));
        cmdUpdateIP = new QPushButton(QStringLiteral("&Update IP"), fraLANSetting);
        findIP = new QPushButton(QStringLiteral("&Locate IP"), fraLANSetting);
        for (QPushButton* b : {cmdUpdateIP, findIP}) b->setAutoDefault(false);
        g->addWidget(Caption(QStringLiteral("IP Address :"), fraLANSetting), 0, 0);
        g->addLayout(ip, 0, 1, 1, 3);
        g->addWidget(Caption(QStringLiteral("IP Port :"), fraLANSetting, txtIPPort), 1, 0);
        g->addWidget(txtIPPort, 1, 1);
        g->addWidget(cmdUpdateIP, 1, 2);
        g->addWidget(findIP, 1, 3);
    }
    settings->addWidget(fraRS);
    settings->addWidget(fraIEEE);
    settings->addWidget(fraLANSetting);
    settings->addStretch();
    return settings;
}

void frmInter::BuildTerminal(QVBoxLayout* top)
{
    fraSend = new QGroupBox(QStringLiteral("Send Command:"), this);
    fraSend->setObjectName(QStringLiteral("fraSend"));
    {
        auto* h = new QHBoxLayout(fraSend);
        cboSend = new QComboBox(fraSend);
        cboSend->setObjectName(QStringLiteral("cboSend"));
        cboSend->setEditable(true);
        cboSend->setInsertPolicy(QComboBox::NoInsert);
        cmdSend = new QPushButton(QStringLiteral("&Send"), fraSend);
        cmdSend->setAutoDefault(false);
        h->addWidget(cboSend, 1);
        h->addWidget(cmdSend);
    }
    fraReceive = new QGroupBox(QStringLiteral("Receive:"), this);
    fraReceive->setObjectName(QStringLiteral("fraReceive"));
    {
        auto* h = new QHBoxLayout(fraReceive);
        txtReceive = new QPlainTextEdit(fraReceive);
        txtReceive->setObjectName(QStringLiteral("txtReceive"));
        txtReceive->setMinimumHeight(fontMetrics().lineSpacing() * 4 + 12);
        // Tab goes on to the next control: the box holds replies, never a typed tab.
        txtReceive->setTabChangesFocus(true);
        cmdClear = new QPushButton(QStringLiteral("Clear"), fraReceive);
        cmdClear->setAutoDefault(false);
        auto* v = new QVBoxLayout;
        v->addWidget(cmdClear);
        v->addStretch();
        h->addWidget(txtReceive, 1);
        h->addLayout(v);
    }
    top->addWidget(fraSend);
    top->addWidget(fraReceive, 1);
}

void frmInter::ConnectControls(QButtonGroup* group)
{
    // idClicked comes only from the operator's click, not from setChecked, so code that selects a
    // type has to update the frames itself, as Form_Load and SelectType do.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { optType_Click(id); });
    connect(cmdVerify, &QPushButton::clicked, this, [this] { cmdVerify_Click(); });
    connect(CmdAutoScan, &QPushButton::clicked, this, [this] { CmdAutoScan_Click(); });
    connect(CmdGPIBScan, &QPushButton::clicked, this, [this] { CmdGPIBScan_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(TxtComPort, &QLineEdit::editingFinished, this, [this] { TxtComPort_Validate(); });
    connect(txtBoardID, &QLineEdit::editingFinished, this, [this] { txtBoardID_LostFocus(); });
    connect(cmdUpdateIP, &QPushButton::clicked, this, [this] { cmdUpdateIP_Click(); });
    connect(findIP, &QPushButton::clicked, this, [this] { findIP_Click(); });
    // An address typed or pasted whole is spread over the four boxes (the operator's edits only).
    for (int i = 0; i < 4; ++i) {
        // Remembers the last text without a dot, from typing and from code alike. When 10 becomes
        // "10." the memory stays at 10, which is what IPField_Change restores if the entry is
        // refused.
        connect(IPField[size_t(i)], &QLineEdit::textChanged, this, [this, i](const QString& t) {
            if (!t.contains(QLatin1Char('.'))) mIpTyped[size_t(i)] = t;
        });
        connect(IPField[size_t(i)], &QLineEdit::textEdited, this, [this, i] { IPField_Change(i); });
    }
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
}

frmInter::~frmInter() { ForgetInterfaceWindow(this); }

int frmInter::SelectedType() const
{
    for (int i = 0; i < 5; ++i)
        if (optType[size_t(i)]->isChecked()) return i;
    return 0;
}

void frmInter::SelectType(int type)
{
    optType[size_t(qBound(0, type, 4))]->setChecked(true);
    optType_Click(type);
}

// Spreads an entry that contains a dot over this box and those after it; without a dot there is
// nothing to do. The setText calls here raise no textEdited, so the method does not call itself
// again.
void frmInter::IPField_Change(int box)
{
    QLineEdit* field = IPField[size_t(box)];
    const QString text = field->text();
    if (!text.contains(QLatin1Char('.'))) return;
    const QStringList parts = SpreadIpEntry(text, box);
    if (parts.isEmpty()) {
        field->setText(mIpTyped[size_t(box)]);   // the box as it was before the entry
        MsgBox(IpEntryRefusal(text, box), vbExclamation, gAppTitle);
        field->setFocus();
        return;
    }
    // An empty part in the middle is written and clears its box, but an empty last part is
    // skipped. From box 0, the parts 10 and empty fill box 0 and leave box 1 as it was; the focus
    // then goes to min(3, 0 + 2 - 1) = 1.
    for (qsizetype k = 0; k < parts.size(); ++k)
        if (!parts[k].isEmpty() || k < parts.size() - 1) IPField[size_t(box + k)]->setText(parts[k]);
    // On where the operator goes on: the box after the last number given, or the last one filled.
    const int next = std::min<int>(3, box + int(parts.size()) - 1);
    IPField[size_t(next)]->setFocus();
    IPField[size_t(next)]->selectAll();
}

// A type with no frame description changes nothing. Otherwise this also sets the enabled state of
// Close, which reject() later reads, so calling it after a Verify replaces the state that Verify
// left.
void frmInter::ShowInterfaceFrames(int type)
{
    const std::optional<InterFrames> f = InterFramesFor(type);
    if (!f) return;
    fraRS->setVisible(f->serial);
    fraIEEE->setVisible(f->gpib);
    txtBoardID->setVisible(f->gpib);
    fraLANSetting->setVisible(f->lan);
    cmdVerify->setVisible(f->terminal);
    fraSend->setVisible(f->terminal);
    fraReceive->setVisible(f->terminal);
    cmdOK->setEnabled(f->closeEnabled);
    lblWarning->setText(f->warning);
    // The design height, or more where the font needs it.
    layout()->activate();
    const int designHeight = int(TwipsToPixels(f->heightTwips, logicalDpiY()));
    // The minimum is lifted so the window can shrink when the new type needs less room than the
    // last. Width and height are then each the larger of wish and need: with 460 by 340 wanted and
    // 430 by 360 needed, the window becomes 460 by 360.
    setMinimumSize(0, 0);
    const QSize need = minimumSizeHint();
    resize(std::max(mWideWidth, need.width()), std::max(designHeight, need.height()));
}

void frmInter::Form_Load()
{
    // Each group of controls is filled in its own step, so an exception in one does not leave the
    // later groups empty.
    const auto step = [this](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ReportError(e);
        }
    };
    step([this] {
        QRadioButton* checked = optType[size_t(qBound(0, int(gInterfaceType), 4))];
        checked->setChecked(true);
        ShowInterfaceFrames(gInterfaceType);
        // The window opens on the interface in use: Space does not switch it to another.
        checked->setFocus(Qt::OtherFocusReason);
    });
    step([this] {
        cboAddress->clear();
        // The list runs from 0 to 30 in order, so an entry's index is the address itself. Choice
        // and the GPIB scan rely on this and use the index directly.
        for (int a = 0; a <= 30; ++a) cboAddress->addItem(QString::number(a));
        cboAddress->setCurrentIndex(qBound(0, int(gSourceAddress), 30));
        txtBoardID->setText(QString::number(gGpibBoard));
    });
    step([this] {
        cmbBaud->clear();
        // Filled by baud index, because the position in the list, not the rate, is what
        // gCommBaudIndex holds and what Choice hands on.
        for (int i = 0; i < kBaudRateCount; ++i) cmbBaud->addItem(QString::number(BaudRateForIndex(i)));
        cmbBaud->setCurrentIndex(qBound(0, int(gCommBaudIndex), kBaudRateCount - 1));
        chkHandshake->setChecked(gCommHandshake == 1);
    });
    step([this] {
        cboSend->clear();
        cboSend->addItems(TerminalCommandList());
        cboSend->setCurrentIndex(-1);
        cboSend->setEditText(QString());
    });
    FoundModel = gModelIndex;
    // Taken once at loading: Verify, the Close step and reject() compare the operator's choice
    // with this connection to tell whether they would change it.
    mInUse = ConnectionInUse::Current();
    mKeepInterface = false;
    // Set after ShowInterfaceFrames so that it has the last word: only simulation starts with
    // Close enabled.
    cmdOK->setEnabled(optType[0]->isChecked());
    step([this] {
        const auto fields = SplitIpAddress(gIpAddress);
        for (int i = 0; i < 4; ++i) IPField[size_t(i)]->setText(fields[size_t(i)]);
        txtIPPort->setText(QString::number(gSocketPort));
    });
    step([this] { TxtComPort->setText(QString::number(std::max(1, SerialPortNumber()))); });
    txtReceive->clear();
}

void frmInter::optType_Click(int index)
{
    ShowInterfaceFrames(index);
    CenterForm(this);
}

// Writes an exception as source and text into the receive box. A ProgramError names its own
// source, with frmInter standing in for an empty one; other exceptions are labelled frmInter.
void frmInter::ReportError(const std::exception& e)
{
    QString text;
    if (const auto* pe = dynamic_cast<const ProgramError*>(&e))
        text = (pe->Source().isEmpty() ? QStringLiteral("frmInter") : pe->Source()) + QStringLiteral(": ") + pe->Description();
    else
        text = QStringLiteral("frmInter: ") + QString::fromUtf8(e.what());
    AppendReceive(text);
}

void frmInter::AppendReceive(const QString& text)
{
    // textCursor() returns a copy, so it is set back to move the visible cursor, and repaint()
    // draws the line at once, even if the caller does not return to the event loop for a while.
    QTextCursor c = txtReceive->textCursor();
    c.insertText(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
    txtReceive->setTextCursor(c);
    txtReceive->repaint();
}

// Opens the link described by the controls and identifies what answers. Refusals are tested in
// order before anything is opened: other traffic, an entry that is no number, a change of a
// connection in use. The first leaves Close as it was; the others disable it.
void frmInter::Verify()
{
    // Inside another step's wait or while a run is under way nothing is opened: Close keeps its state.
    if (const QString why = InterfaceTrafficRefusal(); !why.isEmpty()) {
        txtReceive->setPlainText(NotIdentifiedText(why));
        return;
    }
    cmdVerify->setEnabled(false);
    cmdOK->setEnabled(true);
    const VerifyArguments a = VerifyArgumentsFor(Choice());
    if (!a.error.isEmpty()) {
        // An entry that is no number: nothing is opened and Close stays disabled.
        cmdOK->setEnabled(false);
        txtReceive->setPlainText(a.error);
        cmdVerify->setEnabled(true);
        return;
    }
    // Another connection while a window's timer steps read from the one in use: a failed Verify, nothing
    // opened or connected.
    InterChoice asVerified = Choice();
    // Choice carries the address last taken over by Verify, but this Verify is about to open the
    // one in the boxes, so that one is compared.
    asVerified.lanAddress = asVerified.boxAddress;
    if (const QString why = ConnectionChangeRefusal(asVerified, mInUse); !why.isEmpty()) {
        cmdOK->setEnabled(false);
        txtReceive->setPlainText(NotIdentifiedText(why));
        cmdVerify->setEnabled(true);
        return;
    }
    QString message;
    // These two types set globals before the link is opened. For LAN the message starts out as the
    // address; for the others it starts empty, and what it holds after the call is shown in either
    // case.
    switch (a.type) {
    case InterfaceSiclGpib:
        gSiclOpen = true;
        gSiclInterface = txtBoardID->text();
        break;
    case InterfaceLan:
        LanAddress = a.lanAddress;
        gIpAddress = LanAddress;
        message = LanAddress;
        break;
    default: break;
    }
    const int code = OpenAndIdentify(a.type, a.addressOrPort, a.boardOrBaud, message);
    // Zero and above is a model index, so 0 is a success. On failure FoundModel keeps its earlier
    // value and Close is disabled.
    if (code < 0) {
        cmdOK->setEnabled(false);
    } else {
        FoundModel = code;
        // The banner's call to verify is answered: it now says what is left to do.
        lblWarning->setText(QStringLiteral("CONNECTION VERIFIED: CLICK CLOSE TO USE IT"));
    }
    txtReceive->setPlainText(message);
    cmdVerify->setEnabled(true);
}

void frmInter::cmdVerify_Click() { Verify(); }

void frmInter::CmdAutoScan_Click()
{
    CmdAutoScan->setEnabled(false);
    // Cleared before the scan, which is handed this flag, because cmdCancel_Click sets it to true
    // and only the two scan buttons reset it.
    ScanAbort = false;
    try {
        QString refused;
        const QString port = ScanSerialPorts(cmbBaud->currentIndex(), ScanAbort,
                                             [this](int p) { TxtComPort->setText(QString::number(p)); }, &refused);
        if (!refused.isEmpty()) {
            txtReceive->setPlainText(refused);
            CmdAutoScan->setEnabled(true);
            return;
        }
        TxtComPort->setText(port);
        // A Cancel during the scan has closed the dialog: nothing more is opened.
        if (isVisible()) Verify();
    } catch (const std::exception& e) {
        ReportError(e);
    }
    CmdAutoScan->setEnabled(true);
}

void frmInter::CmdGPIBScan_Click()
{
    CmdGPIBScan->setEnabled(false);
    ScanAbort = false;
    try {
        int board = 0;
        // A board ID that is no whole number is thrown, so it takes the same way out as an
        // exception from the scan: ReportError shows it and the button is enabled again.
        if (!ParseWholeNumber(txtBoardID->text(), board))
            throw ProgramError(13, QStringLiteral("Type mismatch"), QStringLiteral("frmInter"));
        QString refused;
        const QString address =
            ScanGpibAddresses(board, ScanAbort, [this](int a) { cboAddress->setCurrentIndex(a); }, &refused);
        if (!refused.isEmpty()) {
            txtReceive->setPlainText(refused);
            CmdGPIBScan->setEnabled(true);
            return;
        }
        cboAddress->setCurrentIndex(address.toInt());
        if (isVisible()) Verify();
    } catch (const std::exception& e) {
        ReportError(e);
    }
    CmdGPIBScan->setEnabled(true);
}

InterChoice frmInter::Choice() const
{
    InterChoice c;
    c.type = SelectedType();
    c.comPort = TxtComPort->text();
    c.baudIndex = cmbBaud->currentIndex();
    c.handshake = chkHandshake->isChecked() ? 1 : 0;
    c.address = cboAddress->currentIndex();
    c.boardId = txtBoardID->text();
    std::array<QString, 4> fields;
    for (int i = 0; i < 4; ++i) fields[size_t(i)] = IPField[size_t(i)]->text();
    // Two addresses are carried: boxAddress is what the boxes show now, lanAddress what the last
    // Verify took over. They differ once the operator edits a box after verifying.
    c.boxAddress = JoinIpAddress(fields);
    c.lanAddress = LanAddress;
    c.ipPort = txtIPPort->text();
    c.foundModel = FoundModel;
    return c;
}

// Applies the choice and tells whether the window may close. cmdOK_Click keeps the window open on
// false, while reject() ignores the answer and closes anyway.
bool frmInter::RunCloseStep()
{
    // Another connection while a window's timer steps read from the one in use: nothing changes, the
    // window stays open, and its other ways out leave the interface as it is.
    if (const QString why = ConnectionChangeRefusal(Choice(), mInUse); !why.isEmpty()) {
        mKeepInterface = true;
        MsgBox(InterfaceKeptText(why), vbInformation, gAppTitle);
        return false;
    }
    const CloseResult r = ApplyInterfaceChoice(Choice(), [this](const QString& line) { AppendReceive(line); });
    switch (r.outcome) {
    case CloseOutcome::Closed: return true;
    case CloseOutcome::SocketError:
        // The window closes here even though the socket failed, with -1 in place of the model
        // found so that FoundModel no longer names one.
        FoundModel = -1;
        return true;
    case CloseOutcome::NotConnected:
    case CloseOutcome::Trapped:
        MsgBox(r.message, vbInformation, gAppTitle);
        // Falls back to simulation on screen, with the frames and Close state that belong to it,
        // so the operator can choose again.
        SelectType(0);
        return false;
    case CloseOutcome::Refused:
        // Nothing changed: the dialog stays as it is.
        MsgBox(r.message, vbInformation, gAppTitle);
        return false;
    case CloseOutcome::EntryRefused:
        MsgBox(r.message, vbExclamation, gAppTitle);
        txtIPPort->setFocus();
        txtIPPort->selectAll();
        return false;
    }
    return false;
}

void frmInter::cmdOK_Click()
{
    if (RunCloseStep()) QDialog::accept();
}

void frmInter::cmdCancel_Click()
{
    // A running scan is told to stop before events are processed and the window closes; the scan
    // buttons then see that it is no longer visible and do not verify.
    ScanAbort = true;
    DoEvents();
    reject();
}

void frmInter::reject()
{
    // A second call on a closed window ends here, so the interface choice is not applied twice.
    if (!isVisible()) return;
    // Any close but the Close step's own: an enabled Close applies the choice; otherwise the program is
    // left in simulation unless a socket is connected, or another exchange, a run or a window's timer steps
    // hold the interface as it is. After a refused Close nothing is applied. The close is never refused.
    try {
        InterChoice simulation;
        simulation.type = InterfaceSimulation;
        if (!mKeepInterface && cmdOK->isEnabled()) {
            RunCloseStep();
        } else if (!mKeepInterface && !SourceSocketConnected() && InterfaceTrafficRefusal().isEmpty() &&
                   ConnectionChangeRefusal(simulation, mInUse).isEmpty()) {
            gInterfaceType = InterfaceSimulation;
        }
    } catch (const std::exception& e) {
        ReportError(e);
    }
    // Outside the try block, so the window closes even when applying the choice has thrown.
    QDialog::reject();
}

void frmInter::TxtComPort_Validate()
{
    const PortEntryCheck c = CheckComPortEntry(TxtComPort->text());
    if (!c.message.isEmpty()) MsgBox(c.message, vbOKOnly, gAppTitle);
    if (c.text != TxtComPort->text()) TxtComPort->setText(c.text);
    if (c.refocus) TxtComPort->setFocus();
}

void frmInter::txtBoardID_LostFocus() { txtBoardID->setText(QString::number(ClampBoardId(txtBoardID->text()))); }

void frmInter::cmdUpdateIP_Click()
{
    std::array<QString, 4> fields;
    // All four boxes are replaced or none: a failed read leaves them alone. setText raises no
    // textEdited, so nothing is spread.
    if (!ReadLocatorAddress(fields)) return;
    for (int i = 0; i < 4; ++i) IPField[size_t(i)]->setText(fields[size_t(i)]);
}

void frmInter::findIP_Click()
{
    const QString program = LocatorProgramPath();
    // Started detached, so the locator does not end with this program, and with its own folder as
    // working directory. The message covers both a file that cannot be executed and a failed
    // start.
    if (!QFileInfo(program).isExecutable() || !QProcess::startDetached(program, {}, QFileInfo(program).absolutePath()))
        MsgBox(LocatorMissingText(), vbInformation, gAppTitle);
}

void frmInter::cmdSend_Click()
{
    // Send stays disabled until the exchange returns, so a second click cannot start another in
    // the middle of it.
    cmdSend->setEnabled(false);
    TerminalRequest r;
    r.type = SelectedType();
    r.command = cboSend->currentText();
    r.choice = Choice();
    TerminalCallbacks cb;
    // setReceive replaces the box's contents and draws them at once; appendReceive adds at the
    // cursor, with no newline of its own, unlike AppendReceive.
    cb.setReceive = [this](const QString& text) {
        txtReceive->setPlainText(text);
        txtReceive->repaint();
    };
    cb.appendReceive = [this](const QString& text) { txtReceive->textCursor().insertText(text); };
    cb.gpibError = [](const QString& text) {
        QString prompt = text;
        ShowGpibError(prompt);
    };
    TerminalExchange(r, cb);
    cboSend->setFocus();
    cmdSend->setEnabled(true);
    cboSend->lineEdit()->selectAll();
}

void frmInter::cmdClear_Click() { txtReceive->clear(); }

void OpenInter(QWidget* owner)
{
    // A Cancel must not hand back an earlier window's OK.
    gDialogResult = 0;
    frmInter w(owner);
    // Loading also sizes the window for the interface in use, so it comes before centring.
    w.Form_Load();
    CenterForm(&w);
    w.exec();
}
