#include "link/idn.h"

#include "core/globals.h"
#include "io/queryanswer.h"
#include "platform/events/msgbox.h"

#include <array>
#include <stdexcept>

namespace {

// Upper-case model names of the maker and the partner editions, in the order they are tried.
constexpr ModelNameEntry kModelNames[] = {
    {"KQ15-1", 11},
    {"YP15S", 12}, {"KLD5590-15-1", 12}, {"KQ15-1ZE", 12},
    {"YP30S", 23}, {"KQ30-1ZE", 23},
    {"YP27S", 26}, {"KLD5590-27-1", 26}, {"KQ27-1", 26},
    {"KLD5590-27-3", 27}, {"KQ27-3", 27},
    {"KLD5590-30-1", 15}, {"KQ30-1", 15},
    {"KLD5590-30-3", 16}, {"KQ30-3", 16},
    {"YP45S", 1}, {"KLD5590-45-1", 1}, {"KQ45-1", 1},
    {"YP45T", 2}, {"KLD5590-45-3", 2}, {"KQ45-3", 2},
    {"KLD5590-60-3", 13}, {"KQ60-3", 13},
    {"QDX-90-3-Z", 3}, {"KLD5590-90-3", 3}, {"KQ90-3", 3},
    {"QDX-135-3-Z", 4}, {"KLD5590-135-3", 4}, {"KQ135-3", 4},
    {"YP27M", 28}, {"KLD5590-27-3ZE", 28}, {"KQ27-3ZE", 28},
    {"YP30M", 0}, {"KLD5590-30-3ZE", 0}, {"KQ30-3ZE", 0},
    {"YP45M", 5}, {"KLD5590-45-3ZE", 5}, {"KQ45-3ZE", 5},
    {"KQ45-1ZE", 54},
    {"KLD5590-30-2ZE", 40}, {"KQ30-2ZE", 40},
    {"YP60T", 14}, {"KLD5590-60-3ZE", 14}, {"KQ60-3ZE", 14},
    {"YP90T", 6}, {"KLD5590-90-3ZE", 6}, {"KQ90-3ZE", 6},
    {"KLD5590-60-2ZE", 41}, {"KQ60-2ZE", 41},
    {"YP135T", 7}, {"KLD5590-135-3ZE", 7}, {"KQ135-3ZE", 7},
    {"KLD5590-90-2ZE", 42}, {"KQ90-2ZE", 42},
    {"KLD5590-180-3ZE", 8}, {"KQ180-3ZE", 8},
    {"KLD5590-120-2ZE", 43}, {"KQ120-2ZE", 43},
    {"KLD5590-225-3ZE", 9}, {"KQ225-3ZE", 9},
    {"KLD5590-150-2ZE", 44}, {"KQ150-2ZE", 44},
    {"KLD5590-270-3ZE", 10}, {"KQ270-3ZE", 10},
    {"KLD5590-180-2ZE", 45}, {"KQ180-2ZE", 45},
    {"ZT90-3ZE", 19},
    {"ZT60-2ZE", 46},
    {"ZT180-3ZE", 20},
    {"ZT120-2ZE", 47},
    {"ZT270-3ZE", 21},
    {"ZT180-2ZE", 48},
    {"ZT360-3ZE", 22},
    {"ZT240-2ZE", 49},
    {"ZT450-3ZE", 24},
    {"ZT300-2ZE", 50},
    {"ZT540-3ZE", 25},
    {"ZT360-2ZE", 51},
    {"ZT720-3ZE", 52},
    {"ZT810-3ZE", 29},
    {"ZT1080-3ZE", 30},
    {"ZT1440-3ZE", 53},
    {"HVT30-1", 31},
    {"HVT30-3", 32},
    {"HVT45-1", 33},
    {"HVT45-3", 34},
    {"HVT75-3", 35},
    {"HVT90-3", 36},
    {"HVT150-3", 37},
    {"HVT180-3", 38},
};

// The text of the run-time error that cutting a field before a missing comma raises.
const char* const kInvalidArgument = "Invalid procedure call or argument";

void ReportTrappedError(const QString& what)
{
    MsgBox(QStringLiteral("Trapped Error ") + what, vbInformation, gAppTitle);
    gFirmwareRevNum = 0;
}

QString WithoutBlanks(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

QString FieldOf(const QString& reply, int index)
{
    const QStringList parts = reply.split(QLatin1Char(','));
    return index < parts.size() ? parts[index] : QString();
}

} // namespace

int ModelNameTableSize() { return static_cast<int>(std::size(kModelNames)); }
const ModelNameEntry& ModelNameTableEntry(int index) { return kModelNames[index]; }

int16_t LookUpModelName(const QString& upperName)
{
    for (const ModelNameEntry& e : kModelNames)
        if (upperName == QLatin1String(e.name)) return e.code;
    return ModelUnknown;
}

QString ParseIdnSerialAndRev(const QString& reply)
{
    try {
        int p = reply.indexOf(QLatin1Char(','));
        if (p < 0) return {};
        QString rest = reply.mid(p + 1);
        p = rest.indexOf(QLatin1Char(','));
        if (p < 0) return {};
        rest = rest.mid(p + 1); // begins with field 2
        QString serialField;
        p = rest.indexOf(QLatin1Char(','));
        if (p >= 0) {
            serialField = rest.left(p);
            rest = rest.mid(p + 1);
        } else {
            serialField = rest;
            rest.clear();
        }
        const QString serial = WithoutBlanks(serialField);
        if (rest.endsWith(QLatin1Char('"'))) rest.chop(1);
        p = rest.indexOf(QLatin1String("REV"), 0, Qt::CaseInsensitive);
        if (p >= 0) {
            rest = rest.mid(p + 3);
        } else {
            p = rest.indexOf(QLatin1Char('V'), 0, Qt::CaseInsensitive);
            if (p >= 0) rest = rest.mid(p + 1);
        }
        p = rest.indexOf(QLatin1String("A."), 0, Qt::CaseInsensitive);
        if (p >= 0) rest = rest.mid(p + 2);
        const FirmwareRevision revision = ReadFirmwareRevision(rest);
        gFirmwareRev = revision.text;
        gFirmwareRevNum = revision.number;
        return serial;
    } catch (const std::exception& e) {
        ReportTrappedError(QString::fromUtf8(e.what()));
        return {};
    }
}

QString ParseIdnModel(const QString& reply)
{
    try {
        const int p = reply.indexOf(QLatin1Char(','));
        if (p < 0) return {};
        const QString rest = reply.mid(p + 1);
        const int q = rest.indexOf(QLatin1Char(','));
        if (q < 0) throw std::invalid_argument(kInvalidArgument);
        return WithoutBlanks(rest.left(q));
    } catch (const std::exception& e) {
        ReportTrappedError(QString::fromUtf8(e.what()));
        return {};
    }
}

QString IdnField1(const QString& reply) { return FieldOf(reply, 1); }
QString IdnField3(const QString& reply) { return FieldOf(reply, 3); }

int16_t CountFields(const QString& text)
{
    return static_cast<int16_t>(text.count(QLatin1Char(',')) + 1);
}

QString SeriesOfIdnModel(const QString& idnModel)
{
    if (idnModel.contains(QLatin1String("HVT"))) return QStringLiteral("HVT");
    if (idnModel.contains(QLatin1String("ZT"))) return QStringLiteral("ZT");
    return QStringLiteral("KQ");
}

int16_t InterpretIdnReply(const QString& reply, QString& modelField)
{
    const QString serial = ParseIdnSerialAndRev(reply);
    if (!serial.isEmpty()) gSerialNumber = serial;
    gIdnModel = IdnField1(reply);
    gSeries = SeriesOfIdnModel(gIdnModel);
    gFirmwareBuild = IdnField3(reply);
    modelField = ParseIdnModel(reply);
    const int16_t code = LookUpModelName(modelField.toUpper());
    if (code != ModelUnknown) return code;
    const bool maker = reply.contains(QLatin1String("KORVANTH"));
    const bool family = reply.contains(QLatin1String("KQ")) || reply.contains(QLatin1String("HVT")) ||
                        reply.contains(QLatin1String("ZT"));
    if (!modelField.isEmpty() && maker && family) return ModelGeneric;
    return ModelUnknown;
}
