#include "WindowFixture.h"

#ifdef _WIN32
#include "platform/registry/WindowsRegistry.h"
#else
#include "platform/registry/WineRegistry.h"
#endif

#include <QTest>

namespace Vantrim::test {

WindowFixture::WindowFixture() : game(folder.path())
{
    useSamplePrefix();
}

WindowFixture::~WindowFixture()
{
    form_.reset();
    registry_.reset();
#ifdef _WIN32
    game.removeRegistryKey();
#endif
}

void WindowFixture::useSamplePrefix()
{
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
    if (form_->isVisible())
        (void)QTest::qWaitForWindowExposed(form_.get());
    return *form_;
}

void WindowFixture::click(const char* name) const
{
    QTest::mouseClick(button(name), Qt::LeftButton);
}

} // namespace Vantrim::test
