#include "waveforms/library_logic.h"

#include "core/conversions.h"
#include "core/roundhalfeven.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

QString FileTitle(const QString& path)
{
    if (path.isEmpty()) return {};
    const qsizetype slash = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    return name.toUpper();
}

QStringList LibraryFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList names;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        if (info.suffix().compare(QLatin1String("abw"), Qt::CaseInsensitive) == 0 && !info.completeBaseName().isEmpty())
            names << info.fileName();
    // Name order without regard to case (then by case, so equal names keep one order): pages are stable.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

QStringList LibraryPage(const QString& folder, int page, int lastFileIndex)
{
    const QStringList names = LibraryFiles(folder);
    QStringList paths;
    const QDir dir(folder);
    for (int i = kLibraryPageSlots * page; i < kLibraryPageSlots * (page + 1) && i <= lastFileIndex && i < names.size(); ++i)
        paths << dir.filePath(names[i]);
    return paths;
}

std::optional<LibraryColumns> LibraryColumnsFor(int scaleWidth)
{
    const int w = scaleWidth - 2395;
    if (w <= 5000) return std::nullopt;
    LibraryColumns c;
    c.buttonsLeft = w + 1345;
    c.transferLeft = w + 265;
    c.tabsWidth = w;
    const int width = RoundHalfEven(w / 3.2), d = RoundHalfEven(w / 36.0), e = RoundHalfEven(w / 65.0);
    c.listsLeft = w + d;
    c.thumbWidth = width;
    c.columnLeft[0] = d;
    c.columnLeft[1] = d + width + e;
    c.columnLeft[2] = 2 * (width + e) + d;
    return c;
}

std::optional<LibraryRows> LibraryRowsFor(int scaleHeight)
{
    const int h = scaleHeight - 585;
    if (h <= 4000) return std::nullopt;
    LibraryRows r;
    r.tabsHeight = h;
    const int b = RoundHalfEven(h / 4.55), t = RoundHalfEven(h / 13.4), g = RoundHalfEven(h / 65.0);
    r.thumbHeight = b;
    for (int k = 0; k < 4; ++k) r.rowTop[k] = t + k * (b + g);
    return r;
}

QString ScopeIdentityQuery(int model) { return model == ScopeLeCroy9400 ? QStringLiteral("ID?") : QStringLiteral("*IDN? "); }

std::optional<bool> ScopeIdentityPasses(int model, const QString& identity)
{
    switch (model) {
    case ScopeTekTds: return identity.contains(QLatin1String("TEK3"));
    // The 54600 series answers with its model number: 54600 to 54603, and the 54620 family (54622, ...).
    case ScopeHp54600: return identity.contains(QLatin1String("5460")) || identity.contains(QLatin1String("5462"));
    case ScopeLeCroy9400: return identity.contains(QLatin1String("LECROY 9400"));
    case ScopeScpi: return true;
    default: return std::nullopt;
    }
}

QString ScopeFailureText(int model, int address)
{
    QString text;
    switch (model) {
    case ScopeTekTds: text = QStringLiteral("Unable to Find Tek TDS300 Series at IEEE Address "); break;
    case ScopeHp54600: text = QStringLiteral("Unable to Find HP54600 Series at IEEE Address "); break;
    case ScopeLeCroy9400: text = QStringLiteral("Unable to Find LeCroy 9400A at IEEE Address "); break;
    default: break;
    }
    return text + QString::number(address);
}

QString ScopeFoundText(const QString& identity, int address)
{
    return QStringLiteral("Found: ") + identity + QStringLiteral(" at IEEE Address ") + QString::number(address);
}

ScopeAddressEntry CheckScopeAddress(const QString& text)
{
    const double value = ToDouble(text);
    ScopeAddressEntry entry;
    const double whole = std::isfinite(value) ? std::nearbyint(value) : 0.0;
    if (whole < 0) {
        entry.message = QStringLiteral("IEEE Address cannot be less than 0. Address will be reset to 0 !");
        entry.address = 0;
    } else if (whole > 30) {
        entry.message = QStringLiteral("IEEE Address cannot be higher than 30. Address will be reset to 30");
        entry.address = 30;
    } else {
        entry.address = int(whole);
    }
    return entry;
}

bool ScopeUploadAvailable(int model, int scopeAddress, int sourceAddress)
{
    return model == ScopeHp54600 && scopeAddress > 0 && scopeAddress != sourceAddress;
}
