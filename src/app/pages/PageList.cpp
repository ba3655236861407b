#include "PageList.h"

#include "AccountSettingsPage.h"
#include "DisableMoviesPage.h"
#include "GraphicsCachePage.h"
#include "LogoCachePage.h"
#include "ServerFavoritesPage.h"
#include "ServerHistoryPage.h"

namespace Vantrim {

namespace {

template <typename P>
PageListEntry entry()
{
    return {P::layout, [](PageHost& host) -> Page* { return new P(host); }};
}

} // namespace

const std::vector<PageListEntry>& pageList()
{
    static const std::vector<PageListEntry> pages{
        entry<GraphicsCachePage>(),
        entry<AccountSettingsPage>(),
        entry<ServerHistoryPage>(),
        entry<ServerFavoritesPage>(),
        entry<LogoCachePage>(),
        entry<DisableMoviesPage>(),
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
