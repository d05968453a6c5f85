#include "measure/frmWaveStp.h"
#include "platform/widgets/listkeys.h"

#include "core/globals.h"
#include "measure/state.h"
#include "shell/help.h"
#include "measure/tracecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

frmWaveStp::frmWaveStp(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Waveform Trace Setup"));
    Build();
    Form_Load();
}

void frmWaveStp::Build()
{
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    auto* fraColor = new QGroupBox(QStringLiteral("&Trace Color:"), this);
    auto* cg = new QGridLayout(fraColor);
    static const char* kColorLabels[3] = {"Voltage =", "Current =", "Power = "};
    for (int i = 0; i < 3; ++i) {
        cg->addWidget(new QLabel(QString::fromLatin1(kColorLabels[i]), fraColor), i, 0);
        cmbColor[size_t(i)] = PaletteColorList(fraColor, gTraceColor[size_t(i)]);
        cg->addWidget(cmbColor[size_t(i)], i, 1);
    }
    auto* lblGrid = new QLabel(QStringLiteral("&Grid:"), fraColor);
    cmbGrid = new QComboBox(fraColor);
    cmbGrid->addItems({QStringLiteral("Both"), QStringLiteral("Horizontal"), QStringLiteral("Vertical"), QStringLiteral("None")});
    lblGrid->setBuddy(cmbGrid);
    cg->addWidget(lblGrid, 3, 0);
    cg->addWidget(cmbGrid, 3, 1);
    top->addWidget(fraColor);

    auto* scales = new QVBoxLayout;
    static const char* kScaleTitles[3] = {"Voltage scale:", "Current scale:", "Power scale:"};
    for (int i = 0; i < 3; ++i) {
        const ScaleControls c = MakeScaleFrame(this, QString::fromLatin1(kScaleTitles[i]), gTraceScaleMode[size_t(i)],
                                               gTraceScaleMax[size_t(i)]);
        fraScaling[size_t(i)] = c.frame;
        optScale[size_t(2 * i)] = c.autoScale;
        optScale[size_t(2 * i + 1)] = c.fixedScale;
        txtScale[size_t(i)] = c.maximum;
        scales->addWidget(c.frame);
    }
    top->addLayout(scales);
    root->addLayout(top);

    auto* bottom = new QHBoxLayout;
    auto* fraPrint = new QGroupBox(QStringLiteral("Graph &Printing:"), this);
    auto* pg = new QVBoxLayout(fraPrint);
    optGP[0] = new QRadioButton(QStringLiteral("Black && White"), fraPrint);
    optGP[1] = new QRadioButton(QStringLiteral("Color/Greyscale"), fraPrint);
    chkBorder = new QCheckBox(QStringLiteral("Pr&int Border"), fraPrint);
    chkWhiteBack = new QCheckBox(QStringLiteral("White Background"), fraPrint);
    for (QWidget* w : std::initializer_list<QWidget*>{optGP[0], optGP[1], chkBorder, chkWhiteBack}) pg->addWidget(w);
    bottom->addWidget(fraPrint);

    fraBufferSetup = new QGroupBox(QStringLiteral("Trace buffer control:"), this);
    auto* bg = new QGridLayout(fraBufferSetup);
    hscBufferSize = new QSlider(Qt::Horizontal, fraBufferSetup);
    hscBufferSize->setMinimum(1);
    hscBufferOffset = new QSlider(Qt::Horizontal, fraBufferSetup);
    hscBufferOffset->setMinimum(0);
    for (QSlider* s : {hscBufferSize, hscBufferOffset}) {
        s->setPageStep(1);
        s->setMinimumWidth(140);
    }
    lblBufSize = new QLabel(fraBufferSetup);
    lblBufOffset = new QLabel(fraBufferSetup);
    for (QLabel* l : {lblBufSize, lblBufOffset}) l->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("4096 Samples ")));
    bg->addWidget(new QLabel(QStringLiteral("Size:"), fraBufferSetup), 0, 0);
    bg->addWidget(hscBufferSize, 0, 1);
    bg->addWidget(lblBufSize, 0, 2);
    bg->addWidget(new QLabel(QStringLiteral("Offset:"), fraBufferSetup), 1, 0);
    bg->addWidget(hscBufferOffset, 1, 1);
    bg->addWidget(lblBufOffset, 1, 2);
    bottom->addWidget(fraBufferSetup, 1);
    root->addLayout(bottom);

    auto* buttons = new QHBoxLayout;
    cmdOk = new QPushButton(QStringLiteral("Cl&ose"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    buttons->addStretch();
    for (QPushButton* b : {cmdOk, cmdCancel, cmdHelp}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    // The sliders run their rule for every position change, from code too (the rule blocks its own echo).
    connect(hscBufferSize, &QSlider::valueChanged, this, [this](int v) { SetBufferSize(v); });
    connect(hscBufferOffset, &QSlider::valueChanged, this, [this](int v) { SetBufferOffset(v); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelp(285); });
}

void frmWaveStp::Form_Load()
{
    cmbGrid->setCurrentIndex(gTraceGrid >= 0 && gTraceGrid < 4 ? gTraceGrid : 0);
    optGP[size_t(gTracePrintMode % 2 != 0 ? 1 : 0)]->setChecked(true);
    chkBorder->setChecked((gTracePrintMode & 2) != 0);
    chkWhiteBack->setChecked((gTracePrintMode & 4) != 0);
    fraBufferSetup->show();
    mPendingBufSize = gTraceBufSize;
    mPendingBufOffset = gTraceBufOffset;
    SetBufferSize(gTraceBufSize);
    SetBufferOffset(gTraceBufOffset);
}

void frmWaveStp::ShowBuffer()
{
    const int limit = BufferLimit(gAsciiTransfers);
    const QSignalBlocker a(hscBufferSize), b(hscBufferOffset);
    hscBufferSize->setMaximum(limit);
    hscBufferOffset->setMaximum(limit - 1);
    hscBufferSize->setValue(mPendingBufSize);
    hscBufferOffset->setValue(mPendingBufOffset);
    lblBufSize->setText(QString::number(mPendingBufSize * kWaveBlock) + QStringLiteral(" Samples"));
    lblBufOffset->setText(QString::number(mPendingBufOffset * kWaveBlock) + QStringLiteral(" Samples"));
}

void frmWaveStp::SetBufferSize(int size)
{
    const BufferWindow w = ::SetBufferSize({mPendingBufSize, mPendingBufOffset}, size, gAsciiTransfers);
    mPendingBufSize = w.size;
    mPendingBufOffset = w.offset;
    ShowBuffer();
}

void frmWaveStp::SetBufferOffset(int offset)
{
    const BufferWindow w = ::SetBufferOffset({mPendingBufSize, mPendingBufOffset}, offset, gAsciiTransfers);
    mPendingBufSize = w.size;
    mPendingBufOffset = w.offset;
    ShowBuffer();
}

void frmWaveStp::txtScale_Enter(int i) { ApplyScaleEntry(txtScale[size_t(i)]); }

void frmWaveStp::cmdOk_Click()
{
    gDialogResult = 1;
    for (int i = 0; i < 3; ++i) {
        gTraceColor[size_t(i)] = cmbColor[size_t(i)]->currentIndex();
        const ScaleControls c{fraScaling[size_t(i)], optScale[size_t(2 * i)], optScale[size_t(2 * i + 1)], txtScale[size_t(i)]};
        StoreScale(c, gTraceScaleMode[size_t(i)], gTraceScaleMax[size_t(i)], i == 2 ? 30000.0f : 1000.0f);
    }
    gTraceGrid = cmbGrid->currentIndex();
    gTracePrintMode = TracePrintFlags(optGP[1]->isChecked(), chkBorder->isChecked(), chkWhiteBack->isChecked());
    accept();
    gTraceBufSize = mPendingBufSize;
    gTraceBufOffset = mPendingBufOffset;
}

void frmWaveStp::cmdCancel_Click()
{
    gDialogResult = 0;
    reject();
}

void frmWaveStp::keyPressEvent(QKeyEvent* event)
{
    // Escape that closes an open list is the list's alone.
    if (event->key() == Qt::Key_Escape) {
        if (IsWindowEscape(event)) cmdCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}
