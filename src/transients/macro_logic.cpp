#include "transients/macro_logic.h"

#include "core/conversions.h"
#include "io/exchange.h"
#include "core/globals.h"
#include "shell/tracefile.h"
#include "io/waits.h"
#include "platform/events/clock.h"
#include "platform/system/inputfile.h"
#include "platform/system/leadingnumber.h"
#include "platform/events/msgbox.h"
#include "platform/documents/printerreport.h"
#include "platform/system/safefile.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

namespace {

constexpr int kQueryTimeoutS = 2;

// Numbers in the status texts: the shortest form with the locale's decimal separator.
QString ShortNumber(float value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(value), 'g', 7);
}

// The argument of a directive: from behind `from` to one character before the end of `text`.
// Returns false when that length would be negative.
bool ArgumentUpToLast(const QString& text, qsizetype from, QString& out)
{
    const qsizetype length = text.size() - from - 2;
    if (from < 0 || length < 0) return false;
    out = text.mid(from + 1, length);
    return true;
}

// The two arguments of "(first,second)": first between "(" and the first comma, second from the comma
// to one character before the end.
bool TwoArguments(const QString& text, QString& first, QString& second)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (open < 0 || comma < 0 || comma - open - 1 < 0) return false;
    first = text.mid(open + 1, comma - open - 1);
    return ArgumentUpToLast(text, comma, second);
}

} // namespace

MacroRunState::MacroRunState()
{
    // A lost source is named as every window names one, the way back included.
    run.SetLostWords([](const QString& cause) { return QStringLiteral("ERROR: ") + LostRunStatus(cause); });
}

MacroServices DefaultMacroServices()
{
    MacroServices s;
    // A macro shows, saves and writes back a reply as it came.
    s.query = [](RunOutcome& run, const QString& q) { return run.Ask(0, q, kQueryTimeoutS).AsItCame(); };
    s.send = [](RunOutcome& run, const QString& c) { run.SendNoCheck(0, c); };
    // The errors are the operator's to see (or to stop on); a read left unanswered loses the run its source.
    s.sourceErrors = [](RunOutcome& run) {
        const RunErrors read = run.ReadErrors();
        if (read.IsLost()) run.TakeEndsRun(read);
        return read.text;
    };
    s.discardErrors = [](RunOutcome& run) { return run.DiscardEndsRun(); };
    s.msgBox = [](const QString& prompt, int style, const QString& title) { return MsgBox(prompt, style, title); };
    s.inputBox = [](const QString& prompt, const QString& title) { return InputBox(prompt, title, QString()); };
    s.appendLine = [](const QString& path, const QString& line) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        const QByteArray data = line.toLocal8Bit();
        const bool ok = file.write(data) == data.size();
        file.close();
        return ok && file.error() == QFileDevice::NoError;
    };
    s.waitSeconds = [](float seconds) { WaitSeconds(seconds); };
    s.delayMs = [](float ms) { Delay(ms); };
    s.doEvents = [] { DoEvents(); };
    return s;
}

int MacroLineWaitMs(const QString& line)
{
    const QString upper = line.toUpper();
    int wait = 2000;
    if (upper.contains(QLatin1String("*RST"))) wait = 5000;
    if (upper.contains(QLatin1String("*TST"))) wait = 10000;
    const bool needs = upper.contains(QLatin1String("*RST")) || upper.contains(QLatin1String("*TST")) ||
                       upper.contains(QLatin1String("*SAV")) || upper.contains(QLatin1String("*RCL"));
    return needs ? wait : 0;
}

QString MacroSaveLine(int index, const QString& query, const QString& reply)
{
    return PadToPrintZone(QString::number(index)) + PadToPrintZone(query) + reply + kCrLf;
}

namespace {

// Whether the run has lost its source (a query or an error check got no reply): the run ends, saying so.
bool EndOnLostReply(int index, MacroRunState& state, const MacroServices& s)
{
    if (!state.run.LinkLost()) return false;
    const QString failure = state.run.LinkFailure();
    state.abort = true;
    state.failure = failure;
    // No reply came: the response shows none; the status and the box name the loss.
    s.setResponse(QString());
    s.msgBox(failure, vbOKOnly | vbExclamation, QStringLiteral("Macro Runtime Error at entry #") + QString::number(index));
    return true;
}

} // namespace

