// Shared pieces of the devices and channels page tests: the substitute driver in-process,
// the view when a test needs the pages linked,
// and the driver requests of the panel's shared connection.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "driver/Drv.h"
#include "panel/ControlPanelView.h"
#include "panel/ListCtrlEx.h"
#include "support/PanelFixture.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

namespace pagetest {

using zeltest::Control;
using zeltest::Enabled;
using zeltest::ObjectNames;
using zeltest::PlugOptions;
using zeltest::SimDriverInProcess;

// The substitute driver, theDrv connected to it and the fake frame; the view on demand.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override { zeltest::App(); }
    void TearDown() override {
        view.reset();
        theDrv.Close();
    }

    void Connect() { ASSERT_EQ(theDrv.Open(ZIVU_DRIVER_NAME), 0u); }

    // The whole view with its five pages, each loaded once and built. Its notificator is stopped,
    // so that the driver's notifications of a test's own changes make no reloads that
    // would mix with the requests the test looks at.
    CZEL_USB_CPLView& MakeView() {
        view = std::make_unique<CZEL_USB_CPLView>();
        frame.Watch(*view);
        view->OnInitialUpdate();
        view->BuildRemainingPages();  // what its first paint would do
        view->m_notificator.Stop();
        return *view;
    }

    std::string PlugDevice(const std::string& name, const std::string& serial, int inputs = 2,
                           int outputs = 2) {
        PlugOptions options;
        options.name = name;
        options.serial = serial;
        options.inputs = inputs;
        options.outputs = outputs;
        return sim.Plug(options);
    }

    // Codes of the requests the driver received, without the notificator's traffic.
    std::vector<std::uint32_t> Requests() { return zeltest::RequestCodes(sim, false); }

    // Device names and rankings as the driver keeps them, in its list order.
    std::vector<std::string> DriverDeviceNames() {
        std::vector<std::string> names;
        const nlohmann::json dump = sim.Dump();
        for (const auto& device : dump["devices"])
            names.push_back(device["name"].get<std::string>());
        return names;
    }

    SimDriverInProcess sim;
    zeltest::FakeFrame frame;
    std::unique_ptr<CZEL_USB_CPLView> view;
};

// Appends `count` copies of `code` to `codes`.
inline void Append(std::vector<std::uint32_t>& codes, std::uint32_t code, std::size_t count = 1) {
    codes.insert(codes.end(), count, code);
}

inline QStringList Column(const CListCtrlEx& list, int column) {
    QStringList texts;
    for (int row = 0; row < list.GetItemCount(); ++row) texts << list.GetItemText(row, column);
    return texts;
}

// Types `text` into the next name dialog and ends it with OK (or Cancel); `during` runs
// first, while the dialog's modal loop is running.
inline void AnswerNameDialog(const QString& text, bool ok = true,
                             std::function<void()> during = {}) {
    zeltest::AnswerNextModal([=](QWidget* dialog) {
        if (during) during();
        dialog->findChild<QLineEdit*>()->setText(text);
        Control<QPushButton>(*dialog, ok ? ctl_id::kOk : ctl_id::kCancel).click();
    });
}

}  // namespace pagetest
