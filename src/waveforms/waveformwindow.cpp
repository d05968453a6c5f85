#include "waveforms/waveformwindow.h"

#include "core/globals.h"
#include "link/predicates.h"
#include "link/steadystate.h"
#include "platform/widgets/graph.h"
#include "platform/events/msgbox.h"
#include "platform/events/windowlifetime.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QSignalBlocker>
#include <QStatusBar>

WaveformWindow::WaveformWindow(QWidget* parent) : QMainWindow(parent)
{
    // The program's end waits for a handler under way (a transfer cannot be stopped) to return.
    mRunRegistration = RunRegistration(this, RunKind::Capture, [this] { return mInHandler > 0; }, [] {});
}

bool WaveformWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate && mInHandler > 0 && QApplication::activeModalWidget())
        mSkipActivation = true;
    if (e->type() == QEvent::WindowActivate) {
        // Coming back from this window's own box or dialog is no activation.
        if (mSkipActivation) mSkipActivation = false;
        else Form_Activate();
    }
    return QMainWindow::event(e);
}

void WaveformWindow::RunHandler(const std::function<void()>& handler)
{
    // A close from the handler deletes the window only after the handler has returned.
    const WindowHandlerScope scope(this);
    ++mInHandler;
    try {
        handler();
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
    }
    --mInHandler;
}

void WaveformWindow::ShowStatus(const QString& text)
{
    statusBar()->showMessage(text);
    statusBar()->repaint();
}

bool WaveformWindow::FillRegisterList(QComboBox* list)
{
    mEntries = RegisterListEntries();
    {
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(mEntries);
        list->setCurrentIndex(-1);
    }
    if (mEntries.isEmpty()) return false;
    list->setCurrentIndex(0);
    return true;
}

void WaveformWindow::TransferFromList(WaveWindowKind kind, std::span<const float> points, float peak, QComboBox* list,
                                      QString& registerName)
{
    TransferRequest request;
    request.kind = kind;
    request.points = points;
    request.peakVoltage = peak;
    request.entries = &mEntries;
    request.selected = list->currentIndex();
    request.status = [this](const QString& text) { ShowStatus(text); };
    const int selected = request.selected;
    if (TransferWaveform(registerName, request) == TransferResult::Done && selected >= 0 && selected < mEntries.size()) {
        const QSignalBlocker block(list);
        list->setItemText(selected, mEntries[selected]);
    }
}

void WaveformWindow::DeleteFromList(WaveWindowKind kind, QComboBox* list, QString& registerName)
{
    const int selected = list->currentIndex();
    if (DeleteSelectedRegister(kind, mEntries, selected, registerName) == DeleteResult::Done) {
        const QSignalBlocker block(list);
        list->setItemText(selected, mEntries[selected]);
    }
}

void WaveformWindow::Unload(int dialogResult)
{
    gDialogResult = dialogResult;
    close();
    if (SourceConnected()) ReadWaveformCatalog(gModelIndex);
}

namespace {

QString WithExtension(const QString& path, const QString& extension)
{
    return path.contains(QLatin1Char('.')) ? path : path + extension;
}

} // namespace

std::optional<QString> AskWaveFileToOpen(const QString& title, const QString& filter, const QString& extension)
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = title;
    request.filter = filter;
    request.defaultName = QLatin1Char('*') + extension;
    const auto chosen = ShowFileDialog(request);
    if (!chosen) return std::nullopt;
    return WithExtension(*chosen, extension);
}

std::optional<QString> AskWaveFileToSave(const QString& title, const QString& filter, const QString& defaultName,
                                         const QString& extension)
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = title;
    request.filter = filter;
    request.defaultName = defaultName;
    request.overwritePrompt = false;   // asked below, the program's own way
    const auto chosen = ShowFileDialog(request);
    if (!chosen) return std::nullopt;
    const QString path = WithExtension(*chosen, extension);
    if (QFile::exists(path) &&
        MsgBox(QStringLiteral("File specified already exists.\r\nDo you want to overwrite this file?"),
               vbYesNo | vbDefaultButton2 | vbQuestion, gAppTitle) != vbYes)
        return std::nullopt;
    return path;
}

void SetWaveTimeAxes(Graph* graph, float peak)
{
    static const char* const labels[] = {"0°", "45°", "90°", "135°", "180°", "225°", "270°", "315°", "360°"};
    for (int i = 0; i < 9; ++i) graph->setPointLabel(128 * i, QString::fromUtf8(labels[i]));
    graph->setXAxisTitle(QString());
    graph->setYAxisTitle(QStringLiteral("Voltage"));
    graph->setYScale(-1.1 * double(peak), 1.1 * double(peak));
}
