#pragma once
// The disk library's plain functions: the files of a folder in a stable order, the paths of one page of
// thumbnails, a file's title, the resize rules; and the scope model dialog's identity test and address
// entry.
#include <QString>
#include <QStringList>
#include <optional>

// ---- Disk library ---------------------------------------------------------------------------------------

inline constexpr int kLibraryPageSlots = 12;
inline constexpr int kLibraryPages = 5;
// Files counted from 0 in listing order; none after this index is shown or transferred.
inline constexpr int kLibraryLastFileIndex = 56;

// The file name without its folder, cut before its first ".", upper-cased; empty for an empty path.
QString FileTitle(const QString& path);

// The ".abw" files of `folder` (the extension in any case), in name order without regard to case.
QStringList LibraryFiles(const QString& folder);
// The full paths of page `page` (from 0): files 12 p to 12 p + 11 of the listing, none after
// `lastFileIndex`.
QStringList LibraryPage(const QString& folder, int page, int lastFileIndex = kLibraryLastFileIndex);

// The places the resize rules give, in twips; nothing in a direction whose size is too small.
struct LibraryColumns {
    int buttonsLeft = 0;     // cmdOK, cmdCancel, cmdHelp
    int transferLeft = 0;    // cmdDownLoadGroup, cmdDownLoadAll, cmdDeleteAll
    int tabsWidth = 0;
    int listsLeft = 0;       // drive and folder labels and lists
    int thumbWidth = 0;
    int columnLeft[3] = {0, 0, 0};
};
std::optional<LibraryColumns> LibraryColumnsFor(int scaleWidth);
struct LibraryRows {
    int tabsHeight = 0;
    int thumbHeight = 0;
    int rowTop[4] = {0, 0, 0, 0};
};
std::optional<LibraryRows> LibraryRowsFor(int scaleHeight);

// ---- Scope model ----------------------------------------------------------------------------------------

enum ScopeModel { ScopeTekTds = 0, ScopeHp54600 = 1, ScopeLeCroy9400 = 2, ScopeScpi = 3, ScopeNone = 4 };

// The identity query of a model ("ID?" for the LeCroy, else "*IDN? " with its blank).
QString ScopeIdentityQuery(int model);
// Whether `identity` is the selected model's: true or false for the scopes 0 to 3; nothing for "No
// Scope" (no test).
std::optional<bool> ScopeIdentityPasses(int model, const QString& identity);
// "Unable to Find ... at IEEE Address <address>" of a model whose identity does not match.
QString ScopeFailureText(int model, int address);
// "Found: <identity> at IEEE Address <address>".
QString ScopeFoundText(const QString& identity, int address);

// The address box's rule: the text's leading number (a point as decimal separator) to the nearest
// integer, held within 0..30; `message` is the limit's message when one applied.
struct ScopeAddressEntry {
    int address = 0;
    QString message;
};
ScopeAddressEntry CheckScopeAddress(const QString& text);

// Whether the arbitrary window offers the scope upload.
bool ScopeUploadAvailable(int model, int scopeAddress, int sourceAddress);
