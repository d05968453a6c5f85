// What reading an operator's file costs at its worst: every reader of a file an operator may bring (the
// readers of tests/fuzz/ but the document templates), each on the worst shapes of its format (a long
// section, one long line, many items, many elements) at 1 MiB and at the size bound its reader accepts.
// Each case is read in a process of its own, as the window reads it (the same calls, with the file on
// disk), and the table gives that process's CPU time and its largest resident size (what /usr/bin/time -v
// calls "Maximum resident set size"), the CPU time of the read alone, and what the reader made of the
// file. The first row is a process that reads nothing: the floor under every other.
//
//   bench_readers [SUBSTRING]        only the cases whose reader or shape holds SUBSTRING
//   bench_readers --list             the cases, without running them
//
// Not a benchmark of the framework, and not a test: the figures of the fuzz notes come from the Debug
// build that scripts/build makes (KQZT_BUILD_DIR=build-bench ./scripts/build -DKQZT_BUILD_BENCH=ON
// -DKQZT_BUILD_TESTS=OFF), where every reader must stay within 1.5 s of CPU and 150 MB.
#include "app/settingsstore.h"
#include "app/setupfile.h"
#include "avionics/firmware/firmware_logic.h"
#include "avionics/switching/switching_logic.h"
#include "avionics/tables/gridini.h"
#include "avionics/tables/tables_abd.h"
#include "avionics/tables/tables_datafile.h"
#include "avionics/tables/tables_do160.h"
#include "avionics/tables/tables_logic.h"
#include "avionics/tables/tables_meas.h"
#include "avionics/tables/tables_measprofile.h"
#include "calibration/calcoefficients.h"
#include "calibration/calfile.h"
#include "compliance/harmlimits/harmlimits_logic.h"
#include "compliance/iec413/iec413_data.h"
#include "compliance/iec413/iec413_logic.h"
#include "compliance/iec417/iec417_logic.h"
#include "compliance/iec427/iec427_logic.h"
#include "compliance/iec429/iec429_logic.h"
#include "compliance/services/testwindow.h"
#include "shell/programfiles.h"
#include "measure/harmonic_logic.h"
#include "measure/wave_logic.h"
#include "platform/widgets/grid.h"
#include "platform/system/inifile.h"
#include "platform/system/inputfile.h"
#include "platform/events/msgbox.h"
#include "setup/display_logic.h"
#include "transients/macro_logic.h"
#include "transients/rawlist_logic.h"
#include "transients/seq_logic.h"
#include "transients/trans_file.h"
#include "waveforms/modulation_logic.h"
#include "waveforms/waveformfiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <limits>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kIniBound = IniFile::kMaxFileSize;
constexpr qint64 kSetupBound = 64 * 1024;   // ReadSetupFileIntoState
constexpr qint64 kGridBound = 4 << 20;      // Grid::loadFile

struct Case {
    QString reader;
    QString shape;
    qint64 size = 0;
    QString suffix;
    std::function<QByteArray(qint64)> make;
    std::function<QString(const QString&)> read;   // "" when read, else what the reader said
};

// ---- Shapes.

// `head`, then `unit` repeated, then `tail`, `size` bytes in all (the last unit cut where it must be).
QByteArray Filled(const QByteArray& head, const QByteArray& unit, qint64 size, const QByteArray& tail = {})
{
    QByteArray out = head;
    out.reserve(size);
    while (out.size() + unit.size() + tail.size() <= size) out += unit;
    out += unit.left(qMax<qint64>(0, size - out.size() - tail.size()));
    out += tail;
    return out;
}

// `head`, then lines made by `line(n)` for n = 0, 1, ... (at most `most`), then `tail`: `size` bytes at most.
QByteArray Lines(const QByteArray& head, const std::function<QByteArray(qint64)>& line, qint64 size,
                 const QByteArray& tail = {}, qint64 most = std::numeric_limits<qint64>::max())
{
    QByteArray out = head;
    out.reserve(size);
    for (qint64 n = 0; n < most; ++n) {
        const QByteArray l = line(n);
        if (out.size() + l.size() + tail.size() > size) break;
        out += l;
    }
    out += tail;
    return out;
}

