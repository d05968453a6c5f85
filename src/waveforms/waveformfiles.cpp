#include "waveforms/waveformfiles.h"

#include "core/conversions.h"
#include "core/globals.h"
#include "platform/system/inputfile.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

float PeakVoltage()
{
    const float rms = gVoltRange == RangeLow ? gVacLowMax : gVacHighMax;
    return float(std::sqrt(2.0) * double(rms));
}

QString AbwPointText(float value)
{
    if (value == 0.0f || !std::isfinite(value)) return QStringLiteral("0");
    return QString::number(double(value), 'G', 7);
}

bool WriteAbwFile(const QString& path, std::span<const float> points, QString* error)
{
    QByteArray data = "\"" + path.toLatin1() + "\",\" \"\r\n";
    for (size_t i = 0; i < points.size(); ++i)
        data += QByteArray::number(qulonglong(i)) + ',' + AbwPointText(points[i]).toLatin1() + "\r\n";
    return WriteFileAtomically(path, data, error);
}

namespace {

constexpr const char* kFileNotFound = "File not found";
constexpr const char* kPastEnd = "Input past end of file";
constexpr const char* kTypeMismatch = "Type mismatch";
constexpr const char* kOverflow = "Overflow";
constexpr const char* kSubscript = "Subscript out of range";

// Reads delimited fields the way the files are written: a comma or a line end (CR LF, CR or LF) ends a
// field, a field in double quotes is taken without them, blanks around a field are dropped.
class FieldReader {
public:
    explicit FieldReader(QByteArray data) : mData(std::move(data)) {}

    bool AtEnd() const { return mPos >= mData.size(); }

    // The next field, or nothing at the end of the data.
    std::optional<QString> Next()
    {
        if (AtEnd()) return std::nullopt;
        while (mPos < mData.size() && mData[mPos] == ' ') ++mPos;
        QByteArray field;
        if (mPos < mData.size() && mData[mPos] == '"') {
            const qsizetype close = mData.indexOf('"', mPos + 1);
            const qsizetype end = close < 0 ? mData.size() : close;
            field = mData.mid(mPos + 1, end - mPos - 1);
            mPos = close < 0 ? mData.size() : close + 1;
            while (mPos < mData.size() && !IsSeparator(mData[mPos])) ++mPos;
        } else {
            const qsizetype start = mPos;
            while (mPos < mData.size() && !IsSeparator(mData[mPos])) ++mPos;
            field = mData.mid(start, mPos - start).trimmed();
        }
        SkipSeparator();
        return QString::fromLatin1(field);
    }

private:
    static bool IsSeparator(char c) { return c == ',' || c == '\r' || c == '\n'; }
    void SkipSeparator()
    {
        if (mPos >= mData.size()) return;
        if (mData[mPos] == ',') {
            ++mPos;
            return;
        }
        if (mData[mPos] == '\r') ++mPos;
        if (mPos < mData.size() && mData[mPos] == '\n') ++mPos;
    }

    QByteArray mData;
    qsizetype mPos = 0;
};

// The content of `path`, or the standard description of the failure to open it.
std::optional<QByteArray> ReadWhole(const QString& path, QString* error)
{
    InputFileFault fault = InputFileFault::None;
    auto data = ReadInputFile(path, kSmallTextFileMax, &fault, error);
    if (!data && fault != InputFileFault::TooLarge)
        *error = QString::fromLatin1(fault == InputFileFault::Missing ? kFileNotFound : "Permission denied");
    return data;
}

// A number field: plain or exponent notation, "." as decimal separator.
bool ParseNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*value);
}

} // namespace

QString ReadAbwFile(const QString& path, ArbPoints& points)
{
    QString error;
    const auto data = ReadWhole(path, &error);
    if (!data) return error;
    FieldReader reader(*data);
    for (int i = 0; i < 2; ++i)
        if (!reader.Next()) return QString::fromLatin1(kPastEnd);
    int lastIndex = 0;
    while (!reader.AtEnd() && lastIndex < kArbPoints - 1) {
        const auto indexText = reader.Next();
        if (!indexText) return QString::fromLatin1(kPastEnd);
        double index = 0;
        if (!ParseNumber(*indexText, &index)) return QString::fromLatin1(kTypeMismatch);
        const double rounded = std::nearbyint(index);   // halves to even
        if (rounded < -32768.0 || rounded > 32767.0) return QString::fromLatin1(kOverflow);
        const auto valueText = reader.Next();
        if (!valueText) return QString::fromLatin1(kPastEnd);
        double value = 0;
        if (!ParseNumber(*valueText, &value)) return QString::fromLatin1(kTypeMismatch);
        if (std::fabs(value) > 3.4028234663852886e38) return QString::fromLatin1(kOverflow);
        if (rounded < 0 || rounded > kArbPoints - 1) return QString::fromLatin1(kSubscript);
        lastIndex = int(rounded);
        points[size_t(lastIndex)] = float(value);
    }
    return {};
}

std::optional<QString> RegisterNameFromPath(const QString& path)
{
    const QString name = FileNameOfPath(path);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    return name.left(dot).toUpper();
}

bool WriteHwvFile(const QString& path, const HarmonicTable& table, QString* error, bool replaceLink)
{
    QByteArray data;
    for (const HarmonicRecord& record : table) {
        for (int f = 0; f < 4; ++f) {
            if (f) data += ',';
            data += '"' + record[size_t(f)].toLatin1() + '"';
        }
        data += "\r\n";
    }
    return WriteFileAtomically(path, data, error, replaceLink);
}

int ReadHwvFile(const QString& path, HarmonicTable& table, QString* error)
{
    const auto data = ReadWhole(path, error);
    if (!data) return 0;
    FieldReader reader(*data);
    for (int r = 0; r < int(table.size()); ++r) {
        HarmonicRecord record;
        for (int f = 0; f < 4; ++f) {
            const auto field = reader.Next();
            if (!field) {
                *error = QString::fromLatin1(kPastEnd);
                return r;
            }
            record[size_t(f)] = *field;
        }
        table[size_t(r)] = record;
    }
    return int(table.size());
}
