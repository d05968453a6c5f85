#include "avionics/tables/tables_datafile.h"

#include "platform/system/bytelines.h"
#include "platform/system/inputfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

const char* const kLetters[3] = {"A", "B", "C"};
constexpr float kNotTaken = std::numeric_limits<float>::quiet_NaN();

void Text(QByteArray& out, const QString& text)
{
    QString t = text;
    t.replace(u'"', u'\'');   // a text item ends at its closing quote
    out += '"';
    out += t.toUtf8();
    out += '"';
}

void TextLine(QByteArray& out, std::initializer_list<QString> texts)
{
    bool first = true;
    for (const QString& t : texts) {
        if (!first) out += ',';
        first = false;
        Text(out, t);
    }
    out += "\r\n";
}

// A value not taken (not a finite number) is an empty item: the line keeps its place for every value.
void NumberLine(QByteArray& out, std::span<const float> values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        if (std::isfinite(values[i])) out += SingleText(values[i]);
    }
    out += "\r\n";
}

int SpectrumValues(const MeasProfile& m) { return std::clamp(m.harmonicOrders, 1, kHarmonicValues - 1) + 1; }

// One item of the file: a text in quotes, or a bare word (a number).
struct Item {
    QByteArray text;
    bool quoted = false;
};

// The items in the file's order, split one at a time as they are asked for: a comma or a line end ends an
// item; empty lines hold none. What follows the last item a reader asks for is never split.
class ItemCursor {
public:
    explicit ItemCursor(const QByteArray& bytes) : mBytes(bytes) {}
    // The next item; false at the end of the file.
    bool Next(Item& item)
    {
        if (mAt > mLine.size() && !NextLine()) return false;
        const QByteArray& line = mLine;
        const qsizetype n = line.size();
        qsizetype i = mAt;
        while (i < n && line[i] == ' ') ++i;
        item = Item{};
        if (i < n && line[i] == '"') {
            const qsizetype close = line.indexOf('"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            item.text = line.mid(i + 1, end - i - 1);
            item.quoted = true;
            i = close < 0 ? n : close + 1;
            while (i < n && line[i] != ',') ++i;
        } else {
            const qsizetype comma = line.indexOf(',', i);
            const qsizetype end = comma < 0 ? n : comma;
            item.text = line.mid(i, end - i).trimmed();
            i = end;
        }
        mAt = i + 1;   // past the comma (or the line's end)
        ++mSplit;
        return true;
    }
    qsizetype Split() const { return mSplit; }

private:
    // Blank as QByteArray::trimmed() sees it.
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    // The next line that is not blank (without its line end); false when none is left.
    bool NextLine()
    {
        const char* bytes = mBytes.constData();
        const qsizetype size = mBytes.size();
        qsizetype first = mNext;   // the first character that is not blank: the lines before it are blank
        while (first < size && IsBlank(bytes[first])) ++first;
        if (first >= size) return false;
        qsizetype start = first;
        while (start > mNext && bytes[start - 1] != '\n') --start;
        const qsizetype eol = mBytes.indexOf('\n', first);
        const qsizetype end = eol < 0 ? size : eol;
        mLine = ByteLines::WithoutCr(QByteArray::fromRawData(bytes + start, end - start));
        mNext = eol < 0 ? size : eol + 1;
        mAt = 0;
        return true;
    }
    const QByteArray& mBytes;
    qsizetype mNext = 0;   // where the line after the one being split starts
    QByteArray mLine;      // a view of the line being split
    qsizetype mAt = 1;     // where its next item starts; past its end when it has none left
    qsizetype mSplit = 0;
};

// Reads the items in the file's order, noting the first that does not fit.
class ItemReader {
public:
    explicit ItemReader(const QByteArray& bytes) : mItems(bytes) {}
    QString Text()
    {
        if (!Take()) return {};
        return QString::fromUtf8(mItem.text);
    }
    // An empty item is a value not taken: NaN in its place.
    void Numbers(std::vector<float>& out, int count)
    {
        out.assign(size_t(count), kNotTaken);
        for (int k = 0; k < count; ++k) {
            if (!Take()) return;
            if (!mItem.quoted && mItem.text.isEmpty()) continue;
            bool ok = false;
            const float v = mItem.quoted ? 0.0f : mItem.text.toFloat(&ok);
            if (!ok || !std::isfinite(v)) {
                Fail(QStringLiteral("item %1 is not a number").arg(mItems.Split()));
                return;
            }
            out[size_t(k)] = v;
        }
    }
    const QString& Error() const { return mError; }
    qsizetype Split() const { return mItems.Split(); }

private:
    bool Take()
    {
        if (!mError.isEmpty()) return false;
        if (!mItems.Next(mItem)) {
            Fail(QStringLiteral("the file ends after %1 items").arg(mItems.Split()));
            return false;
        }
        return true;
    }
    void Fail(const QString& error)
    {
        if (mError.isEmpty()) mError = error;
    }
    ItemCursor mItems;
    Item mItem;
    QString mError;
};

} // namespace

QByteArray SingleText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(result.ptr - buffer));
}