QByteArray Num(qint64 n) { return QByteArray::number(n); }

QString Outcome(bool read, const QString& error)
{
    return read ? QString() : (error.isEmpty() ? QStringLiteral("refused") : error.simplified().left(70));
}

// ---- The INI readers: a long section of keys the reader does not read, one long line, many sections, and
// one key written over and over.
using Head = std::function<QByteArray()>;

// `bulk` (`size` bytes in all) at the start of the first section named `section` of the file `head`, so that
// the reader meets it before its own keys; a new section at the end when `head` has none of that name.
QByteArray IntoSection(const QByteArray& head, const QByteArray& section, qint64 size,
                       const std::function<QByteArray(qint64 room)>& bulk)
{
    const QByteArray header = "[" + section + "]";
    const qsizetype at = head.indexOf(header + "\n") >= 0 ? head.indexOf(header + "\n") : head.indexOf(header + "\r\n");
    if (at < 0) {
        const QByteArray start = head + header + "\n";
        return start + bulk(size - start.size());
    }
    const qsizetype after = head.indexOf('\n', at) + 1;
    return head.left(after) + bulk(size - head.size()) + head.mid(after);
}

void AddIniShapes(std::vector<Case>& cases, const QString& reader, const QString& suffix, const Head& head,
                  const QByteArray& section, const QByteArray& key, const std::function<QString(const QString&)>& read,
                  qint64 bound = kIniBound)
{
    for (const qint64 size : {kMiB, bound}) {
        cases.push_back({reader, QStringLiteral("long section of unknown keys"), size, suffix,
                         [=](qint64 s) {
                             return IntoSection(head(), section, s, [](qint64 room) {
                                 return Lines({}, [](qint64 n) { return "Unknown" + Num(n) + "=1\n"; }, room);
                             });
                         },
                         read});
        cases.push_back({reader, QStringLiteral("one long line (a value)"), size, suffix,
                         [=](qint64 s) {
                             return IntoSection(head(), section, s, [key](qint64 room) { return Filled(key + "=", "7", room, "\n"); });
                         },
                         read});
        cases.push_back({reader, QStringLiteral("one long line, no line end"), size, suffix,
                         [=](qint64 s) { return Filled("[", "x", s); }, read});
        cases.push_back({reader, QStringLiteral("many sections"), size, suffix,
                         [=](qint64 s) { return Lines(head(), [](qint64 n) { return "[S" + Num(n) + "]\nk=1\n"; }, s); },
                         read});
        cases.push_back({reader, QStringLiteral("one key many times"), size, suffix,
                         [=](qint64 s) {
                             return IntoSection(head(), section, s, [key](qint64 room) { return Filled({}, key + "=1\n", room); });
                         },
                         read});
    }
}

// ---- The line and field readers: many short lines, one long line, many fields on one line.
void AddLineShapes(std::vector<Case>& cases, const QString& reader, const QString& suffix, qint64 bound,
                   const Head& head, const QByteArray& lineUnit, const QByteArray& fieldUnit,
                   const std::function<QString(const QString&)>& read)
{
    QList<qint64> sizes{kMiB};
    if (bound != kMiB) sizes << bound;
    for (const qint64 size : sizes) {
        cases.push_back({reader, QStringLiteral("many lines"), size, suffix,
                         [=](qint64 s) { return Filled(head(), lineUnit, s); }, read});
        cases.push_back({reader, QStringLiteral("one long line"), size, suffix,
                         [=](qint64 s) { return Filled(head(), "7", s, "\r\n"); }, read});
        cases.push_back({reader, QStringLiteral("many fields on one line"), size, suffix,
                         [=](qint64 s) { return Filled(head(), fieldUnit, s, "\r\n"); }, read});
        cases.push_back({reader, QStringLiteral("empty lines"), size, suffix,
                         [=](qint64 s) { return Filled(head(), "\n", s); }, read});
    }
}

// ---- Heads the program's own writers give, so that a reader reads on into the bulk.

QByteArray FileBytes(const std::function<bool(const QString&)>& write)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("head"));
    if (!write(path)) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray MeasHead(const MeasProfile& m)
{
    MeasRecord record;
    return MeasDataFileText(record, m);
}

