#pragma once
// Parts of the windows the naming tests build: a frame with a box whose tool tip tells how to use it and
// a slider whose tool tip names it, and a frame of test steps with a result label beside each.
#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <array>

struct FrequencyFrameParts {
    QGroupBox* frame;
    QLineEdit* box;     // tool tip "Press ENTER key to confirm"
    QSlider* slider;    // tool tip "Frequency adjustment"
};

// The frame "Frequency:" added to `layout`: the slider, the box, then the unit "Hz".
inline FrequencyFrameParts AddFrequencyFrame(QWidget* parent, QBoxLayout* layout)
{
    auto* frame = new QGroupBox(QStringLiteral("Frequency:"), parent);
    auto* row = new QHBoxLayout(frame);
    auto* box = new QLineEdit(frame);
    box->setToolTip(QStringLiteral("Press ENTER key to confirm"));
    auto* slider = new QSlider(Qt::Horizontal, frame);
    slider->setToolTip(QStringLiteral("Frequency adjustment"));
    row->addWidget(slider);
    row->addWidget(box);
    row->addWidget(new QLabel(QStringLiteral("Hz"), frame));
    layout->addWidget(frame);
    return {frame, box, slider};
}

// The frame "Test Steps:" added to `layout`: a check box per step named in `steps`, an empty result label
// beside each.
template <size_t N>
std::array<QLabel*, N> AddTestStepsFrame(QWidget* parent, QBoxLayout* layout, const std::array<const char*, N>& steps)
{
    auto* frame = new QGroupBox(QStringLiteral("Test Steps:"), parent);
    auto* grid = new QGridLayout(frame);
    std::array<QLabel*, N> results{};
    for (size_t k = 0; k < N; ++k) {
        grid->addWidget(new QCheckBox(QLatin1String(steps[k]), frame), int(k), 0);
        results[k] = new QLabel(frame);
        results[k]->setMinimumWidth(50);
        grid->addWidget(results[k], int(k), 1);
    }
    layout->addWidget(frame);
    return results;
}
