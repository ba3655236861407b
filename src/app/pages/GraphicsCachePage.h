#pragma once
// The "  Graphics Cache" page: the start-up report of the cache, "Show
// Files" and "Cleanse Files".

#include "Page.h"

namespace Vantrim {

class GraphicsCachePage : public Page {
    Q_OBJECT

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

} // namespace Vantrim