QByteArray WaveHead(int count)
{
    std::vector<float> samples(size_t(count), 1.0f);
    return WriteWaveFileText(QStringLiteral("01/02/2027"), QStringLiteral("Voltage Phase A"), count, QStringLiteral("0"),
                             10.4f, ParamVoltage, samples, WaveOffsetLine::QuotedText);
}

Head Fixed(const QByteArray& bytes)
{
    return [bytes] { return bytes; };
}

std::vector<Case> AllCases()
{
    std::vector<Case> c;
    c.push_back({QStringLiteral("(none)"), QStringLiteral("the process alone"), 0, QStringLiteral(".txt"),
                 [](qint64) { return QByteArray(); }, [](const QString&) { return QString(); }});

    // ---- INI files (at most IniFile::kMaxFileSize).
    AddIniShapes(c, QStringLiteral(".413 class file"), QStringLiteral(".413"),
                 [] { return FileBytes([](const QString& p) { return WriteTestFile(p, Iec413Settings{}, Iec413FileUserData{}); }); },
                 "Individual Harmonic test", "INDHARM2_LEV", [](const QString& p) {
                     Iec413Settings s;
                     Iec413FileExtras x;
                     QString error;
                     return Outcome(ReadTestFile(p, s, x, &error), error);
                 });
    AddIniShapes(c, QStringLiteral(".417 ripple file"), QStringLiteral(".417"),
                 [] { return FileBytes([](const QString& p) { return WriteIec417File(p, Iec417Settings{}, Iec417UserTexts{}); }); },
                 "Setup", "TestTime", [](const QString& p) {
                     Iec417Settings s;
                     Iec417UserTexts u;
                     QString error;
                     return Outcome(ReadIec417File(p, s, u, &error), error);
                 });
    // Step files (25 columns) and test tables (12 columns).
    const Head stepHead = [] {
        GridTable step = GridTable::Cleared();
        step.Resize(2, 25);
        for (int col = 1; col <= 25; ++col) step.titles[col] = QStringLiteral("Col%1").arg(col);
        return FileBytes([&step](const QString& p) { return WriteStepFile(p, step, 25, nullptr); });
    };
    const auto readStep = [](const QString& p) {
        GridTable t;
        QString error;
        return Outcome(ReadGridFile(p, GridFileKind::StepFile, 25, t, &error), error);
    };
    // Their bound is their own: the rows a table takes (kMaxGridFileBytes).
    AddIniShapes(c, QStringLiteral("step file"), QStringLiteral(".ini"), stepHead, "GridData", "1Header", readStep, kMaxGridFileBytes);
    AddIniShapes(c, QStringLiteral("step file, a row section"), QStringLiteral(".ini"), stepHead, "1RowData", "Col1", readStep,
                 kMaxGridFileBytes);
    for (const qint64 size : {kMiB, kMaxGridFileBytes}) {
        // Every row the table declares, each with a section of all its columns.
        c.push_back({QStringLiteral("step file"), QStringLiteral("many rows of 25 columns"), size, QStringLiteral(".ini"),
                     [](qint64 s) {
                         QByteArray h = "[Dimensions]\nNoRows=32767\nNoCols=25\n[GridData]\n";
                         for (int col = 0; col <= 25; ++col) h += Num(col) + "Header=Col" + Num(col) + "\n";
                         return Lines(h, [](qint64 n) {
                             QByteArray r = "[" + Num(n + 1) + "RowData]\n";
                             for (int col = 1; col <= 25; ++col) r += "Col" + Num(col) + "=1.5\n";
                             return r;
                         }, s);
                     },
                     readStep});
        c.push_back({QStringLiteral("step file"), QStringLiteral("many rows of 25 columns, no value twice"), size, QStringLiteral(".ini"),
                     [](qint64 s) {
                         QByteArray h = "[Dimensions]\nNoRows=32767\nNoCols=25\n[GridData]\n";
                         h += "0Header=Row\n1Header=Dwell\n";
                         for (int col = 2; col <= 25; ++col) h += Num(col) + "Header=Col" + Num(col) + "\n";
                         return Lines(h, [](qint64 n) {
                             QByteArray r = "[" + Num(n + 1) + "RowData]\n";
                             for (int col = 1; col <= 25; ++col)
                                 r += (col == 1 ? QByteArray("Dwell") : "Col" + Num(col)) + "=" + Num(n * 25 + col) + ".5\n";
                             return r;
                         }, s);
                     },
                     readStep});
        c.push_back({QStringLiteral("test table"), QStringLiteral("many rows of 12 columns"), size, QStringLiteral(".ini"),
                     [](qint64 s) {
                         QByteArray h = "[Dimensions]\nNoRows=32767\nNoCols=12\n[GridData]\n";
                         for (int col = 0; col <= 12; ++col) h += "Header" + Num(col) + "=T" + Num(col) + "\n";
                         return Lines(h, [](qint64 n) {
                             QByteArray r = "[RowData" + Num(n + 1) + "]\n";
                             for (int col = 1; col <= 12; ++col) r += "T" + Num(col) + "=text\n";
                             return r;
                         }, s);
                     },
                     [](const QString& p) {
                         GridTable t;
                         QString error;
                         return Outcome(ReadGridFile(p, GridFileKind::TestTable, 12, t, &error), error);
                     }});
    }
    AddIniShapes(c, QStringLiteral("distortion limits (MIL-STD-704)"), QStringLiteral(".ini"), Fixed({}), "THD_Limits3", "THD",
                 [](const QString& p) {
                     (void)LoadDistortionLimits(Ms704MeasProfile(), p, 3);
                     return QString();
                 });
    AddIniShapes(c, QStringLiteral("distortion limits (ABD0100.1.8)"), QStringLiteral(".ini"), Fixed({}), "THD_Limits5",
                 "THD", [](const QString& p) {
                     (void)LoadDistortionLimits(AbdMeasProfile(), p, 5);
                     return QString();
                 });
    AddIniShapes(c, QStringLiteral("modulation file"), QStringLiteral(".mod"), Fixed({}), "Voltage_Modulation", "Depth",
                 [](const QString& p) {
                     ModulationRecords r{};
                     QString error;
                     return Outcome(ReadModulationFile(p, r, &error), error);
                 });
    AddIniShapes(c, QStringLiteral("user data (test windows)"), QStringLiteral(".ini"), Fixed({}), "UserData", "TestedBy",
                 [](const QString& p) {
                     UserData d;
                     ReadUserData(p, d);
                     return QString();
                 });
    AddIniShapes(c, QStringLiteral("user data (sequencer)"), QStringLiteral(".ini"), Fixed({}), "UserData", "TestedBy",
                 [](const QString& p) {
                     SeqUserData d;
                     QString error;
                     return Outcome(ReadUserData(p, d, &error), error);
                 });
    AddIniShapes(c, QStringLiteral("switching-transient table"), QStringLiteral(".ini"), Fixed({}), "TransientType1", "Time1",
                 [](const QString& p) {
                     SwitchingTable t;
                     QString error;
                     return Outcome(ReadTransientTable(p, t, &error), error);
                 });
    AddIniShapes(c, QStringLiteral("switching user test file"), QStringLiteral(".ABD0100_1_8"), Fixed({}), "Row1", "Time1",
                 [](const QString& p) {
                     UserTestFile u;
                     QString error;
                     return Outcome(ReadUserTestFile(p, 5, false, u, &error), error);
                 });
    for (const FirmwareKind kind : {FirmwareKind::Do160, FirmwareKind::Mil704}) {
        AddIniShapes(c, kind == FirmwareKind::Do160 ? QStringLiteral("firmware setup (DO-160)") : QStringLiteral("firmware setup (MIL-STD-704)"),
                     QStringLiteral(".160"), Fixed({}), "General", "Test_Standard", [kind](const QString& p) {
                         const FirmwareProfile& prof = FirmwareProfileFor(kind);
                         QStringList keys;
                         for (const BoxLook& l : BoxLooks(prof, PanelConditions{})) keys << l.caption;
                         FirmwareSetup setup;
                         QString error;
                         return Outcome(ReadFirmwareSetup(prof, p, keys, setup, &error), error);
                     });
    }
    AddIniShapes(c, QStringLiteral("correction factors"), QStringLiteral(".ini"), Fixed({}), "Voltage1", "VF500",
                 [](const QString& p) {
                     ReadHFVoltCalFactors(p);
                     return QString();
                 });
    AddIniShapes(c, QStringLiteral("test-library summary"), QStringLiteral(".txt"), Fixed({}), "General", "File_HashCode",
                 [](const QString& p) {
                     ReadSummaryFileInfo(p);
                     return QString();
                 });
    AddIniShapes(c, QStringLiteral("OEM information"), QStringLiteral(".ini"), Fixed({}), "OEM_Info", "Manufacturer",
                 [](const QString& p) {
                     (void)IniFile::ReadFrom(p, QStringLiteral("OEM_Info"), QStringLiteral("Manufacturer"));
                     return QString();
                 });
    // The settings store (the program's own, read by QSettings; no bound of ours).
    for (const qint64 size : {kMiB, kIniBound}) {
        const auto readStore = [](const QString& p) {
            QSettings store(p, QSettings::IniFormat);
            const SettingsStore::LoadResult r = SettingsStore::Load(store, {QStringLiteral("Korvanth"), QStringLiteral("/tmp")});
            return r.badKeys.isEmpty() ? QString() : QStringLiteral("bad keys");
        };
        c.push_back({QStringLiteral("settings store"), QStringLiteral("long section of unknown keys"), size, QStringLiteral(".ini"),
                     [](qint64 s) { return Lines("[Interface]\n", [](qint64 n) { return "Unknown" + Num(n) + "=1\n"; }, s); },
                     readStore});
        c.push_back({QStringLiteral("settings store"), QStringLiteral("many sections"), size, QStringLiteral(".ini"),
                     [](qint64 s) { return Lines({}, [](qint64 n) { return "[S" + Num(n) + "]\nk=1\n"; }, s); }, readStore});
        c.push_back({QStringLiteral("settings store"), QStringLiteral("one long line (a value)"), size, QStringLiteral(".ini"),
                     [](qint64 s) { return Filled("[Interface]\nBus=", "7", s, "\n"); }, readStore});
    }

    // ---- Line and field files (at most 1 MiB, but where said).
    AddLineShapes(c, QStringLiteral(".trl list file"), QStringLiteral(".trl"), kSmallTextFileMax,
                  Fixed("comment\r\n1,0,1,1,1,0,-1\r\n0\r\n0\r\n-1\r\n0\r\n"), ",,,,,,,,,,,,,,,\r\n", "1,",
                  [](const QString& p) {
                      RawListSettings s;
                      ListData lists;
                      QString error;
                      return Outcome(LoadTrlFile(p, s, lists, &error), error);
                  });
    AddLineShapes(c, QStringLiteral(".tls transient list"), QStringLiteral(".tls"), kSmallTextFileMax,
                  [] { return TransientListFileData(TransientListFile{}); }, "\"a\",\"b\",\"c\"\r\n", "\"1\",",
                  [](const QString& p) {
                      TransientListFile list;
                      QString error;
                      return Outcome(LoadTransientList(p, list, false, &error), error);
                  });
    AddLineShapes(c, QStringLiteral("macro file"), QStringLiteral(".txt"), kSmallTextFileMax, Fixed({}), "*IDN?\r\n", "*IDN?;",
                  [](const QString& p) {
                      QStringList entries;
                      QString error;
                      return Outcome(ReadMacroFile(p, entries, error), error);
                  });
    AddLineShapes(c, QStringLiteral("display file"), QStringLiteral(".txt"), kSmallTextFileMax, Fixed({}), "x\r\n", "x,",
                  [](const QString& p) {
                      DisplayText boxes;
                      QString error;
                      return Outcome(ReadDisplayFile(p, boxes, &error), error);
                  });
    for (const CalDialect dialect : {CalDialect::Old, CalDialect::New}) {
        AddLineShapes(c, dialect == CalDialect::Old ? QStringLiteral(".cal calibration file (old)") : QStringLiteral(".cal calibration file (new)"),
                      QStringLiteral(".cal"), kSmallTextFileMax,
                      Fixed("a\r\nb\r\nc\r\nd\r\ne\r\nAC Source Model:\tX\r\nSerial Number:\tY\r\n"), "1\t2\t3\r\n", "1,",
                      [dialect](const QString& p) {
                          CalCoefficientSet set(dialect);
                          return LoadCalFile(set, p) == CalLoadResult::Loaded ? QString() : QStringLiteral("refused");
                      });
    }
    AddLineShapes(c, QStringLiteral(".hlm limit file"), QStringLiteral(".hlm"), kSmallTextFileMax, Fixed("\"limits\"\r\n1\r\n"),
                  "3,1,5\r\n", "3,", [](const QString& p) {
                      QString comment;
                      int type = 0;
                      HarmKinds kinds{};
                      HarmValues values{};
                      return Outcome(LoadLimitFile(p, comment, type, kinds, values), {});
                  });
    AddLineShapes(c, QStringLiteral(".hmd harmonic file"), QStringLiteral(".hmd"), kSmallTextFileMax, Fixed({}), "1,2\r\n", "1,",
                  [](const QString& p) {
                      QString error;
                      const auto data = ReadInputFile(p, kSmallTextFileMax, nullptr, &error);
                      return data ? Outcome(ReadHarmonicFile(*data, &error).has_value(), error) : error;
                  });
    // Arbitrary waveform files (and the ripple shape of the .417 window, read alike).
    AddLineShapes(c, QStringLiteral(".abw waveform file"), QStringLiteral(".abw"), kSmallTextFileMax, Fixed("name\r\n1024\r\n"),
                  "1,0.5\r\n", "1,0.5,", [](const QString& p) {
                      ArbPoints points{};
                      return ReadAbwFile(p, points);
                  });
    AddLineShapes(c, QStringLiteral(".hwv waveform file"), QStringLiteral(".hwv"), kSmallTextFileMax, Fixed({}),
                  "\"1\",\"2\",\"3\",\"4\"\r\n", "\"1\",", [](const QString& p) {
                      HarmonicTable table{};
                      QString error;
                      ReadHwvFile(p, table, &error);
                      return error;
                  });
    AddLineShapes(c, QStringLiteral(".427 setup file"), QStringLiteral(".427"), kSmallTextFileMax,
                  Fixed("Step\tTest no.\tPhase\t% Unom\tAngle\tKu2\tTime\r\n"), "1\t1\tUa\t50\t0\t1\t10\r\n", "1\t",
                  [](const QString& p) {
                      QString error;
                      const auto data = ReadInputFile(p, kSmallTextFileMax, nullptr, &error);
                      return data ? Outcome(ReadSetupFile(*data, &error).has_value(), error) : error;
                  });
    AddLineShapes(c, QStringLiteral(".429 dips file"), QStringLiteral(".429"), kSmallTextFileMax,
                  Fixed("Step\t% Unom\tTime\tRepeat\tDelay\r\n"), "1\t40\t0.1\t1\t10\r\n", "1\t", [](const QString& p) {
                      Iec429Settings s;
                      QString error;
                      return Outcome(ReadIec429File(p, s, &error), error);
                  });
    for (const qint64 size : {kSetupBound, kMiB}) {
        const auto readSetup = [](const QString& p) {
            QString error;
            return ReadSetupFileIntoState(p, &error) == SetupLoadResult::Failed ? error : QString();
        };
        c.push_back({QStringLiteral(".set setup file"), QStringLiteral("many fields"), size, QStringLiteral(".set"),
                     [](qint64 s) { return Filled("1\r\n", "1,", s); }, readSetup});
        c.push_back({QStringLiteral(".set setup file"), QStringLiteral("one long line"), size, QStringLiteral(".set"),
                     [](qint64 s) { return Filled("1\r\n", "7", s); }, readSetup});
        c.push_back({QStringLiteral(".set setup file"), QStringLiteral("many lines"), size, QStringLiteral(".set"),
                     [](qint64 s) { return Filled("1\r\n", "1\r\n", s); }, readSetup});
    }
    AddLineShapes(c, QStringLiteral("test-library list"), QStringLiteral(".txt"), kSmallTextFileMax, Fixed({}), "\"Lib\"\r\n",
                  "\"Lib\",", [](const QString& p) { return ReadUserLibraryListFile(p).isEmpty() ? QStringLiteral("empty") : QString(); });

    // ---- Data files (at most kDataFileMax).
    const auto readWave = [](const QString& p) {
        QString error;
        const auto data = ReadInputFile(p, kDataFileMax, nullptr, &error);
        return data ? Outcome(ReadWaveFileText(*data, &error).has_value(), error) : error;
    };
    AddLineShapes(c, QStringLiteral(".wfd waveform data"), QStringLiteral(".wfd"), kDataFileMax, [] { return WaveHead(0); }, "1\r\n",
                  "1,", readWave);
    AddLineShapes(c, QStringLiteral(".wfd waveform data, full count"), QStringLiteral(".wfd"), kDataFileMax,
                  [] { return WaveHead(kWaveMaxSamples); }, "1\r\n", "1,", readWave);
    AddLineShapes(c, QStringLiteral(".wfd as the 4-27 capture"), QStringLiteral(".wfd"), kDataFileMax,
                  [] { return WriteCaptureFile(QStringLiteral("now"), 0, 10.4f, std::vector<float>(3 * kTracePoints, 1.0f)); },
                  "1\r\n", "1,", [](const QString& p) {
                      QString error;
                      const auto data = ReadInputFile(p, kDataFileMax, nullptr, &error);
                      return data ? Outcome(ReadCaptureFile(*data, &error).has_value(), error) : error;
                  });
    AddLineShapes(c, QStringLiteral(".dat 4-13 result data"), QStringLiteral(".dat"), kSmallTextFileMax,
                  Fixed("Testfile:\tx\r\nh1\r\nh2\r\nStart time:\t1\r\nEnd time:\t2\r\nEUT:\te\r\nComment:\tc\r\nUser:\tu\r\n"
                        "Nominal voltage:\t230\r\nNominal frequency:\t50\r\nCURRENT Phase A\r\nIndex\tFrequency\tCurrent\r\n"),
                  "1\t50\t1\r\n", "1\t", [](const QString& p) {
                      Iec413ReportData record;
                      Iec413ResultTables tables;
                      const ResultRead r = LoadResultData(p, {0, 1, 2}, record, tables);
                      return r.outcome == ResultReadOutcome::Read ? QString() : (r.error.isEmpty() ? QStringLiteral("refused") : r.error);
                  });
    for (const MeasProfile* m : {&Ms704MeasProfile(), &Do160MeasProfile()}) {
        const QString reader = m == &Ms704MeasProfile() ? QStringLiteral("measurement data (MIL-STD-704)")
                                                        : QStringLiteral("measurement data (DO-160)");
        const auto readMeas = [m](const QString& p) {
            QString error;
            const auto data = ReadMeasDataFileBytes(p, &error);
            if (!data) return error;
            bool spectrum = false;
            const auto file = ReadMeasDataFile(*data, *m, &error, &spectrum);
            if (file) {
                MeasRecord record;
                ApplyMeasDataFile(record, *file, false, true);
            }
            return Outcome(file.has_value(), error);
        };
        AddLineShapes(c, reader, QStringLiteral(".txt"), kDataFileMax, Fixed({}), "1\r\n", "1,", readMeas);
        for (const qint64 size : {kMiB, kDataFileMax})
            c.push_back({reader, QStringLiteral("a whole file, then more"), size, QStringLiteral(".txt"),
                         [m](qint64 s) { return Filled(MeasHead(*m), "1,", s); }, readMeas});
    }
    for (const qint64 size : {kMiB, kGridBound}) {
        const auto readGrid = [](const QString& p) {
            Grid grid;
            QString error;
            return Outcome(grid.loadFile(p, &error), error);
        };
        // The most cells a grid may have (500 x 100), each once, with texts as long as the size allows.
        const QByteArray gridHead = "{\"format\":\"KQZT grid\",\"version\":1,\"rows\":500,\"cols\":100,\"cells\":[";
        c.push_back({QStringLiteral("grid file"), QStringLiteral("many cells"), size, QStringLiteral(".seq"),
                     [gridHead](qint64 s) {
                         const QByteArray text(qMax<qint64>(1, s / 50000 - 40), 'x');
                         return Lines(gridHead, [text](qint64 n) {
                             return QByteArray(n ? "," : "") + "{\"r\":" + Num(n / 100 + 1) + ",\"c\":" + Num(n % 100 + 1)
                                    + ",\"text\":\"" + text + "\"}";
                         }, s, "]}", 50000);
                     },
                     readGrid});
        c.push_back({QStringLiteral("grid file"), QStringLiteral("one long text"), size, QStringLiteral(".seq"),
                     [gridHead](qint64 s) { return Filled(gridHead + "{\"r\":1,\"c\":1,\"text\":\"", "x", s, "\"}]}"); },
                     readGrid});
        c.push_back({QStringLiteral("grid file"), QStringLiteral("many elements (a list longer than the grid)"), size,
                     QStringLiteral(".seq"),
                     [](qint64 s) {
                         return Filled("{\"format\":\"KQZT grid\",\"version\":1,\"rows\":500,\"cols\":100,\"hiddenRows\":[1", ",1", s, "]}");
                     },
                     readGrid});
    }
    return c;
}

