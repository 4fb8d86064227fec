// Shared pieces of the panel's widget tests: controls found by their id, a stand-in for
// the main frame that records the status panes, and the substitute driver in-process
// with what it was asked and what it holds; a fixture for one page.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/Drv.h"
#include "panel/ControlIds.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"
#include "wire/ZivuUsbRecords.h"

namespace zeltest {

// The control `id` of type T below `parent`. A missing control, or one of another type,
// ends the test with the id's name.
template <typename T = QWidget>
T& Control(const QObject& parent, int id) {
    const QString name = ctl_id::ObjectName(id);
    if (T* control = parent.findChild<T*>(name)) return *control;
    const auto described = [](const QString& objectName) {
        bool isId = false;
        const int number = objectName.toInt(&isId);
        return isId ? std::string(ctl_id::Name(number)) + " (" + objectName.toStdString() + ")"
                    : objectName.toStdString();
    };
    const QObject* other = parent.findChild<QObject*>(name);
    throw std::runtime_error("control " + described(name) + " below " +
                             described(parent.objectName()) +
                             (other ? std::string(" is a ") + other->metaObject()->className() +
                                          ", not a " + T::staticMetaObject.className()
                                    : std::string(" is missing")));
}

inline bool Enabled(const QObject& parent, int id) { return Control(parent, id).isEnabled(); }

// The object names that carry `ids`, in order: what a walk over the controls yields.
inline QStringList ObjectNames(std::initializer_list<int> ids) {
    QStringList names;
    for (int id : ids) names << ctl_id::ObjectName(id);
    return names;
}

// Stands in for the main frame: records what the view and the pages it watches write
// into the status panes.
class FakeFrame {
public:
    // `source` is a view or a page: anything with a PaneTextChanged signal.
    template <typename Source>
    void Watch(Source& source) {
        QObject::connect(&source, &Source::PaneTextChanged, &source,
                         [this](int pane, const QString& text) {
                             if (pane == 0) statusTexts << text;
                             if (pane == 0 || pane == 1) panes[pane] = text;
                         });
    }

    QString panes[2];         // the last text of each pane
    QStringList statusTexts;  // every text of pane 0, in order
};

// Codes of the requests the substitute driver received, with or without the
// notificator's traffic.
inline std::vector<std::uint32_t> RequestCodes(SimDriverInProcess& sim,
                                               bool withNotifications = true) {
    std::vector<std::uint32_t> codes;
    for (const LogEntry& entry : sim.Log())
        if (withNotifications || (entry.code != IOCTL_GET_NOTIFICATION &&
                                  entry.code != IOCTL_REGISTER_NOTIFICATION_EVENT))
            codes.push_back(entry.code);
    return codes;
}

// The state the substitute driver holds.
inline simdriver::SimState DriverState(SimDriverInProcess& sim) {
    simdriver::SimState state;
    sim.WithCore([&](simdriver::SimDriverCore& core) { state = core.State(); });
    return state;
}

// One page against the substitute driver in-process, on a connection of its own, made
// on a host widget; controls by id, the request codes and the driver's state.
template <typename Page>
class PageFixture : public ::testing::Test {
protected:
    using Codes = std::vector<std::uint32_t>;

    // The host widget of the fixture needs the application first.
    static void SetUpTestSuite() { zeltest::App(); }
    void TearDown() override {
        m_page.reset();
        m_drv.Close();
    }

    void Connect() { ASSERT_EQ(m_drv.Open(ZIVU_DRIVER_NAME), 0u); }
    // The page, created on the host (OnInitDialog runs).
    Page& MakePage() {
        m_page = std::make_unique<Page>(m_drv);
        return *m_page;
    }

    template <typename T = QWidget>
    T& Control(int id) {
        return zeltest::Control<T>(*m_page, id);
    }
    bool Enabled(int id) { return Control(id).isEnabled(); }
    Codes RequestCodes() { return zeltest::RequestCodes(m_sim); }
    simdriver::SimState DriverState() { return zeltest::DriverState(m_sim); }

    SimDriverInProcess m_sim;
    CDrv m_drv;  // after the driver: closed before it ends
    QWidget m_host;
    std::unique_ptr<Page> m_page;
};

}  // namespace zeltest
