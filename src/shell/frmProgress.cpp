#include "shell/frmProgress.h"

#include "shell/help.h"
#include "platform/system/programfonts.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

frmProgress::frmProgress(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress Monitor"));
    setModal(false);
    setFixedSize(282, 72);
    QFont f(ProgramFontFamily(QStringLiteral("Arial")));
    f.setPointSizeF(8.25);
    setFont(f);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(32, 16, 217, 17);

    lblPercent = new QLabel(QStringLiteral("0"), this);
    lblPercent->setObjectName(QStringLiteral("lblPercent"));
    lblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPercent->setGeometry(96, 40, 62, 17);

    lblPSign = new QLabel(QStringLiteral("%"), this);
    lblPSign->setObjectName(QStringLiteral("lblPSign"));
    lblPSign->setGeometry(160, 40, 20, 17);
}

namespace Forms {
frmProgress* frmProgressWindow()
{
    static QPointer<frmProgress> window;
    if (!window) window = new frmProgress;
    return window;
}
} // namespace Forms

void ProgressShow(QWidget* owner)
{
    frmProgress* w = Forms::frmProgressWindow();
    if (owner) CenterOnOwner(w, owner);
    else CenterForm(w);
    w->show();
    w->repaint();
}

void ProgressSet(int percent)
{
    frmProgress* w = Forms::frmProgressWindow();
    percent = qBound(0, percent, 100);
    w->ProgressBar1->setValue(percent);
    w->lblPercent->setText(QString::number(percent));
    w->lblPercent->repaint();
}

void ProgressHide()
{
    frmProgress* w = Forms::frmProgressWindow();
    w->ProgressBar1->setValue(0);
    w->lblPercent->setText(QStringLiteral("0"));
    w->hide();
}
