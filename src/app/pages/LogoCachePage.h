#pragma once
// The "Logo Cache" page: "Cleanse Logos".

#include "Page.h"

namespace Vantrim {

class LogoCachePage : public Page {
    Q_OBJECT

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

} // namespace Vantrim