// ---- Running one case in a process of its own.

double CpuSeconds(const rusage& u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int RunOne(int argc, char** argv)
{
    // bench_readers --run INDEX PATH RESULT
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    SetMsgBoxResponder([](const MsgBoxRequest&) {
        MsgBoxAnswer a;
        a.button = vbYes;   // a calibration file of another source is read on
        return a;
    });
    const std::vector<Case> cases = AllCases();
    const size_t index = size_t(QByteArray(argv[2]).toULongLong());
    if (index >= cases.size()) return 2;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const QString outcome = cases[index].read(QString::fromLocal8Bit(argv[3]));
    getrusage(RUSAGE_SELF, &after);
    QFile result(QString::fromLocal8Bit(argv[4]));
    if (!result.open(QIODevice::WriteOnly)) return 2;
    result.write(QByteArray::number(CpuSeconds(after) - CpuSeconds(before), 'f', 3) + '\t' + outcome.toUtf8());
    return 0;
}

QString SizeText(qint64 size)
{
    if (size == 0) return QStringLiteral("-");
    if (size % kMiB == 0) return QStringLiteral("%1 MiB").arg(size / kMiB);
    return QStringLiteral("%1 KiB").arg(size / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--run") return RunOne(argc, argv);
    QCoreApplication app(argc, argv);
    const std::vector<Case> cases = AllCases();
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (filter == QLatin1String("--list")) {
        for (const Case& k : cases) std::printf("%s | %s | %s\n", qPrintable(k.reader), qPrintable(k.shape), qPrintable(SizeText(k.size)));
        return 0;
    }
    QTemporaryDir dir;
    std::printf("| reader | shape | size | CPU s (process) | CPU s (read) | max RSS MB | outcome |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        if (!filter.isEmpty() && i > 0 && !k.reader.contains(filter, Qt::CaseInsensitive)
            && !k.shape.contains(filter, Qt::CaseInsensitive))
            continue;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("input") + k.suffix);
        const QString resultPath = QDir(dir.path()).filePath(QStringLiteral("result"));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
            f.write(k.make(k.size));
        }
        QFile::remove(resultPath);
        const QByteArray indexText = QByteArray::number(qulonglong(i));
        const QByteArray pathText = path.toLocal8Bit(), resultText = resultPath.toLocal8Bit();
        char* args[] = {const_cast<char*>(self.constData()), const_cast<char*>("--run"), const_cast<char*>(indexText.constData()),
                        const_cast<char*>(pathText.constData()), const_cast<char*>(resultText.constData()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, self.constData(), nullptr, nullptr, args, environ) != 0) return 1;
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) < 0) return 1;
        QFile result(resultPath);
        QByteArray line = result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray("-\tthe reader's process failed");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) line = "-\tthe reader's process failed";
        const QList<QByteArray> parts = line.split('\t');
        std::printf("| %s | %s | %s | %.2f | %s | %.0f | %s |\n", qPrintable(k.reader), qPrintable(k.shape),
                    qPrintable(SizeText(k.size)), CpuSeconds(usage), parts.value(0).constData(), double(usage.ru_maxrss) / 1024.0,
                    parts.value(1).isEmpty() ? "read" : parts.value(1).replace('|', '/').constData());
        std::fflush(stdout);
    }
    return 0;
}
