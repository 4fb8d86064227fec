// A buffer depth slider. Its positions are steps of the depth; to a screen reader it
// reports and takes milliseconds, and a value set through the accessibility interface
// counts as the user's own move.
#pragma once

#include <QSlider>
#include <cstdint>

class CDepthSlider : public QSlider {
    Q_OBJECT
public:
    explicit CDepthSlider(QWidget* parent = nullptr);

    // The depth one position stands for, in microseconds; 0 while the scale is unknown.
    void SetStepUs(std::uint32_t stepUs) { m_stepUs = stepUs; }
    std::uint32_t StepUs() const { return m_stepUs; }

    // Installs the accessible interface of depth sliders once per process.
    static void InstallAccessible();

private:
    std::uint32_t m_stepUs = 0;
};
