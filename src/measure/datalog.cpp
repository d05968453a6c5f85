#include "measure/datalog.h"

#include "core/conversions.h"
#include "core/globals.h"

#include <QDir>

QString LogHeaderLine1(const QDateTime& opened, const QString& comment)
{
    // A double quote inside the quoted comment is doubled, so that a CSV reader takes the comment whole.
    return QLatin1Char('#') + opened.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("#,")
         + DoubleQuotedText(comment);
}

QString LogHeaderLine2(const MeasSelection& selection, int asciiStamp, bool lineVoltage, QChar separator,
                       const QString& phaseAngleName)
{
    QStringList names;
    if (asciiStamp != 0)
        names << QStringLiteral("Date") << QStringLiteral("Time");
    else
        names << QStringLiteral("Time_serial");
    names << QStringLiteral("F (Hz)");
    static const char kLetters[3] = {'A', 'B', 'C'};
    for (int p = 0; p < 3; ++p) {
        if (!selection.phase[size_t(p)]) continue;
        for (int k = 0; k < 9; ++k)
            if (selection.readout[size_t(k)])
                names << (k == 2 && !phaseAngleName.isEmpty() ? phaseAngleName : QString::fromUtf8(kLogReadoutNames[k]))
                             + QLatin1Char(kLetters[p]) + QLatin1Char(']');
    }
    if (lineVoltage) names << QStringLiteral("Vac (V)") << QStringLiteral("Vab (V)") << QStringLiteral("Vbc (V)");
    const QString joint = QStringLiteral("\"") + separator + QStringLiteral("\"");
    return QLatin1Char('"') + names.join(joint) + QLatin1Char('"');
}

double SerialDayNumber(const QDateTime& when)
{
    static const QDate kEpoch(1899, 12, 30);
    const QTime t = when.time();
    return double(kEpoch.daysTo(when.date())) + double(t.msecsSinceStartOfDay()) / 86400000.0;
}

QString LogTimeStamp(const QDateTime& when, int asciiStamp, QChar separator)
{
    if (asciiStamp != 0)
        return when.toString(QStringLiteral("MM-dd-yyyy")) + separator + when.toString(QStringLiteral("HH:mm:ss"));
    return FormatNumber(SerialDayNumber(when), QStringLiteral("####0.00000"));
}

QChar LogSeparator()
{
    return QChar(char16_t(gLogSeparator));
}

QString LogOpenFailedText(const QString& fileName)
{
    return QStringLiteral("Data log file \"%1\" cannot be opened.").arg(QDir::toNativeSeparators(fileName));
}

QString LogWriteFailedText(const QString& fileName, const QString& cause)
{
    QString why = cause.trimmed();
    if (why.isEmpty() || why == QLatin1String("Unknown error")) why = QStringLiteral("the system gave no cause");
    if (!why.endsWith(QLatin1Char('.'))) why += QLatin1Char('.');
    return QStringLiteral("Error writing to data log file \"%1\": %2").arg(QDir::toNativeSeparators(fileName), why);
}

bool DataLogFile::Open(const LogSettings& settings, const MeasSelection& selection, bool lineVoltage,
                       const QDateTime& now, QString* error, const QString& phaseAngleName)
{
    return Open(settings, LogHeaderLine2(selection, settings.AsciiStamp, lineVoltage, LogSeparator(), phaseAngleName), now,
                error);
}

bool DataLogFile::Open(const LogSettings& settings, const QString& headerLine2, const QDateTime& now, QString* error)
{
    Close();
    mFile.setFileName(settings.FileName);
    const bool append = settings.AppendMode != 0;
    // Unbuffered: each line goes to the system as it is written, and a failed write carries the system's cause.
    const QIODevice::OpenMode mode = QIODevice::Unbuffered | (append ? (QIODevice::WriteOnly | QIODevice::Append)
                                                                     : (QIODevice::WriteOnly | QIODevice::Truncate));
    if (settings.FileName.trimmed().isEmpty() || !mFile.open(mode)) {
        if (error) *error = LogOpenFailedText(settings.FileName);
        return false;
    }
    if (!append) {
        QString e;
        if (!WriteLine(LogHeaderLine1(now, settings.Comment), &e)
            || !WriteLine(headerLine2, &e)) {
            if (error) *error = e;
            Close();
            return false;
        }
    }
    return true;
}

bool DataLogFile::WriteLine(const QString& line, QString* error)
{
    const QByteArray bytes = line.toUtf8() + QByteArrayLiteral("\r\n");
    // A write the system took in part (a disk filling up) is followed by the rest: the write that takes
    // nothing carries the system's cause ("No space left on device").
    qsizetype done = 0;
    while (mFile.isOpen() && done < bytes.size()) {
        const qint64 written = mFile.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) break;
        done += qsizetype(written);
    }
    if (done == bytes.size() && mFile.flush()) return true;
    if (error) *error = LogWriteFailedText(mFile.fileName(), mFile.isOpen() ? mFile.errorString() : QString());
    return false;
}

void DataLogFile::Close()
{
    if (mFile.isOpen()) mFile.close();
}
