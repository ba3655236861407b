#include "WindowFixture.h"

#include "platform/WineRegistry.h"

#include <QTest>

namespace Vantrim::test {

WindowFixture::WindowFixture() : game(folder.path())
{
    useSamplePrefix();
}

WindowFixture::~WindowFixture() = default;

void WindowFixture::useSamplePrefix()
{
    registry_.reset();
    registry_ = std::make_unique<platform::RegistryOverride>(std::make_unique<platform::WineRegistry>(game.prefix()));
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
