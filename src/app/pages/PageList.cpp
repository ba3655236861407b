#include "PageList.h"

namespace Vantrim {

// Each page's entry, defined beside the page.
extern const PageListEntry graphicsCachePage, accountSettingsPage, serverHistoryPage, serverFavoritesPage,
    logoCachePage, disableMoviesPage;

const std::vector<PageListEntry>& pageList()
{
    static const std::vector<PageListEntry> pages{
        graphicsCachePage,
        accountSettingsPage,
        serverHistoryPage,
        serverFavoritesPage,
        logoCachePage,
        disableMoviesPage,
    };
    return pages;
}

const PageListEntry* findPage(const QString& name)
{
    for (const PageListEntry& page : pageList()) {
        if (name == QLatin1String(page.plan.name))
            return &page;
    }
    return nullptr;
}

} // namespace Vantrim
