// Takes the pictures of the player's guide: the real window over the demo's
// sample installation, drawn offscreen at one scale with the design's fonts,
// one PNG per situation in the folder given.
//
//   vantrim-screenshots <folder>
//
// The window is driven as a player would: page headers and buttons clicked,
// profiles chosen in their lists. Every dialog goes through the dialog seam:
// the prefix chooser is drawn and answered with its first row, the folder
// picker with the sample's install folder, and any message box fails the
// run, as none of the situations shown has one. Two runs on one machine
// write the same bytes.

#include "Camera.h"
#include "SampleHome.h"
#include "app/Controls.h"
#include "app/Form1.h"
#include "app/OutputPane.h"
#include "app/PaneSink.h"
#include "app/PrefixDialog.h"
#include "app/pages/PageList.h"
#include "discovery/WinePrefixes.h"
#include "app/Dialogs.h"
#include "platform/registry/RegistrySource.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <deque>
#include <exception>
#include <iostream>
#include <stdexcept>

namespace {

using namespace Vantrim;
using namespace Vantrim::screenshots;
namespace fs = std::filesystem;

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

void expect(bool holds, const char* what)
{
    if (!holds)
        fail(QStringLiteral("the pictures would be wrong: ") + QLatin1String(what));
}

// The same pixels on every run: the offscreen platform at one device pixel
// per pixel and 96 dots per inch whatever the environment asks for, no theme
// or style of the desktop's, times in UTC.
void fixDrawing()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_FONT_DPI", "96");
    for (const char* name : {"QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI", "QT_STYLE_OVERRIDE",
                             "QT_QPA_PLATFORMTHEME", "QT_FONT_DPI_OVERRIDE"})
        qunsetenv(name);
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    qputenv("TZ", "UTC");
    tzset();
}

// The dialogs of the run, answered without a player.
class GuideDialogs final : public platform::Dialogs {
public:
    explicit GuideDialogs(Camera& camera) : camera_(camera), guard_(*this) {}

    std::deque<fs::path> folders; // the picker's answers, first to last
    QStringList boxes;            // every box shown
    bool chooserShown = false;

    void message(const QString& text, const QString& caption, const QString&) override
    {
        boxes << caption + QStringLiteral(": ") + text;
    }

    std::optional<fs::path> pickFolder() override
    {
        if (folders.empty())
            return std::nullopt;
        fs::path answer = folders.front();
        folders.pop_front();
        return answer;
    }

    // The real chooser with the rows discovery made, shown without its own
    // event loop so that it can be drawn; then its first row, preselected,
    // is taken as OK would take it.
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>& rows) override
    {
        chooserShown = true;
        const std::unique_ptr<QDialog> dialog = makePrefixDialog(rows);
        dialog->show();
        expect(QTest::qWaitForWindowExposed(dialog.get()), "the prefix chooser was never shown");
        camera_.take(dialog.get(), QStringLiteral("prefix-chooser"));
        return 0;
    }

private:
    Camera& camera_;
    platform::DialogsOverride guard_;
};

template <typename T = QWidget>
T* child(const QWidget& form, const char* name)
{
    T* found = form.findChild<T*>(QLatin1String(name));
    if (!found)
        fail(QStringLiteral("the window has no %1").arg(QLatin1String(name)));
    return found;
}

