/*
 * Builds the window fixture over a temporary installation, swapping the registry source through an
 * override it owns and waiting for the window's jobs to end. The free helpers let a worker thread
 * reach the window's thread and let a test wait for a job's end.
 */
#include "WindowFixture.h"

#ifdef _WIN32
#include "platform/registry/WindowsRegistry.h"
#else
#include "platform/registry/WineRegistry.h"
#endif

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTest>
#include <QTimer>

namespace Vantrim::test {

WindowFixture::WindowFixture() : game(folder.path())
{
    useSamplePrefix();
}

WindowFixture::~WindowFixture()
{
    // The window is destroyed while the registry override still stands, and the installation's key
    // is removed only after both.
    form_.reset();
    registry_.reset();
#ifdef _WIN32
    game.removeRegistryKey();
#endif
}

void WindowFixture::useSamplePrefix()
{
    // The old override goes before the new one is made, so two never stand at once.
    registry_.reset();
#ifdef _WIN32
    // The real Win32 registry source, over the installation's private keys.
    auto source = std::make_unique<platform::WindowsRegistry>(game.registryKey() + L"\\Machine",
                                                               game.registryKey() + L"\\User");
#else
    auto source = std::make_unique<platform::WineRegistry>(game.prefix());
#endif
    registry_ = std::make_unique<platform::RegistryOverride>(std::move(source));
}

void WindowFixture::useRegistry(std::unique_ptr<platform::RegistrySource> source)
{
    registry_.reset();
    registry_ = std::make_unique<platform::RegistryOverride>(std::move(source));
}

Form1& WindowFixture::show()
{
    form_ = std::make_unique<Form1>();
    form_->show();
    // Waits for exposure only when show() really made it visible; the wait's result is ignored.
    if (form_->isVisible())
        (void)QTest::qWaitForWindowExposed(form_.get());
    waitForIdle();
    return *form_;
}

void WindowFixture::click(const char* name) const
{
    QTest::mouseClick(button(name), Qt::LeftButton);
    waitForIdle();
}

void WindowFixture::waitForIdle() const
{
    test::waitForIdle(*form_);
}

void onWindowThread(const std::function<void()>& work)
{
    // On the window's own thread a blocking queued call would deadlock, so the work runs directly
    // there.
    if (QThread::currentThread() == qApp->thread())
        work();
    else
        QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

void waitForIdle(const Form1& form)
{
    // With no job running, jobEnded would never come, so it returns at once.
    if (!form.jobRunning())
        return;
    QEventLoop loop;
    QObject::connect(&form, &Form1::jobEnded, &loop, &QEventLoop::quit);
    // A job that never ends fails the test instead of hanging it.
    QTimer::singleShot(120000, &loop, [&loop] { loop.exit(1); });
    // Only the timer exits with 1, after 120000 ms, that is two minutes.
    if (loop.exec() != 0)
        qFatal("a job of the window did not end");
}

} // namespace Vantrim::test
