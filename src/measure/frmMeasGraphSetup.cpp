#include "measure/frmMeasGraphSetup.h"

#include "core/globals.h"
#include "measure/state.h"
#include "shell/help.h"
#include "measure/tracecontrols.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmMeasGraphSetup::frmMeasGraphSetup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Waveform Graph Settings"));
    auto* root = new QVBoxLayout(this);
    static const char* kTitles[2] = {"Voltage waveform scale:", "Current waveform scale:"};
    for (int i = 0; i < 2; ++i) {
        const ScaleControls c = MakeScaleFrame(this, QString::fromLatin1(kTitles[i]), gTraceScaleMode[size_t(i)],
                                               gTraceScaleMax[size_t(i)]);
        fraScaling[size_t(i)] = c.frame;
        optScale[size_t(2 * i)] = c.autoScale;
        optScale[size_t(2 * i + 1)] = c.fixedScale;
        txtScale[size_t(i)] = c.maximum;
        root->addWidget(c.frame);
    }
    auto* fraColor = new QGroupBox(QStringLiteral("&Trace Colors:"), this);
    auto* g = new QGridLayout(fraColor);
    static const char* kLabels[2] = {"Voltage =", "Current ="};
    for (int i = 0; i < 2; ++i) {
        g->addWidget(new QLabel(QString::fromLatin1(kLabels[i]), fraColor), i, 0);
        cmbColor[size_t(i)] = PaletteColorList(fraColor, gTraceColor[size_t(i)]);
        g->addWidget(cmbColor[size_t(i)], i, 1);
    }
    root->addWidget(fraColor);
    auto* buttons = new QHBoxLayout;
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    cmdHelp->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cmdHelp);
    root->addLayout(buttons);
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(285); });
}

void frmMeasGraphSetup::txtScale_Enter(int i) { ApplyScaleEntry(txtScale[size_t(i)]); }

void frmMeasGraphSetup::StoreSettings()
{
    for (int i = 0; i < 2; ++i) {
        gTraceColor[size_t(i)] = cmbColor[size_t(i)]->currentIndex();
        const ScaleControls c{fraScaling[size_t(i)], optScale[size_t(2 * i)], optScale[size_t(2 * i + 1)], txtScale[size_t(i)]};
        StoreScale(c, gTraceScaleMode[size_t(i)], gTraceScaleMax[size_t(i)], 1000.0f);
    }
    mStored = true;
}

void frmMeasGraphSetup::done(int result)
{
    if (!mStored) StoreSettings();
    QDialog::done(result);
}

void frmMeasGraphSetup::closeEvent(QCloseEvent* event)
{
    if (!mStored) StoreSettings();
    QDialog::closeEvent(event);
}
