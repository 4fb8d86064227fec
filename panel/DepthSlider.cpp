/*
 * Gives every CDepthSlider an accessible interface that speaks milliseconds. A factory, installed
 * once per process, wraps each depth slider in DepthSliderAccessible. Its value functions turn
 * positions into milliseconds with the slider's step, and its Value text is the depth string.
 * Setting a value rounds it to the nearest position, then moves the slider as a user would, so the
 * page reacts as it does to a key.
 */
#include "DepthSlider.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include "BufferDepth.h"
#include "res/StringTable.h"

namespace {

class DepthSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DepthSliderAccessible(CDepthSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override {
        // While the step is 0 the scale is unknown, so the widget's plain text is reported.
        if (which == QAccessible::Value && Slider()->StepUs() != 0)
            return DepthText(DepthFromPosition(Slider()->value(), Slider()->StepUs()),
                             LoadStringId(ids::IDS_MS));
        return QAccessibleWidget::text(which);
    }

    QVariant currentValue() const override { return Ms(Slider()->value()); }
    QVariant minimumValue() const override { return Ms(Slider()->minimum()); }
    QVariant maximumValue() const override { return Ms(Slider()->maximum()); }
    QVariant minimumStepSize() const override { return Ms(Slider()->singleStep()); }

    void setCurrentValue(const QVariant& value) override {
        CDepthSlider* slider = Slider();
        // A step of 0 would divide by zero below, and a disabled slider takes no moves.
        if (slider->StepUs() == 0 || !slider->isEnabled()) return;
        const double us = value.toDouble() * 1000.0;
        // Rounds to the nearest position: 2.6 ms with a 1000 µs step gives 2600 / 1000 + 0.5 =
        // 3.1, so position 3.
        const int position = static_cast<int>(us / slider->StepUs() + 0.5);
        // As a key press would: the page sees the move and offers its Apply.
        slider->setSliderPosition(position);
        slider->triggerAction(QAbstractSlider::SliderMove);
    }

private:
    CDepthSlider* Slider() const { return static_cast<CDepthSlider*>(widget()); }
    double Ms(int position) const {
        // Position 8 with a 2500 µs step reports 20 ms; with a step of 0 every value reads 0.
        return static_cast<double>(position) * Slider()->StepUs() / 1000.0;
    }
};

QAccessibleInterface* DepthSliderFactory(const QString& className, QObject* object) {
    // Qt asks every installed factory about every object; nullptr leaves other classes to the
    // default interfaces.
    if (className != QLatin1String("CDepthSlider")) return nullptr;
    auto* slider = qobject_cast<CDepthSlider*>(object);
    return slider ? new DepthSliderAccessible(slider) : nullptr;
}

}  // namespace

CDepthSlider::CDepthSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    InstallAccessible();
}

void CDepthSlider::InstallAccessible() {
    // A function-local static runs its initialiser once, so constructing many sliders installs the
    // factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(&DepthSliderFactory);
        return true;
    }();
    (void)installed;
}
