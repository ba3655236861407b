#pragma once
// A window over a sample installation on disk: the registry is the sample
// prefix's, the dialogs are scripted, files are real.

#include "FixtureBuilder.h"
#include "ScriptedDialogs.h"
#include "TestFolder.h"
#include "app/Form1.h"
#include "app/OutputPane.h"
#include "platform/registry/RegistrySource.h"

#include <QPushButton>
#include <functional>
#include <memory>

namespace Vantrim::test {

class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    TestFolder folder;
    fixtures::FixtureBuilder game;
    ScriptedDialogs dialogs;

    // Reads the registry from the sample prefix (as it is on disk when the
    // window loads).
    void useSamplePrefix();
    // Reads the registry from `source` instead.
    void useRegistry(std::unique_ptr<platform::RegistrySource> source);

    // Creates the window and shows it: the load event runs first, and the
    // start-up report's job is waited for.
    Form1& show();
    Form1& form() { return *form_; }

    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        T* found = form_->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no widget named %s", name);
        return found;
    }
    QPushButton* button(const char* name) const { return widget<QPushButton>(name); }
    QString paneText(const char* name) const { return widget<OutputPane>(name)->toPlainText(); }
    // A mouse click on the named button; the job it starts is waited for.
    void click(const char* name) const;
    // Lets the window's event loop run until no job runs.
    void waitForIdle() const;

private:
    std::unique_ptr<platform::RegistryOverride> registry_;
    std::unique_ptr<Form1> form_;
};

// Runs `work` on the window's thread and returns when it is done: a test's
// fault hook, called on a job's worker, looks at widgets or drives another
// window through it.
void onWindowThread(const std::function<void()>& work);

// Lets the event loop run until `form` runs no job.
void waitForIdle(const Form1& form);

} // namespace Vantrim::test
