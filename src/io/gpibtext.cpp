#include "io/gpibtext.h"

#include "core/globals.h"
#include "platform/gpib/gpib.h"
#include "platform/events/msgbox.h"

namespace {
}

QString GpibStatusText()
{
    static const struct {
        int bit;
        const char* name;
    } bits[] = {{15, "ERR"}, {14, "TIMO"}, {13, "END"}, {12, "SRQI"}, {11, "RQS"}, {8, "CMPL"}, {7, "LOK"},
                {6, "REM"},  {5, "CIC"},   {4, "ATN"},  {3, "TACS"},  {2, "LACS"}, {1, "DTAS"}, {0, "DCAS"}};
    QString text = kCrLf + QStringLiteral("ibsta = &H") + QString::number(uint(ibsta) & 0xFFFFu, 16).toUpper() +
                   QStringLiteral(" <");
    for (const auto& b : bits)
        if (ibsta & (1 << b.bit)) text += QLatin1Char(' ') + QLatin1String(b.name);
    return text + QLatin1Char('>');
}

QString GpibErrorText()
{
    if (!(ibsta & Gpib::ERR)) {
        QString number = QString::number(iberr);
        if (iberr >= 0) number.prepend(QLatin1Char(' '));
        return kCrLf + QStringLiteral("No error, iberr = ") + number;
    }
    const char* text = nullptr;
    switch (iberr) {
    case Gpib::EDVR: text = "iberr = EDVR <DOS Error>"; break;
    case Gpib::ECIC: text = "iberr = ECIC <Not CIC>"; break;
    case Gpib::ENOL: text = "iberr = ENOL <No Listener>"; break;
    case Gpib::EADR: text = "iberr = EADR <Address Error>"; break;
    case Gpib::EARG: text = "iberr = EARG <Invalid argument>"; break;
    case Gpib::ESAC: text = "iberr = ESAC <Not Sys Ctrlr>"; break;
    case Gpib::EABO: text = "iberr = EABO <Op. aborted>"; break;
    case Gpib::ENEB: text = "iberr = ENEB <No GPIB board>"; break;
    case Gpib::EOIP: text = "iberr = EOIP <Async I/O in prg>"; break;
    case Gpib::ECAP: text = "iberr = ECAP <No capability>"; break;
    case Gpib::EFSO: text = "iberr = EFSO <File sys. error>"; break;
    case Gpib::EBUS: text = "iberr = EBUS <Command error>"; break;
    case Gpib::ESTB: text = "iberr = ESTB <Status byte lost>"; break;
    case Gpib::ESRQ: text = "iberr = ESRQ <SRQ stuck high>"; break;
    case Gpib::ETAB: text = "iberr = ETAB <Table overflow>"; break;
    default: return {};
    }
    return kCrLf + QLatin1String(text);
}

QString GpibCountText() { return kCrLf + QStringLiteral("ibcnt = 0x") + QString::number(qulonglong(ibcnt), 16).toUpper(); }

void ShowGpibError(QString& prompt)
{
    prompt += GpibStatusText() + GpibErrorText() + GpibCountText();
    MsgBox(prompt, vbExclamation, gAppTitle);
}
