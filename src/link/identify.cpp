#include "link/identify.h"

#include "io/exchange.h"
#include "io/identifywire.h"

#include "core/globals.h"
#include "core/host.h"
#include "link/idn.h"
#include "link/interfacegate.h"
#include "io/transports.h"
#include "platform/events/msgbox.h"
#include "platform/system/programerror.h"


namespace {


QString SerialFailureText(const ProgramError& e)
{
    if (e.Number() == ErrDeviceUnavailable)
        return QStringLiteral("RS232 Port") + QStringLiteral(" unavailable error. COM port in use") + kCrLf +
               QStringLiteral("by other Program or not available on this PC!") + kCrLf +
               QStringLiteral("Interface will be set to No Connection.");
    return QStringLiteral("RS232 Port") + QStringLiteral(" error or not ready.") + kCrLf +
           QStringLiteral("Interface will be set to No Connection.");
}

QString DescriptionOf(const std::exception& e)
{
    if (const auto* pe = dynamic_cast<const ProgramError*>(&e)) return pe->Description();
    return QString::fromUtf8(e.what());
}

} // namespace

QString NotIdentifiedText(const QString& why)
{
    return QStringLiteral("The source was not identified: ") + why + QLatin1Char('.');
}

int16_t OpenAndIdentify(int interfaceType, int addressOrPort, int boardOrBaudIndex, QString& message)
{
    // Asked inside another step's wait (a click while a run polls) its traffic cannot wait for that step;
    // between two steps of a run it would come between them.
    if (const QString refusal = InterfaceTrafficRefusal(); !refusal.isEmpty()) {
        message = NotIdentifiedText(refusal);
        return ModelUnknown;
    }
    QString reply;
    try {
        switch (interfaceType) {
        case InterfaceRs232:
            reply = IdentifyOverSerial(addressOrPort, boardOrBaudIndex, gCommHandshake == 1 ? 2 : 0);
            break;
        case InterfaceNiGpib:
            reply = IdentifyOverNiGpib(boardOrBaudIndex, addressOrPort);
            break;
        case InterfaceSiclGpib:
            reply = IdentifyOverSicl(addressOrPort);
            break;
        case InterfaceLan: {
            bool failed = false;
            reply = IdentifyOverLan(QString(message), addressOrPort, message, failed);
            if (failed) return ModelUnknown;
            break;
        }
        default:
            return ModelUnknown;
        }
    } catch (const std::exception& e) {
        host().SetBusyPointer(false);
        if (interfaceType == InterfaceRs232) {
            CloseSerialPort();
            const auto* pe = dynamic_cast<const ProgramError*>(&e);
            message = SerialFailureText(pe ? *pe : ProgramError(0, DescriptionOf(e)));
        } else {
            MsgBox(QStringLiteral("Trapped error ") + DescriptionOf(e) + kCrLf +
                       QStringLiteral("Interface will be set to No Connection."),
                   vbInformation, gAppTitle);
        }
        return ModelUnknown;
    }

    QString modelField;
    const int16_t code = InterpretIdnReply(reply, modelField);
    if (code == 12) host().SetReGenMenuItems(gFirmwareBuild, true);
    if (code == ModelUnknown) {
        message = (modelField.isEmpty() ? QStringLiteral("No response to *IDN? query on the selected port.")
                                        : modelField + QStringLiteral(" is not a supported AC Source.")) +
                  kCrLf + kCrLf + QStringLiteral("Program will default to simulation mode !");
        return ModelUnknown;
    }
    if (!reply.isEmpty()) {
        if (reply.at(0) == QChar(0)) reply.remove(0, 1);
        message = QStringLiteral("Found:") + kCrLf + reply + kCrLf + QStringLiteral("on selected port.");
    }
    return code;
}
