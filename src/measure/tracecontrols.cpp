#include "measure/tracecontrols.h"

#include "core/conversions.h"
#include "measure/wave_logic.h"
#include "platform/widgets/graph.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

QComboBox* PaletteColorList(QWidget* parent, int selected)
{
    auto* list = new QComboBox(parent);
    list->addItems(PaletteColorNames());
    list->setCurrentIndex(selected >= 0 && selected < 16 ? selected : 0);
    return list;
}

ScaleControls MakeScaleFrame(QWidget* parent, const QString& title, int mode, float maximum)
{
    ScaleControls c;
    c.frame = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(c.frame);
    c.autoScale = new QRadioButton(QStringLiteral("Auto"), c.frame);
    c.fixedScale = new QRadioButton(QStringLiteral("Max ="), c.frame);
    c.maximum = new QLineEdit(c.frame);
    c.maximum->setMinimumWidth(70);
    row->addWidget(c.autoScale);
    row->addWidget(c.fixedScale);
    row->addWidget(c.maximum);
    QLineEdit* box = c.maximum;
    // Set from code or clicked, the choice enables the box.
    QObject::connect(c.fixedScale, &QRadioButton::toggled, box, [box](bool on) { box->setEnabled(on); });
    QObject::connect(box, &QLineEdit::returnPressed, box, [box] { ApplyScaleEntry(box); });
    (mode == 0 ? c.autoScale : c.fixedScale)->setChecked(true);
    box->setEnabled(mode != 0);
    box->setText(FormatDisplay(maximum, QStringLiteral("##0.00")));
    return c;
}

void ApplyScaleEntry(QLineEdit* box)
{
    box->setText(FormatDisplay(ClampTraceScale(ToSingle(box->text()), 1000), QStringLiteral("###0.00")));
}

void StoreScale(const ScaleControls& c, int& mode, float& maximum, float largest)
{
    mode = c.autoScale->isChecked() ? 0 : 2;
    maximum = ClampTraceScale(ToSingle(c.maximum->text()), largest);
}
