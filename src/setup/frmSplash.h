#pragma once
// The borderless window that asks the operator to wait while start-up reads the source's configuration.
#include <QWidget>

class QLabel;

class frmSplash : public QWidget {
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;

    // Places the window and lets it paint before start-up goes on.
    void Form_Load();
};

namespace Forms {
// The splash window while it is shown, else nullptr.
::frmSplash* frmSplashShown();
} // namespace Forms

// Opener (registered as "frmSplash"): shows the window without waiting, or closes it.
void OpenSplash(bool close);
