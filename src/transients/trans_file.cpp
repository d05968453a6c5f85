#include "transients/trans_file.h"

#include "transients/delimited.h"

#include "core/conversions.h"
#include "shell/programfiles.h"
#include "platform/system/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kEol = QStringLiteral("\r\n");

QString Flag(bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); }

} // namespace

QByteArray TransientListFileData(const TransientListFile& list)
{
    const QString comment = PlainCommentLine(list.comment);
    int flags = list.steady ? 1 : 0;
    for (int p = 0; p < 3; ++p)
        if (list.phase[size_t(p)]) flags += 1 << (p + 1);
    QStringList lines;
    lines << comment;
    lines << Flag(list.absolute) + QLatin1Char(',') + QuotedField(list.vnom) + QLatin1Char(',') + QuotedField(list.fnom);
    lines << QString::number(list.cycles ? 1 : 0);
    lines << QString::number(flags);
    lines << QString::number(list.runMode);
    lines << QString::number(list.runCount);
    lines << QString::number(list.trigSource);
    lines << Flag(!list.stepOnce);
    lines << Flag(list.stepOnce);
    lines << QString::number(list.banner ? 1 : 0);
    for (int i = 0; i < list.rows.size() && i < kTransientRows; ++i) {
        QStringList fields;
        for (int c = ColType; c <= ColStartPhase; ++c) fields << QuotedField(list.rows[i][size_t(c)]);
        lines << fields.join(QLatin1Char(','));
        if (EndsTransientFileRows(list.rows[i][ColType])) break;
    }
    return (lines.join(kEol) + kEol).toLatin1();
}

bool SaveTransientList(const QString& path, const TransientListFile& list, QString* error)
{
    return WriteFileAtomically(path, TransientListFileData(list), error);
}

bool ParseTransientList(const QByteArray& data, TransientListFile& list, bool singlePhase, QString* error)
{
    try {
        const QStringList lines = DelimitedLines(data);
        if (lines.size() < 5) throw DelimitedReadError{QStringLiteral("Input past end of file")};
        const bool hasRunSettings = !lines[4].contains(QLatin1Char('"'));

        TransientListFile out = list;
        const QString comment = CommaToPoint(lines[0].trimmed());
        if (!comment.isEmpty()) out.comment = comment;

        DelimitedReader in(lines, 1);
        // A flag of -1 selects "Absolute"; 0, and any other value, "Relative (%)".
        out.absolute = in.integer16() == -1;
        out.vnom = in.text();
        out.fnom = in.text();
        // The nominal values scale every relative entry: a text that is no number would make them 0.
        for (const auto& [text, key] : {std::pair(out.vnom, "V_nom"), std::pair(out.fnom, "F_nom")}) {
            float value = 0;
            if (!text.trimmed().isEmpty() && !TryParseSingle(text, value))
                throw DelimitedReadError{QStringLiteral("Type mismatch: line 2, %1 \"%2\" is not a number").arg(QLatin1String(key), text)};
        }
        out.cycles = in.integer16() != 0;
        const int flags = in.integer16();
        if (flags == -1) {
            out.steady = true;
        } else {
            out.steady = flags & 1;
            out.phase[0] = (flags & 2) != 0;
            out.phase[1] = (flags & 4) != 0;
            out.phase[2] = (flags & 8) != 0;
        }
        if (singlePhase) out.phase[0] = true;
        if (hasRunSettings) {
            const int mode = in.integer16();
            out.runMode = mode == 0 ? 0 : 1;
            out.runCount = in.integer16();
            const int source = in.integer16();
            out.trigSource = source >= 0 && source <= 2 ? source : 0;
            const int stepAuto = in.integer16();
            const int stepOnce = in.integer16();
            if (stepAuto != 0) out.stepOnce = false;
            if (stepOnce != 0) out.stepOnce = true;
            if (out.trigSource == 0) out.stepOnce = false;
            out.banner = in.integer16() != 0;
        }
        out.rows.clear();
        for (int r = 1; r <= kTransientRows; ++r) {
            TransientRowTexts row;
            for (int c = ColType; c <= ColStartPhase; ++c) row[size_t(c)] = in.text();
            out.rows << row;
            if (EndsTransientFileRows(row[ColType])) break;
        }
        list = out;
        return true;
    } catch (const DelimitedReadError& e) {
        if (error) *error = e.reason;
        return false;
    }
}

bool LoadTransientList(const QString& path, TransientListFile& list, bool singlePhase, QString* error)
{
    QByteArray data;
    return ReadWholeFile(path, data, error) && ParseTransientList(data, list, singlePhase, error);
}

QString TrappedErrorMessage(const QString& reason)
{
    return QStringLiteral("Trapped error ") + reason;
}

QString TrappedSaveErrorMessage(const QString& reason)
{
    return QStringLiteral("Trapped error ") + reason + QStringLiteral("\r\ntrying to save transient list.");
}

QString WithTransientListExtension(const QString& name)
{
    return QFileInfo(name).fileName().contains(QLatin1Char('.')) ? name : name + QStringLiteral(".tls");
}

namespace {
QString& DefaultListOverride()
{
    static QString path;
    return path;
}
} // namespace

void SetDefaultTransientListPath(const QString& path) { DefaultListOverride() = path; }

QString DefaultTransientListPath()
{
    if (!DefaultListOverride().isEmpty()) return DefaultListOverride();
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QDir(ProgramFolder()).filePath(exe + QStringLiteral(".dtl"));
}
