#include "setup/about_logic.h"

#include "core/globals.h"
#include "shell/programfiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

const char* const kMakerContactLine = "Korvanth Power Systems  -  www.korvanth-power.example";

AboutEdition AboutEditionFor(const QString& manufacturer)
{
    QString m = manufacturer;
    while (m.endsWith(QLatin1Char(' '))) m.chop(1);
    const QString maker = QLatin1String(kMakerContactLine);
    if (m == QLatin1String("Korvanth"))
        return {QStringLiteral("imgApplicationIcon"), QStringLiteral(":/images/ZQlogo.svg"), maker, 6870};
    if (m == QLatin1String("Pellix"))
        return {QStringLiteral("imgPellix"), QStringLiteral(":/images/Pellixlogo.svg"),
                QStringLiteral("Pellix Instruments Ltd.  -  www.pellix-instruments.example"), 6765};
    if (m == QLatin1String("Haldor"))
        return {QStringLiteral("imgHaldor"), QStringLiteral(":/images/Oemlogo.svg"),
                QStringLiteral("formerly Haldor Test Equipment  -  www.haldor-test.example"), 5895};
    if (m == QLatin1String("Quenta"))
        return {QStringLiteral("imageQuenta"), QStringLiteral(":/images/quentalogo.svg"),
                QStringLiteral("www.quenta-power.example"), 5895};
    return {QString(), QString(), maker, kAboutDesignHeightTwips};
}

TestLibraryLabels ReadTestLibraryLabels(const QString& programFolder, const QString& series)
{
    TestLibraryLabels out;
    const QString path = QDir(programFolder).filePath(QLatin1String(kSummaryFileName));
    if (!FileExists(path) || series == QLatin1String("HVT")) return out;
    ReadSummaryFileInfo(path);
    out.date = QLatin1String(kTestLibraryDate);
    out.id = QString(gTestLibraryId).remove(QLatin1Char('-'));
    return out;
}

KernelVersion SplitKernelVersion(const QString& kernel)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)(?:[.\\-+_~](.*))?$"));
    const auto m = re.match(kernel.trimmed());
    if (!m.hasMatch()) return {kernel.trimmed(), QString()};
    return {m.captured(1) + QLatin1Char('.') + m.captured(2), m.captured(3)};
}

MachineFacts ReadMachineFacts()
{
    MachineFacts f;
    f.system = QSysInfo::prettyProductName();
    const KernelVersion k = SplitKernelVersion(QSysInfo::kernelVersion());
    f.version = k.version;
    f.build = k.build;
    f.computer = QSysInfo::machineHostName();
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) f.user = QString::fromLocal8Bit(pw->pw_name);
    if (f.user.isEmpty()) f.user = qEnvironmentVariable("USER");
    f.cpu = QSysInfo::currentCpuArchitecture();
    const int n = QThread::idealThreadCount();
    if (n > 0) f.processors = QString::number(n);
    return f;
}
