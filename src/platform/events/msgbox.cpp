#include "platform/events/msgbox.h"

#include "platform/events/modalguard.h"

#include <QPushButton>
#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include <utility>

namespace {
QString gDefaultTitle;
MsgBoxResponder gMsgboxResponder;
QList<MsgBoxRequest> gLog;

bool gNoWaitShownOffscreen = false;

bool Headless()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    return (QGuiApplication::platformName() == QLatin1String("offscreen")
            || QGuiApplication::platformName() == QLatin1String("minimal"))
        && !ModalLoopsRunOffscreen();
}

// The boxes that wait for nothing and still stand. Nobody owns such a box but the operator, who closes it
// (it deletes itself then); one still open when the program ends goes with the application.
QList<QPointer<QMessageBox>>& NoWaitBoxes()
{
    static QList<QPointer<QMessageBox>> boxes;
    return boxes;
}

void FreeNoWaitBoxes()
{
    const QList<QPointer<QMessageBox>> boxes = std::exchange(NoWaitBoxes(), {});
    for (const QPointer<QMessageBox>& box : boxes) delete box.data();
}

void KeepNoWaitBox(QMessageBox* box)
{
    static bool freedAtEnd = false;
    if (!freedAtEnd) {
        qAddPostRoutine(FreeNoWaitBoxes);   // run as the application goes, before its windows' machinery
        freedAtEnd = true;
    }
    QList<QPointer<QMessageBox>>& boxes = NoWaitBoxes();
    boxes.removeAll(nullptr);   // those closed (and deleted) since
    boxes.append(box);
}

int DefaultButton(int style)
{
    const int buttons = style & 7;
    const int def = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    static const int order[6][3] = {{vbOK, vbOK, vbOK}, {vbOK, vbCancel, vbCancel},
                                    {vbAbort, vbRetry, vbIgnore}, {vbYes, vbNo, vbCancel},
                                    {vbYes, vbNo, vbNo}, {vbRetry, vbCancel, vbCancel}};
    return order[buttons < 6 ? buttons : 0][def];
}
} // namespace

QString MsgBoxShownText(const QString& prompt)
{
    constexpr qsizetype kLineMost = 300, kHead = 240, kTail = 60, kLinesMost = 40;
    const QChar ellipsis(0x2026);
    QStringList lines;
    qsizetype start = 0;
    while (start <= prompt.size() && lines.size() <= kLinesMost) {
        // A line ends at a LF, a CR LF, or a CR alone (the prompts of the system's message boxes break
        // lines so; the toolkit's label would run the two lines together).
        qsizetype end = start;
        while (end < prompt.size() && prompt[end] != u'\n'
               && !(prompt[end] == u'\r' && (end + 1 == prompt.size() || prompt[end + 1] != u'\n')))
            ++end;
        QStringView line = QStringView(prompt).mid(start, end - start);
        const bool cr = line.endsWith(u'\r');   // the line end stays a CR LF
        if (cr) line.chop(1);
        QString shown = line.size() > kLineMost ? line.left(kHead).toString() + ellipsis + line.right(kTail).toString()
                                                : line.toString();
        if (cr) shown += u'\r';
        lines << shown;
        start = end + 1;
    }
    if (lines.size() > kLinesMost) {
        lines.resize(kLinesMost);
        lines << QString(ellipsis);
    }
    return lines.join(u'\n');
}

void SetMsgBoxDefaultTitle(const QString& title) { gDefaultTitle = title; }
QString MsgBoxDefaultTitle() { return gDefaultTitle; }
void SetMsgBoxResponder(MsgBoxResponder responder) { gMsgboxResponder = std::move(responder); }
const QList<MsgBoxRequest>& MsgBoxLog() { return gLog; }
void ClearMsgBoxLog() { gLog.clear(); }

int MsgBox(const QString& prompt, int style, const QString& title)
{
    return MsgBoxWithHelp(prompt, style & ~vbMsgBoxHelpButton, title, -1, {});
}

namespace {
struct MsgBoxButton {
    int vb;
    QMessageBox::StandardButton qb;
};

// The buttons of a box's style, in the order they stand.
const QList<MsgBoxButton>& MsgBoxButtons(int style)
{
    static const QList<QList<MsgBoxButton>> sets = {
        {{vbOK, QMessageBox::Ok}},
        {{vbOK, QMessageBox::Ok}, {vbCancel, QMessageBox::Cancel}},
        {{vbAbort, QMessageBox::Abort}, {vbRetry, QMessageBox::Retry}, {vbIgnore, QMessageBox::Ignore}},
        {{vbYes, QMessageBox::Yes}, {vbNo, QMessageBox::No}, {vbCancel, QMessageBox::Cancel}},
        {{vbYes, QMessageBox::Yes}, {vbNo, QMessageBox::No}},
        {{vbRetry, QMessageBox::Retry}, {vbCancel, QMessageBox::Cancel}},
    };
    return sets[(style & 7) < 6 ? (style & 7) : 0];
}
} // namespace

