#pragma once
// The window's pages, in their order on the tab strip.

#include "Page.h"

#include <vector>

namespace Vantrim {

struct PageListEntry {
    const PagePlan& plan;
    Page* (*make)(PageHost& host);
};

const std::vector<PageListEntry>& pageList();

// The entry of the page whose object name is `name`; null when none is.
const PageListEntry* findPage(const QString& name);

} // namespace Vantrim
