#pragma once
// Placing the waveform windows' controls in twips, and the hourglass pointer for a scope.
#include "platform/events/waitcursor.h"
#include "platform/documents/twips.h"
#include "platform/system/programfonts.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <cmath>

namespace wavewin {

inline int Px(int twips) { return ScreenTwipsToPixels(twips); }
inline int Tw(int pixels) { return int(std::lround(ScreenPixelsToTwips(pixels))); }

template <typename W> W* Place(W* w, int left, int top, int width, int height)
{
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

// The frame of a waveform window: deleted on close, its caption, the "Arial" 8.25 font, a client area
// and a status bar without size grip. Returns the client area.
inline QWidget* SetUpWaveWindow(QMainWindow* window, const QString& caption)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(caption);
    QFont font(ProgramFontFamily(QStringLiteral("Arial")));
    font.setPointSizeF(8.25);
    window->setFont(font);
    auto* client = new QWidget(window);
    window->setCentralWidget(client);
    window->statusBar()->setSizeGripEnabled(false);
    return client;
}

using ::WaitCursor;

} // namespace wavewin