void ExecMacroLine(int index, MacroRunState& state, const MacroServices& s)
{
    if (index < 0 || index >= s.count()) return;   // no such entry: the entry ends silently
    s.select(index);
    const QString line = s.entry(index);
    const int waitMs = MacroLineWaitMs(line);

    if (line.contains(QLatin1Char('\''))) return;   // comment

    QString toSend = line;
    bool isRead = false;
    if (line.contains(QLatin1Char('#'))) {
        const QString text = line.mid(1);
        const QString upper = text.toUpper();
        const qsizetype open = text.indexOf(QLatin1Char('('));
        if (upper.contains(QLatin1String("DELAY "))) {
            const float seconds = float(LeadingNumber(text.mid(6)));
            s.setStatus(QStringLiteral("Executing ") + ShortNumber(seconds) + QStringLiteral(" sec delay..."));
            s.waitSeconds(seconds);
            s.setStatus(QString::fromLatin1(kMacroInProgress));
            return;
        }
        if (upper.contains(QLatin1String("STOP ON ERROR"))) {
            const QString errors = s.sourceErrors(state.run);
            if (EndOnLostReply(index, state, s)) return;
            if (!errors.isEmpty()) {
                s.setResponse(errors);
                state.abort = true;
            }
            return;
        }
        if (upper.contains(QLatin1String("HALT"))) {
            state.halt = true;
            return;
        }
        if (upper.contains(QLatin1String("PROMPT("))) {
            QString prompt;
            if (!ArgumentUpToLast(text, open, prompt)) return;
            const int answer = s.msgBox(prompt, vbOKCancel | vbInformation,
                                        QStringLiteral("Operator Prompt #") + QString::number(index));
            if (answer == vbCancel) state.abort = true;
            return;
        }
        if (upper.contains(QLatin1String("SAVE("))) {
            QString file, query;
            if (!TwoArguments(text, file, query)) return;
            const QString reply = s.query(state.run, query);
            if (EndOnLostReply(index, state, s)) return;
            s.appendLine(file, MacroSaveLine(index, query, reply));
            return;
        }
        if (upper.contains(QLatin1String("INPUT("))) {
            QString prompt, command;
            if (!TwoArguments(text, prompt, command)) return;
            const QString answer = s.inputBox(prompt, QStringLiteral("Parameter Input"));
            if (answer.isEmpty()) return;
            toSend = command + QLatin1Char(' ') + answer;
        } else if (upper.contains(QLatin1String("READ("))) {
            if (!ArgumentUpToLast(text, open, toSend)) return;
            isRead = true;
        } else if (upper.contains(QLatin1String("WRITE("))) {
            if (!ArgumentUpToLast(text, open, toSend)) return;
            toSend += state.readRegister;
        } else {
            toSend = text;
        }
    }

    if (toSend.contains(QLatin1Char('?'))) {
        const QString reply = s.query(state.run, toSend);
        if (EndOnLostReply(index, state, s)) return;
        s.setResponse(reply);
        if (isRead) state.readRegister = reply;
    } else {
        s.send(state.run, toSend);
        if (waitMs > 0) {
            s.setStatus(QStringLiteral("Executing ") + ShortNumber(float(waitMs) / 1000.0f) +
                        QStringLiteral(" sec delay..."));
            s.delayMs(float(waitMs));
            s.setStatus(QString::fromLatin1(kMacroInProgress));
        }
    }

    if (s.errorCheck()) {
        const QString errors = s.sourceErrors(state.run);
        if (EndOnLostReply(index, state, s)) return;
        if (!errors.isEmpty())
            s.msgBox(errors, vbOKOnly | vbExclamation,
                     QStringLiteral("Macro Runtime Error at entry #") + QString::number(index));
    }
}

QString MacroStoppedStatus(const RunEnd& end, const QString& failure)
{
    if (end.outputOpened) return QString::fromLatin1(kRunStoppedOutputOpenedText);
    return failure.isEmpty() ? QString::fromLatin1(kMacroAborted) : failure;
}

