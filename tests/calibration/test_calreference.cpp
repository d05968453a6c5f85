#include "calrig.h"

#include "calibration/calfile.h"
#include "io/exchange.h"
#include "io/rawreply.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <clocale>

namespace {

// The cells of the reference files: each value follows from the cell's array and index.
QString ReferenceCell(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(\\w+)\\((\\d+)\\)$"));
    const auto m = re.match(name);
    const QString array = m.captured(1);
    const int i = m.captured(2).toInt();
    if (array == QLatin1String("OutCoef")) return QString::number(-50 + i);
    if (array == QLatin1String("MeasCoef")) return QStringLiteral("%1.5").arg(1000 + i);
    if (array == QLatin1String("Temp")) return QStringLiteral("%1.5").arg(20 + i % 10);
    if (array == QLatin1String("Z")) return QStringLiteral("%1.25").arg(i);
    if (array == QLatin1String("PhaseCal")) return QStringLiteral("0.%1").arg(i + 1);
    if (array == QLatin1String("IHarmCal")) return QString::number(800 + i);
    if (array == QLatin1String("IHarmFCal")) return QStringLiteral("1500");
    if (array == QLatin1String("HarmCal")) return QStringLiteral("1.0000,1.0100,1.0200,1.0300,1.0400,1.0500,1.060%1").arg(i);
    return QString();
}

QByteArray Reference(const char* name)
{
    QFile f(QStringLiteral(KQZT_CAL_REFERENCE_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

class CalReferenceTest : public CalRig {
protected:
    void SetUp() override
    {
        CalRig::SetUp();
        UseReportSource();
        for (int o : {OptScpi, OptMode, Opt413, OptSnkDc}) gOption[size_t(o)] = 1;
    }
    static CalCoefficientSet Filled(CalDialect dialect)
    {
        CalCoefficientSet set(dialect);
        for (const QString& name : set.CellNames()) set.SetCell(name, ReferenceCell(name));
        return set;
    }
    static QByteArray Written(CalDialect dialect)
    {
        return CalReportText(Filled(dialect), QStringLiteral("C:/cal/unit.cal"), QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7)));
    }
};

TEST_F(CalReferenceTest, SavedFilesEqualTheReferencesByteForByte)
{
    struct Case { const char* file; CalDialect dialect; int model; bool option413; float hv; };
    const Case cases[] = {
        {"old_impedance.cal", CalDialect::Old, 0, true, 0},
        {"old_plain.cal", CalDialect::Old, 1, true, 0},
        {"new_full.cal", CalDialect::New, 0, true, 300},
        {"new_plain.cal", CalDialect::New, 1, false, 0},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        ASSERT_TRUE(std::setlocale(LC_ALL, locale) != nullptr) << locale << " is not installed";
        QLocale::setDefault(QLatin1String(locale) == QLatin1String("C") ? QLocale::c() : QLocale(QLocale::German, QLocale::Germany));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " " + locale);
            gModelIndex = c.model;
            gOption[Opt413] = c.option413 ? 1 : 0;
            gVacOptMax = c.hv;
            const QByteArray expected = Reference(c.file);
            const QByteArray written = Written(c.dialect);
            EXPECT_EQ(written, expected);
            if (written != expected) {
                const QList<QByteArray> a = written.split('\n'), b = expected.split('\n');
                for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
                    if (a[i] != b[i]) {
                        ADD_FAILURE() << "line " << i + 1 << ": " << a[i].toStdString() << " | " << b[i].toStdString();
                        break;
                    }
            }
        }
    }
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST_F(CalReferenceTest, ReferenceFilesLoadIntoEveryCell)
{
    struct Case { const char* file; CalDialect dialect; int model; bool option413; };
    const Case cases[] = {
        {"old_impedance.cal", CalDialect::Old, 0, true},
        {"new_full.cal", CalDialect::New, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        gModelIndex = c.model;
        gOption[Opt413] = c.option413 ? 1 : 0;
        CalCoefficientSet set(c.dialect);
        ASSERT_EQ(LoadCalFile(set, QStringLiteral(KQZT_CAL_REFERENCE_DIR "/") + QLatin1String(c.file)), CalLoadResult::Loaded);
        const CalCoefficientSet expected = Filled(c.dialect);
        for (const QString& name : set.CellNames()) {
            QString want = expected.Cell(name);
            if (c.dialect == CalDialect::New && name.startsWith(QLatin1String("MeasCoef"))) want += QLatin1Char('0');   // "0.00"
            EXPECT_EQ(set.Cell(name), want) << name.toStdString();
        }
    }
}

// A source without programmable impedance or the IEC 61000-4-13 option refuses those coefficients; the
// read and the write-back never ask it for them, and the file carries neither block.
TEST_F(CalReferenceTest, SourcesWithoutImpedanceOrHarmonicsAreNeverAskedForThem)
{
    struct Case { CalDialect dialect; int phaseMode; const char* name; };
    const Case cases[] = {
        {CalDialect::Old, PhaseThree, "old three-phase"},
        {CalDialect::New, PhaseSingle, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        extra.clear();
        UseGpib(1, c.phaseMode);
        if (c.dialect == CalDialect::Old) gFirmwareRevNum = 3.1f;
        gModelIndex = 1;   // no programmable impedance
        gOption[Opt413] = 0;
        link.Source().SetValue(QStringLiteral("noImpedance"), QStringLiteral("1"));
        link.Source().SetValue(QStringLiteral("no413"), QStringLiteral("1"));
        CalCoefficientSet set(c.dialect);
        ReadCalCoefficients(set);
        ASSERT_TRUE(WriteCalCoefficients(set));
        const QStringList lines = Lines();
        EXPECT_TRUE(lines.filter(QStringLiteral("imp"), Qt::CaseInsensitive).isEmpty()) << lines.join('|').toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("ihar"), Qt::CaseInsensitive).isEmpty());
        EXPECT_TRUE(link.Source().ErrorQueue().isEmpty()) << link.Source().ErrorQueue().join('|').toStdString();
        const QByteArray file = CalReportText(set, QStringLiteral("u.cal"), QDateTime::currentDateTime());
        EXPECT_FALSE(file.contains("Programmable Impedance Coefficients:"));
        EXPECT_FALSE(file.contains("IEC413 Option:"));
    }
    // The fake's side: asked anyway, such a source says the header is undefined.
    link.Source().ClearStatus();
    EXPECT_TRUE(QueryCommand(0, QStringLiteral("cal:imp:real:zero?"), 1).isEmpty());
    EXPECT_EQ(link.Source().ErrorQueue().size(), 1);
}

} // namespace
