// The "  Graphics Cache" page: the start-up report of the cache, "Show
// Files" and "Cleanse Files".

#include "PageList.h"

#include "app/Layout.h"
#include "caches/CacheJobs.h"
#include "caches/CacheReport.h"

#include <QLabel>
#include <QPushButton>

namespace Vantrim {

class GraphicsCachePage : public Page {
public:
    static const PagePlan layout;

    explicit GraphicsCachePage(PageHost& host);

    void windowShown() override;

private:
    void showFiles();
    void cleanseFiles();
    // The walk shared by "Show Files" and "Cleanse Files".
    void walkCache(bool cleanse);

    QLabel* heading_;
    QPushButton* showFiles_;
    QPushButton* cleanse_;
    QPushButton* exit_;
    OutputPane* results_;
};

namespace fs = std::filesystem;

const PagePlan GraphicsCachePage::layout{
    "tabGraphics",
    QStringLiteral("  Graphics Cache"),
    {
        {"label2", {48, 12, 474, 23}, AnchorTopLeftRight, ControlFont::CourierNew975, 11},
        {"btnView", {48, 45, 130, 23}, AnchorTopLeft, ControlFont::CourierNew9, 12},
        {"btnCleanse", {224, 45, 130, 23}, AnchorTop, ControlFont::CourierNew9, 5},
        {"btnExit", {400, 44, 130, 23}, AnchorTopRight, ControlFont::CourierNew9, 6},
        {"txtResults", {24, 80, 522, 385}, AnchorAll, ControlFont::Inherited, 4},
    },
};

GraphicsCachePage::GraphicsCachePage(PageHost& host) : Page(host, layout)
{
    heading_ = heading("label2", QStringLiteral("Clean Battlefield 2 Graphics Cache"));
    showFiles_ = button("btnView", QStringLiteral("Show Files"));
    cleanse_ = button("btnCleanse", QStringLiteral("Cleanse Files"));
    exit_ = exitButton("btnExit");
    results_ = pane("txtResults", false, heading_);
    finishLayout();
    wire(showFiles_, &GraphicsCachePage::showFiles);
    wire(cleanse_, &GraphicsCachePage::cleanseFiles);
}

// Writes the cache's start-up report into the same pane that Show Files and Cleanse Files use,
// from a copy of the per-user folder.
void GraphicsCachePage::windowShown()
{
    host().runJob({QString(), results_, [folder = state().perUserFolder](platform::JobSink& sink) {
                       return caches::startUpReport(folder, sink);
                   }});
}

void GraphicsCachePage::showFiles()
{
    walkCache(false);
}

void GraphicsCachePage::cleanseFiles()
{
    walkCache(true);
}

void GraphicsCachePage::walkCache(bool cleanse)
{
    // Cleared before the job starts, so itemCount reads 0 while a walk runs. It takes the walk's
    // count only when the finishing step runs.
    state().itemCount = 0;
    const fs::path folder = state().perUserFolder;
    host().runJob({
        (cleanse ? caches::cleanseWords() : caches::showWords()).activity,
        results_,
        [folder, cleanse](platform::JobSink& sink) {
            // The button's choice is captured with the folder, so the worker runs exactly one of
            // the two walks and returns its result.
            return cleanse ? caches::cleanseFiles(folder, sink) : caches::showFiles(folder, sink);
        },
        [this, cleanse](const platform::JobResult& result) {
            // Set from every finished walk, whatever its outcome.
            state().itemCount = result.count;
            if (cleanse && result.outcome == platform::JobOutcome::Done) {
                // One complete cleanse per run; one that left items behind,
                // or found no cache to walk, can be tried again.
                cleanse_->setEnabled(false);
                // Show Files goes off with Cleanse Files, so neither walk can run again until the
                // next start.
                showFiles_->setEnabled(false);
            }
        },
    });
}

// The page as the page list (PageList.cpp) names it.
extern const PageListEntry graphicsCachePage{GraphicsCachePage::layout,
                                             [](PageHost& host) -> Page* { return new GraphicsCachePage(host); }};

} // namespace Vantrim
