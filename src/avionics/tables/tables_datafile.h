#pragma once
// The measurement data file of one test frequency: the panel's texts, the waveform data and the harmonic
// values of the three phases, as text lines of comma-separated items (texts in double quotes, numbers
// with "."), CR LF. One writer per section and one reader over the whole file: a file that ends early
// or holds a damaged item is refused whole. A value not taken (NaN in the record: a phase or a quantity the
// pass did not read, the harmonics of a reply that did not come whole) is an empty item, and an empty item
// reads back as one not taken; a 0 is a value, in the files of every version.
#include "avionics/tables/tables_meas.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The shortest text that reads back as the same single, with "." ("0.1", "1e-05", "-425").
QByteArray SingleText(float value);

// The sections (lines 1-8, 9-14, the spectrum lines) appended to `out`.
void WriteScalarSection(QByteArray& out, const MeasPanel& panel);
void WriteWaveformSection(QByteArray& out, const MeasRecord& record);
void WriteSpectrumSection(QByteArray& out, const MeasRecord& record, const MeasProfile& m);
// The whole file.
QByteArray MeasDataFileText(const MeasRecord& record, const MeasProfile& m);

// What a data file holds.
struct MeasDataFile {
    QString totals[5];                           // frequency, total VA, unbalance, limit, result
    std::array<std::array<QString, 7>, 3> phase; // voltage, current, power, peak, PF, I THD, V THD
    std::array<std::vector<float>, 3> wave;      // kWaveGraphValues each; NaN: not taken
    std::array<std::vector<float>, 3> harm;      // kHarmonicValues each (the orders the file holds; the rest NaN)
    std::array<std::vector<float>, 3> voltHarm;  // profiles that keep voltage harmonics (the others: NaN)
};
// Reads a file's bytes; nullopt (and `error`) when it ends early or holds an item of the wrong kind.
// `spectrumError` is set when everything before the spectrum section was read whole. Items are split as
// the layout asks for them: what follows the layout's last item is not read (`itemsSplit`: how many were).
std::optional<MeasDataFile> ReadMeasDataFile(const QByteArray& bytes, const MeasProfile& m, QString* error = nullptr,
                                             bool* spectrumError = nullptr, qsizetype* itemsSplit = nullptr);

// The bytes of the data file at `path`, read as every outside file is: a regular file (a FIFO would block
// the window) of at most kDataFileMax bytes (a file is some 200 kB). Nothing, with the reason in `error`,
// otherwise.
std::optional<QByteArray> ReadMeasDataFileBytes(const QString& path, QString* error = nullptr);

// Puts what a file holds into the record: the panel texts (not the power factor and distortion in DC
// output), and with the waveform option the waveform and harmonic arrays. Shades stay.
void ApplyMeasDataFile(MeasRecord& record, const MeasDataFile& file, bool dcOutput, bool waveformOption);

// The box of a file that is not there: "File <name> not found.", "Run test or acquire measurement data",
// "before attempting to load file.", "Operation aborted.".
QString MeasDataFileMissingText(const QString& name);