void RunMacro(MacroRunState& state, const MacroServices& s)
{
    if (s.count() == 0) return;
    s.setStatus(QString::fromLatin1(kMacroInProgress));
    const int start = s.selected();
    state.halt = false;
    state.failure.clear();
    // The run lasts for this call.
    const RunOutcome::Scope scope = state.run.Begin();
    // The run writes its lines and nothing else: it is the operator's own command stream, and a line that
    // reads the queue ("*esr?", a stop-on-error) finds what came before the run. Only with "Error Check"
    // ticked is the queue emptied first, so that the first entry's check is not blamed for older errors; a
    // read left unanswered then ends the run before anything is sent.
    if (s.errorCheck() && s.discardErrors && s.discardErrors(state.run)) {
        EndOnLostReply(start, state, s);
        s.setStatus(state.failure);
        return;
    }
    for (;;) {
        const int passCount = s.count();
        for (int pos = start; pos < passCount; ++pos) {
            ExecMacroLine(pos, state, s);
            s.doEvents();
            // The operator's power cut from the main window ends the run at once, as an abort does.
            if (state.abort || state.run.TheEnd().outputOpened) {
                s.select(start);
                s.setStatus(MacroStoppedStatus(state.run.TheEnd(), state.failure));
                return;
            }
            if (state.halt) {
                if (pos < s.count() - 1) s.select(pos + 1);
                break;
            }
        }
        // A halt ends the run in loop mode as well.
        if (!(s.loop() && !state.abort && !state.halt)) break;
    }
    if (state.halt)
        state.halt = false;
    else
        s.select(start);
    s.setStatus(QString::fromLatin1(kMacroCompleted));
}

void StepMacro(MacroRunState& state, const MacroServices& s)
{
    if (s.count() == 0) return;
    s.setStatus(QString::fromLatin1(kMacroInProgress));
    const int pos = s.selected();
    state.failure.clear();
    const RunOutcome::Scope scope = state.run.Begin();
    ExecMacroLine(pos, state, s);
    if (pos < s.count() - 1) s.select(pos + 1);
    // A lost source is the step's end: the status says so, as a run's does.
    if (!state.failure.isEmpty()) s.setStatus(state.failure);
}

QString MacroFileText(const QStringList& entries)
{
    QString text;
    for (const QString& e : entries) text += e + kCrLf;
    return text;
}

QStringList ParseMacroFile(const QByteArray& data)
{
    const QString text = QString::fromLocal8Bit(data);
    QStringList entries;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        } else if (c != QLatin1Char('\n')) {
            current += c;
            continue;
        }
        if (!current.isEmpty()) entries << current;
        current.clear();
    }
    if (!current.isEmpty()) entries << current;
    return entries;
}

bool ReadMacroFile(const QString& path, QStringList& entries, QString& error)
{
    const auto data = ReadInputFile(path, kSmallTextFileMax, nullptr, &error);
    if (!data) return false;
    entries = ParseMacroFile(*data);
    return true;
}

bool WriteMacroFile(const QString& path, const QStringList& entries, QString& error)
{
    return WriteFileAtomically(path, MacroFileText(entries).toLocal8Bit(), &error);
}

QString MacroFileName(const QString& chosen)
{
    return chosen.contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".txt");
}

QStringList MacroListingLines(const QStringList& entries, const QDateTime& now)
{
    const QString rule(79, QLatin1Char('='));
    QStringList lines;
    lines << gManufacturer << gAppTitle + QStringLiteral(" Command Macro Listing")
          << QStringLiteral("Print Date : ") + now.toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")) << rule
          << QStringLiteral("AC Source Model:   ") + gModelName
          << QStringLiteral("Serial Number:     ") + gSerialNumber
          << QStringLiteral("Firmware Revision: ") + FormatDisplay(gFirmwareRevNum, QStringLiteral("0.00"))
          << rule << QString();
    lines << entries;
    lines << QString() << rule << QStringLiteral("Program is ") + gAppTitle
          << QStringLiteral("Version is ") + gAppVersion << rule;
    for (QString& l : lines) l.prepend(QString(5, QLatin1Char(' ')));
    return lines;
}

void PrintMacroListing(PrinterReport& report, const QStringList& entries, const QDateTime& now)
{
    report.setFontName(QStringLiteral("Courier New"));
    report.setFontSize(10);
    for (const QString& line : MacroListingLines(entries, now)) report.print(line);
    report.endDoc();
}
