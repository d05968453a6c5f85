#include "setup/frmSetup.h"

#include "core/globals.h"
#include "platform/widgets/graph.h"
#include "setup/dialogparts.h"
#include "setup/state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmSetup::frmSetup(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Harmonic Data Display Setup"));
    // A fixed tool window without minimise, maximise or system menu, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left);
    top->addLayout(right);

    fraColors = new QGroupBox(QStringLiteral("&Bar Colors:"), this);
    auto* g = new QGridLayout(fraColors);
    static const char* kColorLabels[4] = {"Absolute - Odd:", "Absolute - Even:", "Relative - Odd:", "Relative - Even:"};
    for (int i = 0; i < 4; ++i) {
        lblClr[size_t(i)] = new QLabel(QString::fromLatin1(kColorLabels[i]), fraColors);
        cmbColor[size_t(i)] = new QComboBox(fraColors);
        cmbColor[size_t(i)]->addItems(PaletteColorNames());
        g->addWidget(lblClr[size_t(i)], i, 0);
        g->addWidget(cmbColor[size_t(i)], i, 1);
    }
    left->addWidget(fraColors);
    auto* gridRow = new QHBoxLayout;
    lblGrid = new QLabel(QStringLiteral("&Grid:"), this);
    cmbGrid = new QComboBox(this);
    cmbGrid->addItems({QStringLiteral("Both"), QStringLiteral("Horizontal"), QStringLiteral("Vertical"), QStringLiteral("None")});
    lblGrid->setBuddy(cmbGrid);
    gridRow->addWidget(lblGrid);
    gridRow->addWidget(cmbGrid, 1);
    left->addLayout(gridRow);
    fraPrint = new QGroupBox(QStringLiteral("Graph &Printing:"), this);
    auto* pr = new QVBoxLayout(fraPrint);
    optGP[0] = new QRadioButton(QStringLiteral("Black && White"), fraPrint);
    optGP[1] = new QRadioButton(QStringLiteral("Color/Greyscale"), fraPrint);
    pr->addWidget(optGP[0]);
    pr->addWidget(optGP[1]);
    chkBorder = new QCheckBox(QStringLiteral("Pr&int Border"), fraPrint);
    chkBorder->hide();
    left->addWidget(fraPrint);
    left->addStretch();

    static const char* kScaleTitles[2] = {"&Absolute Graph Scaling:", "&Relative Graph Scaling:"};
    for (int i = 0; i < 2; ++i) {
        auto* f = new QGroupBox(QString::fromLatin1(kScaleTitles[i]), this);
        fraScaling[size_t(i)] = f;
        auto* fl = new QGridLayout(f);
        optScale[size_t(2 * i)] = new QRadioButton(QStringLiteral("Auto"), f);
        optScale[size_t(2 * i + 1)] = new QRadioButton(QStringLiteral("Max ="), f);
        txtScale[size_t(i)] = new QLineEdit(f);
        txtScale[size_t(i)]->setFixedWidth(80);
        fl->addWidget(optScale[size_t(2 * i)], 0, 0);
        fl->addWidget(optScale[size_t(2 * i + 1)], 1, 0);
        fl->addWidget(txtScale[size_t(i)], 1, 1);
        right->addWidget(f);
        // Set from code or clicked, "Max =" enables its own frame's box only.
        QLineEdit* box = txtScale[size_t(i)];
        connect(optScale[size_t(2 * i + 1)], &QRadioButton::toggled, box, [box](bool on) { box->setEnabled(on); });
        connect(box, &QLineEdit::returnPressed, this, [this, i] { txtScale_KeyPressEnter(i); });
    }
    right->addStretch();
    auto* buttons = new QVBoxLayout;
    const DialogButtons b = AddDialogButtons(this, buttons, 280);
    cmdOk = b.ok;
    cmdCancel = b.cancel;
    cmdHelp = b.help;
    right->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void frmSetup::Form_Load()
{
    const HarmonicDisplayChoice c =
        HarmonicDisplayFromSettings(gGraphColor, gGraphYScale, gGraphYMax, gGraphGrid, gGraphPrintMode);
    for (size_t i = 0; i < 4; ++i) cmbColor[i]->setCurrentIndex(c.color[i]);
    cmbGrid->setCurrentIndex(c.grid);
    for (size_t i = 0; i < 2; ++i) {
        (c.fixedScale[i] ? optScale[2 * i + 1] : optScale[2 * i])->setChecked(true);
        txtScale[i]->setEnabled(c.fixedScale[i]);
        txtScale[i]->setText(c.maximum[i]);
    }
    optGP[c.colourPrint ? 1 : 0]->setChecked(true);
    chkBorder->setChecked(c.border);
}

HarmonicDisplayChoice frmSetup::Choice() const
{
    HarmonicDisplayChoice c;
    for (size_t i = 0; i < 4; ++i) c.color[i] = cmbColor[i]->currentIndex();
    for (size_t i = 0; i < 2; ++i) {
        c.fixedScale[i] = !optScale[2 * i]->isChecked();
        c.maximum[i] = txtScale[i]->text();
    }
    c.grid = cmbGrid->currentIndex();
    c.colourPrint = optGP[1]->isChecked();
    c.border = chkBorder->isChecked();
    return c;
}

void frmSetup::txtScale_KeyPressEnter(int index)
{
    QLineEdit* box = txtScale[size_t(index)];
    box->setText(HarmonicScaleEntryText(box->text()));
}

void frmSetup::cmdOk_Click()
{
    gDialogResult = 1;
    StoreHarmonicDisplay(Choice(), gGraphColor, gGraphYScale, gGraphYMax, gGraphGrid, gGraphPrintMode);
    done(QDialog::Accepted);
}

void frmSetup::cmdCancel_Click()
{
    gDialogResult = 0;
    done(QDialog::Rejected);
}

void frmSetup::reject()
{
    cmdCancel_Click();
}

void OpenHarmonicSetup(QWidget* owner)
{
    frmSetup dlg(owner);
    dlg.exec();
}
