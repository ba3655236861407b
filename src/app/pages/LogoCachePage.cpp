// The "Logo Cache" page: "Cleanse Logos".

#include "PageList.h"

#include "app/Layout.h"
#include "caches/CacheJobs.h"

#include <QLabel>
#include <QPushButton>

namespace Vantrim {

class LogoCachePage : public Page {
public:
    static const PagePlan layout;

    explicit LogoCachePage(PageHost& host);

private:
    void cleanseLogos();

    QLabel* heading_;
    QPushButton* cleanse_;
    QPushButton* exit_;
    OutputPane* results_;
};

const PagePlan LogoCachePage::layout{
    "tabLogo",
    QStringLiteral("Logo Cache"),
    {
        {"label3", {48, 12, 474, 23}, AnchorTopLeftRight, ControlFont::CourierNew975, 11},
        {"btnCleanLogo", {40, 60, 130, 23}, AnchorTopLeft, ControlFont::CourierNew9, 8},
        {"btnExit1", {400, 60, 130, 23}, AnchorTopRight, ControlFont::CourierNew9, 9},
        {"txtLogoResults", {32, 112, 506, 353}, AnchorAll, ControlFont::Inherited, 7},
    },
};

LogoCachePage::LogoCachePage(PageHost& host) : Page(host, layout)
{
    heading_ = heading("label3", QStringLiteral("Clean Battlefield 2 Logo Cache"));
    cleanse_ = button("btnCleanLogo", QStringLiteral("Cleanse Logos"));
    exit_ = exitButton("btnExit1");
    results_ = pane("txtLogoResults", true, heading_);
    finishLayout();
    wire(cleanse_, &LogoCachePage::cleanseLogos);
}

void LogoCachePage::cleanseLogos()
{
    state().itemCount = 0;
    host().runJob({
        QStringLiteral("Cleaning Logo Cache"),
        results_,
        [folder = state().perUserFolder](platform::JobSink& sink) { return caches::cleanseLogos(folder, sink); },
        [this](const platform::JobResult& result) {
            state().itemCount = result.count;
            // Only a complete cleanse ends the page's work for this run.
            if (result.outcome == platform::JobOutcome::Done)
                cleanse_->setEnabled(false);
        },
    });
}

// The page as the page list (PageList.cpp) names it.
extern const PageListEntry logoCachePage{LogoCachePage::layout,
                                         [](PageHost& host) -> Page* { return new LogoCachePage(host); }};

} // namespace Vantrim
