#pragma once
// Helpers of the platform tests: reading printed PDF files back.
#include <QString>

// The text of a PDF file as pdftotext gives it, layout kept (empty when it cannot be read).
QString PdfText(const QString& path);
// The number of pages of a PDF file (0 when it cannot be read).
int PdfPageCount(const QString& path);
