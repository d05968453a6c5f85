#include "waveforms/frmDSOmdl.h"

#include "io/transports.h"
#include "link/interfacefacts.h"

#include "core/globals.h"
#include "io/gpibtext.h"
#include "shell/help.h"
#include "platform/events/clock.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "waveforms/formplacement.h"
#include "waveforms/library_logic.h"
#include "platform/system/programfonts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace wavewin;

namespace {
constexpr const char* kClash =
    "Selected IEEE address already in use by AC Source! Please specify different address value.";
}

frmDSOmdl::frmDSOmdl(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select DSO Model"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(ProgramFontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(8.25);
    setFont(font);

    fraDSO = Place(new QGroupBox(QStringLiteral("&Make and Model:"), this), 120, 120, 2415, 1935);
    static const char* const captions[] = {"TEK TDS Series", "HP 54600 Series", "LeCroy 9400A", "SCPI Compatible", "No Scope"};
    for (int i = 0; i < 5; ++i) {
        optDSO[size_t(i)] = Place(new QRadioButton(QString::fromLatin1(captions[i]), fraDSO), 120, 300 + 330 * i, 2175, 285);
        if (i != ScopeHp54600) {
            optDSO[size_t(i)]->setHidden(true);
            optDSO[size_t(i)]->setEnabled(false);
        }
    }
    fraDSOAdr = Place(new QGroupBox(QStringLiteral("&IEEE Settings:"), this), 120, 2160, 2415, 735);
    lblDSOAdr = Place(new QLabel(QStringLiteral("Address:"), fraDSOAdr), 120, 330, 855, 255);
    txtDSOAdr = Place(new QLineEdit(QStringLiteral("8"), fraDSOAdr), 1020, 300, 615, 315);
    txtDSOAdr->setAlignment(Qt::AlignRight);
    for (int k = 0; k < 2; ++k) {
        spnDSOAdr[size_t(k)] = Place(new QToolButton(fraDSOAdr), 1665, 300 + 158 * k, 255, 157);
        spnDSOAdr[size_t(k)]->setArrowType(k == 0 ? Qt::UpArrow : Qt::DownArrow);
        connect(spnDSOAdr[size_t(k)], &QToolButton::clicked, this, [this, k] { spnDSOAdr_Click(k); });
    }
    cmdOK = Place(new QPushButton(QStringLiteral("Cl&ose"), this), 2700, 180, 1215, 375);
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel"), this), 2700, 660, 1215, 375);
    cmdHelp = Place(new QPushButton(QStringLiteral("&Help"), this), 2700, 1140, 1215, 375);
    cmdVerify = Place(new QPushButton(QStringLiteral("&Verify..."), this), 2700, 2400, 1215, 375);
    setFixedSize(Px(4080), Px(3015));

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(244); });
    connect(cmdVerify, &QPushButton::clicked, this, [this] { cmdVerify_Click(); });
    connect(txtDSOAdr, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (mAdjusting) return;
        const ScopeAddressEntry entry = CheckScopeAddress(text);
        if (entry.message.isEmpty()) return;
        MsgBox(entry.message, vbInformation, gAppTitle);
        txtDSOAdr->setText(QString::number(entry.address));
    });

    // Load.
    if (gScopeModel >= 0 && gScopeModel < 5) optDSO[size_t(gScopeModel)]->setChecked(true);
    mAdjusting = true;
    txtDSOAdr->setText(QString::number(gScopeAddress));
    mAdjusting = false;
}

int frmDSOmdl::SelectedModel() const
{
    for (int i = 0; i < 5; ++i)
        if (optDSO[size_t(i)]->isChecked()) return i;
    return -1;
}

int frmDSOmdl::Address() const { return CheckScopeAddress(txtDSOAdr->text()).address; }

bool frmDSOmdl::AddressClashes(int address) const
{
    return SourceWindowFacts().sharesBusWithInstruments && address == gSourceAddress;
}

void frmDSOmdl::spnDSOAdr_Click(int index)
{
    const int a = Address();
    if (index == 1 && a < 30) txtDSOAdr->setText(QString::number(a + 1));
    if (index == 0 && a > 0) txtDSOAdr->setText(QString::number(a - 1));
    DoEvents();
}

void frmDSOmdl::cmdVerify_Click()
{
    cmdVerify->setEnabled(false);
    const int a = Address();
    const int model = SelectedModel();
    try {
        if (AddressClashes(a)) {
            MsgBox(QString::fromLatin1(kClash), vbInformation, gAppTitle);
            gScopeModel = ScopeNone;
            cmdVerify->setEnabled(true);
            return;
        }
        auto failGpib = [this](const char* prompt) {
            QString text = QString::fromLatin1(prompt);
            ShowGpibError(text);
            gScopeModel = ScopeNone;
            cmdVerify->setEnabled(true);
        };
        // The bus is the source's too: the check is one step of the exchange, refused (and named) under
        // another window's run and while a step with the source is in progress.
        InstrumentAnswer answer;
        {
            WaitCursor hourglass;
            answer = AskBusInstrument(gGpibBoard, a, ScopeIdentityQuery(model).toLatin1(), true);
        }
        if (!answer.refusal.isEmpty()) {
            MsgBox(QStringLiteral("The oscilloscope was not checked: ") + answer.refusal + QLatin1Char('.'), vbInformation, gAppTitle);
            cmdVerify->setEnabled(true);
            return;
        }
        if (answer.sendFailed) return failGpib("Error Sending Identity Command to Oscilloscope!");
        if (answer.readFailed) return failGpib("Error Getting Identity from Oscilloscope! ");
        if (!answer.whole) throw std::runtime_error("The scope's identity has no line end.");
        const QString identity = QString::fromLatin1(answer.reply);
        const std::optional<bool> passes = ScopeIdentityPasses(model, identity);
        if (passes && *passes) {
            MsgBox(ScopeFoundText(identity, a), vbInformation, gAppTitle);
            // A passed check records the model it found, so a scope once marked missing can be used again.
            gScopeModel = model;
        } else if (passes) {
            MsgBox(ScopeFailureText(model, a), vbExclamation, gAppTitle);
            gScopeModel = ScopeNone;
        }
        cmdVerify->setEnabled(true);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
        gScopeModel = ScopeNone;
    }
}

void frmDSOmdl::cmdOK_Click()
{
    // A failed check (ScopeNone) is never turned into a model here.
    if (gScopeModel >= ScopeTekTds && gScopeModel <= ScopeScpi) {
        const int model = SelectedModel();
        if (model >= 0 && model <= ScopeScpi) gScopeModel = model;
    }
    const int a = Address();
    if (AddressClashes(a)) {
        MsgBox(QString::fromLatin1(kClash), vbInformation, gAppTitle);
        return;
    }
    gScopeAddress = a;
    accept();
}

void frmDSOmdl::cmdCancel_Click() { reject(); }
