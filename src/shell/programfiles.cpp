#include "shell/programfiles.h"

#include "shell/clsReadINISetting.h"
#include "core/conversions.h"
#include "core/globals.h"
#include "core/host.h"
#include "platform/system/inifile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kHfSteps = 4;     // 500, 600, 700, 800 Hz
constexpr int kHfPhases = 3;    // phases A, B, C

QString VoltageSection(int phase) { return QStringLiteral("Voltage%1").arg(phase); }
QString FactorKey(int step) { return QStringLiteral("VF%1").arg(500 + 100 * step); }
// The spelling some files use.
QString AltVoltageSection(int phase) { return QStringLiteral("%1Voltage").arg(phase); }
QString AltFactorKey(int step) { return QStringLiteral("%1VF").arg(500 + 100 * step); }

} // namespace

bool FileExists(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.contains(u'*') || name.contains(u'?')) {
        const QDir dir = info.dir();
        return dir.exists() && !dir.entryList({name}, QDir::Files | QDir::NoDotAndDotDot).isEmpty();
    }
    return info.isFile() && !info.isHidden();
}

bool EnsureFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) return true;
    return QDir().mkdir(path);
}

void ReadSummaryFileInfo(const QString& path)
{
    clsReadINISetting reader;
    reader.ININame(path);
    reader.Section(QStringLiteral("General"));
    gTestLibraryDate = QStringLiteral("June 12, 2014");
    reader.Key(QStringLiteral("File_HashCode"));
    gTestLibraryId = reader.ReadINISettings();
}

QString HFVoltCalFactorsPath() { return ProgramFolder() + QStringLiteral("/HFVolt_CalFactors.ini"); }

void ReadHFVoltCalFactors(const QString& path)
{
    const IniFile ini(path);
    QStringList replaced;
    for (int phase = 1; phase <= kHfPhases; ++phase) {
        for (int step = 0; step < kHfSteps; ++step) {
            auto value = ini.Value(VoltageSection(phase), FactorKey(step));
            QString where = VoltageSection(phase) + u'/' + FactorKey(step);
            if (!value) {
                value = ini.Value(AltVoltageSection(phase), AltFactorKey(step));
                where = AltVoltageSection(phase) + u'/' + AltFactorKey(step);
            }
            float factor = 1.0f;
            if (value) {
                // A present key must hold a number with a point; an empty or garbled one would
                // otherwise act as a zero correction.
                if (IsPointNumber(*value)) factor = float(LeadingNumber(*value));
                else replaced << where;
            }
            gHFVoltCorr[size_t(step)][size_t(phase - 1)] = factor;
        }
    }
    if (!replaced.isEmpty())
        host().SetStatusText(1, QStringLiteral("HFVolt_CalFactors.ini: %1 empty or not a number; 1.0 used")
                                    .arg(replaced.join(QStringLiteral(", "))));
}

bool SaveHFVoltCalFactors(const QString& path, QString* error)
{
    IniFile ini(path);
    for (int phase = 1; phase <= kHfPhases; ++phase)
        for (int step = 0; step < kHfSteps; ++step)
            ini.WriteString(VoltageSection(phase), FactorKey(step),
                            FormatNumber(gHFVoltCorr[size_t(step)][size_t(phase - 1)], QStringLiteral("#0.0000")));
    const QDateTime now = QDateTime::currentDateTime();
    const QString info = QStringLiteral("Calibration_Info");
    ini.WriteString(info, QStringLiteral("Last Cal Date"), now.toString(QStringLiteral("MM-dd-yyyy")));
    ini.WriteString(info, QStringLiteral("Last Cal Time"), now.toString(QStringLiteral("HH:mm:ss")));
    ini.WriteString(info, QStringLiteral("Source Model"), gModelName);
    ini.WriteString(info, QStringLiteral("Serial no"), gSerialNumber);
    ini.WriteString(info, QStringLiteral("GUI version"), gAppVersion);
    return ini.Save(error);
}
