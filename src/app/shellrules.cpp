#include "app/shellrules.h"

#include "core/types.h"

QString OemFileName(const QString& productName)
{
    return productName == QLatin1String("Kel3361") ? QStringLiteral("OEMInfo_Pellix.ini")
                                                   : QStringLiteral("OEMInfo.ini");
}

namespace {
QString TrimEnd(QString s)
{
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}
} // namespace

std::optional<QString> AppTitleFor(const QString& manufacturer)
{
    if (manufacturer.contains(QLatin1String("Haldor"), Qt::CaseInsensitive)) return QStringLiteral("HALDOR KEL3361");
    if (manufacturer.contains(QLatin1String("Pellix"), Qt::CaseInsensitive)) return QStringLiteral("KEL3361");
    if (manufacturer.contains(QLatin1String("Korvanth"), Qt::CaseInsensitive))
        return QStringLiteral("HVT/KQ/ZT Series GUI");
    if (TrimEnd(manufacturer) == QLatin1String("Quenta")) return QStringLiteral("YP Series YPGUI");
    return std::nullopt;
}

LogoChoice LogoFor(const QString& manufacturer)
{
    const QString m = TrimEnd(manufacturer);
    if (m == QLatin1String("Haldor")) return {QStringLiteral("ImageListOemLogo"), QStringLiteral("Oemlogo"), false, false};
    if (m == QLatin1String("Pellix"))
        return {QStringLiteral("ImageListPellix"), QStringLiteral("Pellixlogo"), true, true};
    if (m == QLatin1String("Korvanth"))
        return {QStringLiteral("ImageListZQLogo"), QStringLiteral("ZQlogo"), true, false};
    if (m == QLatin1String("Quenta"))
        return {QStringLiteral("ImageListQuentalogo"), QStringLiteral("quentalogo"), false, false};
    return {};
}

int PreselectedModelFor(const QString& exeName)
{
    if (exeName.startsWith(QLatin1String("ZT"))) return 19;
    if (exeName.startsWith(QLatin1String("WB"))) return 1;
    return -1;
}

CommandLine ParseCommandLine(const QStringList& args)
{
    CommandLine cl;
    QStringList fileParts;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool isOption = a.startsWith(QLatin1String("/O"), Qt::CaseInsensitive)
                              && a.indexOf(QLatin1Char('/'), 1) < 0;
        if (!isOption) {
            fileParts << a;
            continue;
        }
        cl.hasOption = true;
        QStringList word{a.mid(2)};
        word << args.mid(i + 1);
        QString w = word.join(QLatin1Char(' ')).toUpper();
        while (w.startsWith(QLatin1Char(' '))) w.remove(0, 1);
        cl.optionWord = w;
        break;
    }
    QString file = fileParts.join(QLatin1Char(' ')).trimmed();
    if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        file = file.mid(1, file.size() - 2).trimmed();
    cl.setupFile = file;
    return cl;
}

const QStringList& OptionWords()
{
    static const QStringList words{QStringLiteral("DEFN_ARB"), QStringLiteral("DEFN_HARM"),
                                   QStringLiteral("MEAS_STANDARD"), QStringLiteral("MEAS_HARM"),
                                   QStringLiteral("MEAS_WAVE")};
    return words;
}

QString UnknownOptionMessage(const QString& word)
{
    return QStringLiteral("Requested /O option ") + word + QStringLiteral(" in command line not recognized");
}

QString MainCaption(const QString& exeName, const QString& model, const QString& serial, const QString& firmware)
{
    return exeName + QStringLiteral(" - ") + model + QStringLiteral(" S/N: ") + serial
           + QStringLiteral(" [FW rev = ") + firmware + QStringLiteral("] ");
}

QString InterfaceStatusText(int interfaceType, int baudIndex, int commPort, int sourceAddress, const QString& ip)
{
    switch (interfaceType) {
    case InterfaceRs232:
        return (baudIndex > 4 ? QStringLiteral("USB COM") : QStringLiteral("RS232 COM")) + QString::number(commPort);
    case InterfaceNiGpib: return QStringLiteral("IEEE-488 #") + QString::number(sourceAddress);
    case InterfaceSiclGpib: return QStringLiteral("Agilent GPIB #") + QString::number(sourceAddress);
    case InterfaceLan: return QStringLiteral("IP# ") + ip;
    default: return QStringLiteral("Simulation");
    }
}

QString CommEventText(int eventCode, int transmitCount)
{
    switch (eventCode) {
    case 1:
        return QStringLiteral("There are ") + QString::number(transmitCount) + QStringLiteral(" nr of chars in Xmit Buffer");
    case 2: return QStringLiteral("Received RThreshold # of chars");
    case 6: return QStringLiteral("Change in Ring Indicator");
    case 1001: return QStringLiteral("Break occurred");
    case 1002: return QStringLiteral("CTS Timeout");
    case 1003: return QStringLiteral("DSR Timeout");
    case 1004: return QStringLiteral("Framing Error");
    case 1006: return QStringLiteral("Overrun Error");
    case 1007: return QStringLiteral("CD Timeout");
    case 1008: return QStringLiteral("Receive Buffer Overflow");
    case 1009: return QStringLiteral("Parity Error");
    case 1010: return QStringLiteral("Transmit Buffer Full");
    default: return {};
    }
}

