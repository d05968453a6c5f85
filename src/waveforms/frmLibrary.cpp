/*
 * Builds a dialog for choosing one of six standard waveforms and writes the chosen shape into the
 * shared gArbWave. Typing in an entry box and pressing its arrow buttons both end in the box's
 * textChanged signal, where CorrectedEntry may rewrite the text. Choosing a shape enables its own
 * entries and disables those of the others. On acceptance Entries() gathers the texts as they
 * stand, ComputeStandardShape does the calculation, and the outcome goes to the opener through
 * gDialogResult and the dialog's result code.
 */
#include "waveforms/frmLibrary.h"

#include "core/globals.h"
#include "shell/help.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "waveforms/formplacement.h"
#include "platform/system/programfonts.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace wavewin;

frmLibrary::frmLibrary(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Standard Waveform Library"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(ProgramFontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(8.25);
    setFont(font);

    fraStdwave = Place(new QGroupBox(QStringLiteral("&Standard Waveforms:"), this), 120, 120, 5775, 2535);
    static const char* const captions[] = {"Sine", "Triangle", "Twelve Step Sine", "Noisy Sine :", "Clipped Sine :", "Goto:"};
    // The button's position is also its meaning: i is cast to StdShape in cmdOK_Click and picks
    // the widget group in optStd_Click. The captions, those groups and the enum must therefore
    // keep the same order.
    for (int i = 0; i < 6; ++i) {
        optStd[size_t(i)] = Place(new QRadioButton(QString::fromLatin1(captions[i]), fraStdwave), 120, 300 + 360 * i, i == 2 ? 1695 : 1575, 285);
        connect(optStd[size_t(i)], &QRadioButton::clicked, this, [this, i] { optStd_Click(i); });
    }
    auto box = [this](const char* text, int left, int top) {
        auto* e = Place(new QLineEdit(QString::fromLatin1(text), fraStdwave), left, top, 495, 285);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    auto spins = [this](std::array<QToolButton*, 2>& spin, int left, int top) {
        // Two half-height buttons are stacked to the height of one box, 2 × 143 = 286 units beside
        // 285. Index 0 is the upper one, and WireEntry relies on that to tell up from down.
        for (int k = 0; k < 2; ++k) {
            spin[size_t(k)] = Place(new QToolButton(fraStdwave), left, top + 143 * k, 195, 143);
            spin[size_t(k)]->setArrowType(k == 0 ? Qt::UpArrow : Qt::DownArrow);
        }
    };
    auto label = [this](const char* text, int left, int top, int width) {
        return Place(new QLabel(QString::fromUtf8(text), fraStdwave), left, top, width, 285);
    };
    txtSine = box("100", 1800, 300);
    spins(spnSine, 2310, 300);
    lblSine = label("% of FS. Multiply by", 2580, 300, 1695);
    cmbMult = Place(new QComboBox(fraStdwave), 4320, 270, 855, 315);
    txtNoise = box("1", 1800, 1380);
    spins(spnNoise, 2310, 1380);
    lblNoise = label("% of Vpeak", 2580, 1380, 1095);
    txtClipped = box("1", 1800, 1740);
    spins(spnClipped, 2310, 1740);
    lblClipped = label("% of Vpeak", 2580, 1740, 1095);
    txtLevel = box("0", 1800, 2100);
    spins(spnLevel, 2310, 2100);
    lblfor = label("% Vp for", 2580, 2100, 735);
    txtWidth = box("1", 3360, 2100);
    spins(spnWidth, 3870, 2100);
    lblat = label("° at", 4110, 2100, 375);
    txtAngle = box("90", 4530, 2100);
    spins(spnAngle, 5040, 2100);
    lblPhs = label("°.", 5280, 2100, 255);

    cmdOK = Place(new QPushButton(QStringLiteral("Cl&ose"), this), 6060, 180, 1095, 375);
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel"), this), 6060, 660, 1095, 375);
    cmdHelp = Place(new QPushButton(QStringLiteral("&Help"), this), 6060, 1140, 1095, 375);
    setFixedSize(Px(7290), Px(2775));

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(230); });
    WireEntry(txtSine, StdEntryBox::Sine, spnSine);
    WireEntry(txtNoise, StdEntryBox::Noise, spnNoise);
    WireEntry(txtClipped, StdEntryBox::Clipped, spnClipped);
    WireEntry(txtLevel, StdEntryBox::Level, spnLevel);
    WireEntry(txtWidth, StdEntryBox::Width, spnWidth);
    WireEntry(txtAngle, StdEntryBox::Angle, spnAngle);

    // Design state: the sine's entries enabled, the others disabled (the last label stays enabled).
    optStd[0]->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{txtNoise, spnNoise[0], spnNoise[1], lblNoise, txtClipped, spnClipped[0],
                                                      spnClipped[1], lblClipped, txtLevel, spnLevel[0], spnLevel[1], lblfor,
                                                      txtWidth, spnWidth[0], spnWidth[1], lblat, txtAngle, spnAngle[0],
                                                      spnAngle[1]})
        w->setEnabled(false);

    // Load.
    for (int k = 0; k <= 7; ++k) cmbMult->addItem(QString::number(1 << k));
    cmbMult->setCurrentIndex(0);
    // The multipliers are the powers of two from 1 to 128, and they are offered only while
    // gArbRestriction is set. Otherwise the list is hidden, which Entries() passes on as
    // multVisible = false, and the label loses its "Multiply by".
    if (!gArbRestriction) {
        cmbMult->setHidden(true);
        lblSine->setText(QStringLiteral("% of FS."));
    }
}