std::unique_ptr<QMessageBox> MsgBoxDialog(const MsgBoxRequest& request)
{
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(request.title);
    // A prompt quotes what files and replies hold: its text is shown as it is, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(MsgBoxShownText(request.prompt));
    const int icon = request.style & 0x70;
    box->setIcon(icon == vbCritical ? QMessageBox::Critical
                 : icon == vbQuestion ? QMessageBox::Question
                 : icon == vbExclamation ? QMessageBox::Warning
                 : icon == vbInformation ? QMessageBox::Information : QMessageBox::NoIcon);
    const int def = DefaultButton(request.style);
    for (const MsgBoxButton& b : MsgBoxButtons(request.style)) {
        box->addButton(b.qb);
        if (b.vb == def) box->setDefaultButton(b.qb);
    }
    if (request.helpTopic >= 0) box->addButton(QMessageBox::Help);
    return box;
}

std::unique_ptr<QInputDialog> InputBoxDialog(const MsgBoxRequest& request)
{
    auto dialog = std::make_unique<QInputDialog>();
    dialog->setWindowTitle(request.title);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setLabelText(MsgBoxShownText(request.prompt));
    dialog->setTextValue(request.defaultText);
    // The prompt as it is, never read as markup (the dialog's label would take it for rich text).
    for (QLabel* label : dialog->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    return dialog;
}

int MsgBoxWithHelp(const QString& prompt, int style, const QString& title, int helpTopic,
                   const std::function<void(int)>& openHelp)
{
    const bool withHelp = helpTopic >= 0;
    // Where a loop of its own would stand on top of another window's run (platform/events/modalguard.h): a box
    // that only informs opens without one; a question is not asked, and its caller gets the answer that
    // does nothing.
    if ((style & 7) == vbOKOnly) {
        if (ModalLoopHeldOff(ModalLoop::Inform)) {
            MsgBoxNoWait(prompt, style, title);
            return vbOK;
        }
    } else if (ModalLoopHeldOff(ModalLoop::Action)) {
        return RefusedQuestionAnswer(style);
    }
    if (withHelp) style |= vbMsgBoxHelpButton;
    MsgBoxRequest req{prompt, style, title.isEmpty() ? gDefaultTitle : title, false, {}, withHelp ? helpTopic : -1};
    gLog.append(req);
    if (gMsgboxResponder) return gMsgboxResponder(req).button;
    if (Headless()) return DefaultButton(style);

    const std::unique_ptr<QMessageBox> box = MsgBoxDialog(req);
    QAbstractButton* help = withHelp ? box->button(QMessageBox::Help) : nullptr;
    int pressed = box->exec();
    while (help && box->clickedButton() == help) {
        if (openHelp) openHelp(helpTopic);
        pressed = box->exec();
    }
    const QList<MsgBoxButton>& set = MsgBoxButtons(style);
    for (const MsgBoxButton& b : set)
        if (b.qb == pressed) return b.vb;
    return set.size() > 1 ? vbCancel : vbOK;
}

void MsgBoxNoWait(const QString& prompt, int style, const QString& title)
{
    MsgBoxRequest req{prompt, style & ~vbMsgBoxHelpButton, title.isEmpty() ? gDefaultTitle : title, false, {}, -1, true};
    gLog.append(req);
    if (gMsgboxResponder) {
        gMsgboxResponder(req);
        return;
    }
    if (Headless() && !(gNoWaitShownOffscreen && qobject_cast<QApplication*>(QCoreApplication::instance()))) return;
    QMessageBox* box = MsgBoxDialog(req).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    KeepNoWaitBox(box);
    box->open();
}

void SetMsgBoxNoWaitShownOffscreen(bool shown) { gNoWaitShownOffscreen = shown; }

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    if (ModalLoopHeldOff(ModalLoop::Action)) return QString();   // as a Cancel
    MsgBoxRequest req{prompt, vbOKCancel, title.isEmpty() ? gDefaultTitle : title, true, defaultText};
    gLog.append(req);
    if (gMsgboxResponder) {
        const MsgBoxAnswer a = gMsgboxResponder(req);
        return a.cancelled ? QString() : a.text;
    }
    if (Headless()) return defaultText;
    const std::unique_ptr<QInputDialog> dialog = InputBoxDialog(req);
    return dialog->exec() == QDialog::Accepted ? dialog->textValue() : QString();
}

bool LeavesForABox(const QWidget* window)
{
    const QWidget* now = QApplication::activeWindow();
    return now && now != window
           && (now->inherits("QMessageBox") || now->inherits("QFileDialog") || now->inherits("QInputDialog"));
}