const QList<ToolbarItem>& Toolbar1Items()
{
    static const QList<ToolbarItem> items = [] {
        const auto b = [](const char* key, const char* tip) {
            return ToolbarItem{QString::fromLatin1(key), QString::fromLatin1(key), QString::fromLatin1(tip)};
        };
        const ToolbarItem sep;
        QList<ToolbarItem> l{
            sep,
            b("tb-filenew", "Reset to Defaults"),
            b("tb-fileopen", "Open Setup File"),
            b("tb-filesave", "Save Setup"),
            sep,
            b("tb-transients", "Transients"),
            b("tb-sequencer", "Output Sequencer"),
            {QStringLiteral("tb-power_on"), QStringLiteral("tb-poweron"), QStringLiteral("Power on Settings")},
            b("tb-configuration", "AC Source Configuration"),
            b("tb-interface", "Interface Settings"),
            b("tb-busmonitor", "Open bus monitor window"),
            sep,
            b("tb-harmwave", "Create harmonic waveforms"),
            b("tb-arbwave", "Create arbitrary waveforms"),
            sep,
            b("tb-measurements", "Display standard measurement window"),
            b("tb-harmonics", "Display harmonic analysis window"),
            b("tb-harmcomp", "Display harmonic limit test window"),
            b("tb-trace", "Display waveform capture window"),
            sep,
            b("tb-iec411", "EN/IEC 61000-4-11 Test window"),
            b("tb-iec413", "EN/IEC 61000-4-13 Test window"),
            b("tb-iec414", "EN/IEC 61000-4-14 Test window"),
            b("tb-iec417", "EN/IEC 61000-4-17 Test window"),
            b("tb-iec427", "EN/IEC 61000-4-27 Test window"),
            b("tb-iec428", "EN/IEC 61000-4-28 Test window"),
            b("tb-iec429", "EN/IEC 61000-4-29 Test window"),
            sep,
            b("tb-do160", "RTCA DO-160 Test window"),
            b("tb-mil704", "MIL STD-704 Test window"),
            b("tb-Abd010018", "Airbus ABD0100.1.8 Test window"),
            b("tb-A350", "Airbus ABD0100.1.8.1 A350 Test window"),
            b("tb-AMD24", "Airbus AMD24 Test window (SW)"),
            b("tb-Boeing", "Boeing B787 Test window"),
            sep,
            b("tb-help", "On line Help"),
        };
        return l;
    }();
    return items;
}

const QList<StatusPanel>& StatusPanels()
{
    static const QList<StatusPanel> panels{
        {true, 3700, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ready"), QStringLiteral("Program Status")},
        {false, 900, Qt::AlignCenter, {}, QStringLiteral("System Time")},
        {false, 800, Qt::AlignCenter, {}, QStringLiteral("System Date")},
        {true, 800, Qt::AlignCenter, {}, QStringLiteral("Output relay status")},
        {true, 1000, Qt::AlignCenter, QStringLiteral("Simulation"), QStringLiteral("Interface Status")},
    };
    return panels;
}

std::optional<QString> PhaseButtonCaption(const QString& modelName)
{
    if (modelName.contains(QLatin1String("-2"))) return QStringLiteral("2Phs");
    if (modelName.contains(QLatin1String("-3"))) return QStringLiteral("3Phs");
    return std::nullopt;
}

bool ShowsVoltageReference(const QString& modelName)
{
    static const QStringList names{
        QStringLiteral("ZT90-3Ze"),  QStringLiteral("ZT180-3Ze"), QStringLiteral("ZT270-3Ze"),
        QStringLiteral("ZT360-3Ze"), QStringLiteral("ZT450-3Ze"), QStringLiteral("ZT540-3Ze"),
        QStringLiteral("ZT720-3Ze"), QStringLiteral("ZT810-3Ze"), QStringLiteral("ZT1080-3Ze"),
        QStringLiteral("ZT1440-3Ze"), QStringLiteral("ZT60-2Ze"), QStringLiteral("ZT120-2Ze"),
        QStringLiteral("ZT180-2Ze"), QStringLiteral("ZT240-2Ze"), QStringLiteral("ZT300-2Ze"),
        QStringLiteral("ZT360-2Ze")};
    return names.contains(modelName);
}

bool OffersThreePhase(const QString& modelName, std::optional<bool> polyphase)
{
    if (polyphase) return *polyphase;
    return modelName.contains(QLatin1String("-3")) || modelName.contains(QLatin1String("-2"));
}