void frmLibrary::WireEntry(QLineEdit* box, StdEntryBox kind, std::array<QToolButton*, 2>& spin)
{
    // Every change is checked; a rewrite is a change of its own and is checked once more.
    connect(box, &QLineEdit::textChanged, this, [this, box, kind](const QString& text) {
        // setText fires textChanged again, so this handler is re-entered with the corrected text.
        // The chain ends when CorrectedEntry returns no value, so a correction must itself be
        // acceptable to it. The width goes along whichever box has changed.
        if (const auto corrected = CorrectedEntry(kind, text, EntryInteger(txtWidth->text()))) box->setText(*corrected);
    });
    for (int k = 0; k < 2; ++k)
        connect(spin[size_t(k)], &QToolButton::clicked, this, [this, box, kind, k] {
            // The stepped text is not checked here: setText triggers the textChanged handler
            // above, which treats it like typed text.
            box->setText(SteppedEntry(kind, box->text(), k == 0, EntryInteger(txtWidth->text())));
        });
}

void frmLibrary::optStd_Click(int index)
{
    // Makes a direct call work like a click on the button. setChecked does not emit clicked, so
    // the handler is not entered again.
    optStd[size_t(index)]->setChecked(true);
    const std::initializer_list<QWidget*> groups[6] = {
        {txtSine, spnSine[0], spnSine[1], lblSine},
        {},
        {},
        {txtNoise, spnNoise[0], spnNoise[1], lblNoise},
        {txtClipped, spnClipped[0], spnClipped[1], lblClipped},
        {txtLevel, txtAngle, txtWidth, spnLevel[0], spnLevel[1], spnAngle[0], spnAngle[1], spnWidth[0], spnWidth[1], lblfor,
         lblat, lblPhs}};
    // Disabling all groups before enabling the chosen one means the previous choice need not be
    // remembered. Triangle and Twelve Step Sine have empty groups, so choosing them leaves these
    // entries disabled.
    for (int g = 0; g < 6; ++g)
        for (QWidget* w : groups[g]) w->setEnabled(false);
    for (QWidget* w : groups[index]) w->setEnabled(true);
}

StdShapeEntries frmLibrary::Entries() const
{
    StdShapeEntries e;
    e.sine = txtSine->text();
    e.multIndex = cmbMult->currentIndex();
    // isHidden tells whether the list itself was hidden by the constructor. isVisible would also
    // be false whenever the dialog is not on the screen.
    e.multVisible = !cmbMult->isHidden();
    e.noise = txtNoise->text();
    e.clipped = txtClipped->text();
    e.level = txtLevel->text();
    e.width = txtWidth->text();
    e.angle = txtAngle->text();
    return e;
}

void frmLibrary::cmdOK_Click()
{
    try {
        for (int i = 0; i < 6; ++i) {
            if (!optStd[size_t(i)]->isChecked()) continue;
            // The clock in milliseconds, cut to its low 32 bits, gives a different seed from one
            // press to the next; the value repeats only after about 49.7 days.
            const auto seed = uint32_t(QDateTime::currentMSecsSinceEpoch());
            ComputeStandardShape(StdShape(i), Entries(), gArbWave, seed);
            break;
        }
        // Reached only if the calculation did not throw. After an exception the message is shown
        // and the dialog stays open with its entries, the result not yet set.
        gDialogResult = 1;
        hide();
        done(QDialog::Accepted);
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
}

void frmLibrary::cmdCancel_Click()
{
    gDialogResult = 0;
    // Set before done(), so that an opener waiting for the dialog already finds Unloaded() true
    // when it gets control back.
    mUnloaded = true;
    done(QDialog::Rejected);
}
