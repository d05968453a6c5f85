#include "link/waveformtransfer.h"

#include "io/busmonitor.h"
#include "core/conversions.h"
#include "io/exchange.h"
#include "shell/frmProgress.h"
#include "core/globals.h"
#include "io/gpibtext.h"
#include "core/host.h"
#include "io/transports.h"
#include "io/waits.h"
#include "platform/system/checkednumber.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <cmath>
#include <cstdint>
#include <cstring>

bool IsCatalogName(const QString& name)
{
    if (name.isEmpty() || name.size() > 12) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!letter && !(u >= u'0' && u <= u'9') && u != u'_') return false;
    }
    return true;
}

bool IsRegisterName(const QString& name)
{
    return IsCatalogName(name) && name[0] >= u'A' && name[0] <= u'Z';
}

QString WaveNameWarning(const QString& name)
{
    return QStringLiteral("First character of waveform name must be alpha character A-Z\r\nTransfer of ") + name +
           QStringLiteral(" cancelled.");
}

bool CheckWaveName(const QString& name)
{
    if (IsRegisterName(name)) return true;
    MsgBox(WaveNameWarning(name), vbExclamation, gAppTitle);
    return false;
}

bool CheckDownloadName(const QString& name)
{
    if (IsRegisterName(name.toUpper())) return true;
    MsgBox(WaveNameWarning(name), vbExclamation, gAppTitle);
    return false;
}

QString WaveformMemoryFullText(const QString& errors)
{
    return QStringLiteral("AC Source waveform memory is full. Please\r\nfree up custom waveform registers.\r\n") + errors;
}

namespace {

// Writes one command to the source the way the waveform download does: the exchange's transfer write;
// nothing in simulation.
void WriteDirect(const QString& command)
{
    ExchangeTransfer transfer;
    transfer.Write(command);
}

} // namespace

float DecodeSingle(QByteArrayView bytes, bool hex)
{
    return TryDecodeSingle(bytes, hex).value_or(0.0f);
}

float DecodeSingle(const QString& text, bool hex)
{
    const QByteArray bytes = text.toLatin1();
    return DecodeSingle(QByteArrayView(bytes), hex);
}

std::optional<std::array<float, kArbPoints>> ResampleScopeTrace(QByteArrayView reply, void (*progress)(int))
{
    constexpr int kPreamble = 10, kSamples = 2000, kBlocks = 16, kPerBlock = 125, kPointsPerBlock = 64;
    if (reply.size() < kPreamble + kSamples) return std::nullopt;
    auto h = [&](int n) { return n < 0 ? 2048 : 16 * int(uint8_t(reply[kPreamble + n])); };
    std::array<float, kArbPoints> out{};
    for (int j = 0; j < kBlocks; ++j) {
        for (int i = 0; i < kPointsPerBlock; ++i) {
            const int k = 500 * i / 256, l = 500 * i % 256;
            const int n = kPerBlock * j + k;
            // h(n) continued along the slope from h(n - 1), to the nearest integer (halves to even).
            const double sub = h(n) + double(h(n) - h(n - 1)) * l / 256.0;
            const int value = qBound(0, ClampToInteger<int>(sub), 4095);
            out[size_t(kPointsPerBlock * j + i)] = float(value) / 2048.0f - 1.0f;
        }
        if (progress) progress(6 * (j + 1));
    }
    return out;
}

bool DownloadScopeWaveform()
{
    constexpr int kScopeBuffer = 4012;
    auto fail = [](const char* text) {
        host().SetBusyPointer(false);
        QString prompt = QString::fromLatin1(text);
        ShowGpibError(prompt);
        ProgressHide();
        return false;
    };
    try {
        ProgressShow();
        // The bus is the source's too: the read is one step of the exchange, refused (and named) under another
        // window's run and while a step with the source is in progress.
        const InstrumentAnswer answer =
            AskBusInstrument(gGpibBoard, gScopeAddress, QByteArrayLiteral("WAVE:DATA? "), false, kScopeBuffer, true);
        if (!answer.refusal.isEmpty()) {
            host().SetBusyPointer(false);
            ProgressHide();
            MsgBox(QStringLiteral("The oscilloscope's waveform was not read: ") + answer.refusal + QLatin1Char('.'), vbInformation,
                   gAppTitle);
            return false;
        }
        if (answer.sendFailed) return fail("Error requesting DSO waveform data. Operation aborted.");
        if (answer.readFailed) return fail("Error getting waveform data from DSO. ");
        // Only what came counts: a short reply is an error, not blanks taken as samples. The step is over by
        // now: the progress shown meanwhile lets the event queue run outside it.
        const auto trace = ResampleScopeTrace(QByteArrayView(answer.reply),
                                              [](int percent) {
                                                  ProgressSet(percent);
                                                  DoEvents();
                                              });
        if (!trace) return fail("Error getting waveform data from DSO. ");
        gArbWave = *trace;
        ProgressHide();
        return true;
    } catch (const std::exception& e) {
        MsgBox(QStringLiteral("Trapped error ") + QString::fromLocal8Bit(e.what()) +
                   QStringLiteral("\r\nwhile performing scope transfer."),
               vbCritical, gAppTitle);
        ProgressHide();
        return false;
    }
}

bool DownloadArbWaveform(const QString& name, int last, std::span<const float> values, QString* lostCheck,
                         const std::function<bool()>& stopBeforeData)
{
    // Every download passes here: a name that is no register name never reaches the source.
    if (!CheckDownloadName(name)) return false;
    try {
        const QString definition = QStringLiteral("trac:def ") + name;
        // A byte stream takes the definition as a plain send (logged); a bus takes it directly.
        if (SourceInterface().byteStream) SendCommandNoCheck(0, definition);
        else WriteDirect(definition);
        Delay(float(gArbDownloadDelay));
        const QString errors = GetSourceErrors();
        if (ErrorCheckLost(errors)) {
            // The source stopped answering: its memory holds no known waveform, and no data goes after it.
            if (lostCheck) {
                *lostCheck = errors;
                return false;
            }
            MsgBox(errors + QStringLiteral(": ") + name, vbExclamation, gAppTitle);
            return false;
        }
        if (!errors.isEmpty()) {
            if (errors.contains(QStringLiteral("-254"))) {
                MsgBox(WaveformMemoryFullText(errors), vbInformation, gAppTitle);
                return false;
            }
            MsgBox(errors + QStringLiteral(": ") + name, vbInformation, gAppTitle);
            SendCommandNoCheck(0, QStringLiteral("*cls"));
        }
        if (stopBeforeData && stopBeforeData()) return false;
        const qsizetype count = qMin<qsizetype>(qsizetype(last) + 1, qsizetype(values.size()));
        QString data = QStringLiteral("trac:data ") + name;
        data.reserve(data.size() + 8 * qMax<qsizetype>(count, 0));
        for (qsizetype i = 0; i < count; ++i) data += u',' + FormatNumber(values[size_t(i)], QStringLiteral("0.0###"));
        WriteDirect(data);
        LogBusCommand(QStringLiteral("trac:data <waveform data>"));
        Delay(float(gArbDownloadDelay));
        return true;
    } catch (const ProgramError& e) {
        MsgBox(e.Description(), vbInformation, gAppTitle);
        return false;
    } catch (const std::exception& e) {
        MsgBox(QString::fromLocal8Bit(e.what()), vbInformation, gAppTitle);
        return false;
    }
}
