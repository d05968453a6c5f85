#include "compliance/harmlimits/harmwindow.h"

#include "compliance/harmlimits/harmlimits_logic.h"
#include "core/globals.h"
#include "platform/events/filedialog.h"
#include "platform/events/msgbox.h"
#include "platform/system/platformerror.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QMenu>
#include <exception>

HarmWindow::HarmWindow(QWidget* owner, const QString& name, const QString& caption) : QDialog(owner)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

bool HarmWindow::event(QEvent* e)
{
    // Coming back from this window's own box or dialog is no activation (it would run the box again).
    if (e->type() == QEvent::WindowDeactivate && QApplication::activeModalWidget()) mSkipActivation = true;
    if (e->type() == QEvent::WindowActivate) {
        if (mSkipActivation) mSkipActivation = false;
        else Form_Activate();
    }
    return QDialog::event(e);
}

void HarmWindow::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    FitColumns();
}

void HarmWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FitColumns();
}

void HarmWindow::SetFittedGrid(Grid* grid, const QList<double>& shares)
{
    mFitted = grid;
    mShares = shares;
}

void HarmWindow::FitColumns()
{
    if (!mFitted) return;
    // Grid widths are in characters of its font plus a 6-pixel margin.
    const double charWidth = std::max(1, mFitted->fontMetrics().averageCharWidth());
    const int width = mFitted->viewport()->width();
    for (int i = 0; i < mShares.size(); ++i) {
        const double px = std::floor(width * mShares[i]) - 1;
        mFitted->setColWidth(i + 1, std::max(1.0, (px - 6) / charWidth));
    }
}

void HarmWindow::Trap(const std::function<void()>& step, int icon)
{
    try {
        step();
    } catch (const PlatformError& e) {
        if (e.number() != kCancelError) MsgBox(e.text(), icon, gAppTitle);   // a cancelled dialog is silent
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), icon, gAppTitle);
    }
}

QAction* HarmWindow::MenuItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = menu->addAction(QLatin1String(caption));
    a->setObjectName(QLatin1String(name));
    return a;
}

QAction* HarmWindow::BarItem(QMenuBar* bar, const char* name, const char* caption)
{
    QAction* a = bar->addAction(QLatin1String(caption));
    a->setObjectName(QLatin1String(name));
    return a;
}

QGroupBox* HarmWindow::BuildParamFrame(QWidget* parent, const QString& caption, std::array<QRadioButton*, 2>& choices)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QStringLiteral("fraParam"));
    auto* pl = new QVBoxLayout(frame);
    const char* params[] = {"Volt", "Current"};
    for (int i = 0; i < 2; ++i) {
        choices[size_t(i)] = new QRadioButton(QLatin1String(params[i]), frame);
        choices[size_t(i)]->setObjectName(QStringLiteral("optParam_%1").arg(i));
        pl->addWidget(choices[size_t(i)]);
    }
    choices[0]->setChecked(true);
    return frame;
}

std::optional<QString> HarmWindow::AskOpenName(const QString& title, const QString& filter, const QString& folder,
                                               const QString& extension)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Open;
    r.title = title;
    r.filter = filter;
    r.initialDir = folder;
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return std::nullopt;
    return CompleteHarmFileName(*chosen, extension);
}

std::optional<QString> HarmWindow::AskSaveName(const QString& title, const QString& filter, const QString& folder,
                                               const QString& extension)
{
    FileDialogRequest r;
    r.kind = FileDialogKind::Save;
    r.title = title;
    r.filter = filter;
    r.initialDir = folder;
    r.overwritePrompt = false;   // asked below
    const std::optional<QString> chosen = ShowFileDialog(r);
    if (!chosen) return std::nullopt;
    const QString name = CompleteHarmFileName(*chosen, extension);
    if (QFileInfo::exists(name)
        && MsgBox(QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
                  vbYesNo | vbQuestion | vbDefaultButton2, gAppTitle) != vbYes)
        return std::nullopt;
    return name;
}