void WriteScalarSection(QByteArray& out, const MeasPanel& panel)
{
    TextLine(out, {QStringLiteral("Frequency"), QStringLiteral("Total VA"), QStringLiteral("Unbalance %"),
                   QStringLiteral("Dist Limit %"), QStringLiteral("Pass/Fail")});
    TextLine(out, {panel.freqMeas, panel.vaTotal, panel.powerLev[3], panel.cDistLimit, panel.cDistResult});
    for (size_t p = 0; p < 3; ++p) {
        TextLine(out, {QStringLiteral("Phase ") + QLatin1String(kLetters[p]) + QStringLiteral(" Scalar Data")});
        TextLine(out, {panel.voltRms[p], panel.currRms[p], panel.powerLev[p], panel.inrush[p], panel.powerFactor[p],
                       panel.currDistortion[p], panel.voltDistortion[p]});
    }
}

void WriteWaveformSection(QByteArray& out, const MeasRecord& record)
{
    for (size_t p = 0; p < 3; ++p) {
        TextLine(out, {QStringLiteral("Phase ") + QLatin1String(kLetters[p]) + QStringLiteral(" Waveform Data")});
        NumberLine(out, record.wave[p]);
    }
}

void WriteSpectrumSection(QByteArray& out, const MeasRecord& record, const MeasProfile& m)
{
    const size_t count = size_t(SpectrumValues(m));
    const bool withVoltage = m.harmonicKinds == HarmonicKinds::CurrentAndVoltage;
    for (size_t p = 0; p < 3; ++p) {
        const QString phase = QStringLiteral("Phase ") + QLatin1String(kLetters[p]);
        TextLine(out, {phase + QStringLiteral(" Current Spectrum Data")});
        NumberLine(out, std::span<const float>(record.harm[p]).first(count));
        if (withVoltage) {
            TextLine(out, {phase + QStringLiteral(" Voltage Spectrum Data")});
            NumberLine(out, std::span<const float>(record.voltHarm[p]).first(count));
        }
    }
}

QByteArray MeasDataFileText(const MeasRecord& record, const MeasProfile& m)
{
    QByteArray out;
    out.reserve(3 * kWaveGraphValues * 8);
    WriteScalarSection(out, record.panel);
    WriteWaveformSection(out, record);
    WriteSpectrumSection(out, record, m);
    return out;
}

std::optional<MeasDataFile> ReadMeasDataFile(const QByteArray& bytes, const MeasProfile& m, QString* error,
                                             bool* spectrumError, qsizetype* itemsSplit)
{
    // The file's whole layout, as the program writes it (every section, also those a source without the
    // waveform option leaves at 0), and nothing after it: a file is read as far as its layout goes.
    ItemReader in(bytes);
    MeasDataFile file;
    for (int i = 0; i < 5; ++i) in.Text();
    for (QString& t : file.totals) t = in.Text();
    for (auto& phase : file.phase) {
        in.Text();
        for (QString& t : phase) t = in.Text();
    }
    for (auto& wave : file.wave) {
        in.Text();
        in.Numbers(wave, kWaveGraphValues);
    }
    const int count = SpectrumValues(m);
    const bool withVoltage = m.harmonicKinds == HarmonicKinds::CurrentAndVoltage;
    if (spectrumError) *spectrumError = in.Error().isEmpty();
    for (size_t p = 0; p < 3; ++p) {
        in.Text();
        in.Numbers(file.harm[p], count);
        // The orders the file does not hold were not taken.
        file.harm[p].resize(kHarmonicValues, kNotTaken);
        if (withVoltage) {
            in.Text();
            in.Numbers(file.voltHarm[p], count);
        }
        file.voltHarm[p].resize(kHarmonicValues, kNotTaken);
    }
    if (itemsSplit) *itemsSplit = in.Split();
    if (!in.Error().isEmpty()) {
        if (error) *error = in.Error();
        return std::nullopt;
    }
    return file;
}

std::optional<QByteArray> ReadMeasDataFileBytes(const QString& path, QString* error)
{
    return ReadInputFile(path, kDataFileMax, nullptr, error);
}

void ApplyMeasDataFile(MeasRecord& record, const MeasDataFile& file, bool dcOutput, bool waveformOption)
{
    MeasPanel& panel = record.panel;
    panel.freqMeas = file.totals[0];
    panel.vaTotal = file.totals[1];
    panel.powerLev[3] = file.totals[2];
    panel.cDistLimit = file.totals[3];
    panel.cDistResult = file.totals[4];
    for (size_t p = 0; p < 3; ++p) {
        const auto& t = file.phase[p];
        panel.voltRms[p] = t[0];
        panel.currRms[p] = t[1];
        panel.powerLev[p] = t[2];
        panel.inrush[p] = t[3];
        if (!dcOutput) {
            panel.powerFactor[p] = t[4];
            panel.currDistortion[p] = t[5];
            panel.voltDistortion[p] = t[6];
        }
    }
    if (!waveformOption) return;
    for (size_t p = 0; p < 3; ++p) {
        record.wave[p] = file.wave[p];
        record.harm[p] = file.harm[p];
        record.voltHarm[p] = file.voltHarm[p];
    }
}

QString MeasDataFileMissingText(const QString& name)
{
    return QStringLiteral("File ") + name + QStringLiteral(" not found.\r\nRun test or acquire measurement data\r\n") +
           QStringLiteral("before attempting to load file.\r\nOperation aborted.");
}