// Lets the window run until its job has ended.
void waitForIdle(const Form1& form)
{
    if (!form.jobRunning())
        return;
    QEventLoop loop;
    QObject::connect(&form, &Form1::jobEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(120'000, &loop, [&loop] { loop.exit(1); });
    expect(loop.exec() == 0, "a job of the window did not end");
}

// Opens the page of the page list named `name` through its header.
void clickPage(const Form1& form, const char* name)
{
    const Page* page = form.page(QLatin1String(name));
    expect(page != nullptr, "the page list has no such page");
    auto* tabs = child<TabControl>(form, "tabMain");
    int index = 0;
    while (index < tabs->count() && tabs->page(index) != page)
        ++index;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    expect(tabs->currentPage() == page, "a page header did not open its page");
}

void click(const Form1& form, const char* button)
{
    QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
    waitForIdle(form);
}

void chooseProfile(const Form1& form, const char* list, const QString& profile)
{
    auto* box = child<QComboBox>(form, list);
    const int index = box->findText(profile);
    expect(index >= 0, "a profile of the sample is not listed");
    box->setCurrentIndex(index);
}

// The window is drawn with the design's faces or their metric-compatible
// stand-ins, never with whatever the system falls back to.
void checkFonts(const Form1& form)
{
    const QList<std::tuple<const char*, QString, QString>> faces{
        {"label2", QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
        {"btnUpdateProf", QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
    };
    for (const auto& [name, design, standIn] : faces) {
        const QString drawn = child(form, name)->fontInfo().family();
        if (drawn != design && drawn != standIn)
            fail(QStringLiteral("\"%1\" is drawn with \"%2\"; install the Debian package fonts-liberation")
                     .arg(design, drawn));
    }
}

void takePictures(Camera& camera)
{
    const SampleHome sample;
    GuideDialogs dialogs(camera);

    // Start-up finds the demo's installation in a Lutris game's prefix and
    // an older per-user folder in ~/.wine: the chooser asks which one.
    PaneSink asking(nullptr);
    platform::RegistryOverride registry(discovery::prefixRegistry({std::nullopt, sample.home()}, asking));
    expect(dialogs.chooserShown, "start-up did not find two prefixes");

    Form1 form;
    form.show();
    expect(form.isVisible() && QTest::qWaitForWindowExposed(&form), "the window closed at start-up");
    waitForIdle(form);
    checkFonts(form);

    // Each page of the page list as it is first seen, the first one as the
    // window opens on it.
    bool first = true;
    for (const PageListEntry& page : pageList()) {
        if (!first)
            clickPage(form, page.plan.name);
        first = false;
        camera.take(&form, page.plan.fileName());
    }

    clickPage(form, "tabGraphics");
    click(form, "btnView");
    expect(form.itemCount() > 0, "\"Show Files\" listed nothing");
    camera.take(&form, QStringLiteral("graphics-cache-files"));

    clickPage(form, "tabGeneral");
    chooseProfile(form, "cmbHistory", QStringLiteral("Player"));
    click(form, "btnCleanHistory");
    expect(child<OutputPane>(form, "txtHistory")->toPlainText().startsWith(QStringLiteral("Removed: ")),
           "\"Clean History\" removed nothing");
    camera.take(&form, QStringLiteral("server-history-cleaned"));

    clickPage(form, "tabFav");
    chooseProfile(form, "cmbProfiles", QStringLiteral("Player"));
    expect(child<DataGrid>(form, "tblFavs")->model()->rowCount() > 0, "no favourites were loaded");
    camera.take(&form, QStringLiteral("server-favorites-loaded"));

    clickPage(form, "tabMovies");
    dialogs.folders.push_back(sample.game().installDir());
    click(form, "btnFindFolder");
    expect(form.installFolderVerified(), "\"Find BF2 Folder\" did not verify the install folder");
    camera.take(&form, QStringLiteral("disable-movies-found"));

    if (!dialogs.boxes.isEmpty())
        fail(QStringLiteral("a box was shown: ") + dialogs.boxes.join(QStringLiteral("; ")));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vantrim-screenshots <folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    fixDrawing();
    int qtArgc = 1;
    char programName[] = "vantrim-screenshots";
    char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // A text cursor that blinks would be drawn or not by chance.
    QApplication::setCursorFlashTime(0);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    try {
        Camera camera(folder);
        takePictures(camera);
        for (const QString& path : camera.written())
            std::cout << path.toStdString() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "vantrim-screenshots: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
